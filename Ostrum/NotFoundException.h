#pragma once
// Zyr::NotFoundException: a look-up found nothing. It carries no message; its
// type name is what callers across the C interface tell apart.

#include "Ostrum/ExceptionBase.h"

namespace Zyr {

class NotFoundException : public ExceptionBase {
public:
    NotFoundException() = default;
};

} // namespace Zyr
