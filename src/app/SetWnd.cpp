/*
 * A frameless window that lists products, checks each for a newer version, downloads the chosen
 * updates and follows the updater's progress messages. Worker threads never touch the widgets:
 * they hand closures to Shared::Post, which queues them onto the UI thread and drops them once the
 * window has gone or the stop flag is set. The constructor adds one list item per row and then
 * starts the check, so item i always belongs to setup_.rows[i]. Results arrive through OnResult
 * and end with OnCheckDone. Confirm marks the chosen items as waiting, and StartNextDownload and
 * OnDownloadDone then download them one at a time. The date of the last check is kept in a small
 * JSON file.
 */
#include "app/SetWnd.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QDate>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/LanguageSettings.h"
#include "platform/Diagnostics.h"
#include "profiles/JsonFileStore.h"
#include "ui/Language.h"
#include "ui/Scaling.h"
#include "ui/Skin.h"

namespace skarvel::app {

namespace {

// Size at 96 dpi, scaled by dpi / 96 in the constructor; at 144 dpi the factor is 1.5 and the
// window becomes 945 by 750.
constexpr int kBaseWidth = 630;
constexpr int kBaseHeight = 500;
// Skin layout loaded once for each list row in AddItem.
constexpr const char* kItemLayout = "XML\\CustomControlXML\\device_Update_list_item.xml";

// The status texts of a row, by status.
constexpr const char* kStatusKeys[] = {"LessUpdateText",  "NeedUpdateText",  "NeedUpdateText",
                                       "DownloadWaitText", "DownloadIngText", "DownloadOkText",
                                       "UpdateIngText",    "UpdateOkText",    "UpdateFailText"};
// Indexed by overall_. The up-to-date text also gets the previous check date appended in
// ShowOverallText.
constexpr const char* kOverallKeys[] = {"GetUpdateInfoText", "HaveUpdateInfoText",
                                        "NoUpdateInfoText", "ISUpdateINGText", "UpdateIsLastText"};

// The row whose model code is "ALL" stands for the application itself. It is labelled "AP" and
// versioned by the installed application version.
bool IsApplicationRow(const ProductVersionInfo& row) {
  return row.modelCode == "ALL";
}

// The version a row shows before the service answered.
std::string InstalledVersionText(const ProductVersionInfo& row) {
  if (IsApplicationRow(row)) return "V" + std::string(update::InstalledAppVersionText());
  return update::CurrentVersionText(row);
}

// A null root gives null without any lookup, so callers can pass an item widget that failed to
// load.
template <typename T = QWidget>
T* Child(const QWidget* root, const char* name) {
  return root == nullptr ? nullptr : ui::FindControlAs<T>(root, QString::fromLatin1(name));
}

}  // namespace

// Month and day are not zero padded, so a one-digit month is written with one digit; the text is
// only stored and shown, never parsed here.
std::string TodayText() {
  const QDate today = QDate::currentDate();
  char text[32];
  std::snprintf(text, sizeof text, "%d-%d-%d", today.year(), today.month(), today.day());
  return text;
}

namespace {

// Accepts 1 to 120 characters of ASCII letters, digits, '.', '-' and '_', not starting with a dot,
// so "..", "a/b" and "" are all rejected.
bool PlainName(const std::string& name) {
  if (name.empty() || name.size() > 120 || name.front() == '.') return false;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

std::string DownloadFileName(const std::string& url, const std::string& fallback) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  const std::size_t scheme = path.find("://");
  if (scheme != std::string::npos) {
    const std::size_t slash = path.find('/', scheme + 3);
    path = slash == std::string::npos ? std::string() : path.substr(slash);
  }
  // With no slash, find_last_of returns npos, and npos + 1 wraps to 0, so the whole path is taken.
  const std::string last = path.substr(path.find_last_of('/') + 1);
  if (PlainName(last)) return last;
  std::string plain;
  // Each character, including every byte of a multi-byte UTF-8 character, that is not plain
  // becomes '_'.
  for (const char c : fallback) plain += PlainName(std::string(1, c)) ? c : '_';
  while (!plain.empty() && plain.front() == '.') plain.erase(0, 1);
  return plain.empty() ? std::string("update") : plain;
}

// Gives an empty string unless updatelasttime.value holds a string; the constructor treats empty
// as a first opening.
std::string ReadLastCheckDate(const std::string& path) {
  const Json::Value doc = JsonFileStore().ReadJson(path);
  const Json::Value& value = json::Member(json::Member(doc, "updatelasttime"), "value");
  return value.isString() ? value.asString() : std::string();
}

// Parent folders are created first and their errors ignored, leaving failure to WriteJson's
// result. The document is rebuilt from scratch, so only this one key is written.
bool WriteLastCheckDate(const std::string& path, const std::string& date) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  Json::Value doc(Json::objectValue);
  doc["updatelasttime"]["value"] = date;
  return JsonFileStore().WriteJson(path, doc) == 0;
}

// ---- the worker threads' side ----

struct CSetWnd::Shared {
  // Becomes null when the window is destroyed, which is what a posted closure checks before
  // running.
  QPointer<CSetWnd> window;  // read on the UI thread only
  // Set by the destructor and by an accepted close. Workers test it between rows, and Post drops
  // work once it is set.
  std::atomic<bool> stop{false};

