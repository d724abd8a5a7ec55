// The window under test: the real main window over the virtual devices, offscreen, with its own
// data folders. Tests wait for conditions while Qt's loop runs (never for a fixed time).
#pragma once

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/MainWindow.h"
#include "audio/EmulatedAudioConfLib.h"
#include "devices/TarvelUSBDevice.h"
#include "devices/manager/DeviceFactory.h"
#include "sim/VirtualBus.h"
#include "support/TempDir.h"
#include "ui/DevicePage.h"
#include "ui/MessageBox.h"

namespace skarvel::test {

// Clicks a button where a user would: on a check box's or option's indicator, which is all of
// the button that takes clicks when it has no text.
inline void Click(QAbstractButton* button) {
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Drags a slider's handle as a user does: pressed on the handle, moved along the groove in a
// few steps to where `value` lies, released there. `whileDown` runs after every step with the
// slider's value then.
inline void DragSlider(QSlider* slider, int value, const std::function<void(int)>& whileDown = {}) {
  ASSERT_NE(slider, nullptr);
  ASSERT_TRUE(slider->isVisible()) << slider->objectName().toStdString();
  QStyleOptionSlider option;
  option.initFrom(slider);
  option.orientation = slider->orientation();
  option.minimum = slider->minimum();
  option.maximum = slider->maximum();
  option.sliderPosition = slider->sliderPosition();
  option.sliderValue = slider->value();
  option.upsideDown = slider->invertedAppearance() != (slider->orientation() == Qt::Vertical);
  QStyle* style = slider->style();
  const QRect handle =
      style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
  const QRect groove =
      style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
  const bool horizontal = slider->orientation() == Qt::Horizontal;
  const int span =
      (horizontal ? groove.width() - handle.width() : groove.height() - handle.height());
  const int offset = QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), value,
                                                     span, option.upsideDown);
  const QPoint grab = handle.center();
  const QPoint target = horizontal ? QPoint(groove.x() + offset + handle.width() / 2, grab.y())
                                   : QPoint(grab.x(), groove.y() + offset + handle.height() / 2);
  QTest::mousePress(slider, Qt::LeftButton, {}, grab);
  constexpr int kSteps = 6;
  for (int i = 1; i <= kSteps; ++i) {
    const QPoint at = grab + (target - grab) * i / kSteps;
    QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
    ASSERT_TRUE(slider->isSliderDown());
    if (whileDown) whileDown(slider->value());
  }
  QTest::mouseRelease(slider, Qt::LeftButton, {}, target);
}

inline bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  return QTest::qWaitFor(done, ms);
}

class WindowRig {
 public:
  explicit WindowRig(QSize screen = QSize(1920, 1080)) {
    setenv("SKARVEL_DATA_DIR", SKARVEL_PROJECT_DIR, 1);
    ui::SetMessageBoxAutoAnswer(1);
    options_.screenSize = screen;
    options_.manager.linkQueryInterval = std::chrono::milliseconds(5);
  }
  ~WindowRig() {
    if (window) window->Shutdown();
    window.reset();
    ui::SetMessageBoxAutoAnswer(std::nullopt);
  }

  // The options the window starts with; change them before Start.
  app::CMainWnd::Options& WindowOptions() { return options_; }

  // Starts the window and waits for discovery's first scan (the window is then shown).
  bool Start() {
    window = std::make_unique<app::CMainWnd>(
        bus, MakeDeviceFactory([chip = audio] { return chip; }),
        options_);
    if (!window->Initialise()) return false;
    return WaitFor([this] { return window->Devices().FirstScanDone(); });
  }

  // Waits until item `item`'s device is connected and read back (its attach timer ran).
  bool WaitReadBack(int item) {
    return WaitFor([this, item] {
      const auto& devices = window->Devices();
      return devices.DeviceAt(item) != nullptr && devices.IsConnected(item) &&
             !devices.ItemTimerInterval(item, 1001).has_value();
    });
  }
  // The same for the device the window shows; that device, or null when none was read back.
  CTarvelUSBDevice* WaitCurrentReadBack() {
    CTarvelUSBDevice* device = nullptr;
    const bool read = WaitFor([this, &device] {
      device = window->CurrentDevice();
      if (device == nullptr) return false;
      const int item = window->Devices().ItemOf(device);
      return window->Devices().IsConnected(item) &&
             !window->Devices().ItemTimerInterval(item, 1001).has_value();
    });
    return read ? device : nullptr;
  }

  template <typename T = QWidget>
  T* Control(const char* name) const {
    return qobject_cast<T*>(window->Control(QString::fromLatin1(name)));
  }
  // A control of the page of item `item`.
  template <typename T = QWidget>
  T* PageControl(int item, const char* name) const {
    auto* page = window->PageOf(item);
    return page == nullptr ? nullptr : qobject_cast<T*>(page->Find(name));
  }

  ScopedXdgHome home;
  sim::VirtualBus bus;
  // The headset's sound chip.
  std::shared_ptr<audio::EmulatedAudioConfLib> audio = std::make_shared<audio::EmulatedAudioConfLib>();
  std::unique_ptr<app::CMainWnd> window;

 private:
  app::CMainWnd::Options options_;
};

}  // namespace skarvel::test
