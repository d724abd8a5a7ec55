// Takes pictures of the window with the four virtual devices: every device page with each of its
// option tabs, the mouse's settings pages, and the window without devices. Runs offscreen.
//
//   window_shots OUTDIR [WIDTHxHEIGHT] [LANGUAGE-INDEX]
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/MainWindow.h"
#include "audio/AudioConfLibFactory.h"
#include "devices/manager/DeviceFactory.h"
#include "sim/VirtualBus.h"
#include "ui/DevicePage.h"

namespace {

void Save(skarvel::app::CMainWnd& window, const QString& path) {
  QTest::qWait(400);  // let the previews paint a few steps
  if (!window.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_shots OUTDIR [WIDTHxHEIGHT] [LANGUAGE-INDEX]\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  int w = 1920, h = 1080;
  if (argc > 2) std::sscanf(argv[2], "%dx%d", &w, &h);
  const int language = argc > 3 ? std::atoi(argv[3]) : 1;
  QDir().mkpath(out);
  // Own data folders: the pictures never show (or change) the user's profiles.
  const std::string home = std::filesystem::temp_directory_path() / "skarvel-window-shots";
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);

  QApplication app(argc, argv);
  skarvel::sim::VirtualBus bus;
  skarvel::app::CMainWnd::Options options;
  options.screenSize = QSize(w, h);
  skarvel::app::CMainWnd window(
      bus, skarvel::MakeDeviceFactory([audio = skarvel::audio::CreateAudioConfLib(true)] {
        return audio;
      }),
      options);
  if (!window.Initialise()) return 1;
  if (!QTest::qWaitFor([&] { return window.Devices().FirstScanDone(); }, 10000)) {
    std::fprintf(stderr, "the first scan did not finish\n");
    return 1;
  }
  window.ApplyLanguage(language);
  window.ApplyScreenDpi();
  Save(window, out + "/no_device.png");

  bus.PlugAll();
  if (!QTest::qWaitFor([&] { return window.Devices().CountVisibleOptions().second == 4; }, 10000)) {
    std::fprintf(stderr, "the four virtual devices did not all connect\n");
  }
  const char* tabs[] = {"deng_Op_tab",   "key_Op_tab",        "macro_Op_tab", "system_Op_tab",
                        "cursor_Op_tab", "6533_voice_Op_tab", "magic_Op_tab", "Virtual7.1_Op_tab"};
  for (int item = 0; item < window.Devices().ItemCount(); ++item) {
    window.Devices().ShowDeviceOption(item, true, true);
    auto* page = window.PageOf(item);
    for (const char* tab : tabs) {
      auto* button = qobject_cast<QAbstractButton*>(page->Find(tab));
      if (button == nullptr || button->isHidden()) continue;
      button->click();
      Save(window, QStringLiteral("%1/page%2_%3.png").arg(out).arg(item).arg(QLatin1String(tab)));
      if (QLatin1String(tab) == QLatin1String("system_Op_tab")) {
        for (int n = 1; n < 3; ++n) {
          auto* option = qobject_cast<QAbstractButton*>(
              page->Find("mouse_device_seting_option_" + std::to_string(n)));
          if (option == nullptr || !option->isVisible()) continue;
          option->click();
          Save(window, QStringLiteral("%1/page%2_settings%3.png").arg(out).arg(item).arg(n));
        }
      }
    }
  }
  // The note a write leaves, and the desktop's file dialog as the window opens it.
  window.ShowNotice(QStringLiteral("notice_profile_written_text"), false);
  Save(window, out + "/notice.png");
  {
    QFileDialog dialog(&window, QString(), QString(),
                       QStringLiteral("Profile Files(*.json) (*.json)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    QTest::qWait(300);
    if (!dialog.grab().save(out + "/file_dialog.png"))
      std::fprintf(stderr, "cannot write the dialog\n");
  }
  // The background chooser, over the window it opens from.
  if (auto* anchor = qobject_cast<QWidget*>(window.Control(QStringLiteral("skinbtn")))) {
    window.OpenSkinWindow(anchor);
    QTest::qWait(100);
    if (skarvel::ui::CSkinFrame* frame = window.SkinWindow()) {
      if (!frame->grab().save(out + "/skin_window.png"))
        std::fprintf(stderr, "cannot write the background chooser\n");
      frame->close();
    }
  }
  // The settings window, once its check has ended (no service answers here).
  window.OpenSettingsWindow(true);
  if (auto* settings = window.SettingsWindow()) {
    QTest::qWaitFor([settings] { return settings->Overall() != 0; }, 20000);
    QTest::qWait(100);
    if (!settings->grab().save(out + "/settings_window.png"))
      std::fprintf(stderr, "cannot write the settings window\n");
    settings->close();
  }
  window.Shutdown();
  std::filesystem::remove_all(home);
  return 0;
}
