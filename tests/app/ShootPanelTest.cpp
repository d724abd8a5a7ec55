// The recoil tab of the mouse page, driven through the window as a user drives it, over the
// virtual mouse: choosing guns and bullets, editing a bullet into its pattern file, the limits of
// what the mouse keeps, import, export and reset, the plot of the pattern, and the recoil area
// "save to mouse" fills.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "devices/EventBlock.h"
#include "macros/MacroEvent.h"
#include "platform/DataPaths.h"
#include "profiles/JsonFileStore.h"
#include "shoot/ShootPatterns.h"
#include "tests/app/WindowTestSupport.h"
#include "ui/DevicePage.h"
#include "ui/Language.h"
#include "ui/controls/RecoilPlot.h"
#include "ui/panels/ShootPanel.h"

namespace skarvel {
namespace {

using sim::Attachment;
using test::Click;
using test::WindowRig;
using ui::CRecoilPlotUI;

constexpr int kMouseItem = 0;

std::string UserFile(int gun) {
  return UserDataFolder("mouse") + ShootPatternFileName(gun);
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Json::Value Pattern(int gun) {
  return JsonFileStore().ReadJson(UserFile(gun));
}

Bullet InFile(int gun, int bullet) {
  return ReadBullet(Pattern(gun), bullet);
}

std::vector<Bullet> BulletsOf(const Json::Value& pattern) {
  std::vector<Bullet> bullets;
  for (int b = 0; b < kShootBulletCount; ++b) bullets.push_back(ReadBullet(pattern, b));
  return bullets;
}

// A user pattern file written before the window starts.
void WriteUserPattern(int gun, const Json::Value& pattern) {
  ASSERT_EQ(JsonFileStore().WriteJson(UserFile(gun), pattern), 0);
}

class ShootPanelTest : public ::testing::Test {
 protected:
  void Start() {
    rig_.bus.Plug(Attachment::MouseWired);
    ASSERT_TRUE(rig_.Start());
    ASSERT_TRUE(rig_.WaitReadBack(kMouseItem));
    page_ = rig_.window->PageOf(kMouseItem);
    panel_ = page_->PanelOf<ui::CShootControlUI>();
    ASSERT_NE(panel_, nullptr);
    rig_.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig_.window.get()));
    Click(Control<QAbstractButton>("cursor_Op_tab"));
  }
  template <typename T = QWidget>
  T* Control(const std::string& name) const {
    return qobject_cast<T*>(page_->Find(name));
  }
  void Press(const std::string& name) { Click(Control<QAbstractButton>(name)); }
  void ChooseGun(int gun) { Press("shoot_gun_op_" + std::to_string(gun)); }
  void ChooseBullet(int bullet) { Press("bullet_op_" + std::to_string(bullet)); }
  QLineEdit* Edit(const char* name) const { return Control<QLineEdit>(name); }
  // Clicks into the field, replaces what it holds with `text` key by key; the field keeps the
  // focus.
  void Type(const char* edit, const QString& text) {
    QLineEdit* field = Edit(edit);
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
  }
  // Leaves the focused field with the Tab key.
  void Leave() {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, Qt::Key_Tab);
    ASSERT_FALSE(focused->hasFocus());
  }
  QString Shown(const char* name) const { return ui::Language::ControlText(Control(name)); }
  QString Text(const char* key) const {
    return rig_.window->Texts().Text(QString::fromLatin1(key));
  }
  // The note at the foot of the window, empty when none shows.
  QString Notice() const {
    const QLabel* notice = rig_.window->Notice();
    return notice != nullptr && notice->isVisible() ? notice->text() : QString();
  }
  void ClearNotice() {
    if (QLabel* notice = rig_.window->Notice()) notice->hide();
  }
  // Exactly the options of `prefix` numbered `chosen` is selected, of `count`.
  void ExpectOnlySelected(const std::string& prefix, int count, int chosen) const {
    for (int n = 0; n < count; ++n) {
      EXPECT_EQ(Control<QAbstractButton>(prefix + std::to_string(n))->isChecked(), n == chosen)
          << prefix << n;
    }
  }
  // The fields, the direction options and the plot show bullet `bullet` of gun `gun`'s file.
  void ExpectShows(int gun, int bullet) const {
    const Bullet b = InFile(gun, bullet);
    EXPECT_EQ(Shown("bullet_select_index"), QString::number(bullet + 1));
    EXPECT_EQ(Shown("bullet_x_eidt"), QString::number(b.dx));
    EXPECT_EQ(Shown("bullet_y_eidt"), QString::number(b.dy));
    EXPECT_EQ(Shown("bullet_delay_eidt"), QString::number(b.delay));
    EXPECT_EQ(Control<QAbstractButton>("bullet_x_check")->isChecked(), b.toLeft);
    EXPECT_EQ(Control<QAbstractButton>("bullet_y_check")->isChecked(), b.toUp);
    ExpectOnlySelected("bullet_op_", kShootBulletCount, bullet);
    EXPECT_EQ(Plot()->ShownTrail(), CRecoilPlotUI::Trail(BulletsOf(Pattern(gun))));
    EXPECT_EQ(Plot()->Chosen(), bullet);
  }
  CRecoilPlotUI* Plot() const { return Control<CRecoilPlotUI>("shoot_pattern_plot"); }
  std::map<int, std::string> AllFiles() const {
    std::map<int, std::string> files;
    for (int gun = 0; gun < kShootGunCount; ++gun) files[gun] = Bytes(UserFile(gun));
    return files;
  }

