#include "Keldar/LocalisedString.h"

#include <fmt/format.h>

#define VELMOR_LOCALISED_FORMAT_DEFINITION_0(name, key)
#define VELMOR_LOCALISED_FORMAT_DEFINITION_1(name, key)                 \
    std::string LocalisedString::name(const std::string& arg0)          \
    {                                                                   \
        return fmt::format(fmt::runtime(localised(key)), arg0);         \
    }
#define VELMOR_LOCALISED_FORMAT_DEFINITION_2(name, key)                                \
    std::string LocalisedString::name(const std::string& arg0, const std::string& arg1) \
    {                                                                                  \
        return fmt::format(fmt::runtime(localised(key)), arg0, arg1);                  \
    }
#define VELMOR_LOCALISED_DEFINITION(name, key, placeholders) \
    std::string LocalisedString::name()                      \
    {                                                        \
        return localised(key);                               \
    }                                                        \
    VELMOR_LOCALISED_FORMAT_DEFINITION_##placeholders(name, key)

VELMOR_LOCALISED_KEYS(VELMOR_LOCALISED_DEFINITION)

#undef VELMOR_LOCALISED_DEFINITION
#undef VELMOR_LOCALISED_FORMAT_DEFINITION_0
#undef VELMOR_LOCALISED_FORMAT_DEFINITION_1
#undef VELMOR_LOCALISED_FORMAT_DEFINITION_2
