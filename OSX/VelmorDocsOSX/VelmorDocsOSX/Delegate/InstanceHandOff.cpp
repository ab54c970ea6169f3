#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/InstanceHandOff.h"

#include "Halvik/iOS/PlatformIOS/UserFolders.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"

#include <QtCore/QByteArray>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <memory>

namespace {

constexpr const char* kHandOffChannel = "QVAppDelegate";
constexpr int kHandOffTimeoutMs = 2000;

bool isLink(const std::string& argument)
{
    return argument.find("://") != std::string::npos;
}

// The arguments, each ended by a NUL byte.
QByteArray encode(const std::vector<std::string>& arguments)
{
    QByteArray bytes;
    for (const std::string& argument : arguments) {
        std::string text = argument;
        if (!isLink(text) && !text.empty()) {
            text = QFileInfo(QString::fromStdString(text)).absoluteFilePath().toStdString();
        }
        bytes.append(text.data(), static_cast<qsizetype>(text.size()));
        bytes.append('\0');
    }
    return bytes;
}

std::vector<std::string> decode(const QByteArray& bytes)
{
    std::vector<std::string> arguments;
    for (const QByteArray& part : bytes.split('\0')) {
        if (!part.isEmpty()) {
            arguments.push_back(part.toStdString());
        }
    }
    return arguments;
}

} // namespace

InstanceHandOff::InstanceHandOff() = default;

InstanceHandOff::~InstanceHandOff()
{
    if (server_) {
        server_->close();
    }
}

std::string InstanceHandOff::socketPath()
{
    const QByteArray folder = QByteArray::fromStdString(DataPaths::getConfigPath().string());
    const QByteArray digest = QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(24);
    return Halvik::UserFolders::temporaryDirectory() + "/instance-" + digest.toStdString();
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
    QLocalSocket earlier;
    earlier.connectToServer(name);
    if (earlier.waitForConnected(kHandOffTimeoutMs)) {
        const QByteArray bytes = encode(arguments);
        if (static_cast<std::size_t>(bytes.size()) > kMaxBytes) {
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
    // Nobody answers: a socket left by a program that died is removed.
    QLocalServer::removeServer(name);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        ZYR_WARN(kHandOffChannel, "Cannot listen for other instances: {0}", server_->errorString().toStdString());
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] { accept(); });
    return false;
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
                received_(decode(*bytes));
            }
        });
    }
}
