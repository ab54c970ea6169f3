#pragma once
// The values of a dialog request: which buttons the user interface offers,
// which one the user chose, and a style hint. They cross the C interface as
// 32-bit integers, so the values are fixed.

#include <cstdint>

namespace Dialogs {

enum class DialogButtons : std::int32_t {
    OK = 0,
    OKCancel = 1,
    YesNo = 2,
    YesNoCancel = 3,
};

enum class DialogResult : std::int32_t {
    Cancel = 0,
    No = 1,
    OK = 2,
    Yes = 3,
};

// How the dialog looks; the core sends Error with error messages and
// Question with questions and warnings.
enum class DialogStyle : std::int32_t {
    Plain = 0,
    Error = 1,
    Question = 2,
    Information = 3,
};

} // namespace Dialogs
