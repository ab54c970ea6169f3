#pragma once
// The phrase with which the server orders this device's data wiped: the
// "wipeStatus" of a status reply. The client and every server it talks to
// (the loopback test server included) share this one text; only the whole
// text, compared exactly and case-sensitively, counts as the order.

#include <string_view>

namespace ServerModel {

inline constexpr std::string_view WIPE_CONFIRMATION_PHRASE = "VELMORDOCS-DEVICE-WIPE-CONFIRMED-ERASE-ALL-DATA-NOW";
static_assert(WIPE_CONFIRMATION_PHRASE.size() == 51, "the server expects exactly 51 characters");

// Whether a status reply's "wipeStatus" orders the wipe.
inline bool isWipeConfirmation(std::string_view wipeStatus)
{
    return wipeStatus == WIPE_CONFIRMATION_PHRASE;
}

} // namespace ServerModel