  // Runs `work` on the UI thread, if the window still exists then. Nothing is posted once the
  // window has gone (the program may be ending).
  static void Post(const std::shared_ptr<Shared>& shared, std::function<void(CSetWnd&)> work) {
    if (shared->stop) return;
    QMetaObject::invokeMethod(
        qApp,
        [shared, work = std::move(work)] {
          // The stop flag may be set after posting; this check on the UI thread is the one that
          // keeps work off a deleted window.
          if (shared->window) work(*shared->window);
        },
        Qt::QueuedConnection);
  }
};

// ---- the window ----

CSetWnd::CSetWnd(QWidget* owner, const ui::Language* language, Setup setup)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint),
      language_(language),
      setup_(std::move(setup)),
      shared_(std::make_shared<Shared>()) {
  // Set before StartCheck, so the first results can find the window.
  shared_->window = this;
  setObjectName(QStringLiteral("SetWnd"));
  setWindowTitle(QStringLiteral("SetWnd"));
  // An accepted close deletes the window, and the destructor then raises the stop flag.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  ui::SkinLoader loader;
  ui::RegisterCustomControls(loader);
  if (QWidget* content = loader.Load("setwnd.xml", this)) box->addWidget(content);

  const auto onClick = [this](const char* name, auto action) {
    if (auto* button = Child<QAbstractButton>(this, name)) {
      connect(button, &QAbstractButton::clicked, this, action);
    }
  };
  onClick("closebtn", [this] { close(); });
  // Goes through closeEvent like the close button, so it is refused while a download is busy.
  onClick("laterbtn", [this] { close(); });
  onClick("minbtn", [this] { showMinimized(); });
  // Switches to page 1; Confirm switches back to page 0.
  onClick("update_fw_and_ap", [this] {
    if (auto* pages = Child<QStackedWidget>(this, "get_update_tab_layout")) pages->setCurrentIndex(1);
  });
  onClick("update_OK_btn", [this] { Confirm(); });
  for (const char* unused : {"maxbtn", "restorebtn"}) {
    if (QWidget* w = Child(this, unused)) w->hide();
  }
  FillLanguages();
  BindLightingServer();

  // The date of the check before this one; the first opening takes today's.
  previousCheck_ = ReadLastCheckDate(setup_.lastCheckPath);
  if (previousCheck_.empty()) {
    previousCheck_ = TodayText();
    WriteLastCheckDate(setup_.lastCheckPath, previousCheck_);
  }
  // Each 100 ms tick adds 10 and wraps through % 110, so the ring runs 0, 10, …, 100, 0.
  connect(&spin_, &QTimer::timeout, this, [this] {
    if (auto* ring = Child<QProgressBar>(this, "update_status_ring")) {
      ring->setValue((ring->value() + 10) % 110);
    }
  });
  if (language_ != nullptr) language_->Translate(this);
  // For example, 120 dpi gives a factor of 1.25.
  const double scale = setup_.dpi / 96.0;
  ui::ApplyScale(this, scale);
  resize(static_cast<int>(kBaseWidth * scale), static_cast<int>(kBaseHeight * scale));

  // Items are appended in row order, so OnResult can use the same index for setup_.rows and
  // items_.
  for (const ProductVersionInfo& row : setup_.rows) AddItem(row);
  StartCheck();
}

