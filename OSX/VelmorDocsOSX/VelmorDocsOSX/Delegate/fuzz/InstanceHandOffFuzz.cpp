// The bytes a later start sends the running instance: each input is decoded
// as the running instance decodes a hand-over, and, when it is one the
// instance takes (within the size limit, naming an argument), sent over the
// real local socket to this process's own running instance, which must hand
// on exactly those arguments. Decoding what the sending side encodes gives
// back its links and absolute paths byte for byte, whatever their encoding.
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/InstanceHandOff.h"
#include "TestSupport/Fuzz/FuzzTarget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtNetwork/QLocalSocket>

#include <boost/filesystem/operations.hpp>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

[[noreturn]] void handOffFuzzFail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The running instance, over the run's scratch folders; it lives as long as
// the process.
struct HandOffFuzzInstance {
    int argc = 1;
    char program[16] = "fuzz_handoff";
    char* argv[2] = {program, nullptr};
    QCoreApplication application{argc, argv};
    InstanceHandOff handOff;
    std::optional<std::vector<std::string>> received;

    HandOffFuzzInstance()
    {
        if (handOff.handOver({})) {
            handOffFuzzFail("The fuzz process is not the running instance of its own folders");
        }
        handOff.onArguments([this](const std::vector<std::string>& arguments) { received = arguments; });
    }
};

HandOffFuzzInstance& handOffFuzzInstance()
{
    static HandOffFuzzInstance* instance = [] {
        const boost::filesystem::path runtime = VelmorFuzz::scratchFolder() / "XDG_RUNTIME_DIR";
        boost::filesystem::create_directories(runtime);
        boost::filesystem::permissions(runtime, boost::filesystem::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        return new HandOffFuzzInstance;
    }();
    return *instance;
}

void checkDecoded(const std::vector<std::string>& arguments, std::size_t size)
{
    std::size_t bytes = 0;
    for (const std::string& argument : arguments) {
        if (argument.empty() || argument.find('\0') != std::string::npos) {
            handOffFuzzFail("A decoded argument is empty or holds a NUL byte");
        }
        bytes += argument.size() + 1;
    }
    if (bytes > size + 1) {
        handOffFuzzFail("More argument bytes decoded than the hand-over holds");
    }
}

void deliver(HandOffFuzzInstance& instance, const QByteArray& bytes, const std::vector<std::string>& expected)
{
    instance.received.reset();
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(InstanceHandOff::socketPath()));
    if (!socket.waitForConnected(30000)) {
        handOffFuzzFail("The running instance does not answer");
    }
    socket.write(bytes);
    socket.flush();
    socket.waitForBytesWritten(30000);
    socket.disconnectFromServer();
    const QDeadlineTimer deadline(60000);
    while (!instance.received && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    if (!instance.received) {
        handOffFuzzFail("The running instance handed nothing on");
    }
    if (*instance.received != expected) {
        handOffFuzzFail("The running instance handed on other arguments than it was sent");
    }
}

// Links and absolute paths are sent as they are.
void checkRoundTrip(const std::vector<std::string>& arguments)
{
    std::vector<std::string> kept;
    for (const std::string& argument : arguments) {
        if (argument.front() == '/' || argument.find("://") != std::string::npos) {
            kept.push_back(argument);
        }
    }
    if (InstanceHandOff::decodeMessage(InstanceHandOff::encodeMessage(kept)) != kept) {
        handOffFuzzFail("A link or absolute path changed on its way through the hand-over");
    }
}

} // namespace

std::vector<std::string> velmorFuzzSeeds()
{
    const auto message = [](const std::vector<std::string>& arguments) {
        return InstanceHandOff::encodeMessage(arguments).toStdString();
    };
    std::vector<std::string> many;
    for (int i = 0; i < 2500; ++i) {
        many.push_back("velmordocs://search/term-" + std::to_string(i));
    }
    std::string atLimit = message(many);
    atLimit.resize(InstanceHandOff::kMaxBytes - 1);
    atLimit += '\0';
    return {message({"velmordocs://search/quarterly%20report?page=3"}),
            message({"/home/user/Documents/References.obr", "trim://REC%2f2024%2f17/?db=45", "docs/records.tr5"}),
            message({"/home/user/caf\xe9 notes.obr", "/home/user/./a//b/../c.tr5", "velmordocs://l/\xff\xfe"}),
            message({"", "", "velmordocs-server://files.example.test"}),
            message({}),
            std::string("velmordocs://no/terminator"),
            std::string(3, '\0') + "x" + std::string(2, '\0'),
            atLimit,
            atLimit + "velmordocs://over/the/limit"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    HandOffFuzzInstance& instance = handOffFuzzInstance();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::vector<std::string> arguments = InstanceHandOff::decodeMessage(bytes);
    checkDecoded(arguments, size);
    checkRoundTrip(arguments);
    if (!arguments.empty() && size <= InstanceHandOff::kMaxBytes) {
        deliver(instance, bytes, arguments);
    }
    return 0;
}
