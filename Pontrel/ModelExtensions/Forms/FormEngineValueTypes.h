#pragma once
// The small types that cross the forms engine's protocol: the text-backed
// kinds (save type, run mode, detail-view buttons), the engine's search
// request, and the answers to its save, assignment and barcode requests.

#include "Pontrel/ModelExtensions/Forms/ToJsonString.h"

#include "Halvik/Platform/Json/JsonWrapper.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace Pontrel {

// One text; values come only from the kind's own named members.
template <class Self>
class FormEngineTextKind {
public:
    const std::string& rawValue() const { return rawValue_; }
    friend bool operator==(const Self& a, const Self& b) { return a.rawValue_ == b.rawValue_; }
    friend bool operator!=(const Self& a, const Self& b) { return !(a == b); }

protected:
    explicit FormEngineTextKind(std::string rawValue) : rawValue_(std::move(rawValue)) {}

private:
    std::string rawValue_;
};

class FormEngineSaveType : public FormEngineTextKind<FormEngineSaveType> {
public:
    static const FormEngineSaveType& Autosave();
    static const FormEngineSaveType& Save();
    static const FormEngineSaveType& Submit();
    // The save type of exactly that text; none for any other or none.
    static std::optional<FormEngineSaveType> makeInstance(const std::optional<std::string>& rawValue);

private:
    using FormEngineTextKind::FormEngineTextKind;
    static const std::array<FormEngineSaveType, 3>& all();
};

class FormEngineRunMode : public FormEngineTextKind<FormEngineRunMode> {
public:
    static const FormEngineRunMode& Normal();
    static const FormEngineRunMode& Search();

private:
    using FormEngineTextKind::FormEngineTextKind;
};

class FormEngineDetailButtonID : public FormEngineTextKind<FormEngineDetailButtonID> {
public:
    static const FormEngineDetailButtonID& Cancel();
    static const FormEngineDetailButtonID& Delete();
    static const FormEngineDetailButtonID& Done();

private:
    using FormEngineTextKind::FormEngineTextKind;
};

class FormEngineSearchRequest : public Halvik::JsonWrapper {
public:
    FormEngineSearchRequest() = default;
    explicit FormEngineSearchRequest(Halvik::JsonObject json) : JsonWrapper(std::move(json)) {}

    std::optional<std::string> searchTerm() const { return getString("searchTerm"); }
    // None removes the key.
    void setSearchTerm(std::optional<std::string> value) { setString("searchTerm", std::move(value)); }
};

class BarcodeResult : public ToJsonString {
public:
    BarcodeResult(std::string data, std::string type) : data(std::move(data)), type(std::move(type)) {}
    std::string toJsonString() const override;

    std::optional<std::string> data;
    std::optional<std::string> type;
};

class AssignResult : public ToJsonString {
public:
    explicit AssignResult(std::string assigneeName) : assigneeName(std::move(assigneeName)) {}
    std::string toJsonString() const override;

    std::optional<std::string> assigneeName;
};

class BaseFormResponse {
public:
    virtual ~BaseFormResponse() = default;

    std::optional<std::string> errorMessage;
    std::optional<bool> success;
};

class SaveFormResponse : public BaseFormResponse, public ToJsonString {
public:
    std::string toJsonString() const override;

    std::optional<std::int64_t> id;
};

} // namespace Pontrel
