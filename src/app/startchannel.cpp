#include "app/startchannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include "ground/appfolders.h"
#include "ground/eventlog.h"

namespace {

// How long a start waits for the running editor, which answers as soon as
// its event loop runs; one that does not is busy or hung.
const int connectTimeout = 5000;
const int answerTimeout = 20000;
const int lockTimeout = 10000;
// A request longer than this is no start's: it is dropped.
const int requestLimit = 1 << 20;
const char answer[] = "OK\n";

// Whether the process at the other end of socket runs as this user. The
// folder of the socket already keeps others out; this is said where the
// request is taken.
bool fromThisUser(const QLocalSocket* socket)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    return ::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0
        && credentials.uid == ::geteuid();
}

QByteArray encode(const QList<FileLocation>& locations)
{
    QJsonArray files;
    for (const FileLocation& location : locations) {
        files.append(QJsonObject { { QStringLiteral("Path"), location.path }, { QStringLiteral("Line"), location.line },
            { QStringLiteral("Column"), location.column } });
    }
    return QJsonDocument(QJsonObject { { QStringLiteral("Files"), files } }).toJson(QJsonDocument::Compact) + '\n';
}

QList<FileLocation> decode(const QByteArray& request)
{
    QList<FileLocation> locations;
    const QJsonArray files = QJsonDocument::fromJson(request).object().value(QStringLiteral("Files")).toArray();
    for (const QJsonValue& value : files) {
        const QJsonObject file = value.toObject();
        FileLocation location;
        location.path = file.value(QStringLiteral("Path")).toString();
        location.line = qMax(0, file.value(QStringLiteral("Line")).toInt());
        location.column = qMax(0, file.value(QStringLiteral("Column")).toInt());
        // Paths come absolute: the two starts need not share a directory.
        if (QDir::isAbsolutePath(location.path))
            locations << location;
    }
    return locations;
}

} // namespace

StartChannel::StartChannel(QObject* parent)
    : QObject(parent)
    , server(new QLocalServer(this))
{
    connect(server, SIGNAL(newConnection()), this, SLOT(acceptConnection()));
}

StartChannel::Outcome StartChannel::handOverOrListen(const QList<FileLocation>& locations)
{
    const AppFolders& folders = AppFolders::current();
    const QString folder = folders.privateRuntimeFolder();
    if (folder.isEmpty()) {
        writeLog(QStringLiteral("No folder of this user's own for the channel between starts: later starts open "
                                "editors of their own."));
        return Alone;
    }
    const QByteArray settings = QFile::encodeName(QFileInfo(folders.settingsFolder()).absoluteFilePath());
    const QString key
        = QString::fromLatin1(QCryptographicHash::hash(settings, QCryptographicHash::Sha256).toHex().left(16));
    socketPath_ = folder + QLatin1Char('/') + key + QStringLiteral(".socket");

    // Only one start at a time looks for a running editor and listens when
    // there is none, so that two starting together make one editor.
    QLockFile lock(folder + QLatin1Char('/') + key + QStringLiteral(".lock"));
    const bool locked = lock.tryLock(lockTimeout);
    switch (deliver(locations)) {
    case Taken:
        return HandedOver;
    case NoAnswer:
        writeLog(QStringLiteral("The running editor did not take the files: this start opens an editor of its own."));
        return Alone;
    case NoEditor:
        break;
    }
    if (!locked)
        return Alone;
    // What a socket left by an editor that did not end cleanly is in the way.
    QLocalServer::removeServer(socketPath_);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath_)) {
        writeLog(QStringLiteral("Cannot listen for later starts at %1: %2").arg(socketPath_, server->errorString()));
        return Alone;
    }
    return Listening;
}

StartChannel::Delivery StartChannel::deliver(const QList<FileLocation>& locations) const
{
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(connectTimeout))
        return socket.error() == QLocalSocket::SocketTimeoutError ? NoAnswer : NoEditor;
    socket.write(encode(locations));
    socket.flush();
    QByteArray reply;
    while (!reply.contains('\n') && socket.waitForReadyRead(answerTimeout))
        reply += socket.readAll();
    return reply == answer ? Taken : NoAnswer;
}

void StartChannel::close()
{
    server->close();
}

void StartChannel::acceptConnection()
{
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        connect(socket, SIGNAL(disconnected()), socket, SLOT(deleteLater()));
        if (!fromThisUser(socket)) {
            socket->abort();
            continue;
        }
        connect(socket, SIGNAL(readyRead()), this, SLOT(readRequest()));
        takeRequest(socket);
    }
}

void StartChannel::readRequest()
{
    if (auto* socket = qobject_cast<QLocalSocket*>(sender()))
        takeRequest(socket);
}

void StartChannel::takeRequest(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > requestLimit)
            socket->abort();
        return;
    }
    const QList<FileLocation> locations = decode(socket->readLine(requestLimit));
    disconnect(socket, SIGNAL(readyRead()), this, SLOT(readRequest()));
    // The start that asked ends once answered; the files open after that.
    socket->write(answer);
    socket->flush();
    socket->disconnectFromServer();
    QTimer::singleShot(0, this, [this, locations] { emit locationsReceived(locations); });
}