// Detached threads keep their own copy of shared_; setting stop ends their row loop and silences
// their posts.
CSetWnd::~CSetWnd() {
  // The threads still running finish on their own; nothing of theirs reaches this window.
  shared_->stop = true;
}

// An explicit corner wins; otherwise the window is centred on the primary screen's available area,
// and without a screen it stays where it is.
void CSetWnd::Place(std::optional<QPoint> corner) {
  if (corner) {
    move(*corner);
    return;
  }
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen != nullptr) move(screen->availableGeometry().center() - rect().center());
}

// Each entry stores its language index as item data and is shown translated when the language has
// the key, otherwise as the raw key. The entry matching setup_.languageIndex becomes current.
void CSetWnd::FillLanguages() {
  auto* combo = Child<QComboBox>(this, "Language_combox_info");
  if (combo == nullptr) return;
  combo->clear();
  for (const LanguageEntry& entry : ReadLanguageList(setup_.languageConfigPath)) {
    const QString key = QString::fromStdString(entry.text);
    combo->addItem(language_ != nullptr && language_->Has(key) ? language_->Text(key) : key,
                   entry.index);
    if (entry.index == setup_.languageIndex) combo->setCurrentIndex(combo->count() - 1);
  }
  // activated fires only on a user choice, not on setCurrentIndex, so filling the box never calls
  // chooseLanguage.
  connect(combo, &QComboBox::activated, this, [this, combo](int position) {
    const int index = combo->itemData(position).toInt();
    // Choosing the language already in use does nothing.
    if (index == setup_.languageIndex) return;
    setup_.languageIndex = index;
    if (setup_.chooseLanguage) setup_.chooseLanguage(index);
  });
}

void CSetWnd::BindLightingServer() {
  auto* option = Child<QCheckBox>(this, "sdk_server_switch");
  if (option == nullptr) return;
  option->setChecked(setup_.lightingServerOn);
  // The initial state is set before connecting, so opening the window does not switch the server.
  connect(option, &QCheckBox::toggled, this, [this, option](bool on) {
    if (!setup_.switchLightingServer) return;
    // The server may not start (its address taken): the switch then shows that it is off.
    const bool running = setup_.switchLightingServer(on);
    if (running != on) {
      // Blocks toggled for the correcting setChecked, so it does not call switchLightingServer
      // again.
      const QSignalBlocker quiet(option);
      option->setChecked(running);
    }
  });
}

void CSetWnd::Retranslate() {
  if (language_ != nullptr) language_->Translate(this);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const int status = items_[i].status;
    // SetStatus returns early on an unchanged status, so -1 forces it to rewrite the translated
    // texts.
    items_[i].status = -1;  // shown again
    SetStatus(static_cast<int>(i), status);
  }
  ShowOverallText();
  update();
}

// ---- the list ----

void CSetWnd::AddItem(const ProductVersionInfo& row) {
  // Without a QVBoxLayout on the list no widget is loaded, but the item is still recorded so
  // indices stay aligned with setup_.rows.
  QWidget* list = Child(this, "device_update_list_info");
  auto* box = list != nullptr ? qobject_cast<QVBoxLayout*>(list->layout()) : nullptr;
  ui::SkinLoader loader;
  QWidget* widget = box != nullptr ? loader.Load(kItemLayout, list) : nullptr;
  Item item;
  item.widget = widget;
  item.result.currentVersionText = InstalledVersionText(row);
  items_.push_back(item);
  if (widget == nullptr) return;
  // Before the spacer that keeps the rows at the top.
  box->insertWidget(box->count() - 1, widget);
  if (language_ != nullptr) language_->Translate(widget);
  ui::ApplyScale(widget, setup_.dpi / 96.0);
  const QString name = IsApplicationRow(row) ? QStringLiteral("AP")
                                             : QString::fromUtf8(row.displayName.data(),
                                                                 static_cast<int>(row.displayName.size()));
  if (auto* open = Child<QAbstractButton>(widget, "update_open_folder_btn")) {
    // Every row's button opens the same download folder.
    connect(open, &QAbstractButton::clicked, this, [this] {
      if (setup_.openFolder) setup_.openFolder(setup_.downloadFolder);
    });
  }
  if (auto* option = Option(items_.back())) {
    ui::Language::SetLiteralText(option, name);
    connect(option, &QAbstractButton::toggled, this, [this] { OnItemToggled(); });
  }
  ShowInstalledVersion(items_.back());
  // ItemCount() - 1 is the item just appended.
  SetStatus(ItemCount() - 1, ItemStatus::kChecking);
}

