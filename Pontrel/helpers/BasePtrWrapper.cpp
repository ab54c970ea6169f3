#include "Pontrel/helpers/BasePtrWrapper.h"

namespace Pontrel {

BasePtrWrapper::~BasePtrWrapper()
{
    if (ptr != NULLPTR) {
        deletePtr();
    }
}

void BasePtrWrapper::deletePtr()
{
    Handle owned = ptr;
    ptr = NULLPTR;
    if (owned != NULLPTR && delete_ != nullptr) {
        delete_(owned);
    }
}

} // namespace Pontrel
