// The settings window driven as a user drives it, against an update service and a file server on
// the loopback interface: the overall status for every kind of answer, choosing what to update,
// the confirmation, a download with its progress, a close refused while it runs, and the
// language chosen there re-translating the open windows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QCheckBox>
#include <QStackedWidget>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/SetWnd.h"
#include "platform/DataPaths.h"
#include "profiles/SettingsFile.h"
#include "sdk/SdkProtocol.h"
#include "sdk/SdkSettings.h"
#include "support/LoopbackHttpServer.h"
#include "tests/app/WindowTestSupport.h"
#include "ui/Language.h"
#include "ui/Skin.h"
#include "update/UpdateClient.h"

namespace skarvel {
namespace {

using app::CSetWnd;
using test::Click;
using test::LoopbackHttpServer;
using test::WaitFor;

// The service's answer about the program: newer than this build, or this build's own version.
std::string Answer(const std::string& version, const std::string& path = "") {
  // The version and the path are spliced into the JSON text as they are, so neither may hold a
  // quote or a backslash; the path becomes the download address the window fetches when the update
  // is confirmed.
  return LoopbackHttpServer::Response(
      R"({"name":"AP","version":")" + version +
      R"(","version_name":"V9.9.9","device_id":0,"path":")" + path + R"("})");
}
std::string ThisVersion() {
  // The installed build's own number as decimal text, so an answer carrying it reports nothing
  // newer.
  return std::to_string(update::InstalledAppVersion());
}

// window_ is a QPointer, so it turns null once the settings window is destroyed; the close checks
// wait on exactly that.
class SettingsWindowTest : public ::testing::Test {
 protected:
  // The update address is set before the main window starts, so a new main window is needed for
  // every address; this is what lets one test call Start once per case.
  void Start(const std::string& url) {
    rig_.WindowOptions().updateUrl = url;
    if (rig_.window) rig_.window->Shutdown();
    rig_.window.reset();
    ASSERT_TRUE(rig_.Start());
    // Opening a folder is recorded as "program arguments" instead of being run, and reports
    // success.
    rig_.window->SetLauncher([this](const QString& program, const QStringList& arguments) {
      launched_.push_back(program + ' ' + arguments.join(' '));
      return true;
    });
    // The gear on the main window opens the settings window; without this click SettingsWindow()
    // has nothing to return.
    Click(rig_.Control<QAbstractButton>("setbtn"));
    window_ = rig_.window->SettingsWindow();
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(window_->isVisible());
  }
  bool CheckDone() {
    // False only when WaitFor gives up with the check still under way.
    return WaitFor([this] { return window_->Overall() != app::OverallStatus::kChecking; });
  }
  template <typename T = QWidget>
  T* Find(const char* name, QWidget* in = nullptr) const {
    // Rows repeat control names such as check_name_select, so a row's widget narrows the search;
    // without one the whole settings window is searched.
    return ui::FindControlAs<T>(in != nullptr ? in : window_.data(), QString::fromLatin1(name));
  }
  QString StatusText() const { return ui::Language::ControlText(Find("Update_Status_text")); }
  // Looked up in the language now in use, so expectations follow a change of language.
  QString Text(const char* key) const {
    return rig_.window->Texts().Text(QString::fromLatin1(key));
  }

  test::WindowRig rig_;
  QPointer<CSetWnd> window_;
  std::vector<QString> launched_;
};

