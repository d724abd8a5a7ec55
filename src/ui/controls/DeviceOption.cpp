/*
 * Keeps one device-list item's state and pushes it into its child buttons, which it looks up by
 * name on each use, so a missing child only makes the operation that needs it do nothing. SetIcons
 * picks four skin pictures from the device kind, and ShowImagePair puts either the plain pair or
 * the synchronisation pair on the option, chosen by showingSynchroPair_, which SetSynchronised and
 * ShowSynchroCheck set from the check. SetGroup makes options of one group exclude each other over
 * the whole window. The two QBasicTimers are one-shot: timerEvent stops the timer that fired and
 * passes its id to the handler.
 */
#include "ui/controls/DeviceOption.h"

#include <QAbstractButton>
#include <QIcon>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QVariant>

#include "ui/Language.h"
#include "ui/Skin.h"
#include "ui/UiNotify.h"
#include "ui/controls/ControlSupport.h"

namespace skarvel::ui {
namespace {

constexpr QStringView kOption = u"device_select";
constexpr QStringView kSynchroCheck = u"synchro_device_select";
constexpr QStringView kName = u"device_select_name";
constexpr const char* kGroupProperty = "group";

// Maps the type code to the icon and tooltip prefix; a mouse pad whose variant is neither 0 nor 1
// gives an empty prefix, which SetIcons treats as no change.
QString IconPrefix(int typeCode, int variant) {
  switch (typeCode) {
    case 1:
      return QStringLiteral("kb");
    case 2:
      return QStringLiteral("ms");
    case 3:
      if (variant == 0) return QStringLiteral("hard_mp");
      if (variant == 1) return QStringLiteral("soft_mp");
      return {};
    case 4:
    case 7:
      return QStringLiteral("hd");
    case 5:
      return QStringLiteral("hub");
    default:
      return QStringLiteral("unknow");
  }
}

// Example: prefix "kb" with suffix "_device_normal.png" gives
// "common/device_ico/kb_device_normal.png".
QString IconPath(const QString& prefix, const char* suffix) {
  return QStringLiteral("common/device_ico/") + prefix + QLatin1String(suffix);
}

}  // namespace

CDeviceOptionUI::CDeviceOptionUI(QWidget* parent) : QWidget(parent) {}

QAbstractButton* CDeviceOptionUI::Option() const {
  return FindControlAs<QAbstractButton>(this, kOption);
}

QAbstractButton* CDeviceOptionUI::SynchroCheck() const {
  return FindControlAs<QAbstractButton>(this, kSynchroCheck);
}

void CDeviceOptionUI::SetIcons(int typeCode, int variant) {
  const QString prefix = IconPrefix(typeCode, variant);
  // A mouse pad of a variant we do not know keeps whatever it showed before.
  if (prefix.isEmpty()) return;
  // Kind and pictures are stored before the icon is rebuilt because ShowImagePair reads them
  // through NormalImage and SelectedImage; the current pair choice is kept.
  typeCode_ = typeCode;
  variant_ = variant;
  normalImage_ = IconPath(prefix, "_device_normal.png");
  selectedImage_ = IconPath(prefix, "_device_selected.png");
  synchroNormalImage_ = IconPath(prefix, "_device_synchro_normal.png");
  synchroSelectedImage_ = IconPath(prefix, "_device_synchro_selected.png");
  SetToolTipKey(Option(), prefix + QStringLiteral("_device_name_text"), language_);
  ShowImagePair(showingSynchroPair_);
}

QString CDeviceOptionUI::NormalImage() const {
  return showingSynchroPair_ ? synchroNormalImage_ : normalImage_;
}

QString CDeviceOptionUI::SelectedImage() const {
  return showingSynchroPair_ ? synchroSelectedImage_ : selectedImage_;
}

void CDeviceOptionUI::ShowImagePair(bool synchronised) {
  // Recorded even when the option is missing, so a later SetIcons still shows the matching pair.
  showingSynchroPair_ = synchronised;
  QAbstractButton* option = Option();
  if (option == nullptr) return;
  QIcon icon;
  // Unchecked and disabled states show the normal picture; checked Normal and Active show the
  // selected one.
  AddSkinIcon(icon, NormalImage(), QIcon::Normal, QIcon::Off);
  AddSkinIcon(icon, NormalImage(), QIcon::Disabled, QIcon::Off);
  AddSkinIcon(icon, NormalImage(), QIcon::Disabled, QIcon::On);
  AddSkinIcon(icon, SelectedImage(), QIcon::Normal, QIcon::On);
  AddSkinIcon(icon, SelectedImage(), QIcon::Active, QIcon::On);
  option->setIcon(icon);
  option->setProperty("normalimage", NormalImage());
  option->setProperty("selectedimage", SelectedImage());
}

void CDeviceOptionUI::SetSynchronised(bool on) {
  if (QAbstractButton* check = SynchroCheck()) {
    check->setChecked(on);
    // Raised on every call, even when the check already had this state.
    RaiseNotify(check, QStringLiteral("selectchanged"));
  }
  ShowImagePair(on);
}

void CDeviceOptionUI::ShowSynchroCheck(bool on) {
  QAbstractButton* check = SynchroCheck();
  if (check == nullptr) return;
  check->setVisible(on);
  // Brings the pictures in line with the check's current state; without the check the pair stays
  // as it was.
  ShowImagePair(check->isChecked());
}

bool CDeviceOptionUI::IsSynchronised() const {
  const QAbstractButton* check = SynchroCheck();
  return check != nullptr && check->isChecked();
}

void CDeviceOptionUI::Select(bool on) {
  if (QAbstractButton* option = Option()) option->setChecked(on);
}

bool CDeviceOptionUI::IsSelected() const {
  const QAbstractButton* option = Option();
  return option != nullptr && option->isChecked();
}

void CDeviceOptionUI::BindPage(const QString& tabLayoutName, int index) {
  pageLayoutName_ = tabLayoutName;
  pageIndex_ = index;
  // The routing of the window reads the binding from the option it was clicked on.
  if (QAbstractButton* option = Option()) {
    option->setProperty("bindtablayoutname", tabLayoutName);
    option->setProperty("bindtabindex", index);
  }
}

void CDeviceOptionUI::SetPowerSwitch(const QString& name, int index) {
  powerSwitchName_ = name;
  // Example: SetPowerSwitch(name, -1) changes only the name.
  if (index >= 0) powerIndex_ = index;
}

void CDeviceOptionUI::SetGroup(const QString& group) {
  group_ = group;
  QAbstractButton* option = Option();
  if (option == nullptr) return;
  option->setProperty(kGroupProperty, group);
  // One connection per item, so repeated calls do not stack handlers; the lambda reads group_ when
  // it runs, so a later group name applies. If the option was missing, nothing is connected and a
  // later call tries again.
  if (groupConnected_) return;
  groupConnected_ = true;
  // Qt's own exclusivity reaches only siblings; the items of the device list each have their
  // own option, so the group is kept here over the whole window.
  connect(option, &QAbstractButton::toggled, this, [this, option](bool checked) {
    // Only a newly checked option clears others; the unchecks it causes come back here with
    // checked false and stop, and an empty group excludes nothing.
    if (!checked || group_.isEmpty()) return;
    // Any checked button of the window carrying the same group property is cleared, whether or not
    // it belongs to a device item.
    for (QAbstractButton* other : window()->findChildren<QAbstractButton*>()) {
      if (other != option && other->isChecked() &&
          other->property(kGroupProperty).toString() == group_) {
        other->setChecked(false);
      }
    }
  });
}

void CDeviceOptionUI::SetName(const QString& text) {
  Language::SetLiteralText(FindControl(this, kName), text);
}

void CDeviceOptionUI::SetVisible(bool visible) {
  shown_ = visible;
  setVisible(visible);
}

void CDeviceOptionUI::StartAttachTimer() {
  attachTimer_.start(kAttachInterval, this);
}

void CDeviceOptionUI::StartLinkTimer(int ms, bool channelIsWireless) {
  // A wired channel starts nothing and leaves a running link timer as it is; a negative delay
  // becomes 0, firing on the next pass of the event loop. Starting a running timer restarts it.
  if (!channelIsWireless) return;
  linkTimer_.start(ms < 0 ? 0 : ms, this);
}

void CDeviceOptionUI::KillTimers() {
  attachTimer_.stop();
  linkTimer_.stop();
}

bool CDeviceOptionUI::IsTimerActive(int timerId) const {
  if (timerId == kAttachTimer) return attachTimer_.isActive();
  if (timerId == kLinkTimer) return linkTimer_.isActive();
  return false;
}

void CDeviceOptionUI::timerEvent(QTimerEvent* event) {
  int id = 0;
  if (event->timerId() == attachTimer_.timerId()) {
    // Stopped before the handler runs, so each start yields exactly one call; the handler may
    // start it again.
    attachTimer_.stop();
    id = kAttachTimer;
  } else if (event->timerId() == linkTimer_.timerId()) {
    linkTimer_.stop();
    id = kLinkTimer;
  } else {
    // Timers not owned by this item go to QWidget.
    QWidget::timerEvent(event);
    return;
  }
  if (timerHandler_) timerHandler_(id);
}

void CDeviceOptionUI::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // Only a left release inside the item's own rectangle counts, so dragging off before releasing
  // raises nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    RaiseNotify(this, QStringLiteral("selectchanged"));
  }
}

}  // namespace skarvel::ui