  WindowRig rig_;
  ui::DevicePage* page_ = nullptr;
  ui::CShootControlUI* panel_ = nullptr;
};

// Guns and bullets are chosen with their options and the arrows; the arrows stop at the first
// and the last bullet, and another gun shows the same bullet of its own pattern.
TEST_F(ShootPanelTest, GunsAndBulletsAreChosenAndTheBulletStaysAcrossGuns) {
  Start();
  auto* pictures = Control<QStackedWidget>("shoot_image_display_switch");
  ASSERT_NE(pictures, nullptr);
  // The page starts on the first bullet of the first gun, its files the factory's.
  for (int gun = 0; gun < kShootGunCount; ++gun) {
    EXPECT_EQ(Bytes(UserFile(gun)), Bytes(FactoryDataFolder() + ShootPatternFileName(gun)));
  }
  ExpectOnlySelected("shoot_gun_op_", kShootGunCount, 0);
  EXPECT_EQ(pictures->currentIndex(), 0);
  ExpectShows(0, 0);

  Press("bullet_selected_prev");
  ExpectShows(0, 0);
  Press("bullet_selected_next");
  ExpectShows(0, 1);
  ChooseBullet(29);
  Press("bullet_selected_next");
  ExpectShows(0, 29);
  Press("bullet_selected_prev");
  ExpectShows(0, 28);

  ChooseBullet(6);
  ASSERT_NE(InFile(0, 6), InFile(2, 6));  // the guns' seventh bullets differ
  ChooseGun(2);
  ExpectOnlySelected("shoot_gun_op_", kShootGunCount, 2);
  EXPECT_EQ(pictures->currentIndex(), 2);
  ExpectShows(2, 6);
}

// A file's direction reads without regard to case, and the options are labelled by their state.
TEST_F(ShootPanelTest, DirectionsReadFromTheFileLabelTheOptions) {
  struct Case {
    const char* xAction;
    const char* yAction;
    const char* xKey;
    const char* yKey;
  };
  const Case cases[] = {
      {"DOWN", "up", "mouse_move_to_left_text", "mouse_move_to_down_text"},
      {"up", "Down", "mouse_move_to_right_text", "mouse_move_to_up_text"},
      {"sideways", "", "mouse_move_to_right_text", "mouse_move_to_down_text"},
  };
  Json::Value pattern = JsonFileStore().ReadJson(FactoryDataFolder() + ShootPatternFileName(1));
  for (int b = 0; b < static_cast<int>(std::size(cases)); ++b) {
    pattern["Events"][6 * b + 2]["Action"] = cases[b].xAction;
    pattern["Events"][6 * b + 3]["Action"] = cases[b].yAction;
  }
  std::filesystem::create_directories(UserDataFolder("mouse"));
  WriteUserPattern(1, pattern);
  Start();
  ChooseGun(1);
  for (int b = 0; b < static_cast<int>(std::size(cases)); ++b) {
    SCOPED_TRACE(b);
    ChooseBullet(b);
    EXPECT_EQ(Shown("bullet_x_check"), Text(cases[b].xKey));
    EXPECT_EQ(Shown("bullet_y_check"), Text(cases[b].yKey));
  }
}