TEST_F(SettingsWindowTest, TheOverallStatusSaysWhatTheServiceAnswered) {
  // Taken once: each case's check stores today as the next check's date, and the first case shows
  // no date, so every dated case expects today.
  const std::string today = app::TodayText();
  struct Case {
    const char* what;
    std::optional<std::string> answer;  // none: nothing listens
    int overall;
    int item;
    const char* text;
    bool withDate;  // the text ends with the date of the check before
  };
  // Text that is not JSON still counts as up to date; only a port where nothing listens gives
  // kUnreachable, and its row keeps kUpToDate.
  const Case cases[] = {
      {"a newer program", Answer("99999"), app::OverallStatus::kUpdates, app::ItemStatus::kNewer,
       "HaveUpdateInfoText", false},
      {"this program", Answer(ThisVersion()), app::OverallStatus::kUpToDate,
       app::ItemStatus::kUpToDate, "UpdateIsLastText", true},
      {"no answer", LoopbackHttpServer::Response("not json"), app::OverallStatus::kUpToDate,
       app::ItemStatus::kUpToDate, "UpdateIsLastText", true},
      {"no service", std::nullopt, app::OverallStatus::kUnreachable, app::ItemStatus::kUpToDate,
       "NoUpdateInfoText", false},
  };
  const auto chosenKey = [](int item) {
    return item == app::ItemStatus::kNewer ? "NeedUpdateText" : "UpdateOkText";
  };
  for (const Case& c : cases) {
    std::optional<LoopbackHttpServer> server;
    test::RefusingPort nothing;
    if (c.answer) server.emplace(*c.answer);
    // The server or the refusing port lives only for this pass of the loop, so each case gets its
    // own address.
    Start(server ? server->Url("/api/") : nothing.Url("/api/"));
    ASSERT_TRUE(CheckDone()) << c.what;
    // No device is connected: the program alone is asked about.
    ASSERT_EQ(window_->ItemCount(), 1) << c.what;
    EXPECT_EQ(ui::Language::ControlText(Find("check_name_select", window_->ItemWidget(0))),
              QStringLiteral("AP"));
    EXPECT_EQ(window_->Overall(), c.overall) << c.what;
    EXPECT_EQ(window_->StatusOf(0), c.item) << c.what;
    // The date follows the text directly, with no separator.
    EXPECT_EQ(StatusText(), Text(c.text) + (c.withDate ? QString::fromStdString(today) : QString()))
        << c.what;
    EXPECT_EQ(ui::Language::ControlText(Find("update_status_text", window_->ItemWidget(0))),
              Text(c.answer ? (chosenKey(c.item)) : "NotCheckedText"))
        << c.what;
    // Only a newer item starts chosen, and only then is the update button shown.
    const bool chosen = c.item == app::ItemStatus::kNewer;
    EXPECT_EQ(Find<QAbstractButton>("check_name_select", window_->ItemWidget(0))->isChecked(), chosen);
    EXPECT_EQ(Find("update_fw_and_ap")->isVisible(), chosen) << c.what;
    EXPECT_FALSE(Find("update_status_ring")->isVisible());
    window_->close();
    // A close with nothing running destroys the window.
    EXPECT_TRUE(WaitFor([this] { return window_.isNull(); })) << c.what;
  }
}

TEST_F(SettingsWindowTest, WhileItChecksItSaysSoAndStillCloses) {
  // kHold accepts the request and never answers, so the check stays under way for the whole test.
  LoopbackHttpServer silent("", LoopbackHttpServer::After::kHold);
  Start(silent.Url("/api/"));
  // Read at once, without waiting, while the request is still open.
  EXPECT_EQ(window_->Overall(), app::OverallStatus::kChecking);
  EXPECT_TRUE(Find("update_status_ring")->isVisible());
  EXPECT_EQ(StatusText(), Text("GetUpdateInfoText"));
  window_->close();
  EXPECT_TRUE(WaitFor([this] { return window_.isNull(); }));
}

TEST_F(SettingsWindowTest, TheUpdateLastDateIsTheCheckBeforeThisOne) {
  LoopbackHttpServer server(Answer(ThisVersion()), LoopbackHttpServer::After::kClose, 1);
  // Written before Start, so the window reads this date as that of the check before.
  const std::string path = UserDataRoot() + "updatetime.config";
  ASSERT_TRUE(app::WriteLastCheckDate(path, "2020-5-1"));
  Start(server.Url("/api/"));
  ASSERT_TRUE(CheckDone());
  EXPECT_EQ(StatusText(), Text("UpdateIsLastText") + QStringLiteral("2020-5-1"));
  // Once the check ends, today's date replaces the stored one.
  EXPECT_EQ(app::ReadLastCheckDate(path), app::TodayText()) << "this check is the next one's";
}

