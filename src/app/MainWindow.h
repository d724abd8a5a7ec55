// CMainWnd: the one top-level window. It owns everything that is not a device: the device list
// and the device pages (through the DeviceManager, which it drives on its own Qt event loop), the
// tray icon, the child windows, the language and the window's timers. Notify (EventRouting.cpp)
// routes every user event of its controls.
//
// Threads. Everything here runs on the UI thread. The manager's EventLoop is pumped from Qt's
// loop: discovery's messages and the selector items' timers run between Qt events, on this
// thread. The devices' own threads reach the pages only through the thread-safe part of their
// view (DevicePage).
#pragma once

#include <QFileSystemWatcher>
#include <QLabel>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QTranslator>
#include <QWidget>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "audio/AudioConfLib.h"
#include "devices/DeviceView.h"
#include "devices/LightingSync.h"
#include "devices/manager/DeviceManager.h"
#include "hid/HidBackend.h"
#include "lighting/GameEvent.h"
#include "platform/EventLoop.h"
#include "sdk/SdkDevices.h"
#include "ui/Language.h"
#include "app/SetWnd.h"
#include "ui/Skin.h"
#include "ui/SkinFrame.h"
#include "ui/UiNotify.h"
#include "ui/panels/PanelHost.h"

class QSystemTrayIcon;
class QMenu;

namespace skarvel::ui {
class DevicePage;
class CAboutWnd;
class LightPanelView;
}  // namespace skarvel::ui

namespace skarvel::app {

class FontTable;

// How long the window waits after a change another program made to a data folder before it shows
// it, so that a burst of writes is taken in one go.
inline constexpr int kFileChangeSettleMs = 150;

class CMainWnd : public QWidget, public ui::PanelHost {
  Q_OBJECT
 public:
  struct Options {
    // The primary screen's size as the window uses it (the device pages get it with every
    // profile block); none: the real screen's.
    std::optional<QSize> screenSize;
    DeviceManager::Options manager;
    // How long a game event's light lasts after the newest event (tests shorten it).
    std::chrono::milliseconds gameEventHold{kGameEventHoldMs};
    // The update service's address; empty: the user's setting (UpdateServiceUrl).
    std::string updateUrl;
    // Where the lighting server listens; empty: the user's setting (SdkServerAddress).
    std::string sdkAddress;
    // Makes the program's font of a face available before a language that uses it is shown
    // (the program registers its large fonts only when a language needs them); none: every font
    // is there already.
    std::function<void(const std::string& face)> loadFontFace;
  };

  using DeviceFactory = DeviceManager::DeviceFactory;

  CMainWnd(hid::HidBackend& backend, DeviceFactory factory, Options options);
  ~CMainWnd() override;

  // InitWindow and the window's "windowinit": skin, language, startup pages, threads, timers.
  // False when the main layout cannot be loaded (the skin is missing).
  bool Initialise();

  // ---- what the other parts of the window and the panels use ----
  void Notify(const ui::UiEvent& event);
  CTarvelUSBDevice* CurrentDevice() const;
  DeviceManager& Devices() { return *manager_; }
  EventLoop& Loop() { return loop_; }
  QWidget* Root() const { return root_; }
  QWidget* Control(QStringView name) const;
  ui::DevicePage* PageOf(int item) const;
  int LightControl() const { return lightControl_; }
  bool Awake() const { return awake_; }
  int LanguageIndex() const { return languageIndex_; }
  // Device messages that arrived while the computer slept (and were not acted upon).
  int IgnoredWhileAsleep() const { return ignoredWhileAsleep_; }