QAbstractButton* CSetWnd::Option(const Item& item) {
  return item.widget != nullptr ? Child<QAbstractButton>(item.widget, "check_name_select") : nullptr;
}

void CSetWnd::ShowInstalledVersion(const Item& item) {
  if (QWidget* old = item.widget != nullptr ? Child(item.widget, "OldRev") : nullptr) {
    ui::Language::SetLiteralText(old, QString::fromStdString(item.result.currentVersionText));
  }
}

// An index out of range gives -1, whereas ResultOf uses at() and throws std::out_of_range.
int CSetWnd::StatusOf(int item) const {
  return item >= 0 && item < ItemCount() ? items_[static_cast<std::size_t>(item)].status : -1;
}

QWidget* CSetWnd::ItemWidget(int item) const {
  return item >= 0 && item < ItemCount() ? items_[static_cast<std::size_t>(item)].widget.data()
                                         : nullptr;
}

const update::UpdateInfo& CSetWnd::ResultOf(int item) const {
  return items_.at(static_cast<std::size_t>(item)).result;
}

int CSetWnd::ShownPage() const {
  const auto* pages = Child<QStackedWidget>(this, "get_update_tab_layout");
  return pages != nullptr ? pages->currentIndex() : -1;
}

// The index is checked by at(). Statuses outside 0 to kFailed and unchanged statuses are ignored,
// so a caller that needs a redraw first sets the status to -1.
void CSetWnd::SetStatus(int index, int status) {
  Item& item = items_.at(static_cast<std::size_t>(index));
  if (item.status == status || status < 0 || status > ItemStatus::kFailed) return;
  item.status = status;
  QWidget* w = item.widget;
  if (w == nullptr) return;
  if (QWidget* text = Child(w, "update_status_text"); text != nullptr && language_ != nullptr) {
    // A product the service said nothing about is not called up to date.
    const bool unchecked = status == ItemStatus::kUpToDate && item.unreachable;
    language_->SetTextKey(text, unchecked ? QStringLiteral("NotCheckedText")
                                          : QString::fromLatin1(kStatusKeys[status]));
  }
  // Progress parts show only while downloading or updating; the done mark and the folder button
  // show only once downloaded.
  const bool progress = status == ItemStatus::kDownloading || status == ItemStatus::kUpdating;
  for (const char* name : {"update_status_ing", "update_progress_value"}) {
    if (QWidget* part = Child(w, name)) part->setVisible(progress);
  }
  for (const char* name : {"update_status_ok", "update_open_folder_btn"}) {
    if (QWidget* done = Child(w, name)) done->setVisible(status == ItemStatus::kDownloaded);
  }
  // Only rows whose update can be downloaded, or downloaded again after a failure, can be ticked.
  const bool choosable = status == ItemStatus::kNewer || status == ItemStatus::kNewerToo ||
                         status == ItemStatus::kFailed;
  const bool plain = status == ItemStatus::kChecking || status == ItemStatus::kUpToDate;
  if (auto* option = Option(item)) {
    option->setEnabled(choosable);
    // A product with something to update stands out.
    option->setStyleSheet(plain ? QString() : QStringLiteral("color: #0099ff;"));
  }
  // Shown only when there is a new version text; OnResult clears it for up-to-date rows.
  if (QWidget* fresh = Child(w, "updateRev")) {
    ui::Language::SetLiteralText(fresh, QString::fromStdString(item.result.newVersionText));
    fresh->setVisible(!item.result.newVersionText.empty());
  }
}

