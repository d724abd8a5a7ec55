// CMpDevicePowerUI: the power and battery indicator of one device, built from
// "XML\\CustomControlXML\\MpDevicePower.xml".
//
// ShowStatus takes the status bytes the device reports (byte 0 battery level, 1 charge state,
// 3 wireless link, 5 the phone on a mouse pad's charger) and shows them on the six children
// "device_power_Layout", "device_power_value", "device_wuxian_logo", "device_Power_progress",
// "device_power_status" and "device_phone_type". The children are looked up at the first use;
// when any is missing the indicator shows nothing. Activating it raises "selectchanged".
//
// Threads: UI thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <cstdint>

class QProgressBar;

namespace skarvel::ui {

class Language;

class CMpDevicePowerUI : public QWidget {
  Q_OBJECT
  Q_CLASSINFO("ClassText", "MpDevicePower")

 public:
  static constexpr const char* kClassName = "MpDevicePower";
  // At most this many status bytes are looked at.
  static constexpr std::size_t kMaxStatusBytes = 64;

  explicit CMpDevicePowerUI(QWidget* parent = nullptr);

  QString ClassText() const { return QString::fromLatin1(kClassName); }
  void SetLanguage(const Language* language) { language_ = language; }

  void SetKind(int typeCode, int variant);
  int TypeCode() const { return typeCode_; }
  int Variant() const { return variant_; }

  void ShowPowerLayout(bool on);
  // Missing bytes count as 0.
  void ShowStatus(const uint8_t* status, std::size_t length);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool LookUpChildren();

  const Language* language_ = nullptr;
  int typeCode_ = 0;
  int variant_ = 0;
  bool lookedUp_ = false;
  QPointer<QWidget> layout_, value_, wirelessLogo_, status_, phoneType_;
  QPointer<QProgressBar> progress_;
};

}  // namespace skarvel::ui