TEST_F(SettingsWindowTest, AChosenUpdateIsDownloadedWithItsProgressAndHoldsTheWindowOpen) {
  std::string file(300000, 'x');
  // The file server sends a third and then waits: the download is under way.
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(file.size()) +
                           "\r\nContent-Type: application/octet-stream\r\n\r\n";
  // Held by pointer so the server can be destroyed mid-download, which drops the connection.
  auto files = std::make_unique<LoopbackHttpServer>(head + file.substr(0, 100000),
                                                    LoopbackHttpServer::After::kHold);
  LoopbackHttpServer service(Answer("99999", files->Url("/files/skarvel-9.9.9.bin")));
  Start(service.Url("/api/"));
  ASSERT_TRUE(CheckDone());
  auto* option = Find<QAbstractButton>("check_name_select", window_->ItemWidget(0));
  // Choosing nothing hides the way on; choosing again shows it.
  Click(option);
  EXPECT_FALSE(Find("update_fw_and_ap")->isVisible());
  Click(option);
  ASSERT_TRUE(Find("update_fw_and_ap")->isVisible());
  Click(Find<QAbstractButton>("update_fw_and_ap"));
  // Page 1 is the confirmation; OK returns to page 0 and starts the update.
  EXPECT_EQ(window_->ShownPage(), 1);
  Click(Find<QAbstractButton>("update_OK_btn"));
  EXPECT_EQ(window_->ShownPage(), 0);
  EXPECT_EQ(window_->Overall(), app::OverallStatus::kUpdating);
  ASSERT_TRUE(WaitFor([this] {
    return window_->StatusOf(0) == app::ItemStatus::kDownloading &&
           ui::Language::ControlText(Find("update_progress_value", window_->ItemWidget(0))) ==
               QStringLiteral("33%");
  }));
  EXPECT_TRUE(Find("update_status_ing", window_->ItemWidget(0))->isVisible());
  window_->close();
  // The close is refused, so the QPointer still holds a visible window.
  EXPECT_TRUE(window_ && window_->isVisible()) << "a download in progress keeps the window";

  // The server goes: the download fails, its part kept, and the update can be chosen again.
  files.reset();
  ASSERT_TRUE(WaitFor([this] { return window_->StatusOf(0) == app::ItemStatus::kFailed; }));
  EXPECT_TRUE(option->isEnabled());
  const std::string target = UpdateDownloadFolder() + "skarvel-9.9.9.bin";
  // Nothing reaches the final name; the part file keeps exactly the 100000 bytes received.
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(std::filesystem::file_size(target + ".part"), 100000U);

}

TEST_F(SettingsWindowTest, AFinishedDownloadIsWholeAndItsFolderOpens) {
  std::string file;
  // Repeating digits make a reordered or cut copy differ from the source.
  for (int i = 0; i < 200000; ++i) file += static_cast<char>('0' + i % 10);
  LoopbackHttpServer files(LoopbackHttpServer::Response(file));
  // The query is not part of the saved name; the file still lands as skarvel-9.9.9.bin.
  LoopbackHttpServer service(Answer("99999", files.Url("/files/skarvel-9.9.9.bin?from=service")));
  Start(service.Url("/api/"));
  ASSERT_TRUE(CheckDone());
  Click(Find<QAbstractButton>("update_fw_and_ap"));
  Click(Find<QAbstractButton>("update_OK_btn"));
  ASSERT_TRUE(WaitFor([this] { return window_->StatusOf(0) == app::ItemStatus::kDownloaded; }));
  QWidget* item = window_->ItemWidget(0);
  EXPECT_EQ(ui::Language::ControlText(Find("update_progress_value", item)), QStringLiteral("100%"));
  EXPECT_TRUE(Find("update_status_ok", item)->isVisible());
  // With the download done and nothing else running, the overall status goes back to up to date.
  EXPECT_EQ(window_->Overall(), app::OverallStatus::kUpToDate);
  const std::string target = UpdateDownloadFolder() + "skarvel-9.9.9.bin";
  std::ifstream in(target, std::ios::binary);
  std::ostringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), file);

  Click(Find<QAbstractButton>("update_open_folder_btn", item));
  ASSERT_EQ(launched_.size(), 1U);
  // The folder is opened with xdg-open and the download folder as its single argument.
  EXPECT_EQ(launched_[0], QStringLiteral("xdg-open ") + QString::fromStdString(UpdateDownloadFolder()));
  window_->close();
  EXPECT_TRUE(WaitFor([this] { return window_.isNull(); })) << "a finished download lets it close";
}

