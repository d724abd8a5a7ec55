// The window's door for companion programs on the D-Bus session bus.
//
// The object owns the well-known name "io.skarvel.QX400RGB" and serves one object,
// "/io/skarvel/QX400RGB", with the interface "io.skarvel.QX400RGB.Window":
//   Activate()                  a second start or a companion asks the window to come forward;
//   RequestLightControl(i)      1: this program drives the device lighting, 0: another one does;
//                               any other value is answered with InvalidArgs;
//   Identify() -> ay            the 1024-byte block of supported products (IdentifyBlock());
//   GameEvent(s kind, i mode, i value)
//                               a game integration's event, shown on the device lighting
//                               (lighting/GameEvent.h); arguments CheckGameEvent refuses are
//                               answered with io.skarvel.QX400RGB.Error.InvalidArgument and the
//                               sentence that names the argument;
//   signal LightControlAnnounced(i wParam, i lParam)
//                               sent by Announce() when the window takes over or hands over the
//                               lighting.
// Calls arrive as Qt signals on the thread the object lives on; the object never calls another
// client, so a stuck companion cannot stall the window.
//
// Without a bus, or when another running instance owns the name, the object stays inactive: it
// says so once in the diagnostics, IsActive() is false and Announce() does nothing. Create, use
// and destroy it on the UI thread.
#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

#include "platform/CompanionNames.h"

namespace skarvel::app {

class CompanionBus : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "io.skarvel.QX400RGB.Window")

 public:
  static constexpr const char* kService = companion::kService;
  static constexpr const char* kPath = companion::kPath;
  static constexpr const char* kInterface = companion::kInterface;
  static constexpr int kIdentifyBlockSize = 1024;
  // Bound on the two calls to the bus daemon itself (taking and giving back the name).
  static constexpr int kDaemonTimeoutMs = 2000;

  // Serves on the user's session bus.
  explicit CompanionBus(QObject* parent = nullptr);
  // Serves on `bus` (tests hand in a connection to a private daemon).
  CompanionBus(QDBusConnection bus, QObject* parent);
  ~CompanionBus() override;

  CompanionBus(const CompanionBus&) = delete;
  CompanionBus& operator=(const CompanionBus&) = delete;

  // True while the name and the object are ours.
  bool IsActive() const { return active_; }

  // The answer to Identify: little-endian 32-bit integers 2, 3, 0, 2 (the application version),
  // the number of device kinds, then vendor ID, product ID and type code of every kind in the
  // catalogue's order; zero up to kIdentifyBlockSize bytes.
  static QByteArray IdentifyBlock();

 public slots:
  // Broadcasts LightControlAnnounced(wParam, lParam) to every listener; nothing when inactive.
  void Announce(int wParam, int lParam);

  // ---- the methods companions call over the bus ----
  Q_SCRIPTABLE void Activate();
  Q_SCRIPTABLE void RequestLightControl(int drive);
  Q_SCRIPTABLE QByteArray Identify();
  Q_SCRIPTABLE void GameEvent(const QString& kind, int mode, int value);

 signals:
  void activateRequested();
  // `drive` is 1 or 0; refused values never arrive here.
  void lightControlRequested(int drive);
  // A game event whose arguments CheckGameEvent accepts; refused ones never arrive here.
  void gameEventRequested(const QString& kind, int mode, int value);

  // The bus signal; emitted by Announce().
  Q_SCRIPTABLE void LightControlAnnounced(int wParam, int lParam);

 private:
  QDBusConnection bus_;
  bool active_ = false;
};

}  // namespace skarvel::app
