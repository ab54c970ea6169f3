// The test programs' strings table is empty: every key comes back as it is.

#include "Keldar/LocalisedString.h"

std::string LocalisedString::localised(const std::string& key)
{
    return key;
}
