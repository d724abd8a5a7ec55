// CDeviceOptionUI: one device's item in the device list of the main window.
//
// Built from "XML\\CustomControlXML\\DeviceOption.xml" with the children "device_select" (the
// option that shows the device's page), "synchro_device_select" (the check that lets the device
// follow the lighting synchronisation) and "device_select_name". The item remembers the device it
// stands for, the page it opens and the power indicator it shows, and carries the two UI timers of
// its device (1001 attach check, 1007 link watch) for the owner to act on.
//
// A missing child is tolerated: the operations that need it do nothing. Activating the item (a
// click on the item outside its children) raises "selectchanged".
//
// Threads: UI thread only.
#pragma once

#include <QBasicTimer>
#include <QString>
#include <QWidget>
#include <functional>

class QAbstractButton;

namespace skarvel {
class CTarvelUSBDevice;
}

namespace skarvel::ui {

class Language;

class CDeviceOptionUI : public QWidget {
  Q_OBJECT
  Q_CLASSINFO("ClassText", "DeviceOption")

 public:
  static constexpr const char* kClassName = "DeviceOption";
  static constexpr int kAttachTimer = 1001;
  static constexpr int kLinkTimer = 1007;
  static constexpr int kAttachInterval = 500;

  explicit CDeviceOptionUI(QWidget* parent = nullptr);

  QString ClassText() const { return QString::fromLatin1(kClassName); }

  // The language the tooltip keys are shown in (optional; without one the window's next
  // translation pass shows them).
  void SetLanguage(const Language* language) { language_ = language; }

  // Picks the icons and the tooltip of the device kind (type code 1 keyboard, 2 mouse, 3 mouse
  // pad with variant 0 hard and 1 soft, 4 and 7 headset, 5 hub, others unknown).
  void SetIcons(int typeCode, int variant);
  int TypeCode() const { return typeCode_; }
  int Variant() const { return variant_; }
  // The pictures the option shows now (skin-relative names).
  QString NormalImage() const;
  QString SelectedImage() const;

  // Lighting synchronisation: selects or clears "synchro_device_select" (raising its
  // "selectchanged") and shows the matching picture pair.
  void SetSynchronised(bool on);
  void ShowSynchroCheck(bool on);
  bool IsSynchronised() const;

  void Select(bool on);
  bool IsSelected() const;

  // The page this item opens: a tab layout of the window and the page's index in it.
  void BindPage(const QString& tabLayoutName, int index);
  int PageIndex() const { return pageIndex_; }
  QString PageLayoutName() const { return pageLayoutName_; }

  // The power indicator of the device: a tab layout and its page; a negative index keeps the
  // page already set.
  void SetPowerSwitch(const QString& name, int index);
  int PowerIndex() const { return powerIndex_; }
  QString PowerSwitchName() const { return powerSwitchName_; }

  // Options of one group exclude each other across the window, as the device list needs.
  void SetGroup(const QString& group);
  QString Group() const { return group_; }
  void SetName(const QString& text);

  // The item's own visibility, kept apart from Qt's (which also follows the parents).
  void SetVisible(bool visible);
  bool Shown() const { return shown_; }

  void SetDevice(CTarvelUSBDevice* device) { device_ = device; }
  CTarvelUSBDevice* Device() const { return device_; }

  // UI timers: each fires once, stopped before the handler runs; a handler that wants more
  // starts it again. The link watch runs only for a device behind its wireless receiver.
  using TimerHandler = std::function<void(int timerId)>;
  void SetTimerHandler(TimerHandler handler) { timerHandler_ = std::move(handler); }
  void StartAttachTimer();
  void StartLinkTimer(int ms, bool channelIsWireless);
  void KillTimers();
  bool IsTimerActive(int timerId) const;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  QAbstractButton* Option() const;
  QAbstractButton* SynchroCheck() const;
  void ShowImagePair(bool synchronised);

  const Language* language_ = nullptr;
  int typeCode_ = 0;
  int variant_ = 0;
  QString normalImage_, selectedImage_, synchroNormalImage_, synchroSelectedImage_;
  bool showingSynchroPair_ = false;
  QString pageLayoutName_;
  int pageIndex_ = -1;
  QString powerSwitchName_;
  int powerIndex_ = -1;
  QString group_;
  bool groupConnected_ = false;
  bool shown_ = true;
  CTarvelUSBDevice* device_ = nullptr;
  TimerHandler timerHandler_;
  QBasicTimer attachTimer_, linkTimer_;
};

}  // namespace skarvel::ui
