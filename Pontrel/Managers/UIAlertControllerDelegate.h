#pragma once
// UIAlertControllerDelegate: told which button dismissed an alert of
// AlertManagerOSX::showAlert, by index: 0 for the cancel button, k for the
// k-th of the other button texts. The alert passed is always null. Called
// on the main thread.

#include <cstdint>

class QMessageBox;

namespace Pontrel {

class UIAlertControllerDelegate {
public:
    virtual ~UIAlertControllerDelegate() = default;
    virtual void alertController(QMessageBox* alert, std::int64_t didDismissWithButtonIndex) = 0;
};

} // namespace Pontrel
