#pragma once
// FormRecoveryModel: the server side of the form-data recovery report.
// POST "/device/logging/crash" carrying "X-Velmor-Report-Filename" needs a
// live session (DeviceApiModel::requireSession) and a multipart body with
// the boundary "frontier"; each part's name and Base64-decoded bytes are
// recorded with the request's headers, and the reply is the next scripted
// status (200 once none is left). A body that is not such a multipart text
// is recorded as malformed and answered 400. Other crash reports (no such
// header) are answered 200 as before. Make it after the DeviceApiModel of
// the same server: it takes over that path. Any thread may call; the
// handler runs on the server's I/O thread.

#include "TestSupport/Loopback/DeviceApiModel.h"

#include <memory>
#include <string>
#include <vector>

namespace VelmorTest {

class FormRecoveryModel {
public:
    static constexpr const char* ReportFilenameHeader = "X-Velmor-Report-Filename";

    struct Part {
        std::string name;
        std::string bytes;
    };
    struct Report {
        RecordedRequest request; // as received, body included
        bool wellFormed = false;
        std::vector<Part> parts;
    };

    FormRecoveryModel(LoopbackServer& server, DeviceApiModel& model);
    FormRecoveryModel(const FormRecoveryModel&) = delete;
    FormRecoveryModel& operator=(const FormRecoveryModel&) = delete;

    void scriptStatuses(std::vector<int> statuses);
    // Every report that reached the handler (after the session check).
    std::vector<Report> reports() const;

    // The parts of a multipart body with the boundary "frontier", each
    // Base64-decoded when its headers say so; false when the text is not
    // such a body.
    static bool decode(const std::string& body, std::vector<Part>& parts);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace VelmorTest
