// CSetWnd: the settings window: the interface language, the lighting server (RGB programs of the
// desktop drive the devices' lighting), and the update check of the connected products and of the
// program itself.
//
// Each time it opens it asks the update service about every row it was given (their versions
// known), one after the other on a worker thread, and lists the answers: a product with a newer
// version can be chosen; "Update the chosen" and the confirmation download the chosen files into
// the update folder, each row showing its progress; installing stays the user's step. The
// overall status says whether it is checking, what it found, or that the service could not be
// reached; "up to date" carries the date of the check before (kept in "updatetime.config").
//
// The window never waits for the network: the check and the downloads run on their own threads,
// which post their results to the UI thread and are left to finish on their own when the window
// closes (each bounded by the client's time-outs). It cannot be closed while a download waits or
// runs.
//
// Threads: the window on the UI thread; Setup's query and download on worker threads.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/catalogue/Catalogue.h"
#include "update/UpdateClient.h"

class QAbstractButton;

namespace skarvel::ui {
class Language;
}

namespace skarvel::app {

// A row's status, as the list shows it.
namespace ItemStatus {
constexpr int kChecking = 0;
constexpr int kNewer = 1;
constexpr int kNewerToo = 2;
constexpr int kWaiting = 3;
constexpr int kDownloading = 4;
constexpr int kDownloaded = 5;
constexpr int kUpdating = 6;
constexpr int kUpToDate = 7;
constexpr int kFailed = 8;
}  // namespace ItemStatus

// The window's overall status.
namespace OverallStatus {
constexpr int kChecking = 0;
constexpr int kUpdates = 1;
constexpr int kUnreachable = 2;
constexpr int kUpdating = 3;
constexpr int kUpToDate = 4;
}  // namespace OverallStatus

// "updatetime.config": the date of the last check, "%d-%d-%d" of year, month and day.
std::string ReadLastCheckDate(const std::string& path);
bool WriteLastCheckDate(const std::string& path, const std::string& date);
std::string TodayText();
// The name a download is kept under in the update folder: the last part of the address's path
// when it is a plain file name (letters, digits, '.', '-', '_', not starting with '.'), else
// `fallback` (itself made plain).
std::string DownloadFileName(const std::string& url, const std::string& fallback);

class CSetWnd final : public QWidget {
 public:
  // Downloads `url` into `file`, reporting the percentage done; false when it failed. A partial
  // file of an earlier attempt is continued.
  using Download = std::function<bool(const std::string& url, const std::string& file,
                                      const std::function<void(int percent)>& progress)>;
  struct Setup {
    int dpi = 96;
    int languageIndex = 0;
    std::vector<ProductVersionInfo> rows;  // those whose version is known
    std::function<update::UpdateInfo(const ProductVersionInfo&)> query;
    Download download;
    std::function<void(int index)> chooseLanguage;
    // The lighting server's switch: whether it runs, and the owner's start (true) or stop
    // (false), which answers whether it runs afterwards.
    bool lightingServerOn = false;
    std::function<bool(bool on)> switchLightingServer;
    std::string languageConfigPath;  // "Language.config"
    std::string lastCheckPath;       // "updatetime.config"
    std::string downloadFolder;      // ends with '/'
    // Shows a folder on the desktop (the file manager); tests record.
    std::function<void(const std::string& folder)> openFolder;
  };

  CSetWnd(QWidget* owner, const ui::Language* language, Setup setup);
  ~CSetWnd() override;

  // Places the window at `corner` (its top left) or, without one, in the middle of the screen.
  void Place(std::optional<QPoint> corner);
  // The texts again in the language now chosen.
  void Retranslate();
  // What an outside installer reports of the update it runs: `what` 4 its progress (`value`
  // percent), 1 that it is done; other reports change nothing here. The update it runs is the
  // first row being updated, else the first chosen row that was downloaded or waits.
  void UpdaterMessage(int what, int value);

  int Overall() const { return overall_; }
  int ItemCount() const { return static_cast<int>(items_.size()); }
  int StatusOf(int item) const;
  QWidget* ItemWidget(int item) const;
  const update::UpdateInfo& ResultOf(int item) const;
  // The page of "get_update_tab_layout" shown: 0 the list, 1 the confirmation.
  int ShownPage() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Item {
    QPointer<QWidget> widget;
    update::UpdateInfo result;
    int status = -1;
    int progress = 0;
    bool unreachable = false;  // the service did not answer about it
  };
  // What the worker threads share with the window, which may be gone when they finish.
  struct Shared;

  // The row's choice option; null without one.
  static QAbstractButton* Option(const Item& item);
  static void ShowInstalledVersion(const Item& item);
  void AddItem(const ProductVersionInfo& row);
  void SetStatus(int item, int status);
  void SetProgress(int item, int percent);
  void SetOverall(int status);
  void ShowOverallText();
  void StartCheck();
  void OnResult(int item, update::UpdateInfo result);
  void OnCheckDone();
  void OnItemToggled();
  void Confirm();
  void StartNextDownload();
  void OnDownloadDone(int item, bool ok);
  bool Busy() const;
  void FillLanguages();
  void BindLightingServer();

  const ui::Language* language_;
  Setup setup_;
  std::vector<Item> items_;
  int overall_ = -1;
  int failures_ = 0;
  std::string previousCheck_;
  QTimer spin_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace skarvel::app
