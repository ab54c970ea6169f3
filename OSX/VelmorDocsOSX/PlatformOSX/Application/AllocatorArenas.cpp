/*
 * Caps glibc's malloc arenas at four; elsewhere bound() does nothing.
 */
#include "OSX/VelmorDocsOSX/PlatformOSX/Application/AllocatorArenas.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace AllocatorArenas {

void bound()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 4);
#endif
}

} // namespace AllocatorArenas
