/*
 * The frameless main window: it hosts the device manager and the pages of its devices, drives the
 * manager's message loop from Qt's event loop, and wires in language, fonts, tray, child windows,
 * the lighting server and game-event lighting. The constructor connects the manager, loop and file
 * watcher; Initialise then loads the layout, tray, fonts and language and starts discovery;
 * Shutdown stops timers, synchronisation, server and manager, and the destructor calls it as well.
 * MakePage builds a page when the manager asks for a view and keeps it in pages_ by item index;
 * SyncSelector brings the list, stacked pages, power switch and previews in line with the manager.
 * The awake_ flag, set by OnSuspend and OnResume, gates device messages, timers and game events.
 */
#include "app/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWindow>
#include <chrono>
#include <vector>

#include <QColorDialog>
#include <QDesktopServices>
#include <QUrl>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QShortcut>
#include <QStyle>
#include <QTranslator>
#include "app/FontResource.h"
#include "app/LanguageSettings.h"
#include "devices/catalogue/Catalogue.h"
#include "platform/DataPaths.h"
#include "sdk/SdkSettings.h"
#include "update/Download.h"
#include "update/UpdateClient.h"
#include "update/UpdateSettings.h"
#include "platform/Diagnostics.h"
#include "platform/MessageSink.h"
#include "profiles/ProfileFiles.h"
#include "ui/panels/ProfilePanel.h"
#include "ui/AboutWnd.h"
#include "ui/ColourPicker.h"
#include "ui/DevicePage.h"
#include "ui/MessageBox.h"
#include "ui/Scaling.h"
#include "ui/controls/DeviceOption.h"
#include "ui/controls/MpDevicePower.h"
#include "ui/controls/SelectPanel.h"
#include "ui/panels/Panels.h"

