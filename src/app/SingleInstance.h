// One running window per user: the first start holds a lock, later starts wake it and end.
//
// The lock is flock(2) on "Skarvel QX400-RGB.lock" in the user's runtime folder
// ($XDG_RUNTIME_DIR, or a private folder under /tmp when that is not usable), held for the life
// of the object that took it. The holder also listens on a local socket in the same folder,
// named after the user id; a later start connects, sends the line "activate" and waits briefly
// for "ok", and the holder emits activateRequested(). Because the lock proves that no other
// holder is alive, a socket file left behind by a crashed first instance is removed and replaced.
// When no lock can be taken at all (no usable folder, no lock file), the program carries on as
// the first instance.
//
// Create, use and destroy on one thread with an event loop (the UI thread).
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace skarvel::app {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kLockFileName = "Skarvel QX400-RGB.lock";
  // How long a later start waits for the first one to connect and to answer.
  static constexpr int kAskTimeoutMs = 2000;

  // The user's runtime folder, ending with '/': $XDG_RUNTIME_DIR when it is an absolute path to
  // a folder of this user, else /tmp/skarvel-<uid>/ (created 0700, and refused unless it is a
  // real folder owned by this user and closed to others). Empty when neither is usable.
  static QString RuntimeFolder();
  // The local socket the first instance listens on, in `folder`.
  static QString ServerPath(const QString& folder);

  // Uses RuntimeFolder().
  explicit SingleInstance(QObject* parent = nullptr);
  // Uses `folder` (tests); an empty folder means that no lock can be taken.
  SingleInstance(QString folder, QObject* parent);
  // Stops listening, then releases the lock.
  ~SingleInstance() override;

  // True when this object is now the first instance: it holds the lock (or no lock could be
  // taken) and listens for later starts. False when another instance holds the lock.
  bool TryBecomePrimary();

  bool HoldsLock() const { return lockFd_ >= 0; }
  bool IsListening() const;

  // From a later start: asks the first instance to come to the front. True when it answered.
  static bool AskPrimaryToActivate();
  static bool AskPrimaryToActivate(const QString& folder, int timeoutMs = kAskTimeoutMs);

 signals:
  // A later start asked this instance to come to the front.
  void activateRequested();

 private:
  void AcceptConnections();
  void ReadRequest(QLocalSocket* socket);
  void Listen();

  QString folder_;
  int lockFd_ = -1;
  QLocalServer* server_ = nullptr;
};

}  // namespace skarvel::app