// A direction changed on its own only relabels its option: it reaches the file with the next
// field left, and is gone when another bullet is chosen first.
TEST_F(ShootPanelTest, ADirectionReachesTheFileOnlyWithTheNextFieldLeft) {
  Start();
  const std::map<int, std::string> before = AllFiles();
  ASSERT_FALSE(InFile(0, 0).toLeft);
  Press("bullet_x_check");
  EXPECT_EQ(Shown("bullet_x_check"), Text("mouse_move_to_left_text"));
  ChooseBullet(3);
  EXPECT_EQ(AllFiles(), before);
  ExpectShows(0, 3);

  // Twelve upward: both vertical moves of the bullet take the direction, the first the distance.
  ChooseBullet(4);
  if (!Control<QAbstractButton>("bullet_y_check")->isChecked()) Press("bullet_y_check");
  EXPECT_EQ(Shown("bullet_y_check"), Text("mouse_move_to_up_text"));
  const Bullet old = InFile(0, 4);
  Type("bullet_y_eidt", QStringLiteral("12"));
  Leave();
  const Json::Value pattern = Pattern(0);
  const Json::Value& events = pattern["Events"];
  const auto event = [](const char* action, int button, int delay, int type) {
    Json::Value e(Json::objectValue);
    e["Action"] = action;
    e["Button"] = button;
    e["Delay"] = delay;
    e["Type"] = type;
    return e;
  };
  EXPECT_EQ(events[6 * 4 + 3], event("down", 12, old.delay, 5));
  EXPECT_EQ(events[6 * 4 + 5], event("down", 0, 0, 5));
  EXPECT_EQ(events[6 * 4 + 2], event(old.toLeft ? "down" : "up", old.dx, 5, 4));

  // An empty pause is a pause of 0, and shows so.
  Type("bullet_delay_eidt", QString());
  Leave();
  EXPECT_EQ(Pattern(0)["Events"][6 * 4 + 3]["Delay"], 0);
  ExpectShows(0, 4);
  EXPECT_EQ(Shown("bullet_delay_eidt"), QStringLiteral("0"));
}

// The fields take digits only and no more than the mouse keeps, and say why a number was cut.
TEST_F(ShootPanelTest, TypedNumbersAreHeldToWhatTheMouseKeeps) {
  struct Case {
    const char* edit;
    const char* typed;
    const char* shown;
    const char* notice;  // none when null
  };
  const Case cases[] = {
      {"bullet_x_eidt", "300", "255", "notice_recoil_distance_limit_text"},
      {"bullet_y_eidt", "256", "255", "notice_recoil_distance_limit_text"},
      {"bullet_x_eidt", "255", "255", nullptr},
      {"bullet_y_eidt", "-4a7", "47", nullptr},
      {"bullet_delay_eidt", "65536", "65535", "notice_recoil_delay_limit_text"},
      {"bullet_delay_eidt", "65535", "65535", nullptr},
  };
  Start();
  ChooseBullet(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.edit) + " " + c.typed);
    ClearNotice();
    Type(c.edit, QString::fromLatin1(c.typed));
    EXPECT_EQ(Edit(c.edit)->text(), QString::fromLatin1(c.shown));
    EXPECT_EQ(Notice(), c.notice != nullptr ? Text(c.notice) : QString());
    Leave();
  }
  EXPECT_EQ(InFile(0, 2), (Bullet{255, 47, 65535, InFile(0, 2).toLeft, InFile(0, 2).toUp}));
}