// The value is not clamped here: UpdaterMessage clamps its own, while download progress is passed
// through as it comes.
void CSetWnd::SetProgress(int index, int percent) {
  Item& item = items_.at(static_cast<std::size_t>(index));
  item.progress = percent;
  if (item.widget == nullptr) return;
  if (auto* bar = Child<QProgressBar>(item.widget, "update_status_ing")) bar->setValue(percent);
  if (QWidget* value = Child(item.widget, "update_progress_value")) {
    ui::Language::SetLiteralText(value, QString::number(percent) + QLatin1Char('%'));
  }
}

// The go button is shown and enabled when any enabled option is ticked.
void CSetWnd::OnItemToggled() {
  bool any = false;
  for (const Item& item : items_) {
    const auto* option = Option(item);
    any = any || (option != nullptr && option->isEnabled() && option->isChecked());
  }
  if (auto* go = Child<QAbstractButton>(this, "update_fw_and_ap")) {
    go->setEnabled(any);
    go->setVisible(any);
  }
}

// ---- the overall status ----

void CSetWnd::SetOverall(int status) {
  overall_ = status;
  const bool checking = status == OverallStatus::kChecking;
  if (QWidget* ring = Child(this, "update_status_ring")) ring->setVisible(checking);
  // The mark stands for a good outcome only.
  if (QWidget* image = Child(this, "update_status_image")) {
    image->setVisible(status == OverallStatus::kUpToDate);
  }
  if (checking) {
    // Spins the ring every 100 ms while checking.
    spin_.start(100);
  } else {
    spin_.stop();
  }
  ShowOverallText();
}

void CSetWnd::ShowOverallText() {
  QWidget* text = Child(this, "Update_Status_text");
  // A negative overall_ means no status has been set yet, and nothing is shown.
  if (text == nullptr || language_ == nullptr || overall_ < 0) return;
  const QString key = QString::fromLatin1(kOverallKeys[overall_]);
  if (overall_ == OverallStatus::kUpToDate) {
    // The translated prefix and the date are joined into one literal, so Retranslate has to
    // rebuild it through this method.
    ui::Language::SetLiteralText(text, language_->Text(key) + QString::fromStdString(previousCheck_));
  } else {
    language_->SetTextKey(text, key);
  }
}

// ---- the check ----

void CSetWnd::StartCheck() {
  SetOverall(OverallStatus::kChecking);
  // Counts the rows whose query could not reach the service during this check.
  failures_ = 0;
  const std::shared_ptr<Shared> shared = shared_;
  // Rows and query are copied into the thread, so it never reads setup_. With no query, each row
  // gets a default UpdateInfo.
  std::thread([shared, rows = setup_.rows, query = setup_.query] {
    // Stop is tested between rows; a query already running completes first.
    for (std::size_t i = 0; i < rows.size() && !shared->stop; ++i) {
      update::UpdateInfo result;
      if (query) result = query(rows[i]);
      Shared::Post(shared, [i, result = std::move(result)](CSetWnd& window) mutable {
        window.OnResult(static_cast<int>(i), std::move(result));
      });
    }
    // Posted after the last row. Post drops it if the window stopped meanwhile.
    Shared::Post(shared, [](CSetWnd& window) { window.OnCheckDone(); });
  }).detach();
}