namespace skarvel::app {
namespace {

// Used for the window title and the tray tooltip.
constexpr const char* kTitle = "Skarvel QX400-RGB";
// The size at 96 dpi; ApplyScreenDpi multiplies it by dpi / 96, so 1000 x 640 becomes 1500 x 960
// at 144 dpi.
constexpr int kBaseWidth = 1000;
constexpr int kBaseHeight = 640;
// The caption strip that moves the (frameless) window when dragged.
constexpr int kCaptionHeight = 56;

// Timers of the window.
constexpr int kTimerScreen = 1011;
// Each id keys one single-shot QTimer in timers_, made by StartTimer the first time it is used.
constexpr int kTimerTrayMenu = 1032;
constexpr int kTimerProfileApply = 1055;
constexpr int kTimerGameEvent = 1060;

// Messages the window handles besides the manager's.
constexpr uint32_t kMsgLanguage = 0x0C11;

// The messages of a device arriving, being lost or changing link; HandleLoopMessage drops them
// while asleep.
bool IsDeviceMessage(uint32_t message) {
  return message == Msg::InterfaceArrived || message == Msg::InterfaceLost ||
         message == Msg::LinkChanged;
}

}  // namespace

CMainWnd::CMainWnd(hid::HidBackend& backend, DeviceFactory factory, Options options)
    : options_(std::move(options)) {
  setWindowTitle(QString::fromUtf8(kTitle));
  setObjectName(QStringLiteral("MainWnd"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_DeleteOnClose, false);
  // The custom controls are registered before any layout is loaded, so every Load below can build
  // them.
  ui::RegisterCustomControls(loader_);
  // The manager posts its work onto the same loop_ that the window pumps.
  manager_ = std::make_unique<DeviceManager>(backend, loop_, std::move(factory), options_.manager);
  // The manager asks for a page while it adds an item; MakePage takes the current item count as
  // that item's index.
  manager_->SetViewProvider([this](DeviceKind kind) { return MakePage(kind); });
  manager_->SetEventObserver([this](const DeviceManager::Event& e) { OnDeviceEvent(e); });
  // Every loop message goes through HandleLoopMessage, which takes the window's own messages
  // before the manager sees them.
  loop_.SetHandler(
      [this](uint32_t m, intptr_t w, intptr_t l) { return HandleLoopMessage(m, w, l); });

  // A program writes a file through a new file renamed over the old one: the folder changes.
  // Changes coming close together are taken in one go.
  fileChangeTimer_.setSingleShot(true);
  // Each directoryChanged restarts this single-shot timer, so a burst of changes within
  // kFileChangeSettleMs ends in one FollowFileChanges.
  fileChangeTimer_.setInterval(kFileChangeSettleMs);
  connect(&fileWatch_, &QFileSystemWatcher::directoryChanged, this, [this](const QString& folder) {
    // A set: the same folder reported twice is followed once.
    changedFolders_.insert(folder);
    fileChangeTimer_.start();
  });
  connect(&fileChangeTimer_, &QTimer::timeout, this, [this] { FollowFileChanges(); });

  pumpTimer_.setSingleShot(true);
  // A precise timer fires close to the loop's due time rather than within coarse timer slack.
  pumpTimer_.setTimerType(Qt::PreciseTimer);
  connect(&pumpTimer_, &QTimer::timeout, this, [this] { PumpLoop(); });
  // Any thread that hands the loop work (discovery's send, a device's task, a timer started)
  // wakes Qt's loop once; the pump then runs whatever has come due.
  loop_.SetWakeHook([this] {
    // exchange returns the old value, so only the first wake since the last pump posts a call;
    // PumpLoop clears the flag again.
    if (!pumpPosted_.exchange(true)) {
      QMetaObject::invokeMethod(
          this, [this] { PumpLoop(); }, Qt::QueuedConnection);
    }
  });
  // The dialog opens at the window's current dpi with its language.
  colourPicker_ = [this](uint32_t initial) {
    return ui::PickColourWithDialog(this, initial, false, dpi_, &language_);
  };
  // Same-mode synchronisation is given the screen size.
  sameMode_ = [this](CTarvelUSBDevice& from) {
    lightingSync_.SyncSameMode(from, screenSize_.width(), screenSize_.height());
  };
}

CMainWnd::~CMainWnd() {
  Shutdown();
  // Cleared after Shutdown so that no later wake can post a call to this window.
  loop_.SetWakeHook({});
}

void CMainWnd::PumpLoop() {
  // Cleared before running, so a wake that arrives during RunPending posts another pump.
  pumpPosted_.store(false);
  if (shutDown_) return;
  // RunPending gives the time of the next due work, or none when nothing is waiting.
  const auto next = loop_.RunPending();
  if (!next) {
    pumpTimer_.stop();
    return;
  }
  // Rounding up keeps the timer from firing before the due time: 2.3 ms ahead gives 3 ms; a time
  // already past gives a negative wait, clamped to 0.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - EventLoop::Clock::now());
  pumpTimer_.start(static_cast<int>(std::max<int64_t>(0, wait.count())));
}

intptr_t CMainWnd::HandleLoopMessage(uint32_t message, intptr_t wParam, intptr_t lParam) {
  // While the computer sleeps, device messages are not acted upon.
  if (!awake_ && IsDeviceMessage(message)) {
    // The message is counted and answered with 0, never passed on.
    ++ignoredWhileAsleep_;
    return 0;
  }
  if (message == kMsgLanguage) {
    // wParam is the language index; while asleep the message is swallowed without effect.
    if (awake_) {
      ApplyLanguage(static_cast<int>(wParam));
      // Only mouse and keyboard devices redraw their panels in the new language.
      for (int i = 0; i < manager_->ItemCount(); ++i) {
        const DeviceKind kind = manager_->KindAt(i);
        if (kind == DeviceKind::Mouse || kind == DeviceKind::Keyboard) {
          manager_->DeviceAt(i)->RefreshPanels();
        }
      }
    }
    return 0;
  }
  // Every other message goes to the manager, which gives the result.
  return manager_->HandleMessage(message, wParam, lParam);
}

bool CMainWnd::Initialise() {
  DiagLine("InitWindow");
  // Without the main layout the window cannot start; the caller sees false.
  root_ = loader_.Load("XML_MAIN", this);
  if (!root_) return false;
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(root_);
  // The theme names its pictures "skin:<path>".
  QDir::setSearchPaths(QStringLiteral("skin"), {ui::SkinFolder()});
  QFile qss(ui::SkinFolder() + QStringLiteral("theme.qss"));
  // A missing theme file leaves the sheet empty, and the window shows unstyled.
  if (qss.open(QIODevice::ReadOnly)) themeSheet_ = QString::fromUtf8(qss.readAll());
  setStyleSheet(themeSheet_);

  const QIcon icon = ui::SkinIcon(QStringLiteral("common/app_icon.png"));
  setWindowIcon(icon);
  for (const char* name : {"closebtn", "maxbtn", "restorebtn", "minbtn", "skinbtn", "gamemodebtn",
                           "cloudbtn", "smarteyesbtn", "setbtn"}) {
    // Control returns null for a button the layout lacks; the map keeps that null.
    captionButtons_[QString::fromLatin1(name)] = Control(QString::fromLatin1(name));
  }
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_ = new QSystemTrayIcon(icon, this);
    tray_->setToolTip(QString::fromUtf8(kTitle));
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
      if (r == QSystemTrayIcon::Trigger) ToggleFromTray();
      // A context click opens the menu 10 ms later through a timer rather than inside the tray's
      // signal.
      if (r == QSystemTrayIcon::Context) StartTimer(kTimerTrayMenu, 10);
    });
    tray_->show();
  }
  // The filter on root_ moves the window by its caption strip and reports resizes.
  root_->installEventFilter(this);
  // Closing the window keeps the program running (in the tray, or minimised without one):
  // Ctrl+Q ends it from any of its windows, as the tray menu's "exit" does.
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  // An application shortcut works from every window of the program, the child windows too.
  quit->setContext(Qt::ApplicationShortcut);
  connect(quit, &QShortcut::activated, this, [this] { MenuCommand(QStringLiteral("exit")); });
  // A new screen size or another screen: the window takes the scale that suits it.
  if (QScreen* primary = QGuiApplication::primaryScreen()) {
    connect(primary, &QScreen::geometryChanged, this, [this] { OnScreenChanged(); });
  }
  connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] { OnScreenChanged(); });

  hub_ = new ui::NotifyHub(this, [this](const ui::UiEvent& e) { Notify(e); });
  fonts_ = std::make_unique<FontTable>();
  // The stored choice comes first; the desktop locale only counts before any language was stored.
  ApplyLanguage(ReadLanguageIndex(FactoryDataFolder() + "Language.config",
                                  QLocale::system().name().toStdString()));

  // A size given in the options wins; otherwise the primary screen's size, and without a screen
  // the base size.
  screenSize_ = options_.screenSize.value_or(QGuiApplication::primaryScreen() != nullptr
                                                 ? QGuiApplication::primaryScreen()->size()
                                                 : QSize(kBaseWidth, kBaseHeight));
  // Hidden until discovery's first scan is done (BringToFront shows it).
  hide();
  // This program takes over the lighting.
  emit lightControlAnnounced(1, 1);
  // Discovery starts only after the pages' language, fonts and hub exist, since MakePage uses
  // them.
  manager_->Start();
  // The lighting server comes back on when it was left on.
  if (sdk::SdkServerEnabled()) SwitchLightingServer(true);
  DiagLine("thread slot 0: discovery started");
  lightingSync_.Start();
  // The first scale is applied 100 ms later by OnTimer.
  StartTimer(kTimerScreen, 100);
  return true;
}

QWidget* CMainWnd::Control(QStringView name) const {
  return ui::FindControl(root_, name);
}

ui::DevicePage* CMainWnd::PageOf(int item) const {
  const auto it = pages_.find(item);
  return it == pages_.end() ? nullptr : it->second.page;
}

// ---- pages and the selector ----