// "Save to mouse" puts the four pattern files into the recoil area; reset brings the factory
// pattern back to the file, not to the mouse; a mouse that refuses the write is said to.
TEST_F(ShootPanelTest, SaveToMouseWritesTheFourPatternsAndResetOnlyTheFile) {
  Start();
  ChooseGun(3);
  ChooseBullet(9);
  if (Control<QAbstractButton>("bullet_x_check")->isChecked()) Press("bullet_x_check");
  Type("bullet_x_eidt", QStringLiteral("37"));
  Type("bullet_delay_eidt", QStringLiteral("300"));
  // The button takes the focus: the field is written before the mouse is.
  Press("shootdate_save_btn");
  EXPECT_EQ(Notice(), Text("notice_recoil_written_text"));

  std::vector<std::vector<MacroEvent>> patterns;
  for (int gun = 0; gun < kShootGunCount; ++gun) {
    patterns.push_back(EventsFromDocument(Pattern(gun), 100000));
  }
  const std::vector<uint8_t> block = BuildEventBlock(patterns);
  const std::vector<uint8_t> area =
      rig_.bus.ReadMemory(sim::Product::Mouse, sim::Block::RecoilArea);
  ASSERT_FALSE(block.empty());
  ASSERT_GE(area.size(), block.size());
  EXPECT_EQ(std::vector<uint8_t>(area.begin(), area.begin() + block.size()), block);
  // Bullet 9 of gun 3: right by 37 after 5 ms, then its vertical move and 300 ms.
  const std::size_t gun3 = area[16 + 2 * 3] | area[17 + 2 * 3] << 8;
  const std::size_t moves = gun3 + 4 + (6 * 9 + 2) * 4;
  const Bullet b = InFile(3, 9);
  const std::vector<uint8_t> expected = {5,
                                         0,
                                         0x04,
                                         37,
                                         300 & 0xFF,
                                         300 >> 8,
                                         static_cast<uint8_t>(b.toUp ? 0x85 : 0x05),
                                         static_cast<uint8_t>(b.dy)};
  EXPECT_EQ(std::vector<uint8_t>(area.begin() + moves, area.begin() + moves + 8), expected);

  Press("shootdate_reset_btn");
  EXPECT_EQ(Bytes(UserFile(3)), Bytes(FactoryDataFolder() + ShootPatternFileName(3)));
  ExpectShows(3, 9);
  EXPECT_EQ(rig_.bus.ReadMemory(sim::Product::Mouse, sim::Block::RecoilArea), area);

  ClearNotice();
  for (uint32_t frame = 1; frame <= 3; ++frame) {
    rig_.bus.InjectFault(Attachment::MouseWired, sim::Fault{.frame = frame});
  }
  Press("shootdate_save_btn");
  EXPECT_EQ(Notice(), Text("notice_write_failed_text"));
  rig_.bus.ClearFaults(Attachment::MouseWired);
}

// Export copies the gun's file (".shoot" added to a bare name), import copies one over another
// gun's file; a file that holds no pattern changes nothing, and a failed copy says so.
TEST_F(ShootPanelTest, ImportAndExportCopyPatternFiles) {
  Start();
  test::TempDir dir;
  std::optional<QString> answer;
  rig_.window->SetFileAsker([&](bool, const QString& filter) {
    EXPECT_EQ(filter, QStringLiteral("Shoot Files(*.shoot) (*.shoot)"));
    return answer;
  });
  ChooseBullet(5);
  answer = QString::fromStdString((dir / "mine").string());
  Press("shootdate_export_btn");
  const std::string exported = (dir / "mine.shoot").string();
  EXPECT_EQ(Bytes(exported), Bytes(UserFile(0)));

  ChooseGun(2);
  answer = QString::fromStdString(exported);
  Press("shootdate_import_btn");
  EXPECT_EQ(Bytes(UserFile(2)), Bytes(exported));
  ExpectShows(2, 5);
  EXPECT_EQ(InFile(2, 5), InFile(0, 5));

  // Not a pattern, a file that is not there, a cancelled dialog: gun 1's file stays.
  ChooseGun(1);
  const std::string notPattern = (dir / "notes.shoot").string();
  std::ofstream(notPattern) << "not a pattern";
  const std::string kept = Bytes(UserFile(1));
  for (const std::optional<QString>& chosen :
       {std::optional<QString>(QString::fromStdString(notPattern)),
        std::optional<QString>(QString::fromStdString((dir / "gone.shoot").string())),
        std::optional<QString>()}) {
    ClearNotice();
    answer = chosen;
    Press("shootdate_import_btn");
    EXPECT_EQ(Bytes(UserFile(1)), kept);
    EXPECT_EQ(Notice(), chosen ? Text("notice_recoil_import_failed_text") : QString());
  }
  answer = QString::fromStdString((dir / "no-such-folder" / "x.shoot").string());
  Press("shootdate_export_btn");
  EXPECT_EQ(Notice(), Text("notice_recoil_export_failed_text"));
}

