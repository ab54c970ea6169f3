#pragma once
// InstanceHandOff: one running program per configuration folder. The first
// listens on a local socket that only its user may open, in the program's
// private temporary folder and named after the configuration folder, so a
// run over other XDG folders is an instance of its own. A later one hands
// its links and files (relative paths made absolute) to the first and is
// done. A hand-over is at most kMaxBytes; a bigger one is dropped with a
// WARN.
//
// Threads: the GUI thread; needs the QApplication.

#include <QtCore/QObject>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class QLocalServer;

class InstanceHandOff : public QObject {
public:
    static constexpr std::size_t kMaxBytes = 64 * 1024;

    InstanceHandOff();
    ~InstanceHandOff() override;

    // True when another instance took the arguments (this one should end);
    // false when this one is now the listening instance (or could not
    // listen, logged, and runs on its own).
    bool handOver(const std::vector<std::string>& arguments);
    // Called with what a later instance handed over.
    void onArguments(std::function<void(const std::vector<std::string>&)> received);

    // The socket's path for the current configuration folder.
    static std::string socketPath();

private:
    void accept();

    QLocalServer* server_ = nullptr;
    std::function<void(const std::vector<std::string>&)> received_;
};
