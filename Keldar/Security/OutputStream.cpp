#include "Keldar/Security/OutputStream.h"

bool OutputStream::good()
{
    return get().good();
}
