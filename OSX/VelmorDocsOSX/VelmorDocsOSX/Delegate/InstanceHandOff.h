#pragma once
// InstanceHandOff: one running program per configuration folder. An
// exclusive lock beside the socket (InstanceLock, which the headless
// program takes too), in the program's private temporary folder and named
// after the configuration folder (so a run over other XDG folders is an
// instance of its own), decides: the start that takes it is
// the running instance for the rest of its process's life and listens on a
// local socket that only its user may open. Any other start hands its links
// and files (relative paths made absolute) to the running instance, waiting
// a few seconds for it to listen, and ends; when the running instance
// cannot be reached it ends all the same (logged), never runs beside it. A
// hand-over is at most kMaxBytes; a bigger one is dropped with a WARN.
//
// Threads: the GUI thread; needs the QApplication.

#include <QtCore/QByteArray>
#include <QtCore/QObject>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class QLocalServer;
class QString;

class InstanceHandOff : public QObject {
public:
    static constexpr std::size_t kMaxBytes = 64 * 1024;

    InstanceHandOff();
    ~InstanceHandOff() override;

    // True when this start should end: another instance took the arguments,
    // or runs and cannot be reached. False when this one is the running
    // instance (listening, or, when it cannot listen, logged and alone).
    bool handOver(const std::vector<std::string>& arguments);
    // Called with what a later instance handed over.
    void onArguments(std::function<void(const std::vector<std::string>&)> received);

    // The socket's path for the current configuration folder.
    static std::string socketPath();

    // The hand-over's bytes: each argument ended by a NUL byte. Decoding
    // drops empty arguments.
    static QByteArray encodeMessage(const std::vector<std::string>& arguments);
    static std::vector<std::string> decodeMessage(const QByteArray& bytes);

private:
    void listen(const QString& name);
    void accept();

    QLocalServer* server_ = nullptr;
    std::function<void(const std::vector<std::string>&)> received_;
};
