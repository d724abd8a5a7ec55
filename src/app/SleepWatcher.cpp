/*
 * Subscribes to logind's PrepareForSleep on the given bus and turns each signal into suspending()
 * or resumed(); without a bus or a subscription it only logs and emits nothing.
 */
#include "app/SleepWatcher.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>

#include "platform/Diagnostics.h"

namespace skarvel::app {

SleepWatcher::SleepWatcher(QObject* parent) : SleepWatcher(QDBusConnection::systemBus(), parent) {}

SleepWatcher::SleepWatcher(QDBusConnection bus, QObject* parent) : QObject(parent) {
  if (!bus.isConnected()) {
    DiagLine("sleep watcher: no system bus; sleep and wake-up are not followed");
    return;
  }
  // The signal's bool argument reaches OnPrepareForSleep through the SLOT string, so that slot's
  // signature must match it.
  watching_ = bus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                          QLatin1String(kSignal), this, SLOT(OnPrepareForSleep(bool)));
  if (!watching_) {
    DiagLine("sleep watcher: cannot subscribe to logind; sleep and wake-up are not followed");
    return;
  }
  // The subscription stays in place and works once logind appears; the line only explains why
  // nothing arrives meanwhile.
  QDBusConnectionInterface* daemon = bus.interface();
  if (daemon != nullptr) {
    // A failed query counts as logind being absent, but only for this log line.
    const QDBusReply<bool> present = daemon->isServiceRegistered(QLatin1String(kService));
    if (!present.isValid() || !present.value()) {
      DiagLine("sleep watcher: logind is not running; no sleep signal until it is");
    }
  }
}

void SleepWatcher::OnPrepareForSleep(bool start) {
  if (start) {
    emit suspending();
  } else {
    emit resumed();
  }
}

}  // namespace skarvel::app
