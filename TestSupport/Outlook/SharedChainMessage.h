#pragma once
// Hostile message files for tests and fuzz seeds: many directory entries
// that all name the sectors of one stream (its start and size copied into
// each), so that a reader taking each entry for a stream of its own would
// yield entries x size bytes from a file of about size bytes.

#include "Halvik/Util/Bytes.h"

#include <cstddef>

namespace VelmorTest {

enum class SharedChain {
    // Binary properties of the message, each under an id of its own.
    properties,
    // The data streams of file attachments ("part-<n>.bin").
    attachments,
};

// A message whose first stream of the kind holds size bytes (a regular
// stream from 4096 bytes on, else a mini stream) and whose other entries-1
// streams of that kind name the same chain.
Halvik::ByteArray sharedChainMessage(SharedChain kind, int entries, std::size_t size, int sectorSize = 512);

} // namespace VelmorTest
