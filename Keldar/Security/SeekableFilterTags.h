#pragma once
// The Boost.Iostreams categories of the encrypting and decrypting filters:
// multi-character filters that can seek, and the buffer size of their chains.

#include <boost/iostreams/categories.hpp>

#include <ios>

namespace Zyr {

struct input_seekable_filter_tag : boost::iostreams::input_seekable,
                                   boost::iostreams::filter_tag,
                                   boost::iostreams::multichar_tag {};

struct output_seekable_filter_tag : boost::iostreams::output_seekable,
                                    boost::iostreams::filter_tag,
                                    boost::iostreams::multichar_tag {};

} // namespace Zyr

namespace Zyr {

// The buffer of each stage of a stream's chain (two stages for an encrypted
// file, so an open stream holds twice this). Large enough that the cipher,
// not the system calls and copies between stages, sets the pace of
// whole-file reads and writes.
inline constexpr std::streamsize FILTER_CHAIN_BUFFER_SIZE = 128 * 1024;

} // namespace Zyr