DeviceView* CMainWnd::MakePage(DeviceKind kind) {
  // The page is for the item about to be added, at index ItemCount; a leftover page at that index
  // from a failed build is deleted first.
  const int item = manager_->ItemCount();
  if (auto old = pages_.find(item); old != pages_.end()) {
    // A page whose device could not be built last time.
    delete old->second.pageWidget;
    delete old->second.option;
    delete old->second.power;
    pages_.erase(old);
  }
  const std::size_t k = static_cast<std::size_t>(kind);
  // Both tables are indexed by the kind's numeric value.
  const DeviceKindInfo& kindRow = DeviceKindTable()[k];
  const DevicePageInfo& pageRow = DevicePageTable()[k];
  auto* pages = ui::FindControlAs<QStackedWidget>(root_, u"device_switch");
  auto* powers = ui::FindControlAs<QStackedWidget>(root_, u"device_power_switch");
  QWidget* list = Control(u"device_select_layout");

  PageSet set;
  set.pageWidget = loader_.Load(pageRow.pageLayout, pages);
  // A blank page stands in when the kind's layout cannot be loaded.
  if (!set.pageWidget) set.pageWidget = new QWidget(pages);  // a device without a page still works
  if (pages != nullptr) pages->addWidget(set.pageWidget);
  set.power = loader_.Load("XML\\CustomControlXML\\MpDevicePower.xml", powers);
  if (set.power && powers != nullptr) powers->addWidget(set.power);
  set.option = loader_.Load(kindRow.optionLayout, list);
  if (set.option && list != nullptr && list->layout() != nullptr)
    list->layout()->addWidget(set.option);

  if (auto* power = qobject_cast<ui::CMpDevicePowerUI*>(set.power.data())) {
    power->SetLanguage(&language_);
    power->SetKind(kindRow.typeCode, kindRow.variant);
  }
  if (auto* option = qobject_cast<ui::CDeviceOptionUI*>(set.option.data())) {
    option->SetLanguage(&language_);
    option->SetSynchronised(false);
    option->SetGroup(QString::fromUtf8(kindRow.optionGroup.data(),
                                       static_cast<qsizetype>(kindRow.optionGroup.size())));
    // The option switches the stack to its page by index; -1 when there is no stack.
    option->BindPage(QStringLiteral("device_switch"),
                     pages != nullptr ? pages->indexOf(set.pageWidget) : -1);
    option->SetPowerSwitch(QStringLiteral("device_power_switch"),
                           powers != nullptr && set.power ? powers->indexOf(set.power) : -1);
    option->SetIcons(kindRow.typeCode, kindRow.variant);
    // Hidden until SyncSelector shows the items the manager marks visible.
    option->SetVisible(false);
    option->SetName(QString::fromUtf8(kindRow.kindName.data(),
                                      static_cast<qsizetype>(kindRow.kindName.size())));
    // The list shows the product's name in the user's language (the icon's tooltip key) rather
    // than the kind's folder name.
    const QWidget* icon = ui::FindControl(option, u"device_select");
    // An empty key leaves the kind's name in place.
    const QString nameKey = icon != nullptr ? icon->property("toolTipKey").toString() : QString();
    if (!nameKey.isEmpty())
      language_.SetTextKey(ui::FindControl(option, u"device_select_name"), nameKey);
  }
  set.page = new ui::DevicePage(set.pageWidget, &language_, hub_);
  set.page->SetPowerIndicator(set.power);
  ui::AddPanels(*set.page, kind, *this);
  // Parts built after the language was loaded are translated here; ApplyLanguage only translates
  // the window.
  language_.Translate(set.pageWidget);
  if (set.option) language_.Translate(set.option);
  if (set.power) language_.Translate(set.power);
  if (hub_ != nullptr) {
    hub_->Attach(set.pageWidget);
    if (set.option) hub_->Attach(set.option);
    if (set.power) hub_->Attach(set.power);
  }
  // Parts made after ApplyScreenDpi would otherwise keep the 96 dpi size.
  for (QWidget* part : {set.pageWidget.data(), set.option.data(), set.power.data()}) {
    ui::ApplyScale(part, dpi_ / 96.0);
  }
  ui::DevicePage* page = set.page;
  pages_[item] = set;
  return page;
}

int CMainWnd::ItemOfWidget(const QWidget* widget) const {
  // Walking up the parents lets a click inside an option or power widget find its item; -1 when
  // none matches.
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    for (const auto& [item, set] : pages_) {
      if (set.option == w || set.power == w) return item;
    }
  }
  return -1;
}

void CMainWnd::SyncSelector() {
  if (!root_) return;
  const int count = manager_->ItemCount();
  int selected = -1;
  for (int i = 0; i < count; ++i) {
    const auto it = pages_.find(i);
    if (it == pages_.end()) continue;
    if (auto* option = qobject_cast<ui::CDeviceOptionUI*>(it->second.option.data())) {
      option->SetVisible(manager_->ItemVisible(i));
      option->Select(manager_->ItemSelected(i));
    }
    // The selected item is the last one both visible and selected; -1 when none is.
    if (manager_->ItemVisible(i) && manager_->ItemSelected(i)) selected = i;
  }
  shownItem_ = selected;
  // Lighting is synchronised among two or more devices; with fewer checked, none stays checked.
  std::vector<ui::CDeviceOptionUI*> synchronised;
  // Only visible options count; a lone checked option is unchecked in the step below.
  for (auto& [item, set] : pages_) {
    auto* option = qobject_cast<ui::CDeviceOptionUI*>(set.option.data());
    if (option != nullptr && manager_->ItemVisible(item) && option->IsSynchronised()) {
      synchronised.push_back(option);
    }
  }
  if (synchronised.size() < 2) {
    for (ui::CDeviceOptionUI* option : synchronised) option->SetSynchronised(false);
  }
  if (QWidget* none = Control(u"No_device_Link")) none->setVisible(manager_->NoDeviceShown());
  auto* pages = ui::FindControlAs<QStackedWidget>(root_, u"device_switch");
  auto* powers = ui::FindControlAs<QStackedWidget>(root_, u"device_power_switch");
  const int shown = manager_->ShownPage();
  if (pages != nullptr) {
    const auto it = pages_.find(shown);
    if (it != pages_.end() && it->second.pageWidget) pages->setCurrentWidget(it->second.pageWidget);
    // With no device shown, the first page is made current and the whole stack is hidden.
    if (manager_->NoDeviceShown() && pages->count() > 0) pages->setCurrentIndex(0);
    pages->setVisible(!manager_->NoDeviceShown());
  }
  if (powers != nullptr) {
    const auto it = pages_.find(selected);
    auto* option =
        it != pages_.end() ? qobject_cast<ui::CDeviceOptionUI*>(it->second.option.data()) : nullptr;
    // The power stack is hidden when no item is selected or its option has no power widget.
    if (option == nullptr || option->PowerIndex() < 0) {
      powers->hide();
    } else {
      powers->setCurrentIndex(option->PowerIndex());
      powers->show();
    }
  }
  // The light panels offer the same-mode button with two or more devices to share it; with
  // fewer, no device stays synchronised.
  const bool sameModeAllowed = manager_->CountVisibleOptions().second >= 2;
  // The same-mode button is offered with at least two visible devices, and the synchronisation
  // hears the same count.
  lightingSync_.OnVisibleDevicesChanged(manager_->CountVisibleOptions().second);
  for (auto& [item, set] : pages_) {
    if (set.page != nullptr && set.page->LightPanel() != nullptr) {
      set.page->LightPanel()->SetSameModeAllowed(sameModeAllowed);
    }
  }
  // Only the shown page paints its preview; a device whose preview comes on screen steps again.
  for (auto& [item, set] : pages_) {
    if (set.page == nullptr) continue;
    // Only the selected page of a visible window paints its preview; a preview that goes from off
    // to on wakes its device's lighting.
    const bool shown = item == selected && isVisible();
    const bool was = set.page->PreviewShown();
    set.page->SetPreviewActive(shown);
    if (shown && !was) {
      if (CTarvelUSBDevice* device = manager_->DeviceAt(item)) device->WakeLighting();
    }
  }
}

