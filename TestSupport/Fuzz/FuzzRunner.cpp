// The fuzz runner for builds without libFuzzer (any compiler): replays the
// entry point's seeds and any inputs named on the command line, then feeds
// it mutations of them for a bounded number of runs or seconds. The
// mutations come from a seeded generator, so a run is reproduced by its
// seed (printed first). An input that crashes the process (a signal, a
// sanitizer report, an exception escaping the entry point) or that runs
// longer than the time limit is saved first as "crash-<hash>" or
// "timeout-<hash>" in the crash folder, and one that takes the process past
// the memory limit as "oom-<hash>", so it can be replayed with
// `<runner> <file>` and turned into a regression test. The memory limit
// (resident size, checked every 100 ms) keeps an input that allocates without
// bound from taking the machine down before its time limit. Mutations are
// cut to --max-len, by default the largest of 64 KiB and the seeds and
// inputs (as libFuzzer guesses it from its corpus), so an entry point whose
// seeds are large is fuzzed at their size.
//
// It has no coverage feedback: it finds what mutating the project's own
// writers' output reaches, not what a coverage-guided engine reaches in a
// long run (scripts/fuzz.sh builds that with clang).
//
//   <runner> [--seconds S] [--runs N] [--seed N] [--max-len N] [--timeout S]
//            [--rss-limit-mb N] [--crash-dir DIR] [input files or folders...]

#include "TestSupport/Fuzz/FuzzTarget.h"
#include "TestSupport/ProcessMemory.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <iterator>
#include <pthread.h>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

// The input being run, for the crash handlers (which may only use what is
// safe in a signal handler).
const std::uint8_t* runnerCurrentData = nullptr;
std::size_t runnerCurrentSize = 0;
char runnerCrashFolder[4096] = ".";
volatile std::sig_atomic_t runnerSaved = 0;

std::uint64_t runnerHash(const std::uint8_t* data, std::size_t size)
{
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < size; ++i) {
        h = (h ^ data[i]) * 1099511628211ull;
    }
    return h;
}

void runnerWriteAll(int fd, const char* text, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, text, size);
        if (n <= 0) {
            return;
        }
        text += n;
        size -= static_cast<std::size_t>(n);
    }
}

void runnerSay(const char* text)
{
    runnerWriteAll(2, text, std::strlen(text));
}

// Async-signal-safe: builds "<folder>/<prefix>-<hash>" by hand.
void runnerSaveInput(const char* prefix)
{
    if (runnerSaved || !runnerCurrentData) {
        return;
    }
    runnerSaved = 1;
    char path[4200];
    std::size_t at = 0;
    for (const char* p = runnerCrashFolder; *p && at < 4096; ++p) {
        path[at++] = *p;
    }
    path[at++] = '/';
    for (const char* p = prefix; *p; ++p) {
        path[at++] = *p;
    }
    path[at++] = '-';
    const std::uint64_t h = runnerHash(runnerCurrentData, runnerCurrentSize);
    for (int shift = 60; shift >= 0; shift -= 4) {
        path[at++] = "0123456789abcdef"[(h >> shift) & 0xf];
    }
    path[at] = '\0';
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        runnerSay("\n== fuzz: could not save the failing input as ");
        runnerSay(path);
        runnerSay("\n");
        return;
    }
    runnerWriteAll(fd, reinterpret_cast<const char*>(runnerCurrentData), runnerCurrentSize);
    ::close(fd);
    runnerSay("\n== fuzz: failing input saved as ");
    runnerSay(path);
    runnerSay("\n");
}

void runnerDeathCallback()
{
    runnerSaveInput("crash");
}

