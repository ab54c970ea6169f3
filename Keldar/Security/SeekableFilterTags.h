#pragma once
// The Boost.Iostreams categories of the encrypting and decrypting filters:
// multi-character filters that can seek (the encrypting one also flushes),
// and the buffer size of their chains.

#include <boost/iostreams/categories.hpp>

#include <ios>

namespace Zyr {

struct input_seekable_filter_tag : boost::iostreams::input_seekable,
                                   boost::iostreams::filter_tag,
                                   boost::iostreams::multichar_tag {};

struct output_seekable_filter_tag : boost::iostreams::output_seekable,
                                    boost::iostreams::filter_tag,
                                    boost::iostreams::multichar_tag {};

// The encrypting filter's: it also passes a flush on to the file.
struct output_seekable_flushable_filter_tag : output_seekable_filter_tag, boost::iostreams::flushable_tag {};

} // namespace Zyr

namespace Zyr {

// The buffer of each stage of a filter chain, and the one buffer of the
// gateway's file streams (AesFileBuffer). Large enough that the cipher, not
// the system calls, sets the pace of whole-file reads and writes.
inline constexpr std::streamsize FILTER_CHAIN_BUFFER_SIZE = 128 * 1024;

} // namespace Zyr