TEST_F(SettingsWindowTest, AnInstallersReportsMoveTheRowOnAndEndTheUpdate) {
  std::string file(1000, 'z');
  LoopbackHttpServer files(LoopbackHttpServer::Response(file));
  LoopbackHttpServer service(Answer("99999", files.Url("/files/app.bin")));
  Start(service.Url("/api/"));
  ASSERT_TRUE(CheckDone());
  // The gear places the window near the main window's top right corner.
  const QPoint mainCorner = rig_.window->mapToGlobal(QPoint(rig_.window->width(), 0));
  // The window's right edge lies at or left of the main window's right edge, and its top lies
  // below the main window's top.
  EXPECT_LT(window_->x(), mainCorner.x() - window_->width() + 1);
  EXPECT_GT(window_->y(), mainCorner.y());
  Click(Find<QAbstractButton>("update_fw_and_ap"));
  Click(Find<QAbstractButton>("update_OK_btn"));
  ASSERT_TRUE(WaitFor([this] { return window_->StatusOf(0) == app::ItemStatus::kDownloaded; }));
  // Kept before the installer's reports, to compare with what the row shows once it is done.
  const std::string newVersion = window_->ResultOf(0).newVersionText;
  ASSERT_FALSE(newVersion.empty());

  // The report with 4 and 40 moves the row to kUpdating and shows 40%.
  window_->UpdaterMessage(4, 40);
  EXPECT_EQ(window_->StatusOf(0), app::ItemStatus::kUpdating);
  EXPECT_EQ(ui::Language::ControlText(Find("update_progress_value", window_->ItemWidget(0))),
            QStringLiteral("40%"));
  window_->close();
  ASSERT_TRUE(window_) << "an update in progress keeps the window";
  // The report with 1 and 0 ends the update: the row is up to date and shows the new version as
  // its current one.
  window_->UpdaterMessage(1, 0);
  EXPECT_EQ(window_->StatusOf(0), app::ItemStatus::kUpToDate);
  EXPECT_EQ(ui::Language::ControlText(Find("OldRev", window_->ItemWidget(0))),
            QString::fromStdString(newVersion));
  EXPECT_EQ(window_->Overall(), app::OverallStatus::kUpToDate);
}

TEST_F(SettingsWindowTest, ALanguageChosenThereTranslatesTheOpenWindows) {
  test::RefusingPort nothing;
  Start(nothing.Url("/api/"));
  ASSERT_TRUE(CheckDone());
  auto* languages = Find<QComboBox>("Language_combox_info");
  ASSERT_GE(languages->count(), 2);
  const QString before = StatusText();
  const QString title = ui::Language::ControlText(rig_.Control("control_light_status"));
  // The other of the first two entries, so one arrow key reaches it.
  const int other = languages->currentIndex() == 0 ? 1 : 0;
  languages->setFocus();
  QTest::keyClick(languages, other > languages->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
  ASSERT_EQ(languages->currentIndex(), other);
  EXPECT_NE(StatusText(), before);
  EXPECT_EQ(StatusText(), Text("NoUpdateInfoText"));
  // The main window's label is translated too, not only the settings window.
  EXPECT_NE(ui::Language::ControlText(rig_.Control("control_light_status")), title);
}

// A TCP socket on the loopback address: listening on a free port (the port another program has
// taken), or connected to one.
class LoopbackSocket {
 public:
  // SOCK_CLOEXEC keeps the descriptor out of any program the test starts.
  LoopbackSocket() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  ~LoopbackSocket() { close(fd_); }
  // Port zero, left by the zeroed address, lets the system choose a free port; getsockname reads
  // back which one. The results of bind and listen are not checked.
  uint16_t Listen() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    listen(fd_, 1);
    socklen_t length = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    return ntohs(a.sin_port);
  }
  bool Connect(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // True only when the connection is made at once; a refused port gives false.
    return connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  }
  void Send(const std::vector<uint8_t>& bytes) {
    // MSG_NOSIGNAL makes a closed peer an error result instead of a SIGPIPE that would end the
    // test; the count sent is ignored.
    [[maybe_unused]] const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }

 private:
  int fd_;
};