void runnerCrashSignal(int signal)
{
    runnerSaveInput("crash");
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void runnerTimeoutSignal(int)
{
    runnerSaveInput("timeout");
    runnerSay("== fuzz: an input ran past the time limit\n");
    ::_exit(70);
}

void runnerMemorySignal(int)
{
    runnerSaveInput("oom");
    runnerSay("== fuzz: an input took the process past the memory limit\n");
    ::_exit(71);
}

// Signals the main thread, which runs the inputs, so the input it saves is
// the one it holds.
void runnerWatchMemory(long limitMB)
{
    const pthread_t runner = ::pthread_self();
    std::thread([runner, limitMB] {
        while (VelmorTest::residentKiB() / 1024 <= limitMB) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::pthread_kill(runner, SIGUSR1);
    }).detach();
}

void runnerInstallHandlers()
{
    if (__sanitizer_set_death_callback) {
        __sanitizer_set_death_callback(runnerDeathCallback);
    }
    // The sanitizers keep their own SEGV handlers (they call the death
    // callback); these serve the plain build and aborts.
    for (int signal : {SIGABRT, SIGFPE, SIGILL, SIGBUS}) {
        std::signal(signal, runnerCrashSignal);
    }
    if (!__sanitizer_set_death_callback) {
        std::signal(SIGSEGV, runnerCrashSignal);
    }
    std::signal(SIGALRM, runnerTimeoutSignal);
    std::signal(SIGUSR1, runnerMemorySignal);
}

void runnerRunOne(const std::string& input, unsigned timeoutSeconds)
{
    runnerCurrentData = reinterpret_cast<const std::uint8_t*>(input.data());
    runnerCurrentSize = input.size();
    ::alarm(timeoutSeconds);
    LLVMFuzzerTestOneInput(runnerCurrentData, runnerCurrentSize);
    ::alarm(0);
    runnerCurrentData = nullptr;
}

class RunnerMutator {
public:
    RunnerMutator(std::uint64_t seed, std::size_t maxLen) : random_(seed), maxLen_(maxLen) {}

    std::string mutate(const std::vector<std::string>& corpus)
    {
        std::string input = corpus[below(corpus.size())];
        const std::size_t steps = 1 + below(below(2) ? 3 : 12);
        for (std::size_t i = 0; i < steps; ++i) {
            step(input, corpus);
        }
        if (input.size() > maxLen_) {
            input.resize(maxLen_);
        }
        return input;
    }

private:
    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    char anyByte() { return static_cast<char>(below(256)); }

    char interestingByte()
    {
        static const char bytes[] = {'\0', '\xff', '\x7f', '\x80', '0', '9', '-', '+', '.', ':', '/', '%',
                                     '"', '\\', '{', '}', '[', ']', ',', ' ', '\n', 'T', 'Z', 'e', '@', '?',
                                     '#', '*', '(', ')', '&', '|', '!', '~', '^', '\x01'};
        return bytes[below(sizeof(bytes))];
    }

    std::string interestingNumber()
    {
        static const char* const numbers[] = {"0", "-1", "1", "255", "256", "65535", "65536", "2147483647",
                                              "-2147483648", "4294967295", "9223372036854775807",
                                              "-9223372036854775808", "18446744073709551616", "1e308", "1e-400",
                                              "99999999999999999999999", "00000000", "0x10"};
        return numbers[below(std::size(numbers))];
    }

    void step(std::string& s, const std::vector<std::string>& corpus)
    {
        const std::size_t pos = below(s.size() + 1);
        switch (below(12)) {
        case 0: // erase a range
            if (!s.empty()) {
                s.erase(pos == s.size() ? pos - 1 : pos, 1 + below(below(2) ? 4 : s.size()));
            }
            break;
        case 1: // insert random bytes
            for (std::size_t n = 1 + below(8); n > 0; --n) {
                s.insert(s.begin() + static_cast<std::ptrdiff_t>(pos), anyByte());
            }
            break;
        case 2: // insert a repeated byte
            s.insert(pos, 1 + below(below(4) == 0 ? 4096 : 16), below(2) ? interestingByte() : anyByte());
            break;
        case 3: // flip a bit
            if (!s.empty()) {
                s[below(s.size())] ^= static_cast<char>(1u << below(8));
            }
            break;
        case 4: // set a byte
            if (!s.empty()) {
                s[below(s.size())] = below(2) ? interestingByte() : anyByte();
            }
            break;
        case 5: // copy a part elsewhere (insert)
        case 6: {
            if (s.empty()) {
                break;
            }
            const std::size_t from = below(s.size());
            const std::size_t length = 1 + below(s.size() - from);
            const std::string part = s.substr(from, length);
            s.insert(pos, part);
            break;
        }
        case 7: { // splice in a part of another input
            const std::string& other = corpus[below(corpus.size())];
            if (other.empty()) {
                break;
            }
            const std::size_t from = below(other.size());
            const std::string part = other.substr(from, 1 + below(other.size() - from));
            if (below(2)) {
                s.insert(pos, part);
            } else {
                s.replace(pos, part.size(), part);
            }
            break;
        }
        case 8: { // replace a run of digits by an edge number
            const std::size_t digit = s.find_first_of("0123456789", pos);
            if (digit == std::string::npos) {
                s.insert(pos, interestingNumber());
                break;
            }
            std::size_t end = digit;
            while (end < s.size() && s[end] >= '0' && s[end] <= '9') {
                ++end;
            }
            s.replace(digit, end - digit, interestingNumber());
            break;
        }
        case 9: // truncate
            s.resize(pos);
            break;
        case 10: { // swap two bytes
            if (s.size() >= 2) {
                std::swap(s[below(s.size())], s[below(s.size())]);
            }
            break;
        }
        default: { // overwrite a little-endian 16- or 32-bit field with an edge value
            static const std::uint32_t values[] = {0, 1, 0x7f, 0x80, 0xff, 0x100, 0x7fff, 0x8000, 0xffff,
                                                   0x10000, 0x7fffffff, 0x80000000, 0xffffffff};
            const std::uint32_t v = values[below(std::size(values))];
            const std::size_t width = below(2) ? 2 : 4;
            if (s.size() >= width) {
                const std::size_t at = below(s.size() - width + 1);
                for (std::size_t i = 0; i < width; ++i) {
                    s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
                }
            }
            break;
        }
        }
    }

    std::mt19937_64 random_;
    std::size_t maxLen_;
};

std::string runnerReadFile(const boost::filesystem::path& path)
{
    boost::filesystem::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

[[noreturn]] void runnerUsage()
{
    std::cerr << "usage: runner [--seconds S] [--runs N] [--seed N] [--max-len N] [--timeout S] "
                 "[--rss-limit-mb N] [--crash-dir DIR] [inputs...]\n";
    std::exit(2);
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 0;
    std::uint64_t runs = 0;
    std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::size_t maxLen = 0;
    unsigned timeout = 20;
    long rssLimitMB = 4096;
    std::vector<boost::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                runnerUsage();
            }
            return argv[++i];
        };
        if (arg == "--seconds") {
            seconds = std::stod(value());
        } else if (arg == "--runs") {
            runs = std::stoull(value());
        } else if (arg == "--seed") {
            seed = std::stoull(value());
        } else if (arg == "--max-len") {
            maxLen = std::stoull(value());
        } else if (arg == "--timeout") {
            timeout = static_cast<unsigned>(std::stoul(value()));
        } else if (arg == "--rss-limit-mb") {
            rssLimitMB = std::stol(value());
        } else if (arg == "--crash-dir") {
            const std::string folder = value();
            if (folder.size() >= sizeof(runnerCrashFolder)) {
                runnerUsage();
            }
            std::strcpy(runnerCrashFolder, folder.c_str());
        } else if (!arg.empty() && arg[0] == '-') {
            runnerUsage();
        } else {
            inputs.emplace_back(arg);
        }
    }

    LLVMFuzzerInitialize(&argc, &argv);
    runnerInstallHandlers();
    if (rssLimitMB > 0) {
        runnerWatchMemory(rssLimitMB);
    }
    std::cerr << "fuzz: seed " << seed << "\n";

    std::vector<std::string> corpus = velmorFuzzSeeds();
    for (const boost::filesystem::path& input : inputs) {
        if (boost::filesystem::is_directory(input)) {
            for (const auto& entry : boost::filesystem::directory_iterator(input)) {
                corpus.push_back(runnerReadFile(entry.path()));
            }
        } else {
            corpus.push_back(runnerReadFile(input));
        }
    }
    if (corpus.empty()) {
        corpus.emplace_back();
    }
    if (maxLen == 0) {
        maxLen = 64 * 1024;
        for (const std::string& input : corpus) {
            maxLen = std::max(maxLen, input.size());
        }
    }
    for (const std::string& input : corpus) {
        runnerRunOne(input, timeout);
    }
    std::cerr << "fuzz: replayed " << corpus.size() << " inputs\n";

    RunnerMutator mutator(seed, maxLen);
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    std::uint64_t done = 0;
    while ((runs == 0 || done < runs) && (seconds <= 0 || elapsed() < seconds) && (runs > 0 || seconds > 0)) {
        runnerRunOne(mutator.mutate(corpus), timeout);
        ++done;
    }
    std::cerr << "fuzz: " << done << " mutated runs in " << elapsed() << " s, no failure (seed " << seed << ")\n";
    return 0;
}