TEST(RecoilPlotTrail, MovesAddUpFromTheStartInScreenDirections) {
  struct Case {
    std::vector<Bullet> bullets;
    std::vector<QPointF> trail;
  };
  const Case cases[] = {
      {{}, {QPointF(0, 0)}},
      {{Bullet{10, 4, 50, false, false}}, {QPointF(0, 0), QPointF(10, 4)}},
      {{Bullet{10, 5, 0, true, true}, Bullet{3, 4, 0, false, false}, Bullet{0, 0, 9, true, true}},
       {QPointF(0, 0), QPointF(-10, -5), QPointF(-7, -1), QPointF(-7, -1)}},
  };
  for (const Case& c : cases) EXPECT_EQ(CRecoilPlotUI::Trail(c.bullets), c.trail);
}

// The plot draws the gun's path at one scale for both axes inside its frame, marks the chosen
// bullet, follows every change, and a click on a point chooses that bullet.
TEST_F(ShootPanelTest, ThePlotFollowsThePatternAndChoosesBullets) {
  // Gun 0: 40 right, then 40 down, then small moves.
  Json::Value pattern;
  WriteBullet(pattern, 0, Bullet{40, 0, 10, false, false});
  WriteBullet(pattern, 1, Bullet{0, 40, 10, false, false});
  for (int b = 2; b < kShootBulletCount; ++b)
    WriteBullet(pattern, b, Bullet{1, 2, 10, b % 2 == 0, false});
  std::filesystem::create_directories(UserDataFolder("mouse"));
  WriteUserPattern(0, pattern);
  Start();
  CRecoilPlotUI* plot = Plot();
  ASSERT_NE(plot, nullptr);
  ASSERT_TRUE(plot->isVisible());
  ExpectShows(0, 0);
  const QRectF inside = QRectF(plot->rect())
                            .adjusted(CRecoilPlotUI::kMargin - 0.5, CRecoilPlotUI::kMargin - 0.5,
                                      0.5 - CRecoilPlotUI::kMargin, 0.5 - CRecoilPlotUI::kMargin);
  for (int i = 0; i <= kShootBulletCount; ++i) EXPECT_TRUE(inside.contains(plot->PointAt(i))) << i;
  const QPointF right = plot->PointAt(1) - plot->PointAt(0);
  const QPointF down = plot->PointAt(2) - plot->PointAt(1);
  EXPECT_GT(right.x(), 10);
  EXPECT_NEAR(right.y(), 0, 1e-9);
  EXPECT_NEAR(down.x(), 0, 1e-9);
  EXPECT_NEAR(down.y(), right.x(), 1e-9);
  // The chosen bullet's point is drawn in the accent colour.
  const QImage drawn = plot->grab().toImage();
  const QColor mark = drawn.pixelColor(plot->PointAt(1).toPoint());
  EXPECT_EQ(mark.rgb(), plot->ForeColor().rgb());

  // A saved bullet redraws: twice as far right.
  Type("bullet_x_eidt", QStringLiteral("80"));
  Leave();
  ExpectShows(0, 0);
  EXPECT_NEAR((plot->PointAt(1) - plot->PointAt(0)).x(),
              2 * (plot->PointAt(2) - plot->PointAt(1)).y(), 1e-9);

  // A click on the end of bullet 6's move leaves the field being typed into (it is written) and
  // chooses bullet 6.
  Type("bullet_delay_eidt", QStringLiteral("333"));
  QTest::mouseClick(plot, Qt::LeftButton, {}, plot->PointAt(6 + 1).toPoint());
  EXPECT_EQ(InFile(0, 0).delay, 333);
  ExpectShows(0, 6);
  // Far from every point nothing changes.
  QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_EQ(panel_->BulletIndex(), 6);

  ChooseGun(3);
  ExpectShows(3, 6);
}

}  // namespace
}  // namespace skarvel
