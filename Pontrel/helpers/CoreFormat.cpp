#include "Pontrel/helpers/CoreFormat.h"

#include "Halvik/Util/Formatter.h"
#include "Halvik/Util/Regex.h"

namespace Pontrel {

std::string convertCoreFormat(const std::string& coreTemplate)
{
    // A fixed pattern: it always compiles, once, and lives with the process.
    static const std::shared_ptr<Halvik::Regex> placeholder = Halvik::Regex::compile("\\{\\d\\}");
    return placeholder->replaceAll(coreTemplate, "%@");
}

std::string coreFormat(const std::string& coreTemplate, const std::vector<Halvik::FormatArgument>& arguments)
{
    return Halvik::Formatter::formatStringWithArgumentsArray(convertCoreFormat(coreTemplate), arguments);
}

} // namespace Pontrel
