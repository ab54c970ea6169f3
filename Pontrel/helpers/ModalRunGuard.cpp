#include "Pontrel/helpers/ModalRunGuard.h"

#include "Pontrel/helpers/QtMainRunLoopDriver.h"

namespace Pontrel {

namespace {
// GUI thread only, like the guards themselves.
int messageBoxes = 0;
int liveWindows = 0;
} // namespace

ModalRunGuard::ModalRunGuard(Strength strength) : strength_(strength)
{
    ++(strength_ == Strength::MessageBox ? messageBoxes : liveWindows);
}

ModalRunGuard::~ModalRunGuard()
{
    const auto before = held();
    --(strength_ == Strength::MessageBox ? messageBoxes : liveWindows);
    if (held() != before) {
        QtMainRunLoopDriver::wakeInstalled();
    }
}

std::optional<ModalRunGuard::Strength> ModalRunGuard::held()
{
    if (messageBoxes > 0) {
        return Strength::MessageBox;
    }
    if (liveWindows > 0) {
        return Strength::LiveWindow;
    }
    return std::nullopt;
}

} // namespace Pontrel
