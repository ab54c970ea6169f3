#pragma once
// What every fuzz entry point of the tree shares. An entry point is one
// file in a "fuzz" folder beside the code it exercises, in libFuzzer's form:
// it defines LLVMFuzzerTestOneInput, which feeds one input to the real
// parsing path and returns 0, and velmorFuzzSeeds, which makes its seed
// inputs with the project's own writers at run time (no input file is kept
// in the tree). The same file links either into the project's own runner
// (FuzzRunner.cpp, any compiler) or into libFuzzer (clang's
// -fsanitize=fuzzer); scripts/fuzz.sh runs both.
//
// LLVMFuzzerInitialize (FuzzInitialize.cpp) prepares the process once: a
// fixed zone and locale, a silent system log, and XDG folders inside a
// scratch folder of the run, so that parsers reading through the storage
// gateway never touch the user's files. With VELMOR_FUZZ_WRITE_SEEDS set to
// a folder it writes the seeds there and exits (how libFuzzer gets them).

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

// Defined by each entry point.
std::vector<std::string> velmorFuzzSeeds();

namespace VelmorFuzz {

// The run's private scratch folder (made by LLVMFuzzerInitialize, removed
// at exit); XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_STATE_HOME lie inside.
const boost::filesystem::path& scratchFolder();

// Writes the seeds into the folder, one file each ("seed-<n>").
void writeSeeds(const boost::filesystem::path& folder);

inline std::string text(const std::uint8_t* data, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

} // namespace VelmorFuzz
