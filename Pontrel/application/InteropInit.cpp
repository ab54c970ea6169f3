/*
 * Forces the shared services object into being and discards the returned pointer.
 */
#include "Pontrel/application/InteropInit.h"

#include "Pontrel/application/ApplicationServices.h"

namespace Pontrel {

void InteropInit::load()
{
    ApplicationServices::instance();
}

} // namespace Pontrel
