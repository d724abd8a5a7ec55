// The profile panel of the device pages, driven through the window as a user drives it: the
// profile list file, the profile files and the device's memory after each operation.
#include <gtest/gtest.h>

#include <json/json.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "devices/mouse/MouseProfileBlock.h"
#include "profiles/JsonFileStore.h"
#include "profiles/ProfileFiles.h"
#include "profiles/ProfileList.h"
#include "tests/app/WindowTestSupport.h"
#include "ui/DevicePage.h"

namespace skarvel {
namespace {

using sim::Attachment;
using sim::Block;
using sim::Product;
using test::Click;
using test::WaitFor;
using test::WindowRig;

// Every option-tab button name a device page can have.
// EachKindShowsItsOptionTabsWithTheFirstSelected walks this array in order and compares the
// visible ones with an expected vector, so that vector has to follow this order.
const char* const kTabs[] = {"deng_Op_tab",   "key_Op_tab",       "macro_Op_tab",
                             "system_Op_tab", "cursor_Op_tab",    "6533_voice_Op_tab",
                             "magic_Op_tab",  "Virtual7.1_Op_tab"};

// Entry names in list order, so they can be compared one for one with the combo's item texts.
std::vector<std::string> Names(const ProfileList& list) {
  std::vector<std::string> names;
  for (const ProfileEntry& e : list.Entries()) names.push_back(e.name);
  return names;
}

// Each test first runs StartMouse, or StartWith and then ReadyItem. Until then item_ is -1 and
// device_ and list_ are null, so Control, Press and the profile helpers have no page to act on.
class ProfilePanelTest : public ::testing::Test {
 protected:
  // All attachments are plugged into the simulated bus before the window starts. The wait then
  // holds until the second value of CountVisibleOptions equals the number plugged, so a test with
  // four attachments waits for four.
  void StartWith(std::initializer_list<Attachment> attachments) {
    for (Attachment a : attachments) rig_.bus.Plug(a);
    ASSERT_TRUE(rig_.Start());
    const int count = static_cast<int>(attachments.size());
    ASSERT_TRUE(
        WaitFor([&] { return rig_.window->Devices().CountVisibleOptions().second == count; }));
  }
  // The item of a kind, once its device has been read back (its attach timer ran).
  int ReadyItem(DeviceKind kind) {
    // Stays -1 if the wait times out. WaitFor's failure is only an EXPECT here, so callers
    // ASSERT_GE on the result before using it.
    int item = -1;
    EXPECT_TRUE(WaitFor([&] {
      auto& devices = rig_.window->Devices();
      for (int i = 0; i < devices.ItemCount(); ++i) {
        // An item counts as ready only when it matches the kind, is connected and no longer has
        // timer 1001. A device that has just connected is therefore skipped until that timer is
        // gone.
        if (devices.KindAt(i) == kind && devices.IsConnected(i) &&
            !devices.ItemTimerInterval(i, 1001).has_value()) {
          item = i;
          return true;
        }
      }
      return false;
    }));
    return item;
  }
  void StartMouse() {
    StartWith({Attachment::MouseWired});
    item_ = ReadyItem(DeviceKind::Mouse);
    ASSERT_GE(item_, 0);
    // device_ and list_ are taken from the window for the ready item. The list is looked up by
    // device, so the device must be resolved first.
    device_ = rig_.window->Devices().DeviceAt(item_);
    list_ = rig_.window->ProfilesOf(*device_);
    ASSERT_NE(list_, nullptr);
  }

