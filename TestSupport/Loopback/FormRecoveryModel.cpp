#include "TestSupport/Loopback/FormRecoveryModel.h"

#include <cctype>
#include <deque>
#include <mutex>

namespace VelmorTest {

struct FormRecoveryModel::State {
    std::mutex mutex;
    std::deque<int> statuses;
    std::vector<Report> reports;
};

namespace {

bool decodeFormBase64(const std::string& text, std::string& out)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.clear();
    unsigned int buffer = 0;
    int bits = 0;
    bool padding = false;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            continue;
        }
        if (c == '=') {
            padding = true;
            continue;
        }
        const std::size_t value = alphabet.find(c);
        if (value == std::string::npos || padding) {
            return false;
        }
        buffer = (buffer << 6) | static_cast<unsigned int>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    return true;
}

// The value of a header line of a part ("Name: value"), matched without case.
std::string formPartHeader(const std::string& headers, const std::string& name)
{
    std::size_t start = 0;
    while (start < headers.size()) {
        std::size_t end = headers.find("\r\n", start);
        if (end == std::string::npos) {
            end = headers.size();
        }
        const std::string line = headers.substr(start, end - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && colon == name.size()) {
            bool same = true;
            for (std::size_t i = 0; i < colon; ++i) {
                same = same && std::tolower(static_cast<unsigned char>(line[i]))
                                   == std::tolower(static_cast<unsigned char>(name[i]));
            }
            if (same) {
                std::size_t value = colon + 1;
                while (value < line.size() && line[value] == ' ') {
                    ++value;
                }
                return line.substr(value);
            }
        }
        start = end + 2;
    }
    return {};
}

} // namespace

bool FormRecoveryModel::decode(const std::string& body, std::vector<Part>& parts)
{
    const std::string delimiter = "--frontier";
    parts.clear();
    std::size_t at = 0;
    for (;;) {
        if (body.compare(at, delimiter.size(), delimiter) != 0) {
            return false;
        }
        at += delimiter.size();
        if (body.compare(at, 4, "--\r\n") == 0 && at + 4 == body.size()) {
            return true;
        }
        if (body.compare(at, 2, "\r\n") != 0) {
            return false;
        }
        at += 2;
        const std::size_t headersEnd = body.find("\r\n\r\n", at);
        const std::size_t next = body.find("\r\n" + delimiter, at);
        if (headersEnd == std::string::npos || next == std::string::npos || headersEnd > next) {
            return false;
        }
        const std::string headers = body.substr(at, headersEnd - at);
        const std::string data = body.substr(headersEnd + 4, next - headersEnd - 4);
        const std::string disposition = formPartHeader(headers, "Content-Disposition");
        const std::string nameKey = "name=\"";
        const std::size_t nameAt = disposition.find(nameKey);
        if (nameAt == std::string::npos) {
            return false;
        }
        const std::size_t nameEnd = disposition.find('"', nameAt + nameKey.size());
        if (nameEnd == std::string::npos) {
            return false;
        }
        Part part;
        part.name = disposition.substr(nameAt + nameKey.size(), nameEnd - nameAt - nameKey.size());
        if (formPartHeader(headers, "Content-Transfer-Encoding") == "base64") {
            if (!decodeFormBase64(data, part.bytes)) {
                return false;
            }
        } else {
            part.bytes = data;
        }
        parts.push_back(std::move(part));
        at = next + 2;
    }
}

FormRecoveryModel::FormRecoveryModel(LoopbackServer& server, DeviceApiModel& model)
    : state_(std::make_shared<State>())
{
    const std::weak_ptr<State> weak = state_;
    const Handler report = model.requireSession([weak](const RecordedRequest& request) {
        const auto state = weak.lock();
        if (!state) {
            return Reply::text(503, "Service Unavailable");
        }
        Report received;
        received.request = request;
        received.wellFormed = decode(request.body, received.parts);
        std::lock_guard<std::mutex> lock(state->mutex);
        state->reports.push_back(received);
        if (!received.wellFormed) {
            return Reply::text(400, "Bad multipart body");
        }
        int status = 200;
        if (!state->statuses.empty()) {
            status = state->statuses.front();
            state->statuses.pop_front();
        }
        return Reply::text(status, status == 200 ? "" : "Scripted");
    });
    server.route("POST", DeviceApiModel::CrashReportPath, [weak, report](const RecordedRequest& request) {
        if (!weak.lock()) {
            return Reply::text(503, "Service Unavailable");
        }
        if (request.hasHeader(ReportFilenameHeader)) {
            return report(request);
        }
        return Reply::text(200, "");
    });
}

void FormRecoveryModel::scriptStatuses(std::vector<int> statuses)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->statuses.assign(statuses.begin(), statuses.end());
}

std::vector<FormRecoveryModel::Report> FormRecoveryModel::reports() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->reports;
}

} // namespace VelmorTest
