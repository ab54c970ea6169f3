#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/InstanceHandOff.h"

#include "OSX/VelmorDocsOSX/PlatformOSX/Application/InstanceLock.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"

#include <QtCore/QByteArray>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <boost/filesystem/operations.hpp>

#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr const char* kHandOffChannel = "QVAppDelegate";
constexpr int kHandOffTimeoutMs = 2000;
// How long a start waits for the lock's holder to listen (it does so just
// after taking the lock, or is ending and lets the lock go).
constexpr std::chrono::seconds kRunningInstanceWait{5};
constexpr std::chrono::milliseconds kRetryPause{50};

bool isLink(const std::string& argument)
{
    return argument.find("://") != std::string::npos;
}

// True once a listening instance took the connection.
bool deliver(const QString& name, const QByteArray& bytes)
{
    QLocalSocket earlier;
    earlier.connectToServer(name);
    if (!earlier.waitForConnected(kHandOffTimeoutMs)) {
        return false;
    }
    if (static_cast<std::size_t>(bytes.size()) > InstanceHandOff::kMaxBytes) {
        ZYR_WARN(kHandOffChannel, "Dropping {0} bytes of arguments for the running instance", bytes.size());
    } else {
        earlier.write(bytes);
        earlier.flush();
        earlier.waitForBytesWritten(kHandOffTimeoutMs);
    }
    earlier.disconnectFromServer();
    if (earlier.state() != QLocalSocket::UnconnectedState) {
        earlier.waitForDisconnected(kHandOffTimeoutMs);
    }
    return true;
}

} // namespace

InstanceHandOff::InstanceHandOff() = default;

InstanceHandOff::~InstanceHandOff()
{
    if (server_) {
        server_->close();
    }
}

QByteArray InstanceHandOff::encodeMessage(const std::vector<std::string>& arguments)
{
    QByteArray bytes;
    for (const std::string& argument : arguments) {
        // A path's bytes are kept as they are (a file name need not be
        // UTF-8); only a relative one gets the current folder before it.
        std::string text = argument;
        if (!isLink(text) && !text.empty() && text.front() != '/') {
            boost::system::error_code error;
            const boost::filesystem::path folder = boost::filesystem::current_path(error);
            if (!error) {
                text = (folder / text).string();
            }
        }
        bytes.append(text.data(), static_cast<qsizetype>(text.size()));
        bytes.append('\0');
    }
    return bytes;
}

std::vector<std::string> InstanceHandOff::decodeMessage(const QByteArray& bytes)
{
    std::vector<std::string> arguments;
    for (const QByteArray& part : bytes.split('\0')) {
        if (!part.isEmpty()) {
            arguments.push_back(part.toStdString());
        }
    }
    return arguments;
}

std::string InstanceHandOff::socketPath()
{
    return InstanceLock::socketPath();
}

bool InstanceHandOff::handOver(const std::vector<std::string>& arguments)
{
    std::string path;
    try {
        path = socketPath();
    } catch (...) {
        ZYR_LOG_EXCEPTION(kHandOffChannel, "No private folder for the instance socket");
        return false;
    }
    const QString name = QString::fromStdString(path);
    const QByteArray bytes = encodeMessage(arguments);
    const auto deadline = std::chrono::steady_clock::now() + kRunningInstanceWait;
    for (;;) {
        switch (InstanceLock::take(path + ".lock")) {
        case InstanceLock::Outcome::Taken:
            listen(name);
            return false;
        case InstanceLock::Outcome::Unusable:
            // Without the lock only a listening instance can be found.
            if (deliver(name, bytes)) {
                return true;
            }
            listen(name);
            return false;
        case InstanceLock::Outcome::HeldByAnother:
            break;
        }
        // The holder is the running instance, whether or not it listens yet.
        if (deliver(name, bytes)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ZYR_WARN(kHandOffChannel, "The running instance takes no hand-over; ending without handing {0} arguments over",
                     arguments.size());
            return true;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

void InstanceHandOff::listen(const QString& name)
{
    // Only the lock's holder (or a start that has no usable lock and found
    // nobody listening) gets here: a socket in the way was left by a
    // program that died.
    QLocalServer::removeServer(name);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        ZYR_WARN(kHandOffChannel, "Cannot listen for other instances; later starts end without handing over: {0}",
                 server_->errorString().toStdString());
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

void InstanceHandOff::onArguments(std::function<void(const std::vector<std::string>&)> received)
{
    received_ = std::move(received);
}

void InstanceHandOff::accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        auto bytes = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, socket, [socket, bytes] {
            bytes->append(socket->readAll());
            if (static_cast<std::size_t>(bytes->size()) > kMaxBytes) {
                ZYR_WARN(kHandOffChannel, "Dropping a hand-over of more than {0} bytes", kMaxBytes);
                bytes->clear();
                socket->abort();
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, bytes] {
            bytes->append(socket->readAll());
            socket->deleteLater();
            if (received_ && !bytes->isEmpty()) {
                received_(decodeMessage(*bytes));
            }
        });
    }
}