// Normalises the answer. A server failure clears the name, and anything without a name or not
// kNewer becomes kUpToDate with no new version text. result.status is later passed to SetStatus as
// an item status.
void CSetWnd::OnResult(int index, update::UpdateInfo result) {
  const ProductVersionInfo& row = setup_.rows.at(static_cast<std::size_t>(index));
  const bool unreachable = result.name == update::kNoLinkServer;
  if (unreachable) {
    ++failures_;
    result.name.clear();
  }
  if (result.name.empty() || result.status != update::UpdateStatus::kNewer) {
    result.status = ItemStatus::kUpToDate;
    result.newVersionText.clear();
  }
  result.currentVersionText = InstalledVersionText(row);
  // The file name is appended with no separator, so downloadFolder supplies its own trailing one:
  // "D:/dl/" and "fw.bin" give "D:/dl/fw.bin".
  result.localFile =
      setup_.downloadFolder +
      DownloadFileName(result.downloadPath,
                       IsApplicationRow(row) ? std::string("AP") : std::string(row.displayName));
  Item& item = items_.at(static_cast<std::size_t>(index));
  item.result = std::move(result);
  item.unreachable = unreachable;
  ShowInstalledVersion(item);
  // Forces SetStatus to redraw even when the status is unchanged.
  item.status = -1;
  SetStatus(index, item.result.status);
  if (auto* option = Option(item)) {
    // Stays disabled until OnCheckDone enables the rows together, so nothing is ticked mid-check.
    option->setEnabled(false);
  }
  // Written after each answer, so the file holds today's date while previousCheck_ keeps the
  // earlier one.
  WriteLastCheckDate(setup_.lastCheckPath, TodayText());
}

// Rows that are neither up to date nor checking are enabled and ticked by default. Updates win
// over unreachable: with three rows all unreachable, failures_ is 3 and equals ItemCount(). With
// two of three unreachable, the window reports up to date and those rows read "not checked".
void CSetWnd::OnCheckDone() {
  bool updates = false;
  for (Item& item : items_) {
    auto* option = Option(item);
    const bool newer = item.status != ItemStatus::kUpToDate && item.status != ItemStatus::kChecking;
    if (option != nullptr) {
      option->setEnabled(newer);
      option->setChecked(newer);
    }
    updates = updates || newer;
  }
  // Called directly because setChecked emits toggled only when the state changes.
  OnItemToggled();
  if (updates) {
    SetOverall(OverallStatus::kUpdates);
  } else if (!items_.empty() && failures_ == ItemCount()) {
    SetOverall(OverallStatus::kUnreachable);
  } else {
    SetOverall(OverallStatus::kUpToDate);
  }
}

// ---- the downloads ----

void CSetWnd::Confirm() {
  // Only ticked, enabled rows that can be downloaded become waiting; every other row's option is
  // disabled.
  for (int i = 0; i < ItemCount(); ++i) {
    Item& item = items_[static_cast<std::size_t>(i)];
    auto* option = Option(item);
    const bool chosen = option != nullptr && option->isChecked() && option->isEnabled();
    if ((item.status == ItemStatus::kNewer || item.status == ItemStatus::kNewerToo ||
         item.status == ItemStatus::kFailed) && chosen) {
      SetStatus(i, ItemStatus::kWaiting);
    } else if (option != nullptr) {
      option->setEnabled(false);
    }
  }
  if (auto* go = Child<QAbstractButton>(this, "update_fw_and_ap")) go->setEnabled(false);
  if (auto* pages = Child<QStackedWidget>(this, "get_update_tab_layout")) pages->setCurrentIndex(0);
  SetOverall(OverallStatus::kUpdating);
  StartNextDownload();
}

void CSetWnd::StartNextDownload() {
  // Takes the first waiting row, so downloads run one at a time, each started by OnDownloadDone of
  // the one before.
  int next = -1;
  for (int i = 0; i < ItemCount() && next < 0; ++i) {
    if (items_[static_cast<std::size_t>(i)].status == ItemStatus::kWaiting) next = i;
  }
  if (next < 0) {
    // Every chosen download ended: what failed can be chosen again.
    bool failed = false;
    for (int i = 0; i < ItemCount(); ++i) {
      const Item& item = items_[static_cast<std::size_t>(i)];
      if (auto* option = Option(item)) {
        option->setEnabled(item.status == ItemStatus::kFailed);
        option->setChecked(false);
      }
      failed = failed || item.status == ItemStatus::kFailed;
    }
    // Any failure leaves the overall state at "updates", so failed rows can be ticked and retried.
    SetOverall(failed ? OverallStatus::kUpdates : OverallStatus::kUpToDate);
    return;
  }
  SetStatus(next, ItemStatus::kDownloading);
  SetProgress(next, 0);
  const Item& item = items_[static_cast<std::size_t>(next)];
  const std::shared_ptr<Shared> shared = shared_;
  // URL, file and download function are copied, so the thread reads nothing of the window.
  std::thread([shared, next, url = item.result.downloadPath, file = item.result.localFile,
               download = setup_.download] {
    const auto progress = [shared, next](int percent) {
      Shared::Post(shared, [next, percent](CSetWnd& window) { window.SetProgress(next, percent); });
    };
    // A missing download function or an empty URL counts as a failure without any attempt.
    const bool ok = download && !url.empty() && download(url, file, progress);
    Shared::Post(shared, [next, ok](CSetWnd& window) { window.OnDownloadDone(next, ok); });
  }).detach();
}