void CMainWnd::OnDeviceEvent(const DeviceManager::Event& event) {
  using Type = DeviceManager::Event::Type;
  switch (event.type) {
    case Type::kSelectorChanged:
      SyncSelector();
      break;
    case Type::kItemHidden:
      // The lighting server's device list follows items that come and go.
      if (sdkDevices_) sdkDevices_->Refresh();
      // The device whose page was shown is gone: its child windows go with it, and a macro
      // recording on its page ends (the macro panel removes the hooks and enables the page).
      if (event.item >= 0 && event.item == shownItem_) {
        CloseChildWindows();
        if (auto* page = PageOf(event.item)) {
          page->HandlePanelEvent(ui::UiEvent{QStringLiteral("devicelost"), nullptr, QString()});
        }
      }
      break;
    case Type::kActivated:
      BringToFront();
      break;
    case Type::kItemShown:
    case Type::kLinkSwitched:
      if (sdkDevices_) sdkDevices_->Refresh();
      break;
    case Type::kPageBuilt:
      if (event.device != nullptr) {
        // A new device joins the lighting synchronisation, its page binds to it, and its profile
        // folder is watched.
        lightingSync_.AddDevice(manager_->KindAt(event.item), event.device);
        if (auto* page = PageOf(event.item)) {
          page->BindPanels(*event.device);
          // A page not shown paints no preview from the start.
          page->SetPreviewActive(event.item == shownItem_ && isVisible());
        }
        const QString folder = QString::fromStdString(FolderOfPath(event.device->ProfileFilePath()));
        // Each folder is added to the watcher once, however many devices keep their profiles
        // there.
        if (!folder.isEmpty() && !fileWatch_.directories().contains(folder)) {
          fileWatch_.addPath(folder);
        }
      }
      break;
    default:
      break;
  }
}

void CMainWnd::FollowFileChanges() {
  std::set<QString> folders;
  // The pending set is emptied at once, so changes reported while this runs are kept for the next
  // run.
  folders.swap(changedFolders_);
  for (const auto& [item, set] : pages_) {
    CTarvelUSBDevice* device = manager_->DeviceAt(item);
    if (device == nullptr || set.page == nullptr ||
        folders.count(QString::fromStdString(FolderOfPath(device->ProfileFilePath()))) == 0) {
      continue;
    }
    bool switched = false;
    ProfileList* list = manager_->ProfilesOf(item);
    // Only a list another program changed is shown again: the user's choice in the list, waiting
    // to be applied, stays otherwise.
    if (list != nullptr && list->FollowFile()) {
      const std::string& current = list->GetCurrentUuid();
      // An empty current uuid, or one equal to the device's file name, is no switch.
      switched = !current.empty() && current != device->ProfileFileName();
      if (switched) device->SetProfileFileName(current);
      if (auto* panel = set.page->PanelOf<ui::CDeviceProfileUI>()) panel->ShowList();
    }
    // A device reloads when its profile was switched or its file changed on disk, and redraws its
    // panels.
    if (switched || device->ProfileChangedOnDisk()) {
      device->LoadProfile();
      device->RefreshPanels();
    }
  }
}

CTarvelUSBDevice* CMainWnd::CurrentDevice() const {
  return manager_ ? manager_->CurrentDevice() : nullptr;
}

// ---- showing and hiding ----

void CMainWnd::BringToFront() {
  // Called before showing and again after: with the window now visible, the second call turns the
  // selected page's preview on.
  SyncSelector();
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
  SyncSelector();
  // firstShown is emitted on the first show only.
  if (!everShown_) {
    everShown_ = true;
    emit firstShown();
  }
}

void CMainWnd::SetStatusReading(bool on) {
  for (int i = 0; i < manager_->ItemCount(); ++i) {
    const DeviceKind kind = manager_->KindAt(i);
    if (kind == DeviceKind::Mouse || kind == DeviceKind::Keyboard) {
      // Only mouse and keyboard devices read their status.
      manager_->DeviceAt(i)->SetStatusReadingEnabled(on);
    }
  }
}

void CMainWnd::HideToTray() {
  CloseChildWindows();
  if (tray_ == nullptr) {
    // Without a tray there would be no way back to a hidden window: it is minimised instead.
    showMinimized();
  } else {
    hide();
  }
  // Status reading stops while the window is out of sight.
  SetStatusReading(false);
  SyncSelector();
}

void CMainWnd::ToggleFromTray() {
  if (QWidget* none = Control(u"No_device_Link"))
    none->setVisible(manager_->CountVisibleOptions().second == 0);
  // A minimised window counts as hidden, so the tray click restores it.
  const bool visible = isVisible() && !isMinimized();
  CloseChildWindows();
  if (visible) {
    hide();
    SetStatusReading(false);
  } else {
    show();
    // The scale is worked out once shown, when the window knows its screen.
    ApplyScreenDpi();
    showNormal();
    raise();
    activateWindow();
    SetStatusReading(true);
  }
  SyncSelector();
}

