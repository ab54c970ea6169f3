#pragma once
// The program's allocator set-up, made before any other thread starts.

namespace AllocatorArenas {

// Bounds glibc's arena count. Left alone, glibc gives every thread that
// allocates while the others hold the arenas an arena of its own (up to
// eight per core), and each arena keeps what its threads freed: the transfer
// and queue threads of a sync would leave megabytes behind in arenas nobody
// allocates from again, so resident memory grew with the number of nodes
// synced. Four arenas: with two, the sync's worker, index and transfer
// threads queue on the arena locks (the full sync ran a fifth slower) and
// kept no less memory. Nothing for another C library.
void bound();

} // namespace AllocatorArenas