  template <typename T = QWidget>
  T* Control(const char* name) {
    // Finds the named widget on the page of item_, so which page answers depends on the current
    // item_.
    return rig_.PageControl<T>(item_, name);
  }
  void Press(const char* name) {
    // SpreadMenu runs before the visibility check because the profile operations sit in the menu.
    // Without it, a hidden button would fail the isVisible assertion.
    auto* button = Control<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name;
    // The operations live in the profile menu, hidden until it is spread out.
    SpreadMenu();
    ASSERT_TRUE(button->isVisible()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  std::vector<std::string> ComboTexts() {
    std::vector<std::string> texts;
    auto* combo = Control<QComboBox>("device_profile_combo");
    // A missing combo yields an empty vector rather than a crash, so texts comparisons simply
    // fail.
    for (int i = 0; combo != nullptr && i < combo->count(); ++i) {
      texts.push_back(combo->itemText(i).toStdString());
    }
    return texts;
  }
  // Dereferences the combo without a null check, so only call it on a page that has a profile
  // combo.
  int ComboIndex() { return Control<QComboBox>("device_profile_combo")->currentIndex(); }
  // Reads the list file from disk, so tests check what was persisted and not the list object in
  // memory.
  Json::Value ListFile() { return store_.ReadJson(list_->ListFilePath()); }
  // Arranges the list as the profiles `names` (the first one renamed, the others added) with
  // profile `current` the device's, as the page had them before the user acts.
  void MakeProfiles(const std::vector<std::string>& names, int current = 0) {
    while (list_->Entries().size() > 1) ASSERT_TRUE(list_->DeleteProfile().ok());
    // With one entry left, it is selected and renamed. Each AddProfile makes the new entry
    // current, which is why the RenameProfile after it names the new one. For
    // {"one","two","three"} the entries become one, two, three in that order.
    ASSERT_TRUE(list_->SelectProfile(0).ok());
    ASSERT_TRUE(list_->RenameProfile(names[0]).ok());
    for (std::size_t i = 1; i < names.size(); ++i) {
      ASSERT_TRUE(list_->AddProfile().ok());
      ASSERT_TRUE(list_->RenameProfile(names[i]).ok());
    }
    ASSERT_TRUE(list_->SelectProfile(current).ok());
    // The device's file name is set directly rather than through the window's select-and-apply, so
    // no settings are sent to the device here.
    device_->SetProfileFileName(list_->GetCurrentUuid());
  }
  void SpreadMenu() {
    auto* menu = Control("profile_menu_layout");
    ASSERT_NE(menu, nullptr);
    // The spread button toggles the menu: clicked once it opens, clicked again it closes. It is
    // clicked only while the menu is hidden, so calling this on an open menu leaves it open.
    if (menu->isHidden()) {
      QTest::mouseClick(Control<QAbstractButton>("profile_fun_spread_btn"), Qt::LeftButton);
    }
    ASSERT_FALSE(menu->isHidden());
  }
  // Chooses combo item `index` as a user does (keys on the closed list) and waits for the
  // window's select-and-apply to make it the device's profile.
  void ChooseProfile(int index) {
    auto* combo = Control<QComboBox>("device_profile_combo");
    ASSERT_NE(combo, nullptr);
    combo->setFocus();
    // Each key press moves the combo one step toward index. The ASSERT_NE stops the loop if a
    // press does not move it, for example at the end of the list, instead of spinning forever.
    while (combo->currentIndex() != index) {
      const int before = combo->currentIndex();
      QTest::keyClick(combo, index < before ? Qt::Key_Up : Qt::Key_Down);
      ASSERT_NE(combo->currentIndex(), before);
    }
    // The uuid is taken from the same index in list_, which relies on the combo listing profiles
    // in list order.
    const std::string uuid = list_->Entries().at(static_cast<std::size_t>(index)).uuid;
    ASSERT_TRUE(WaitFor([&] { return device_->ProfileFileName() == uuid; }));
  }
  void ChooseReportRate(int option) {
    Click(Control<QAbstractButton>("system_Op_tab"));
    Click(Control<QAbstractButton>("mouse_device_seting_option_1"));
    // The option number picked is the value that ends up in the report-rate byte: choosing option
    // 2 makes ReportRateNow return 2, as the tests below assert.
    Click(Control<QAbstractButton>(("polling_rate_option_" + std::to_string(option)).c_str()));
  }
  // The report rate of the factory mouse profile (what a new or reset profile holds).
  int FactoryReportRate() {
    const Json::Value factory =
        store_.ReadJson(std::string(SKARVEL_PROJECT_DIR) + "/DefaultData/mouse.Json");
    // Device[0].ReportStages.StageActive in the factory file is the value a new or reset mouse
    // profile starts from.
    const Json::Value& rate = factory["Device"][0]["ReportStages"]["StageActive"];
    EXPECT_TRUE(rate.isInt());
    return rate.asInt();
  }
  int ReportRateNow() {
    // Reads the simulated mouse's config block, not the profile file, so this shows what actually
    // reached the device. The at() call throws if the block is too short.
    return rig_.bus.ReadMemory(Product::Mouse, Block::Config).at(MouseBlockByte::kReportRate);
  }

  WindowRig rig_;
  JsonFileStore store_;
  // Index of the combo item being tested. -1 until a ready item has been found.
  int item_ = -1;
  // Non-owning pointers into the window's own objects, valid while rig_ keeps the window alive.
  CTarvelUSBDevice* device_ = nullptr;
  ProfileList* list_ = nullptr;
};

// ---- the names new profiles get ----

TEST_F(ProfilePanelTest, NewProfilesGetNamesNoOtherProfileHasIgnoringCase) {
  StartMouse();
  const std::string source = (rig_.home.dir() / "a.json").string();
  std::optional<QString> asked;
  // Stands in for the file dialog. Every answer is the same source file, and any ask must be an
  // open (save false). asked keeps the last filter, which is checked once after all cases.
  rig_.window->SetFileAsker([&](bool save, const QString& filter) -> std::optional<QString> {
    EXPECT_FALSE(save);
    asked = filter;
    return QString::fromStdString(source);
  });

  struct Case {
    const char* button;
    std::vector<std::string> existing;
    std::string created;
  };
  // Names compare ignoring case. "Profile2" blocks "profile2", so add gives "profile3". With "GAME
  // COPY" and "game copy copy" taken, the copy becomes "Game copy copy copy". The import takes the
  // file stem "a"; with "a" and "a(1)" taken it becomes "a(1)(2)", and with no clash it stays "a".
  const Case cases[] = {
      {"device_add_btn", {"profile1", "Profile2"}, "profile3"},
      {"device_copy_btn", {"Game", "Game copy"}, "Game copy copy"},
      {"device_copy_btn", {"Game", "GAME COPY", "game copy copy"}, "Game copy copy copy"},
      {"device_import_btn", {"a", "a(1)"}, "a(1)(2)"},
      {"device_import_btn", {"profile1"}, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.created);
    MakeProfiles(c.existing);
    // The profile imported is one the user changed somewhere else.
    Json::Value document = store_.ReadJson(list_->CurrentProfilePath());
    // The marker field makes the import source differ from the selected profile. That way the
    // Device comparison below can tell an import from a copy.
    document["Device"][0]["MarkOfTheSource"] = 1234;
    ASSERT_EQ(store_.WriteJson(source, document), 0);
    // Read after the source is written, so this is the selected profile as it is on disk, without
    // the marker.
    const Json::Value selectedFile = store_.ReadJson(list_->CurrentProfilePath());

    Press(c.button);

    std::vector<std::string> expected = c.existing;
    expected.push_back(c.created);
    EXPECT_EQ(ComboTexts(), expected);
    EXPECT_EQ(Names(*list_), expected);
    const Json::Value file = ListFile();
    ASSERT_EQ(file["profilelist"].size(), expected.size());
    const Json::Value& entry =
        file["profilelist"][static_cast<Json::ArrayIndex>(expected.size() - 1)];
    EXPECT_EQ(entry["profilename"].asString(), c.created);
    const std::string uuid = entry["profileUUID"].asString();
    // The new profile's file is named from its uuid plus ".Json" inside the list folder. Both its
    // name and its uuid must match its list entry.
    const Json::Value created = store_.ReadJson(list_->Folder() + uuid + ".Json");
    EXPECT_EQ(created["profilename"].asString(), c.created);
    EXPECT_EQ(created["profileUUID"].asString(), uuid);

    const std::string button = c.button;
    if (button == "device_add_btn") {
      // A new profile is the factory's and becomes the current one, on the device too.
      EXPECT_EQ(file["profileselect"].asInt(), static_cast<int>(expected.size()) - 1);
      EXPECT_EQ(ComboIndex(), static_cast<int>(expected.size()) - 1);
      EXPECT_EQ(device_->ProfileFileName(), uuid);
      EXPECT_EQ(Control<QLineEdit>("device_profile_name_edit")->text().toStdString(), c.created);
    } else {
      // Copies and imports are added beside the current profile, which stays.
      EXPECT_EQ(file["profileselect"].asInt(), 0);
      EXPECT_EQ(ComboIndex(), 0);
      EXPECT_EQ(device_->ProfileFileName(), list_->Entries()[0].uuid);
      // A copy must match the selected profile's Device data and an import must match the marked
      // source document.
      const Json::Value& from = button == "device_copy_btn" ? selectedFile : document;
      EXPECT_EQ(created["Device"], from["Device"]);
    }
  }
  // Only the import asks for a file here, so this checks the filter string the open dialog was
  // given.
  EXPECT_EQ(asked, QStringLiteral("Profile Files(*.json) (*.json)"));
}

TEST_F(ProfilePanelTest, ImportRefusesWhatIsNotAProfileAndCancelDoesNothing) {
  StartMouse();
  const std::string notProfile = (rig_.home.dir() / "b.json").string();
  const std::string broken = (rig_.home.dir() / "c.json").string();
  // An empty object is valid JSON but carries no profile fields. The second file is cut off
  // mid-document, so it does not parse.
  ASSERT_EQ(store_.WriteJson(notProfile, Json::Value(Json::objectValue)), 0);
  {
    std::FILE* f = std::fopen(broken.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("{\"profilename\": \"x\", \"profileUUID\": ", f);
    std::fclose(f);
  }
  // Three answers: a non-profile, a broken file and a cancel. Each must leave the combo texts and
  // the list file byte-for-byte unchanged.
  const std::optional<QString> answers[] = {QString::fromStdString(notProfile),
                                            QString::fromStdString(broken), std::nullopt};
  const std::vector<std::string> before = ComboTexts();
  const std::string listBefore = store_.ReadText(list_->ListFilePath());
  for (const auto& answer : answers) {
    // Captures answer by reference. It stays valid because Press finishes within the same loop
    // iteration.
    rig_.window->SetFileAsker([&](bool, const QString&) { return answer; });
    Press("device_import_btn");
    EXPECT_EQ(ComboTexts(), before);
    EXPECT_EQ(store_.ReadText(list_->ListFilePath()), listBefore);
  }
  // Read after the cancel, so this passes only if the cancel shows no message box other than the
  // refusal shown for the broken file.
  EXPECT_EQ(ui::LastMessageBoxText(),
            QString::fromLatin1(kMessageFileRefused.data(),
                                static_cast<qsizetype>(kMessageFileRefused.size())));
}

// ---- delete, rename, export ----

TEST_F(ProfilePanelTest, DeletingSelectsTheProfileBeforeOrTheFirstAndKeepsTheLast) {
  StartMouse();
  struct Case {
    int selected;
    int expectSelect;
    std::vector<std::string> left;
  };
  // After a delete, the profile before the removed one is selected, or the first one when the
  // first is removed. Removing index 2 selects 1, removing 1 selects 0, and removing 0 selects the
  // new 0, "two".
  const Case cases[] = {
      {0, 0, {"two", "three"}},
      {2, 1, {"one", "two"}},
      {1, 0, {"one", "three"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    MakeProfiles({"one", "two", "three"}, c.selected);
    // The path is captured before the delete because afterwards CurrentProfilePath names the newly
    // selected profile.
    const std::string removedFile = list_->CurrentProfilePath();

    Press("device_sub_btn");

    EXPECT_EQ(ComboTexts(), c.left);
    EXPECT_EQ(ComboIndex(), c.expectSelect);
    const Json::Value file = ListFile();
    EXPECT_EQ(file["profileselect"].asInt(), c.expectSelect);
    EXPECT_FALSE(std::filesystem::exists(removedFile));
    // The device must be switched to the uuid the list file now marks as selected.
    EXPECT_EQ(device_->ProfileFileName(),
              file["profilelist"][static_cast<Json::ArrayIndex>(c.expectSelect)]["profileUUID"]
                  .asString());
  }
  // The last profile stays.
  while (list_->Entries().size() > 1) Press("device_sub_btn");
  // The extra press on the sole remaining profile must change nothing: one combo item stays and
  // its file is kept.
  Press("device_sub_btn");
  EXPECT_EQ(ComboTexts().size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(list_->CurrentProfilePath()));
}

TEST_F(ProfilePanelTest, RenameRefusesBlankAndTakenNamesWithTheirMessages) {
  StartMouse();
  MakeProfiles({"Game", "Work"});
  auto* edit = Control<QLineEdit>("device_profile_name_edit");
  ASSERT_NE(edit, nullptr);
  const std::string uuid = list_->GetCurrentUuid();

  struct Case {
    const char* typed;
    const char* message;  // none: accepted
    const char* nameAfter;
  };
  // Blank text gets message_text_25. "work" clashes with "Work" ignoring case and gets
  // message_text_5. In both cases the name stays "Game". Unicode is stored as UTF-8, and the
  // profile's own name in other letters is accepted.
  const Case cases[] = {
      {"   ", "message_text_25", "Game"},
      {"work", "message_text_5", "Game"},
      {"Ünïcode 名前", nullptr, "Ünïcode 名前"},
      {"GAME", nullptr, "GAME"},  // its own name in other letters is no clash
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    SpreadMenu();
    edit->setText(QString::fromUtf8(c.typed));
    Press("device_profile_edit_save_btn");
    // Only refusals check the message box. After an accepted name it would still show the earlier
    // refusal.
    if (c.message != nullptr) {
      EXPECT_EQ(ui::LastMessageBoxText(), QString::fromLatin1(c.message));
    }
    EXPECT_EQ(ComboTexts(), (std::vector<std::string>{c.nameAfter, "Work"}));
    EXPECT_EQ(ListFile()["profilelist"][0]["profilename"].asString(), c.nameAfter);
    // The rename must reach the combo, the list file and the profile's own file, which keeps its
    // uuid name.
    EXPECT_EQ(store_.ReadJson(list_->Folder() + uuid + ".Json")["profilename"].asString(),
              c.nameAfter);
    // Item data on the combo carries the name as well as the display text, and both must change.
    EXPECT_EQ(Control<QComboBox>("device_profile_combo")->itemData(0).toString().toStdString(),
              c.nameAfter);
  }
  // An empty field does nothing at all.
  edit->clear();
  Press("device_profile_edit_save_btn");
  // "GAME" is the name the last case left in place.
  EXPECT_EQ(ComboTexts(), (std::vector<std::string>{"GAME", "Work"}));
}

TEST_F(ProfilePanelTest, ExportWritesTheSelectedProfileWhereTheUserChose) {
  StartMouse();
  MakeProfiles({"one", "two"}, 1);
  const std::string target = (rig_.home.dir() / "out.json").string();
  // Export must ask with a save dialog. The file written must equal the selected profile, index 1
  // ("two"), not the first.
  rig_.window->SetFileAsker([&](bool save, const QString&) -> std::optional<QString> {
    EXPECT_TRUE(save);
    return QString::fromStdString(target);
  });
  Press("device_export_btn");
  EXPECT_EQ(store_.ReadJson(target), store_.ReadJson(list_->CurrentProfilePath()));
  EXPECT_EQ(store_.ReadJson(target)["profilename"].asString(), "two");

  // A name given without an extension gets the one the import looks for.
  const std::string bare = (rig_.home.dir() / "bare").string();
  rig_.window->SetFileAsker(
      [&](bool, const QString&) -> std::optional<QString> { return QString::fromStdString(bare); });
  Press("device_export_btn");
  // The path without an extension must not be created itself; the file appears under the ".json"
  // name instead.
  EXPECT_FALSE(std::filesystem::exists(bare));
  EXPECT_EQ(store_.ReadJson(bare + ".json")["profilename"].asString(), "two");
}

// ---- what reaches the device ----

TEST_F(ProfilePanelTest, ChoosingAProfileSendsItsSettingsToTheDevice) {
  StartMouse();
  const int factory = FactoryReportRate();
  // Always differs from the factory rate: a factory rate of 1 gives 2, anything else gives 1, for
  // example 3 gives 1.
  const int other = factory == 1 ? 2 : 1;
  // The rate change below lands on the new profile2 only, so profile1 keeps the factory rate.
  Press("device_add_btn");  // profile2, the factory's settings, current
  ChooseReportRate(other);
  ASSERT_EQ(ReportRateNow(), other);

  ChooseProfile(0);
  // Choosing profile1 must send its settings, bringing the device's byte back to the factory rate.
  // Choosing profile2 again restores other.
  EXPECT_TRUE(WaitFor([&] { return ReportRateNow() == factory; }));
  EXPECT_EQ(ListFile()["profileselect"].asInt(), 0);
  EXPECT_EQ(Control<QLineEdit>("device_profile_name_edit")->text(), QStringLiteral("profile1"));

  ChooseProfile(1);
  EXPECT_TRUE(WaitFor([&] { return ReportRateNow() == other; }));
  EXPECT_EQ(ListFile()["profileselect"].asInt(), 1);
}

TEST_F(ProfilePanelTest, ResetAsksFirstThenRestoresTheFactorySettingsUnderTheSameName) {
  StartMouse();
  const int factory = FactoryReportRate();
  const int other = factory == 1 ? 2 : 1;
  MakeProfiles({"Mine"});
  ChooseReportRate(other);
  ASSERT_EQ(ReportRateNow(), other);
  const std::string path = list_->CurrentProfilePath();
  const std::string changed = store_.ReadText(path);

  // With auto answer 0 the reset must leave both the profile file text and the device's rate as
  // they were.
  ui::SetMessageBoxAutoAnswer(0);
  Press("device_reset_btn");
  EXPECT_EQ(ui::LastMessageBoxText(), QStringLiteral("message_text_22"));
  EXPECT_EQ(store_.ReadText(path), changed);
  EXPECT_EQ(ReportRateNow(), other);

  // With answer 1 the reset goes through. The device gets the factory rate, while the file keeps
  // its name and uuid.
  ui::SetMessageBoxAutoAnswer(1);
  Press("device_reset_btn");
  EXPECT_EQ(ReportRateNow(), factory);
  const Json::Value reset = store_.ReadJson(path);
  EXPECT_EQ(reset["profilename"].asString(), "Mine");
  EXPECT_EQ(reset["profileUUID"].asString(), list_->GetCurrentUuid());
  EXPECT_EQ(ComboTexts(), std::vector<std::string>{"Mine"});
}

TEST_F(ProfilePanelTest, HeadsetResetKeepsTheCustomEqualisers) {
  StartWith({Attachment::Headset});
  item_ = ReadyItem(DeviceKind::Headset);
  ASSERT_GE(item_, 0);
  device_ = rig_.window->Devices().DeviceAt(item_);
  list_ = rig_.window->ProfilesOf(*device_);
  ASSERT_NE(list_, nullptr);
  const std::string path = list_->CurrentProfilePath();
  Json::Value document = store_.ReadJson(path);
  Json::Value names(Json::arrayValue);
  names.append("Bass");
  Json::Value values(Json::arrayValue);
  values.append(Json::Value(Json::arrayValue));
  values[0].append(7);
  // Writes one custom equaliser named "Bass" with Hz values [[7]] into the headset's current
  // profile. The reset must keep both arrays exactly.
  document["Device"][0]["CustomEQNameInfo"] = names;
  document["Device"][0]["CustomEQHzValueInfo"] = values;
  ASSERT_EQ(store_.WriteJson(path, document), 0);

  ui::SetMessageBoxAutoAnswer(1);
  Press("device_reset_btn");
  const Json::Value reset = store_.ReadJson(path);
  EXPECT_EQ(reset["Device"][0]["CustomEQNameInfo"], names);
  EXPECT_EQ(reset["Device"][0]["CustomEQHzValueInfo"], values);
}

// ---- option tabs and the menu ----

TEST_F(ProfilePanelTest, EachKindShowsItsOptionTabsWithTheFirstSelected) {
  // All four kinds are plugged at once, so StartWith waits for four options before any page is
  // examined.
  StartWith({Attachment::MouseWired, Attachment::KeyboardWired, Attachment::MousePad,
             Attachment::Headset});
  struct Case {
    DeviceKind kind;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {DeviceKind::Mouse,
       {"deng_Op_tab", "key_Op_tab", "macro_Op_tab", "system_Op_tab", "cursor_Op_tab"}},
      {DeviceKind::Keyboard, {"deng_Op_tab", "key_Op_tab", "macro_Op_tab", "system_Op_tab"}},
      {DeviceKind::MousePad, {"deng_Op_tab"}},
      {DeviceKind::Headset,
       {"deng_Op_tab", "6533_voice_Op_tab", "magic_Op_tab", "Virtual7.1_Op_tab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // Switching item_ points Control at that kind's page. Each page must show its own tabs in
    // kTabs order, with only deng_Op_tab checked.
    item_ = ReadyItem(c.kind);
    ASSERT_GE(item_, 0);
    std::vector<std::string> shown;
    for (const char* tab : kTabs) {
      auto* button = Control<QAbstractButton>(tab);
      ASSERT_NE(button, nullptr) << tab;
      if (!button->isHidden()) shown.push_back(tab);
      EXPECT_EQ(button->isChecked(), std::string(tab) == "deng_Op_tab") << tab;
    }
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(ProfilePanelTest, AnOptionTabSelectsItselfAloneAndTheMenuToggles) {
  StartMouse();
  const struct {
    const char* tab;
    int function;
  } cases[] = {{"key_Op_tab", 2}, {"cursor_Op_tab", 5}, {"deng_Op_tab", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tab);
    // Tabs are clicked directly rather than through Press, so the profile menu is never spread
    // here. That is why it is still hidden below.
    QTest::mouseClick(Control<QAbstractButton>(c.tab), Qt::LeftButton);
    EXPECT_EQ(device_->CurrentFunction(), c.function);
    for (const char* tab : kTabs) {
      EXPECT_EQ(Control<QAbstractButton>(tab)->isChecked(), std::string(tab) == c.tab) << tab;
    }
  }

  auto* menu = Control("profile_menu_layout");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->isHidden());
  QTest::mouseClick(Control<QAbstractButton>("profile_fun_spread_btn"), Qt::LeftButton);
  EXPECT_FALSE(menu->isHidden());
  QTest::mouseClick(Control<QAbstractButton>("profile_fun_spread_btn"), Qt::LeftButton);
  EXPECT_TRUE(menu->isHidden());
}

TEST_F(ProfilePanelTest, TheComboFollowsAProfileTheDeviceSwitchedToOnItsOwn) {
  StartMouse();
  MakeProfiles({"one", "two"});
  // A copy is added beside the current profile without selecting it, so the selection is still 0
  // going into the switch.
  Press("device_copy_btn");  // the panel shows "one", "two", "one copy" with "one" selected
  ASSERT_EQ(ComboIndex(), 0);
  // The device manager re-reads the list when the device switches profiles itself; the page
  // tells its panels.
  ASSERT_TRUE(list_->SelectProfile(1).ok());
  rig_.window->PageOf(item_)->HandlePanelEvent(
      ui::UiEvent{QStringLiteral("profilereselected"), nullptr, QString()});
  EXPECT_EQ(ComboIndex(), 1);
  EXPECT_EQ(Control<QLineEdit>("device_profile_name_edit")->text(), QStringLiteral("two"));
  EXPECT_EQ(device_->ProfileFileName(), list_->GetCurrentUuid());
}

// A script changes the files while the window shows the mouse: the window shows the new list, the
// profile the script made current and its settings, writes none of it back, and its own next
// change keeps what the script set.
TEST_F(ProfilePanelTest, WhatAnotherProgramChangesIsShownAndKept) {
  StartMouse();
  // A second ProfileList over the same folder acts as the other program. It loads the list file
  // itself and changes files without going through the window.
  ProfileList script;
  script.SetPaths(list_->Folder(), FactoryProfilePath("mouse"));
  ASSERT_TRUE(script.LoadList().ok());
  ASSERT_TRUE(script.AddProfile().ok());  // the new profile becomes the current one
  const std::string added = script.Entries().back().name;
  ASSERT_TRUE(WaitFor([&] {
    const auto texts = ComboTexts();
    return std::find(texts.begin(), texts.end(), added) != texts.end();
  }));
  // The window must follow the script's choice of current profile onto the device, not only list
  // the new name.
  EXPECT_TRUE(WaitFor([&] { return device_->ProfileFileName() == script.GetCurrentUuid(); }));

  const std::string path = script.CurrentProfilePath();
  Json::Value profile = store_.ReadJson(path);
  Json::Value& rate = profile["Device"][0]["ReportStages"]["StageActive"];
  // For a rate from 0 to 3 this is the rate two steps on, wrapping round: 1 gives 3 and 3 gives 1.
  // It is therefore always a different, valid option.
  const int scriptRate = (rate.asInt() + 2) % 4;
  rate = scriptRate;
  ASSERT_EQ(store_.WriteJson(path, profile), 0);
  Click(Control<QAbstractButton>("system_Op_tab"));
  Click(Control<QAbstractButton>("mouse_device_seting_option_1"));
  const std::string option = "polling_rate_option_" + std::to_string(scriptRate);
  // The window has taken up the file change once the matching polling option shows as checked.
  EXPECT_TRUE(WaitFor([&] { return Control<QAbstractButton>(option.c_str())->isChecked(); }));
  std::string text;
  // The raw file is parsed and compared with the script's document, so the file must still hold
  // exactly what the script wrote.
  ASSERT_TRUE(JsonFileStore::ReadFileBytes(path, text));
  EXPECT_EQ(JsonFileStore::ParseJson(text), profile) << "the window wrote the profile back";

  // The user now changes the light; the script's report rate stays in the file.
  Click(Control<QAbstractButton>("deng_Op_tab"));
  Click(Control<QAbstractButton>("color_option_3"));
  // The light change makes the window save this profile. The report rate read back must still be
  // scriptRate, so the save was built on the settings taken from the script.
  EXPECT_EQ(store_.ReadJson(path)["Device"][0]["ReportStages"]["StageActive"].asInt(), scriptRate);
}

}  // namespace
}  // namespace skarvel