void CMainWnd::ApplyScreenDpi() {
  QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  const QSize size = options_.screenSize.value_or(screen != nullptr ? screen->size() : QSize());
  // 1920 x 1080 gives 144; 1366 x 768 and exactly 1500 wide give 96; an empty size with no screen
  // gives 96.
  dpi_ = size.width() > 1500 && size.height() > 960 ? 144 : 96;
  const double scale = dpi_ / 96.0;
  setFixedSize(static_cast<int>(kBaseWidth * scale), static_cast<int>(kBaseHeight * scale));
  ApplyFonts();
  const QString sheet = ui::ScaledStyleSheet(themeSheet_, scale);
  // The sheet is set again only when the scaled text differs, since setting it restyles every
  // widget.
  if (sheet != styleSheet()) setStyleSheet(sheet);
  ui::ApplyScale(root_, scale);
  if (screen != nullptr) {
    const QRect area = screen->availableGeometry();
    // The window is centred on the screen's free area.
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

void CMainWnd::ApplyFonts() {
  if (!fonts_) return;
  fonts_->SetDpi(dpi_);
  QApplication::setFont(fonts_->FontForId(FontTable::kDefaultFontId));
}

void CMainWnd::SetLightControl(int on) {
  for (int i = 0; i < manager_->ItemCount(); ++i) {
    // Headsets are left out of light control.
    if (manager_->KindAt(i) != DeviceKind::Headset) manager_->DeviceAt(i)->SetLightEnabled(on);
  }
}

void CMainWnd::SetWindowActive(bool on) {
  for (int i = 0; i < manager_->ItemCount(); ++i) {
    if (manager_->KindAt(i) != DeviceKind::Headset) manager_->DeviceAt(i)->SetWindowActive(on);
  }
}

void CMainWnd::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) {
    // activated_ decides whether pointer enter and leave count, in enterEvent and leaveEvent.
    activated_ = isActiveWindow();
    SetWindowActive(activated_);
  }
  QWidget::changeEvent(event);
}

// While the window is not the active one, the pointer over it counts as the user looking at it.
void CMainWnd::enterEvent(QEnterEvent* event) {
  if (!activated_) SetWindowActive(true);
  QWidget::enterEvent(event);
}

void CMainWnd::leaveEvent(QEvent* event) {
  if (!activated_) SetWindowActive(false);
  QWidget::leaveEvent(event);
}

void CMainWnd::OnScreenChanged() {
  DiagLine("显示器分辨率发生变化");
  // Remembers that the display changed before the scale is applied again.
  displayChanged_ = true;
  ApplyScreenDpi();
}

void CMainWnd::closeEvent(QCloseEvent* event) {
  // The window manager's close is the caption's close button: to the tray, not the end.
  if (!shutDown_) {
    // Ignoring the event keeps the window alive; it only hides.
    event->ignore();
    HideToTray();
    return;
  }
  QWidget::closeEvent(event);
}

bool CMainWnd::eventFilter(QObject* watched, QEvent* event) {
  if (watched == root_) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* me = static_cast<QMouseEvent*>(event);
      // A left press in the top 56 px (unscaled) moves the window: the platform's move when it
      // accepts, else a manual drag.
      if (me->button() == Qt::LeftButton && me->position().y() < kCaptionHeight) {
        if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return true;
        dragging_ = true;
        // The offset keeps the grabbed point of the window under the cursor while it moves.
        dragOffset_ = me->globalPosition().toPoint() - frameGeometry().topLeft();
        return true;
      }
    } else if (event->type() == QEvent::MouseMove && dragging_) {
      move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - dragOffset_);
      return true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
      dragging_ = false;
    } else if (event->type() == QEvent::Resize) {
      // Panels hear of a resize as a "windowsize" event from the root.
      Notify(ui::UiEvent{QStringLiteral("windowsize"), root_, root_->objectName()});
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- timers ----

void CMainWnd::StartTimer(int id, int ms) {
  // operator[] makes a null entry the first time; the timer is then made once and reused, and
  // start restarts a pending one.
  QTimer*& timer = timers_[id];
  if (timer == nullptr) {
    timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
  }
  timer->start(ms);
}

void CMainWnd::OnTimer(int id) {
  // While asleep timers do nothing, except that a missed end of game-event light is remembered for
  // OnResume.
  if (!awake_) {
    if (id == kTimerGameEvent) gameEventEndMissed_ = true;
    return;
  }
  switch (id) {
    case kTimerScreen:
      ApplyScreenDpi();
      update();
      break;
    case kTimerTrayMenu:
      ShowTrayMenu();
      break;
    case kTimerProfileApply:
      // The profile panel of the shown page applies the profile selected 400 ms ago.
      ToPanels(ui::UiEvent{QStringLiteral("timer"), Control(u"device_profile_combo"),
                           QStringLiteral("device_profile_combo")});
      break;
    case kTimerGameEvent:
      EndGameEventLight();
      break;
    default:
      break;
  }
}

// ---- tray menu, child windows ----

void CMainWnd::ShowTrayMenu() {
  // One tray menu at a time: an open one is closed first.
  if (trayMenu_) trayMenu_->close();
  QWidget* layout = loader_.Load("menu.xml");
  if (layout == nullptr) return;
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (auto* button : layout->findChildren<QPushButton*>()) {
    if (button->objectName().isEmpty()) continue;
    const QString name = button->objectName();
    // Each named button of the layout becomes an item; its text is the language key.
    QAction* action = menu->addAction(language_.Text(button->text()));
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, name] { MenuCommand(name); });
  }
  // The layout is needed only to read the buttons.
  delete layout;
  trayMenu_ = menu;
  menu->popup(QCursor::pos());
}

void CMainWnd::MenuCommand(const QString& name) {
  if (name == QLatin1String("exit")) {
    CloseChildWindows();
    // Shutdown runs before the loop ends, so devices and threads stop while the window still
    // exists.
    Shutdown();
    // exit, not quit: quit would ask the windows to close, and the main window's close means
    // "to the tray".
    QApplication::exit(0);
  } else if (name == QLatin1String("about_menu")) {
    OpenAboutWindow();
  } else if (name == QLatin1String("setwnd_menu")) {
    OpenSettingsWindow(true);
  }
}

