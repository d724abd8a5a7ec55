// Tells the window when the computer goes to sleep and when it wakes up, from logind's
// PrepareForSleep signal on the system bus.
//
// Without a system bus (a container, a test machine) or without logind the watcher stays quiet:
// it says so once in the diagnostics and never emits. Create and use on the UI thread.
#pragma once

#include <QDBusConnection>
#include <QObject>

namespace skarvel::app {

class SleepWatcher : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kService = "org.freedesktop.login1";
  static constexpr const char* kPath = "/org/freedesktop/login1";
  static constexpr const char* kInterface = "org.freedesktop.login1.Manager";
  static constexpr const char* kSignal = "PrepareForSleep";

  // Watches the system bus.
  explicit SleepWatcher(QObject* parent = nullptr);
  // Watches `bus` (tests hand in a private bus).
  SleepWatcher(QDBusConnection bus, QObject* parent);

  // True when the signal is subscribed to on a connected bus.
  bool IsWatching() const { return watching_; }

 signals:
  void suspending();
  void resumed();

 public slots:
  // Receives PrepareForSleep: true before the sleep, false after the wake-up.
  void OnPrepareForSleep(bool start);

 private:
  bool watching_ = false;
};

}  // namespace skarvel::app
