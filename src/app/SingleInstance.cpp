/*
 * Keeps one instance per user: TryBecomePrimary takes an exclusive flock on a file in the runtime
 * folder and, once it holds it, listens on a user-only local socket there. A later start calls
 * AskPrimaryToActivate, which sends one line and waits for one line back. The lock descriptor and
 * the server live as long as the object, and the destructor closes the server before the lock.
 * Requests are read line by line on the event loop, and a socket that sends anything else, sends
 * too much, or sends nothing in time is aborted.
 */
#include "app/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/DataPaths.h"
#include "platform/Diagnostics.h"

namespace skarvel::app {
namespace {

// Both lines end in '\n', so each side can wait with canReadLine and then compare the whole line,
// newline included.
constexpr char kActivateLine[] = "activate\n";
constexpr char kAnswerLine[] = "ok\n";
// A request is one short line; anything longer is not one of ours.
constexpr qint64 kMaxRequestBytes = 64;

// An empty folder stays empty, which the rest of the class takes as no runtime folder.
QString WithSlash(QString folder) {
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

}  // namespace

QString SingleInstance::RuntimeFolder() {
  const std::string folder = skarvel::RuntimeFolder();
  if (folder.empty()) DiagLine("single instance: no private runtime folder of this user");
  return QString::fromStdString(folder);
}

QString SingleInstance::ServerPath(const QString& folder) {
  // The effective user id in the name keeps two users' sockets apart; for example, uid 1000 gives
  // "skarvel-1000.socket".
  return WithSlash(folder) + QStringLiteral("skarvel-%1.socket").arg(::geteuid());
}

SingleInstance::SingleInstance(QObject* parent) : SingleInstance(RuntimeFolder(), parent) {}

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), folder_(WithSlash(std::move(folder))) {}

SingleInstance::~SingleInstance() {
  // The socket goes before the lock, so that a new first instance never has its socket removed.
  if (server_ != nullptr) {
    server_->close();
    delete server_;
    server_ = nullptr;
  }
  if (lockFd_ >= 0) ::close(lockFd_);
}

bool SingleInstance::IsListening() const {
  return server_ != nullptr && server_->isListening();
}

bool SingleInstance::TryBecomePrimary() {
  // A second call on a holder answers true again without opening another descriptor.
  if (lockFd_ >= 0) return true;
  if (folder_.isEmpty()) {
    DiagLine("single instance: no runtime folder; running without the lock");
    return true;
  }
  const QByteArray lockPath = (folder_ + QLatin1String(kLockFileName)).toLocal8Bit();
  // O_NOFOLLOW makes the open fail on a symbolic link, which then counts as no lock.
  const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    DiagLine("single instance: lock file cannot be opened; running without the lock");
    return true;
  }
  int result;
  // flock is retried when a signal interrupts it, and LOCK_NB keeps it from waiting for another
  // holder.
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int error = errno;
    ::close(fd);
    // Only a lock held elsewhere makes this a later start; any other failure lets the program run
    // as the first instance.
    if (error == EWOULDBLOCK) return false;
    DiagLine("single instance: lock not taken (errno " + std::to_string(error) +
             "); running without the lock");
    return true;
  }
  // The descriptor stays open so the lock is held until the destructor closes it.
  lockFd_ = fd;
  Listen();
  return true;
}

void SingleInstance::Listen() {
  const QString path = ServerPath(folder_);
  // We hold the lock, so a socket file still there belongs to an instance that is gone.
  QLocalServer::removeServer(path);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::AcceptConnections);
  // A failed listen is only logged: the object still holds the lock and stays the first instance,
  // but later starts get no answer.
  if (!server_->listen(path)) {
    DiagLine("single instance: cannot listen on " + path.toStdString() + ": " +
             server_->errorString().toStdString());
  }
}

void SingleInstance::AcceptConnections() {
  // Every pending connection is taken in one pass, since one newConnection signal may stand for
  // several.
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequest(socket); });
    // A caller that never says anything is not kept waiting for.
    QTimer::singleShot(kAskTimeoutMs, socket, [socket] { socket->abort(); });
    // Bytes that arrived before readyRead was connected are read here at once.
    if (socket->bytesAvailable() > 0) ReadRequest(socket);
  }
}

void SingleInstance::ReadRequest(QLocalSocket* socket) {
  // Half a line is kept until the rest arrives, unless it already exceeds 64 bytes.
  if (!socket->canReadLine()) {
    if (socket->bytesAvailable() > kMaxRequestBytes) socket->abort();
    return;
  }
  // Reading at most 65 bytes lets a 64-byte line through whole, and the compare then rejects
  // anything but the exact request.
  const QByteArray line = socket->readLine(kMaxRequestBytes + 1);
  if (line == kActivateLine) {
    // The answer follows the signal, so that "ok" means the window has been told.
    emit activateRequested();
    socket->write(kAnswerLine);
    socket->flush();
    socket->disconnectFromServer();
  } else {
    socket->abort();
  }
}

bool SingleInstance::AskPrimaryToActivate() {
  const QString folder = RuntimeFolder();
  return !folder.isEmpty() && AskPrimaryToActivate(folder);
}

bool SingleInstance::AskPrimaryToActivate(const QString& folder, int timeoutMs) {
  // One deadline covers the connect, the write and the read, so the exchange takes at most
  // timeoutMs; with 2000 ms and 300 spent connecting, 1700 are left for the rest.
  const QDeadlineTimer deadline(timeoutMs);
  QLocalSocket socket;
  socket.connectToServer(ServerPath(folder));
  if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) return false;
  socket.write(kActivateLine);
  if (socket.bytesToWrite() > 0 &&
      !socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
    return false;
  }
  // The answer may arrive in pieces, so the loop waits until a whole line is there, more than 64
  // bytes arrive, or the deadline passes.
  while (!socket.canReadLine()) {
    if (socket.bytesAvailable() > kMaxRequestBytes || deadline.hasExpired() ||
        !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
      return false;
    }
  }
  return socket.readLine(kMaxRequestBytes + 1) == kAnswerLine;
}

}  // namespace skarvel::app