  void HideToTray();
  void ToggleFromTray();
  void ApplyScreenDpi();
  void BringToFront();
  void SetLightControl(int on);
  void SetWindowActive(bool on);
  void CloseChildWindows();
  void OpenAboutWindow();
  // The background chooser under `anchor` (the caption's "skinbtn"); a new one each time.
  void OpenSkinWindow(QWidget* anchor);
  ui::CSkinFrame* SkinWindow() const { return skinWindow_; }
  // The settings window (one at a time): under the caption's button, or centred on the screen
  // (the tray menu).
  void OpenSettingsWindow(bool centred);
  CSetWnd* SettingsWindow() const { return settingsWindow_; }
  // Paints the window's background: 1, or 0 when the picture cannot be loaded (the background
  // stays as it was and the window says so).
  int ApplySkin(const ui::SkinChangedParam& param);
  void MenuCommand(const QString& name);
  // Language (ReadLanguageIndex at start; the settings window's choice later).
  void ApplyLanguage(int index);
  // Suspend and resume (logind's sleep signal).
  void OnSuspend();
  void OnResume();
  // A second start asked to be shown.
  void OnActivateRequest();
  // Another program asks this one to drive the lighting (1) or to leave it (0).
  void OnLightControlRequest(int drive);
  // The lighting server (RGB programs drive the devices' lighting): started or stopped, and the
  // choice kept in the settings. Returns whether it runs; when it cannot start (its address is
  // taken) the window says so and the setting stays off. Started at initialisation when the
  // setting is on. While a client drives the lighting, the window shows that another program
  // controls it (OnLightControlRequest), and takes it back when the last client leaves.
  bool SwitchLightingServer(bool on);
  sdk::SdkServer* LightingServer() const { return sdkServer_.get(); }
  // A companion program's game event (lighting/GameEvent.h). The current device's light panel
  // takes the event's record, as a choice in its mode list does; Options::gameEventHold after
  // the newest event, the current device's light mode is its OldLedmode again. Not acted upon
  // while the computer sleeps. False, with nothing done, for arguments CheckGameEvent refuses.
  bool OnGameEvent(const QString& kind, int mode, int value);
  void Shutdown();
  bool ShutDown() const { return shutDown_; }

  // ---- PanelHost ----
  const ui::Language& Texts() const override { return language_; }
  QSize ScreenSize() const override { return screenSize_; }
  int Dpi() const override { return dpi_; }
  int ShowMessage(const QString& key, int buttons, int number = -1) override;
  void ShowNotice(const QString& key, bool error) override;
  // The note ShowNotice shows (null before the first).
  QLabel* Notice() const { return notice_; }
  std::optional<QString> AskOpenPath(const QString& filterName, const QString& pattern) override {
    return AskPath(false, filterName, pattern);
  }
  std::optional<QString> AskSavePath(const QString& filterName, const QString& pattern) override {
    return AskPath(true, filterName, pattern);
  }
  std::optional<uint32_t> PickColour(uint32_t initialArgb, bool multiColourAllowed) override;
  void StartWindowTimer(int id, int ms) override { StartTimer(id, ms); }
  int VisibleDeviceCount() const override;
  void SyncSameMode(CTarvelUSBDevice& from) override;
  ProfileList* ProfilesOf(const CTarvelUSBDevice& device) override;
  // The lighting synchronisation's same-mode operation (set by its owner).
  void SetSameModeHandler(std::function<void(CTarvelUSBDevice&)> handler) {
    sameMode_ = std::move(handler);
  }
  // The file dialogs (tests answer them): save = true for the save dialog.
  using FileAsker = std::function<std::optional<QString>(bool save, const QString& filter)>;
  void SetFileAsker(FileAsker asker) { fileAsker_ = std::move(asker); }
  // The colour picker the sensitivity-stage buttons open; none when the user cancelled. Tests
  // and the colour picker dialog replace the default (the desktop's colour dialog).
  using ColourPicker = std::function<std::optional<uint32_t>(uint32_t initialArgb)>;
  void SetColourPicker(ColourPicker picker) { colourPicker_ = std::move(picker); }
  // Launches a program of the desktop (the mouse and keyboard settings shortcuts); tests record.
  using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;
  void SetLauncher(Launcher launcher) { launcher_ = std::move(launcher); }

 signals:
  // The window was shown for the first time (discovery's first scan is done).
  void firstShown();
  // This program takes over the lighting (1, 1 at start) or the user switches it (1, on).
  void lightControlAnnounced(int wParam, int lParam);