TEST_F(SettingsWindowTest, TheLightingServerIsSwitchedThereAndAClientTakesTheLighting) {
  rig_.bus.Plug(sim::Attachment::KeyboardWired);
  uint16_t port = 0;
  {
    LoopbackSocket probe;
    port = probe.Listen();
  }
  // Set before Start, which creates the main window that reads it.
  rig_.WindowOptions().sdkAddress = "127.0.0.1:" + std::to_string(port);
  test::RefusingPort nothing;
  Start(nothing.Url("/api/"));
  ASSERT_TRUE(rig_.WaitReadBack(1));
  auto* server = Find<QCheckBox>("sdk_server_switch");
  ASSERT_NE(server, nullptr);
  // The switch starts off even though an address is configured.
  EXPECT_FALSE(server->isChecked()) << "off until the user turns it on";
  EXPECT_EQ(server->accessibleName(), server->objectName());

  Click(server);
  EXPECT_TRUE(server->isChecked());
  ASSERT_NE(rig_.window->LightingServer(), nullptr);
  EXPECT_TRUE(sdk::SdkServerEnabled());

  // A client drives the keyboard: the window shows that another program controls the lighting,
  // and takes it back when the client leaves.
  const QString ours = rig_.window->Texts().Text(QStringLiteral("控制灯光"));
  const QString theirs = rig_.window->Texts().Text(QStringLiteral("不控制灯光"));
  EXPECT_EQ(ui::Language::ControlText(rig_.Control("control_light_status")), ours);
  {
    LoopbackSocket client;
    ASSERT_TRUE(client.Connect(port));
    // A custom-mode packet for device 0 is what makes the window report that another program
    // controls the lighting.
    client.Send(sdk::Packet(0, sdk::PacketId::kSetCustomMode));
    EXPECT_TRUE(WaitFor([&] { return rig_.window->LightControl() == 0; }));
    EXPECT_EQ(ui::Language::ControlText(rig_.Control("control_light_status")), theirs);
  }
  // The client's socket closed at the end of the block, so its leaving hands the lighting back.
  EXPECT_TRUE(WaitFor([&] { return rig_.window->LightControl() == 1; }));
  EXPECT_EQ(ui::Language::ControlText(rig_.Control("control_light_status")), ours);

  Click(server);
  EXPECT_FALSE(server->isChecked());
  EXPECT_EQ(rig_.window->LightingServer(), nullptr);
  EXPECT_FALSE(sdk::SdkServerEnabled());

  // Another program has the port: the switch stays off and the window says why.
  LoopbackSocket other;
  // The old main window is shut down before the address changes, because Start reads the options
  // only for a new window.
  rig_.window->Shutdown();
  rig_.window.reset();
  rig_.WindowOptions().sdkAddress = "127.0.0.1:" + std::to_string(other.Listen());
  Start(nothing.Url("/api/"));
  server = Find<QCheckBox>("sdk_server_switch");
  Click(server);
  // A server that cannot listen leaves the switch off and no server object.
  EXPECT_FALSE(server->isChecked());
  EXPECT_EQ(rig_.window->LightingServer(), nullptr);
  ASSERT_NE(rig_.window->Notice(), nullptr);
  EXPECT_EQ(rig_.window->Notice()->text(), Text("notice_sdk_server_failed_text"));
}

}  // namespace
}  // namespace skarvel
