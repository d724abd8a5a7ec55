/*
 * Shows a device's power state in named child controls, found once by LookUpChildren and then
 * cached. ShowStatus reads a short status buffer: byte 0 is the level, byte 1 picks the status
 * picture, byte 3 says whether the link is wireless and, for a mouse pad, byte 5 gives the phone
 * kind. SetKind has to come first because the type code decides which of these apply. A left click
 * released on the widget raises selectchanged.
 */
#include "ui/controls/MpDevicePower.h"

#include <QMouseEvent>
#include <QProgressBar>
#include <algorithm>

#include "ui/Language.h"
#include "ui/Skin.h"
#include "ui/UiNotify.h"
#include "ui/controls/ControlSupport.h"

namespace skarvel::ui {
namespace {

constexpr int kMouse = 2;
constexpr int kMousePad = 3;

// Tooltip key and picture description for one phone kind.
struct PhoneType {
  const char* key;
  const char* image;
};
// Index: the phone kind byte; anything else shows the last entry.
constexpr PhoneType kPhoneTypes[] = {
    {"Phone_type_no_device", "file='power/Phone_type_no_device.png'"},
    {"Phone_type_iphone", "file='power/Phone_type_iphone.png'"},
    {"Phone_type_samsung", "file='power/Phone_type_samsung.png'"},
    {"Phone_type_other", "file='power/Phone_type_other.png'"},
};

}  // namespace

CMpDevicePowerUI::CMpDevicePowerUI(QWidget* parent) : QWidget(parent) {}

void CMpDevicePowerUI::SetKind(int typeCode, int variant) {
  typeCode_ = typeCode;
  variant_ = variant;
}

bool CMpDevicePowerUI::LookUpChildren() {
  // Children are searched for only on the first call; a child missing then stays missing, and
  // ShowStatus keeps returning early.
  if (!lookedUp_) {
    lookedUp_ = true;
    layout_ = FindControl(this, u"device_power_Layout");
    value_ = FindControl(this, u"device_power_value");
    wirelessLogo_ = FindControl(this, u"device_wuxian_logo");
    progress_ = FindControlAs<QProgressBar>(this, u"device_Power_progress");
    status_ = FindControl(this, u"device_power_status");
    phoneType_ = FindControl(this, u"device_phone_type");
  }
  return layout_ && value_ && wirelessLogo_ && progress_ && status_ && phoneType_;
}

void CMpDevicePowerUI::ShowPowerLayout(bool on) {
  // Searches directly instead of using the cache, so it works before the first ShowStatus.
  if (QWidget* layout = FindControl(this, u"device_power_Layout")) layout->setVisible(on);
}

void CMpDevicePowerUI::ShowStatus(const uint8_t* status, std::size_t length) {
  if (!LookUpChildren()) return;
  // A null buffer, or bytes past length or kMaxStatusBytes, read as 0.
  const std::size_t used = status == nullptr ? 0 : std::min(length, kMaxStatusBytes);
  auto byte = [&](std::size_t i) -> int { return i < used ? status[i] : 0; };

  // The bar shows the complement: level 30 sets 70; level 120 gives -20, clamped to the minimum,
  // while the text still reads 120%.
  const int level = byte(0);
  // A level above 100 would put the bar outside its range, where Qt ignores the value and the
  // bar would keep showing the previous level.
  progress_->setValue(std::clamp(100 - level, progress_->minimum(), progress_->maximum()));
  Language::SetLiteralText(value_, QString::asprintf("%d%s", level, "%"));

  const bool wireless = byte(3) != 0;
  // Only a mouse shows or hides the wireless logo here; other kinds leave it as it was, apart from
  // the pad below.
  if (typeCode_ == kMouse) wirelessLogo_->setVisible(wireless);

  switch (byte(1)) {
    case 0:
      progress_->setVisible(true);
      SetControlImage(status_, QStringLiteral("file='power/powered.png'"));
      break;
    case 1:
      // While byte 1 is 1 a wireless device hides the bar and shows the wireless picture; values
      // other than 0..2 leave bar and picture unchanged.
      progress_->setVisible(!wireless);
      SetControlImage(status_, wireless ? QStringLiteral("file='power/wuxian_powering.png'")
                                        : QStringLiteral("file='power/powering.png'"));
      break;
    case 2:
      progress_->setVisible(true);
      SetControlImage(status_, QStringLiteral("file='power/power.png'"));
      break;
    default:
      break;
  }

  if (typeCode_ == kMousePad) {
    // The pad is wired and has no battery: what it shows is the phone on its charger.
    wirelessLogo_->setVisible(false);
    progress_->setVisible(false);
    value_->setVisible(false);
    const int kind = byte(5);
    // Kinds outside 1..3 use entry 0; byte 5 equal to 2 picks entry 2.
    const PhoneType& phone = kPhoneTypes[kind >= 1 && kind <= 3 ? kind : 0];
    SetToolTipKey(phoneType_, QString::fromLatin1(phone.key), language_);
    SetControlImage(phoneType_, QString::fromLatin1(phone.image));
  }
}

void CMpDevicePowerUI::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // Releases that end outside the widget raise nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    RaiseNotify(this, QStringLiteral("selectchanged"));
  }
}

}  // namespace skarvel::ui