 protected:
  void changeEvent(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void InstallQtTexts(const std::string& languageName);
  struct PageSet {
    ui::DevicePage* page = nullptr;
    QPointer<QWidget> pageWidget;
    QPointer<QWidget> option;  // CDeviceOptionUI
    QPointer<QWidget> power;   // CMpDevicePowerUI
  };

  // The manager's loop, pumped from Qt's.
  void PumpLoop();
  intptr_t HandleLoopMessage(uint32_t message, intptr_t wParam, intptr_t lParam);
  void OnDeviceEvent(const DeviceManager::Event& event);
  // Shows what another program changed in the files of the devices: the profile list, which
  // profile is current, the current profile's settings. Nothing is written.
  void FollowFileChanges();
  DeviceView* MakePage(DeviceKind kind);
  void SyncSelector();
  int ItemOfWidget(const QWidget* widget) const;
  void StartTimer(int id, int ms);
  void OnTimer(int id);
  // The light panel of the current device's page; none without a device.
  ui::LightPanelView* CurrentLightPanel() const;
  // The game event's light is over: the current device's mode before the event again.
  void EndGameEventLight();
  void ShowTrayMenu();
  void SetStatusReading(bool on);
  void ApplyFonts();
  void OnScreenChanged();
  std::optional<QString> AskPath(bool save, const QString& filterName, const QString& pattern);

  // EventRouting.cpp
  void OnClick(const ui::UiEvent& e);
  void OnSelectChanged(const ui::UiEvent& e);
  void OnItemSelect(const ui::UiEvent& e);
  void OnPictureSelection(const ui::UiEvent& e);
  void OnKeyButton(int key);
  void OnFactoryReset();
  void OnDesktopSettings(int which);
  void StepSelection(int direction);
  // Hands an event to the panel of the shown page that owns its control; true when one took it.
  bool ToPanels(const ui::UiEvent& e);

  Options options_;
  EventLoop loop_;
  std::unique_ptr<DeviceManager> manager_;
  // Reads the manager's devices on its own thread: stopped before them, so declared after.
  LightingSync lightingSync_;
  // The lighting server and the devices as it shows them: stopped before the devices (Shutdown),
  // the server before its devices' side.
  std::unique_ptr<sdk::SdkDevices> sdkDevices_;
  std::unique_ptr<sdk::SdkServer> sdkServer_;
  std::atomic<bool> pumpPosted_{false};
  QTimer pumpTimer_;
  // The devices' data folders, for the changes other programs make to the files.
  QFileSystemWatcher fileWatch_;
  QTimer fileChangeTimer_;
  std::set<QString> changedFolders_;

  ui::SkinLoader loader_;
  ui::Language language_;
  QPointer<QWidget> root_;
  QPointer<QLabel> notice_;
  QTimer noticeTimer_;
  ui::NotifyHub* hub_ = nullptr;
  std::map<int, PageSet> pages_;
  std::unique_ptr<FontTable> fonts_;

  // The caption buttons as found when the window was initialised.
  std::map<QString, QPointer<QWidget>> captionButtons_;

  QSystemTrayIcon* tray_ = nullptr;
  QPointer<QMenu> trayMenu_;
  QPointer<ui::CAboutWnd> aboutWindow_;
  QPointer<ui::CSkinFrame> skinWindow_;
  QPointer<CSetWnd> settingsWindow_;
  bool colourWindowOpen_ = false;
  std::map<int, QTimer*> timers_;
  ColourPicker colourPicker_;
  FileAsker fileAsker_;
  std::function<void(CTarvelUSBDevice&)> sameMode_;
  Launcher launcher_;

  QSize screenSize_;
  int dpi_ = 96;
  std::unique_ptr<QTranslator> qtTexts_;  // Qt's own texts in the chosen language
  QString themeSheet_;                    // the skin's style sheet as written (scaled when shown)
  int languageIndex_ = -1;
  int lightControl_ = 1;
  bool activated_ = false;  // the window is the active one
  int shownItem_ = -1;      // the item whose page is shown
  bool awake_ = true;
  bool displayChanged_ = false;
  bool shutDown_ = false;
  int ignoredWhileAsleep_ = 0;
  // The end of a game event's light came while the computer slept: it is done on resume.
  bool gameEventEndMissed_ = false;
  bool everShown_ = false;
  QPoint dragOffset_;
  bool dragging_ = false;
};

}  // namespace skarvel::app