void CMainWnd::OpenAboutWindow() {
  // One about window at a time.
  if (aboutWindow_) return;
  auto* about = new ui::CAboutWnd(this, QStringLiteral("V" PROJECT_VERSION_TEXT), &language_);
  aboutWindow_ = about;  // it deletes itself when closed
  about->setWindowModality(Qt::ApplicationModal);
  about->show();
}

void CMainWnd::CloseChildWindows() {
  if (aboutWindow_) aboutWindow_->close();
  if (skinWindow_) skinWindow_->close();
  // At the end of the program a download in progress does not hold the window open.
  delete settingsWindow_.data();
}

void CMainWnd::OpenSettingsWindow(bool centred) {
  // An open settings window is brought forward rather than opened twice.
  if (settingsWindow_) {
    settingsWindow_->raise();
    settingsWindow_->activateWindow();
    return;
  }
  CSetWnd::Setup setup;
  setup.dpi = dpi_;
  setup.languageIndex = languageIndex_;
  // Rows to ask the update service about, from the wired devices' versions and the installed
  // program's version.
  setup.rows = update::RowsToQuery(manager_->WiredVersions(), update::InstalledAppVersion());
  // The service address is taken once, when the window opens, and copied into the query.
  setup.query = [url = update::UpdateServiceUrl(options_.updateUrl)](const ProductVersionInfo& row) {
    return update::UpdateClient(url).QueryUpdate(row);
  };
  setup.download = [](const std::string& url, const std::string& file,
                      const std::function<void(int)>& progress) {
    const update::DownloadResult result = update::DownloadFile(url, file, progress);
    // A failed download is logged; the window only sees false.
    if (!result.ok) DiagLine("update download: " + result.error);
    return result.ok;
  };
  setup.chooseLanguage = [this](int index) { ApplyLanguage(index); };
  setup.lightingServerOn = sdkServer_ != nullptr;
  setup.switchLightingServer = [this](bool on) { return SwitchLightingServer(on); };
  setup.languageConfigPath = FactoryDataFolder() + "Language.config";
  setup.lastCheckPath = UserDataRoot() + "updatetime.config";
  setup.downloadFolder = UpdateDownloadFolder();
  setup.openFolder = [this](const std::string& folder) {
    const QString path = QString::fromStdString(folder);
    if (launcher_) {
      // A launcher, when set, opens the folder with xdg-open; otherwise Qt opens it as a local
      // URL.
      launcher_(QStringLiteral("xdg-open"), {path});
    } else {
      QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
  };
  auto* window = new CSetWnd(this, &language_, std::move(setup));
  settingsWindow_ = window;  // it deletes itself when closed
  window->setWindowModality(Qt::ApplicationModal);
  const double scale = dpi_ / 96.0;
  std::optional<QPoint> corner;
  if (!centred) {
    const QPoint topRight = mapToGlobal(QPoint(width(), 0));
    // Not centred: 30 px in from the window's right edge and 60 px down, scaled, so 45 and 90 px
    // at 144 dpi.
    corner = QPoint(topRight.x() - window->width() - static_cast<int>(30 * scale),
                    topRight.y() + static_cast<int>(60 * scale));
  }
  window->Place(corner);
  window->show();
}

void CMainWnd::OpenSkinWindow(QWidget* anchor) {
  // A new skin window replaces an open one.
  if (skinWindow_) skinWindow_->close();
  ui::CSkinFrame::Hooks hooks;
  hooks.publish = [this](const ui::SkinChangedParam& param) { ApplySkin(param); };
  hooks.askPicture = [this] {
    return AskOpenPath(QStringLiteral("Pictures"), QStringLiteral("*.png;*.jpg;*.jpeg;*.bmp;*.svg;"));
  };
  hooks.recordPath = QString::fromStdString(UserDataRoot()) + QStringLiteral("main.ini");
  auto* frame = new ui::CSkinFrame(this, &language_, dpi_ / 96.0, std::move(hooks));
  skinWindow_ = frame;  // it deletes itself when closed
  frame->ShowUnder(anchor);
}

int CMainWnd::ApplySkin(const ui::SkinChangedParam& param) {
  if (!root_) return 1;
  // A colour drops any picture; the result is 1 in both successful cases and 0 when the picture
  // fails.
  if (param.useColour) {
    ui::SetBackgroundColour(root_, QColor::fromRgba(param.colour));
    root_->setProperty("bkcolor", param.colour);
    // No picture to make again when the window's scale changes.
    root_->setProperty("bkimage", QString());
    return 1;
  }
  if (!ui::SetBackgroundPicture(root_, param.image)) {
    DiagLine("background picture not loaded: " + param.image.toStdString());
    ShowNotice(QStringLiteral("notice_skin_picture_failed_text"), true);
    return 0;
  }
  root_->setProperty("bkimage", param.image);
  return 1;
}

// ---- what the panels need ----

int CMainWnd::ShowMessage(const QString& key, int buttons, int number) {
  // With no number, or a text without "%d", the key goes to the box to translate; otherwise the
  // text is made here: "%d devices" with 3 gives "3 devices", shown as it is.
  if (number < 0 || !language_.Text(key).contains(QLatin1String("%d"))) {
    return ui::ShowMessageBox(this, QString(), key, dpi_, true, buttons, &language_);
  }
  QString text = language_.Text(key);
  text.replace(QLatin1String("%d"), QString::number(number));
  return ui::ShowMessageBox(this, QString(), text, dpi_, false, buttons, &language_);
}

// The note sits at the foot of the window, above everything, for a few seconds; a new one replaces
// it. It takes no clicks: the controls under it stay usable.
void CMainWnd::ShowNotice(const QString& key, bool error) {
  if (!root_) return;
  // The label is made once, on the first notice, and reused.
  if (!notice_) {
    notice_ = new QLabel(root_);
    notice_->setObjectName(QStringLiteral("_notice"));
    notice_->setAccessibleName(QStringLiteral("notice"));
    notice_->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice_->setAlignment(Qt::AlignCenter);
    noticeTimer_.setSingleShot(true);
    connect(&noticeTimer_, &QTimer::timeout, notice_, &QWidget::hide);
  }
  notice_->setProperty("skinstyle",
                       error ? QStringLiteral("noticeerror") : QStringLiteral("notice"));
  // Polishing again applies the style rule chosen by the new "skinstyle" property.
  notice_->style()->unpolish(notice_);
  notice_->style()->polish(notice_);
  language_.SetTextKey(notice_, key);
  notice_->adjustSize();
  const QSize size = notice_->sizeHint();
  // Centred across the root, with its foot a twentieth of the root's height above the bottom: a 30
  // px label in a 640 px root sits at y = 640 - 30 - 32 = 578.
  notice_->setGeometry((root_->width() - size.width()) / 2,
                       root_->height() - size.height() - root_->height() / 20, size.width(),
                       size.height());
  notice_->show();
  notice_->raise();
  // Errors stay 6 s, other notices 3 s; a new notice restarts the timer.
  noticeTimer_.start(error ? 6000 : 3000);
}

namespace {
// "Profile Files(*.json)" with "*.json;" becomes Qt's "Profile Files(*.json) (*.json)".
QString DialogFilter(const QString& filterName, const QString& pattern) {
  QString patterns = pattern;
  // "*.png;*.jpg;" becomes "*.png *.jpg" once semicolons become spaces and the ends are trimmed.
  patterns.replace(';', ' ');
  return filterName + QStringLiteral(" (") + patterns.trimmed() + QLatin1Char(')');
}

// A name saved without an extension gets the filter's first one ("*.json;" gives ".json"), so that
// the file shows when it is looked for with the same filter.
QString WithExtension(const QString& path, const QString& pattern) {
  if (!QFileInfo(path).suffix().isEmpty()) return path;
  static const QRegularExpression first(QStringLiteral("^\\s*\\*(\\.[A-Za-z0-9]+)"));
  const QRegularExpressionMatch m = first.match(pattern);
  // "*.png;*.jpg" gives ".png"; a pattern that does not start with "*.ext" leaves the path as it
  // is.
  return m.hasMatch() ? path + m.captured(1) : path;
}
}  // namespace

std::optional<QString> CMainWnd::AskPath(bool save, const QString& filterName,
                                         const QString& pattern) {
  const QString filter = DialogFilter(filterName, pattern);
  std::optional<QString> path;
  // A file asker, when set, takes the place of Qt's dialogs.
  if (fileAsker_) {
    path = fileAsker_(save, filter);
  } else {
    path = save ? QFileDialog::getSaveFileName(this, QString(), QString(), filter)
                : QFileDialog::getOpenFileName(this, QString(), QString(), filter);
  }
  // A cancelled dialog gives an empty string, reported as no path.
  if (!path || path->isEmpty()) return std::nullopt;
  if (save) return WithExtension(*path, pattern);
  return path;
}

std::optional<uint32_t> CMainWnd::PickColour(uint32_t initialArgb, bool) {
  // One picker at a time: a second request while one is open is ignored.
  if (colourWindowOpen_ || !colourPicker_) return std::nullopt;
  // The flag is raised for as long as the picker runs.
  colourWindowOpen_ = true;
  const std::optional<uint32_t> picked = colourPicker_(initialArgb);
  colourWindowOpen_ = false;
  return picked;
}

int CMainWnd::VisibleDeviceCount() const {
  return manager_->CountVisibleOptions().second;
}

void CMainWnd::SyncSameMode(CTarvelUSBDevice& from) {
  if (sameMode_) sameMode_(from);
}

ProfileList* CMainWnd::ProfilesOf(const CTarvelUSBDevice& device) {
  // A device the manager does not know has no profile list.
  const int item = manager_->ItemOf(&device);
  return item < 0 ? nullptr : manager_->ProfilesOf(item);
}

// ---- language ----

void CMainWnd::ApplyLanguage(int index) {
  // The language shown already is not applied again.
  if (index == languageIndex_) return;
  const std::vector<LanguageEntry> list = ReadLanguageList(FactoryDataFolder() + "Language.config");
  const auto entryAt = [&list](int i) -> const LanguageEntry* {
    for (const LanguageEntry& e : list) {
      if (e.index == i) return &e;
    }
    return nullptr;
  };
  const LanguageEntry* entry = entryAt(index);
  if (entry == nullptr) {
    // Nothing to apply: keep the language shown; before the first one, take the first usable.
    if (languageIndex_ >= 0 || list.empty()) return;
    entry = &list.front();
  }
  // Fonts change only when FontFaceChange gives a face, for example on leaving or entering a
  // language with a face of its own.
  if (const auto face = FontFaceChange(languageIndex_, entry->index)) {
    // The face's font file is loaded before the table takes the face, so the face resolves to that
    // file.
    if (options_.loadFontFace) options_.loadFontFace(*face);
    if (fonts_) fonts_->SetFontFace(QString::fromStdString(*face));
    ApplyFonts();
  }
  // The index is taken before the texts load, so a repeat call with the same index returns at
  // once.
  languageIndex_ = entry->index;
  language_.Load(entry->file);
  InstallQtTexts(entry->name);
  // The choice is stored whether or not the write succeeds; a failure is not reported here.
  StoreLanguageId(entry->id);
  language_.Translate(this);
  if (aboutWindow_) aboutWindow_->Retranslate();
  if (settingsWindow_) settingsWindow_->Retranslate();
  update();
}

// Qt's own dialogs (open and save a file) speak the chosen language: Qt's translation of it,
// when the desktop has one (qt6-translations-l10n); Qt's English otherwise.
void CMainWnd::InstallQtTexts(const std::string& languageName) {
  // The old translator is removed first, so at most one is installed.
  if (qtTexts_) {
    QCoreApplication::removeTranslator(qtTexts_.get());
    qtTexts_.reset();
  }
  // "en" and "zh_CN" pass; other names, such as "zh-Hans", install no translator, and Qt's dialogs
  // stay in English.
  static const QRegularExpression plainName(QStringLiteral("^[A-Za-z]{2,3}(_[A-Za-z]{2})?$"));
  const QString name = QString::fromStdString(languageName);
  if (!plainName.match(name).hasMatch()) return;
  auto translator = std::make_unique<QTranslator>();
  // Looks for qtbase_<name> in Qt's translations folder; when it is missing nothing is installed.
  if (translator->load(QStringLiteral("qtbase_") + name,
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator.get());
    qtTexts_ = std::move(translator);
  }
}

// ---- power, activation, end ----

void CMainWnd::OnSuspend() {
  awake_ = false;
  // Lights go dark while asleep; lightControl_ keeps the user's choice for OnResume.
  SetLightControl(0);
  // Nothing is recorded while the computer sleeps: every page hears of it.
  for (auto& [item, set] : pages_) {
    if (set.page != nullptr) {
      set.page->HandlePanelEvent(ui::UiEvent{QStringLiteral("suspending"), nullptr, QString()});
    }
  }
}

void CMainWnd::OnResume() {
  awake_ = true;
  SetLightControl(lightControl_);
  // An end of game-event light that fell during sleep is carried out now.
  if (gameEventEndMissed_) {
    gameEventEndMissed_ = false;
    EndGameEventLight();
  }
}

void CMainWnd::OnActivateRequest() {
  // Activation goes through the loop as a message for the manager rather than acting here.
  loop_.Post(Msg::Activate, 0, 1);
}

void CMainWnd::OnLightControlRequest(int drive) {
  // Any nonzero drive counts as 1.
  lightControl_ = drive != 0 ? 1 : 0;
  language_.SetTextKey(Control(u"control_light_status"), lightControl_ != 0
                                                             ? QStringLiteral("控制灯光")
                                                             : QStringLiteral("不控制灯光"));
  // While the computer sleeps the devices stay dark; the choice applies on resume.
  if (awake_) SetLightControl(lightControl_);
}

// ---- the lighting server ----

bool CMainWnd::SwitchLightingServer(bool on) {
  // Turning off, or any call after Shutdown, destroys the server before the devices it serves.
  if (!on || shutDown_) {
    const bool clientDrove = sdkDevices_ && sdkDevices_->ClientDrives();
    sdkServer_.reset();
    sdkDevices_.reset();
    // When a client was driving the lights, control goes back to the program.
    if (clientDrove) OnLightControlRequest(1);
    sdk::StoreSdkServerEnabled(false);
    return false;
  }
  // A server already running is left as it is.
  if (sdkServer_) return true;
  sdk::SdkServer::Options serverOptions;
  const std::string address = sdk::SdkServerAddress(options_.sdkAddress);
  if (!sdk::ParseServerAddress(address, serverOptions.host, serverOptions.port)) {
    DiagLine("lighting server: the address '" + address + "' is not HOST:PORT");
    ShowNotice(QStringLiteral("notice_sdk_server_failed_text"), true);
    return false;
  }
  sdk::SdkDevices::Options options;
  // The devices are given the screen size.
  options.blockArgs = ProfileBlockArgs{0, 0, 1, screenSize_.width(), screenSize_.height()};
  options.onListChanged = [this] {
    if (sdkServer_) sdkServer_->DeviceListChanged();
  };
  // A client taking the lights makes the program stop driving them, and giving them back resumes
  // it.
  options.onControlChanged = [this](bool clientDrives) {
    OnLightControlRequest(clientDrives ? 0 : 1);
  };
  // The devices exist before the server, which works on them.
  sdkDevices_ = std::make_unique<sdk::SdkDevices>(*manager_, loop_, options);
  sdkDevices_->Refresh();
  auto server = std::make_unique<sdk::SdkServer>(*sdkDevices_, serverOptions);
  std::string error;
  if (!server->Start(error)) {
    DiagLine("lighting server: " + error);
    // On a failed start the devices are released and the unstarted server is dropped with its
    // scope.
    sdkDevices_.reset();
    ShowNotice(QStringLiteral("notice_sdk_server_failed_text"), true);
    sdk::StoreSdkServerEnabled(false);
    return false;
  }
  sdkServer_ = std::move(server);
  sdk::StoreSdkServerEnabled(true);
  return true;
}

// ---- game events ----

ui::LightPanelView* CMainWnd::CurrentLightPanel() const {
  CTarvelUSBDevice* device = CurrentDevice();
  ui::DevicePage* page = device != nullptr ? PageOf(manager_->ItemOf(device)) : nullptr;
  return page != nullptr ? page->LightPanel() : nullptr;
}

bool CMainWnd::OnGameEvent(const QString& kind, int mode, int value) {
  // A refused event is logged and reported as false.
  if (const auto problem = CheckGameEvent(kind.toStdString(), mode, value)) {
    DiagLine("game event refused: " + problem->message);
    return false;
  }
  // While asleep the event is accepted but neither shown nor timed.
  if (!awake_) return true;
  if (ui::LightPanelView* panel = CurrentLightPanel()) {
    panel->ApplyOutsideChange(
        [mode, value](LightInfoRecord& r) { r = WithGameEvent(r, mode, value); });
  }
  // The light lasts from the newest event on, whether or not a device showed it.
  gameEventEndMissed_ = false;
  StartTimer(kTimerGameEvent, static_cast<int>(options_.gameEventHold.count()));
  return true;
}

void CMainWnd::EndGameEventLight() {
  if (ui::LightPanelView* panel = CurrentLightPanel()) {
    panel->ApplyOutsideChange([](LightInfoRecord& r) { r = AfterGameEvent(r); });
  }
}

void CMainWnd::Shutdown() {
  // Only the first call does anything; later ones, from the destructor or the tray menu, return at
  // once.
  if (shutDown_) return;
  DiagLine("退出测试");
  hide();
  // Set before anything stops, so PumpLoop, closeEvent and SwitchLightingServer treat the window
  // as ending from here on.
  shutDown_ = true;
  for (auto& [id, timer] : timers_) timer->stop();
  pumpTimer_.stop();
  // Slot 8, the synchronisation, then slot 0, discovery, and every device's threads; each is
  // given up to 1000 ms.
  lightingSync_.Stop();
  // The server goes before the devices it serves, and both before the manager whose devices they
  // use.
  sdkServer_.reset();
  sdkDevices_.reset();
  manager_->Shutdown();
  DiagLine("所有对象处于激发状态\n");
  if (tray_ != nullptr) tray_->hide();
}

}  // namespace skarvel::app
