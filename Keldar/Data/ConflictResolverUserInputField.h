#pragma once
// ConflictResolverUserInputField: one check-in question the server asks
// before it takes a new version of a document (a log message, whether to
// leave the document checked out, whether to submit a major version),
// together with the user's answer. Only the three known field classes are
// kept; any other gives a field with an empty class and title. A getter asked
// for the wrong kind of answer logs and returns the default ("" or false);
// the int alternative can only come from an archive.
//
// Archived (Boost text archive, class version 0) inside upload items through
// shared pointers: the value (variant index, then the value), the field
// class, the title. The archive members are compiled in for Boost's text
// archives, so users need not include the serialization headers of this
// class. A plain value object without locking: one owner at a time.

#include <boost/shared_ptr.hpp>
#include <boost/variant/variant.hpp>

#include <deque>
#include <string>

class ConflictResolverUserInputField {
public:
    using Value = boost::variant<std::string, bool, int>;

    // Empty answer, class and title (what an archive starts from).
    ConflictResolverUserInputField();
    explicit ConflictResolverUserInputField(const std::string& fieldClass);

    std::string getTitle() const { return title_; }
    std::string getFieldClass() const { return fieldClass_; }

    std::string getTextValue() const;
    void setTextValue(const std::string& text);
    bool getBoolValue() const;
    void setBoolValue(bool flag);

    bool getIsField_LogMessage() const;
    bool getIsField_LeaveCheckedOut() const;
    bool getIsField_SubmitAsMajor() const;

    // For boost::archive::text_iarchive and text_oarchive.
    template <class Archive>
    void serialize(Archive& archive, unsigned int version);

private:
    Value value_;
    std::string fieldClass_;
    std::string title_;
};

using ConflictResolverUserInputFieldPtr = boost::shared_ptr<ConflictResolverUserInputField>;
// In the order the server listed the questions.
using ConflictResolverUserInputFieldList = std::deque<ConflictResolverUserInputFieldPtr>;
