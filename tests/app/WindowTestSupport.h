// The window under test: the real main window over the virtual devices, offscreen, with its own
// data folders. Tests wait for conditions while Qt's loop runs (never for a fixed time).
#pragma once

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/MainWindow.h"
#include "audio/AudioConfLibFactory.h"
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

  // Starts the window and waits for discovery's first scan (the window is then shown).
  bool Start() {
    window = std::make_unique<app::CMainWnd>(
        bus, MakeDeviceFactory([audio = audio::CreateAudioConfLib(true)] { return audio; }),
        options_);
    if (!window->Initialise()) return false;
    return WaitFor([this] { return window->Devices().FirstScanDone(); });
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
  std::unique_ptr<app::CMainWnd> window;

 private:
  app::CMainWnd::Options options_;
};

}  // namespace skarvel::test