void CSetWnd::OnDownloadDone(int index, bool ok) {
  // A success fills the bar before the status changes.
  if (ok) SetProgress(index, 100);
  SetStatus(index, ok ? ItemStatus::kDownloaded : ItemStatus::kFailed);
  DiagLine(std::string(ok ? "update downloaded: " : "update download failed: ") +
           items_.at(static_cast<std::size_t>(index)).result.localFile);
  StartNextDownload();
}

// Only codes 4 (progress) and 1 (done) are handled. The target is the first updating row,
// otherwise the first waiting, downloading or downloaded row. With statuses up to date, downloaded
// and waiting, a code 4 picks the second row.
void CSetWnd::UpdaterMessage(int what, int value) {
  if (what != 1 && what != 4) return;
  int target = -1;
  for (int pass = 0; pass < 2 && target < 0; ++pass) {
    for (int i = 0; i < ItemCount() && target < 0; ++i) {
      const int status = items_[static_cast<std::size_t>(i)].status;
      const bool running = status == ItemStatus::kUpdating;
      const bool next = status == ItemStatus::kWaiting || status == ItemStatus::kDownloading ||
                        status == ItemStatus::kDownloaded;
      if (pass == 0 ? running : next) target = i;
    }
  }
  if (target < 0) return;
  Item& item = items_[static_cast<std::size_t>(target)];
  if (what == 4) {
    SetStatus(target, ItemStatus::kUpdating);
    SetProgress(target, std::clamp(value, 0, 100));
    return;
  }
  // Done: the new version is the one installed now.
  item.result.currentVersionText = item.result.newVersionText;
  // Cleared so SetStatus hides the new-version label.
  item.result.newVersionText.clear();
  ShowInstalledVersion(item);
  if (auto* option = Option(item)) option->setChecked(false);
  SetStatus(target, ItemStatus::kUpToDate);
  // more is set when any row is not up to date; pending when such a row is still ticked, in which
  // case the overall state stays as it is.
  bool pending = false;
  bool more = false;
  for (const Item& other : items_) {
    if (other.status == ItemStatus::kUpToDate) continue;
    more = true;
    const auto* option = Option(other);
    pending = pending || (option != nullptr && option->isChecked());
  }
  if (pending) return;
  // With nothing pending, the rows left behind can be chosen again.
  for (const Item& other : items_) {
    if (other.status == ItemStatus::kUpToDate || other.widget == nullptr) continue;
    if (auto* option = Option(other)) option->setEnabled(true);
  }
  SetOverall(more ? OverallStatus::kUpdates : OverallStatus::kUpToDate);
}

// Downloaded is not counted, so a finished download no longer holds the window open.
bool CSetWnd::Busy() const {
  for (const Item& item : items_) {
    if (item.status == ItemStatus::kWaiting || item.status == ItemStatus::kDownloading ||
        item.status == ItemStatus::kUpdating) {
      return true;
    }
  }
  return false;
}

void CSetWnd::closeEvent(QCloseEvent* event) {
  // A download in progress would be left half done: the window stays until it ends.
  if (Busy()) {
    // A refused close leaves the stop flag clear, so the running download still reports back.
    event->ignore();
    return;
  }
  shared_->stop = true;
  QWidget::closeEvent(event);
}

}  // namespace skarvel::app
