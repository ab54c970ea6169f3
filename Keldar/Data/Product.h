#pragma once
// The edition of the program; the wire text is the enumerator's name.

namespace ServerModel {

enum Product : int {
    VELMORDOCS = 1,
    VELMORFORMS = 2,
};

} // namespace ServerModel
