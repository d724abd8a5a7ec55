#include "app/CompanionBus.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QtEndian>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "devices/catalogue/Catalogue.h"
#include "lighting/GameEvent.h"
#include "platform/Diagnostics.h"

namespace skarvel::app {

namespace {

// The identify block: 32-bit little-endian integers at these byte offsets.
constexpr std::array<int32_t, 4> kApplicationVersion = {2, 3, 0, 2};
constexpr int kVersionOffset = 0;
constexpr int kKindCountOffset = kVersionOffset + 4 * static_cast<int>(kApplicationVersion.size());
constexpr int kKindRowsOffset = kKindCountOffset + 4;
constexpr int kKindRowSize = 3 * 4;  // vendorId, productId, typeCode
static_assert(kKindRowsOffset + static_cast<int>(kKindCount) * kKindRowSize <=
                  CompanionBus::kIdentifyBlockSize,
              "the catalogue no longer fits the identify block");

void PutInt32(QByteArray& block, int offset, int32_t value) {
  qToLittleEndian<int32_t>(value, block.data() + offset);
}

// The bus daemon's own interface and the replies of RequestName that mean "ours".
constexpr const char* kDaemonService = "org.freedesktop.DBus";
constexpr const char* kDaemonPath = "/org/freedesktop/DBus";
constexpr const char* kDaemonInterface = "org.freedesktop.DBus";
constexpr uint32_t kDoNotQueue = 4;
constexpr uint32_t kPrimaryOwner = 1;
constexpr uint32_t kAlreadyOwner = 4;

QDBusMessage DaemonCall(const char* method, const QList<QVariant>& arguments) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(QLatin1String(kDaemonService), QLatin1String(kDaemonPath),
                                     QLatin1String(kDaemonInterface), QLatin1String(method));
  call.setArguments(arguments);
  return call;
}

void SayInactive(const std::string& why) {
  DiagLine("companion bus: " + why + "; companion programs cannot reach this window");
}

}  // namespace

CompanionBus::CompanionBus(QObject* parent) : CompanionBus(QDBusConnection::sessionBus(), parent) {}

CompanionBus::CompanionBus(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
  if (!bus_.isConnected()) {
    SayInactive("no session bus");
    return;
  }
  // The object goes up before the name: once the name is ours, a call may arrive at once.
  if (!bus_.registerObject(
          QLatin1String(kPath), this,
          QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals)) {
    SayInactive(std::string(kPath) + " is already served on this connection");
    return;
  }
  // Asked for directly, not through QDBusConnection::registerService, which waits up to 25 s for
  // a daemon that does not answer. Not queued: a second instance that stays inactive must not
  // inherit the name later while nobody listens to its signals.
  const QDBusMessage reply =
      bus_.call(DaemonCall("RequestName", {QString::fromLatin1(kService), kDoNotQueue}),
                QDBus::Block, kDaemonTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
    bus_.unregisterObject(QLatin1String(kPath));
    SayInactive("the bus did not give the name " + std::string(kService) + " (" +
                reply.errorMessage().toStdString() + ")");
    return;
  }
  const uint32_t answer = reply.arguments().front().toUInt();
  if (answer != kPrimaryOwner && answer != kAlreadyOwner) {
    bus_.unregisterObject(QLatin1String(kPath));
    SayInactive(std::string(kService) + " belongs to another running instance");
    return;
  }
  active_ = true;
}

CompanionBus::~CompanionBus() {
  if (!active_) return;
  bus_.unregisterObject(QLatin1String(kPath));
  // Waited for, so that an instance started right after this one ends finds the name free.
  bus_.call(DaemonCall("ReleaseName", {QString::fromLatin1(kService)}), QDBus::Block,
            kDaemonTimeoutMs);
}

QByteArray CompanionBus::IdentifyBlock() {
  QByteArray block(kIdentifyBlockSize, '\0');
  for (std::size_t i = 0; i < kApplicationVersion.size(); ++i) {
    PutInt32(block, kVersionOffset + 4 * static_cast<int>(i), kApplicationVersion[i]);
  }
  const auto& kinds = DeviceKindTable();
  PutInt32(block, kKindCountOffset, static_cast<int32_t>(kinds.size()));
  int offset = kKindRowsOffset;
  for (const DeviceKindInfo& kind : kinds) {
    PutInt32(block, offset, kind.vendorId);
    PutInt32(block, offset + 4, kind.productId);
    PutInt32(block, offset + 8, kind.typeCode);
    offset += kKindRowSize;
  }
  return block;
}

void CompanionBus::Announce(int wParam, int lParam) {
  if (!active_) return;
  emit LightControlAnnounced(wParam, lParam);
}

void CompanionBus::Activate() {
  emit activateRequested();
}

void CompanionBus::RequestLightControl(int drive) {
  if (drive == 0 || drive == 1) {
    emit lightControlRequested(drive);
    return;
  }
  if (calledFromDBus()) {
    sendErrorReply(QDBusError::InvalidArgs,
                   QStringLiteral("RequestLightControl takes 1 (this program drives the "
                                  "lighting) or 0 (another program does), not %1")
                       .arg(drive));
  }
}

QByteArray CompanionBus::Identify() {
  return IdentifyBlock();
}

void CompanionBus::GameEvent(const QString& kind, int mode, int value) {
  if (const auto problem = CheckGameEvent(kind.toStdString(), mode, value)) {
    if (calledFromDBus()) {
      sendErrorReply(QLatin1String(companion::kInvalidArgumentError),
                     QStringLiteral("GameEvent: ") + QString::fromStdString(problem->message));
    }
    return;
  }
  emit gameEventRequested(kind, mode, value);
}

}  // namespace skarvel::app
