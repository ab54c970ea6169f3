#include "Pontrel/helpers/PontrelError.h"

#include "Pontrel/generated/Wrappers/Slots.h"
#include "Pontrel/generated/Wrappers/Special.h"
#include "Pontrel/helpers/Strings.h"
#include "Pontrel/helpers/WrapperFactory.h"

namespace Pontrel {

PontrelError::PontrelError() : PontrelError(readRecord()) {}

PontrelError::PontrelError(Record record)
    : Halvik::BaseError(std::move(record.message)), ExceptionType(std::move(record.type))
{
}

PontrelError::Record PontrelError::readRecord()
{
    Record record;
    // A copy of the record: reading it leaves the thread's record as it is.
    const auto info = WrapperFactory::instance().makeExceptionInfo(slots().LastException_getLastException());
    if (info) {
        record.message = fromCStrAndFree(slots().ExceptionInfo_getMessage(info->getUnsafePtr()));
        record.type = fromCStrAndFree(slots().ExceptionInfo_getType(info->getUnsafePtr()));
    }
    return record;
}

bool PontrelError::isNotFoundException() const
{
    return ExceptionType == "Zyr::NotFoundException";
}

bool PontrelError::isUnsupportedPathException() const
{
    return ExceptionType == "FormsSource::UnsupportedPathException";
}

void checkLastExceptionAndMaybeThrow()
{
    if (slots().LastException_hasLastException()) {
        throw PontrelError();
    }
}

void throwIfLastException()
{
    if (slots().LastException_hasLastException()) {
        PontrelError error;
        slots().LastException_clearLastException();
        throw error;
    }
}

} // namespace Pontrel
