#pragma once
// Zyr::Error: the outcome value of completion signals; true means failed.

namespace Zyr {

class Error {
public:
    explicit Error(bool failed) : failed_(failed) {}
    explicit operator bool() const { return failed_; }

private:
    bool failed_;
};

} // namespace Zyr
