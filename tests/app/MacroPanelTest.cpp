// The macro tab of the mouse and keyboard pages, driven through the window as a user drives it,
// over the virtual devices: the macro list and its files, events recorded from keys and mouse
// buttons carrying native codes, events inserted and moved by hand, and the macro area a written
// macro reaches.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <string>
#include <vector>

#include "devices/TarvelUSBDevice.h"
#include "macros/MacroLibrary.h"
#include "platform/DataPaths.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/cli/CliTestSupport.h"
#include "ui/DevicePage.h"
#include "ui/MessageBox.h"
#include "ui/panels/MacroPanel.h"

namespace skarvel {
namespace {

using sim::Attachment;
using test::Click;
using test::WaitFor;
using test::WindowRig;
using Panel = ui::CMacroControlUI;

constexpr int kMouseItem = 0;
constexpr quint32 kXkbOffset = 8;
constexpr int kEvdevA = 30, kEvdevB = 48;

// A macro event as the tests write them: press or release, button, kind, delay.
MacroEvent Event(MacroAction action, uint8_t button, uint8_t type, uint16_t delay) {
  return MacroEvent{action, button, type, delay};
}
constexpr auto kDown = MacroAction::kDown;
constexpr auto kUp = MacroAction::kUp;
constexpr uint8_t kUsageA = 0x04, kUsageB = 0x05;

class MacroPanelTest : public ::testing::Test {
 protected:
  void Start() {
    rig_.bus.Plug(Attachment::MouseWired);
    ASSERT_TRUE(rig_.Start());
    ASSERT_TRUE(rig_.WaitReadBack(kMouseItem));
    device_ = rig_.window->Devices().DeviceAt(kMouseItem);
    page_ = rig_.window->PageOf(kMouseItem);
    panel_ = page_->PanelOf<Panel>();
    ASSERT_NE(panel_, nullptr);
    panel_->SetClock([this] { return now_; });
    rig_.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig_.window.get()));
    Click(Control<QAbstractButton>("macro_Op_tab"));
  }
  template <typename T = QWidget>
  T* Control(const std::string& name) const {
    return qobject_cast<T*>(page_->Find(name));
  }
  void Press(const char* button) { Click(Control<QAbstractButton>(button)); }
  QListWidget* Names() const { return Control<QListWidget>("macro_name_list"); }
  QListWidget* Rows() const { return Control<QListWidget>("macro_action_list"); }
  // A new macro, selected.
  void AddMacro() {
    const int before = Names()->count();
    Press("macro_btn_name_add");
    ASSERT_EQ(Names()->count(), before + 1);
    ASSERT_EQ(Names()->currentRow(), before);
  }
  // A key as the desktop delivers it: with its native code (evdev + 8).
  void Key(QEvent::Type type, int evdev, Qt::Key key, bool repeat = false) {
    QKeyEvent event(type, key, Qt::NoModifier, evdev + kXkbOffset, 0, 0, QString(), repeat);
    QApplication::sendEvent(Rows(), &event);
  }
  void Mouse(QEvent::Type type, Qt::MouseButton button, QWidget* on) {
    const QPointF at(on->width() / 2.0, on->height() / 2.0);
    QMouseEvent event(type, at, on->mapToGlobal(at), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(on, &event);
  }
  // The events of the selected macro as its file holds them.
  std::vector<MacroEvent> InFile() const {
    MacroLibrary library;
    library.SetFolder(UserDataFolder(device_->KindName()));
    library.LoadList();
    return library.LoadEvents(Names()->currentRow());
  }
  // Chooses an item of the events' menu, as a right click on the list and a click on the item.
  void ChooseFromMenu(const char* item) {
    emit Rows()->customContextMenuRequested(QPoint(4, 4));
    auto* menu = Rows()->findChild<QMenu*>(QStringLiteral("macro_action_menu"));
    ASSERT_NE(menu, nullptr);
    auto* action = menu->findChild<QAction*>(QString::fromLatin1(item));
    ASSERT_NE(action, nullptr) << item;
    action->trigger();
    menu->close();
  }

  WindowRig rig_;
  CTarvelUSBDevice* device_ = nullptr;
  ui::DevicePage* page_ = nullptr;
  Panel* panel_ = nullptr;
  qint64 now_ = 1000;
};

// New, rename and delete reach the list file the command-line tool reads, and the key page's
// macro choice follows.
TEST_F(MacroPanelTest, TheMacroListFollowsTheFilesAndTheKeyPage) {
  Start();
  AddMacro();
  AddMacro();
  MacroLibrary files;
  files.SetFolder(UserDataFolder(device_->KindName()));
  files.LoadList();
  ASSERT_EQ(files.size(), 2u);

  auto* name = Control<QLineEdit>("macro_edit_macroname");
  name->setText(QStringLiteral("Reload"));
  Press("macro_btn_name_edit");
  EXPECT_EQ(Names()->item(1)->text(), QStringLiteral("Reload"));
  EXPECT_TRUE(name->text().isEmpty());
  auto* keyMacros = Control<QComboBox>("keyset_macro_combo");
  ASSERT_NE(keyMacros, nullptr);
  EXPECT_NE(keyMacros->findText(QStringLiteral("Reload")), -1);

  // A name another macro has is refused and said so.
  Names()->setCurrentRow(0);
  panel_->HandleEvent(ui::UiEvent{QStringLiteral("itemselect"), Names(), Names()->objectName()});
  name->setText(QStringLiteral("reload"));
  Press("macro_btn_name_edit");
  EXPECT_EQ(ui::LastMessageBoxText(), QStringLiteral("message_text_5"));
  files.LoadList();
  EXPECT_EQ(files.names()[1], "Reload");

  Names()->setCurrentRow(1);
  panel_->HandleEvent(ui::UiEvent{QStringLiteral("itemselect"), Names(), Names()->objectName()});
  Press("macro_btn_name_sub");
  files.LoadList();
  EXPECT_EQ(files.size(), 1u);
  EXPECT_EQ(keyMacros->findText(QStringLiteral("Reload")), -1);
}

// Recording at the end, timed as it happened: a key held 300 ms, auto-repeat taken once, a mouse
// press repeated without a release taken once, and the stop click left out.
TEST_F(MacroPanelTest, RecordingTakesKeysAndButtonsAsTheyHappened) {
  Start();
  AddMacro();
  Press("macro_btn_starredio");
  ASSERT_TRUE(panel_->Recording());
  EXPECT_FALSE(Control("macro_btn_starredio")->isVisible());
  // The window holds the keyboard and the mouse: nothing reaches another program.
  EXPECT_EQ(QWidget::keyboardGrabber(), rig_.window.get());
  EXPECT_EQ(QWidget::mouseGrabber(), rig_.window.get());

  now_ += 120;
  Key(QEvent::KeyPress, kEvdevA, Qt::Key_A);
  now_ += 300;
  Key(QEvent::KeyPress, kEvdevA, Qt::Key_A, true);  // held: the desktop repeats it
  Key(QEvent::KeyRelease, kEvdevA, Qt::Key_A);
  // Until a further event comes, the last row's delay is 0.
  EXPECT_EQ(panel_->ShownEvents().back().delay, 0);
  now_ += 40;
  Mouse(QEvent::MouseButtonPress, Qt::RightButton, Rows());
  Mouse(QEvent::MouseButtonPress, Qt::RightButton, Rows());
  now_ += 10;
  Mouse(QEvent::MouseButtonRelease, Qt::RightButton, Rows());
  // The stop button's click ends the recording and is not part of it.
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Control("macro_btn_stopredio"));
  Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Control("macro_btn_stopredio"));
  EXPECT_FALSE(panel_->Recording());
  EXPECT_TRUE(Control("macro_btn_starredio")->isVisible());
  EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

  const std::vector<MacroEvent> expected = {
      Event(kDown, kUsageA, kMacroKey, 300),
      Event(kUp, kUsageA, kMacroKey, 40),
      Event(kDown, 2, kMacroMouseButton, 10),
      Event(kUp, 2, kMacroMouseButton, 0),
  };
  EXPECT_EQ(panel_->ShownEvents(), expected);
  EXPECT_EQ(InFile(), expected);
}

// Recording with the fixed delay takes it from its field, at most 65535; recording before and
// after the selected row, and re-assigning a row, keep the other rows and the row's delay.
TEST_F(MacroPanelTest, RecordingBeforeAfterAndReassigningPlaceTheirEvents) {
  Start();
  AddMacro();
  auto* fixed = Control<QLineEdit>("macro_fixed_time_edit");
  fixed->setText(QStringLiteral("99999"));
  Click(Control<QAbstractButton>("macro_check_time"));
  Press("macro_btn_starredio");
  EXPECT_EQ(fixed->text(), QStringLiteral("65535"));
  fixed->setText(QStringLiteral("70"));
  Press("macro_btn_stopredio");
  fixed->setText(QStringLiteral("70"));
  Press("macro_btn_starredio");
  Key(QEvent::KeyPress, kEvdevA, Qt::Key_A);
  Key(QEvent::KeyRelease, kEvdevA, Qt::Key_A);
  Press("macro_btn_stopredio");
  ASSERT_EQ(panel_->ShownEvents(), (std::vector<MacroEvent>{Event(kDown, kUsageA, kMacroKey, 70),
                                                            Event(kUp, kUsageA, kMacroKey, 70)}));

  // Before the first row, nothing timed: B's press lands first, the A press stays selected.
  Rows()->setCurrentRow(0);
  ChooseFromMenu("redio_previous_ignore_time");
  Key(QEvent::KeyPress, kEvdevB, Qt::Key_B);
  Press("macro_btn_stopredio");
  EXPECT_EQ(panel_->SelectedRow(), 1);
  // Re-assigning the selected row (A's press) to B keeps its action and delay.
  ChooseFromMenu("macro_action_edit");
  Key(QEvent::KeyPress, kEvdevB, Qt::Key_B);
  Key(QEvent::KeyRelease, kEvdevB, Qt::Key_B);
  Press("macro_btn_stopredio");
  EXPECT_EQ(panel_->ShownEvents(), (std::vector<MacroEvent>{Event(kDown, kUsageB, kMacroKey, 0),
                                                            Event(kDown, kUsageB, kMacroKey, 70),
                                                            Event(kUp, kUsageA, kMacroKey, 70)}));
  EXPECT_EQ(InFile(), panel_->ShownEvents());
}

// Mouse events inserted by hand land after the selected row (after the first with none), with
// the fixed delay; rows move, go, and are written at once.
TEST_F(MacroPanelTest, EventsInsertedAndMovedByHandAreWrittenAtOnce) {
  Start();
  AddMacro();
  ChooseFromMenu("left_click");
  const MacroEvent leftDown = Event(kDown, 1, kMacroMouseButton, 50);
  const MacroEvent leftUp = Event(kUp, 1, kMacroMouseButton, 50);
  EXPECT_EQ(InFile(), (std::vector<MacroEvent>{leftDown, leftUp}));

  ChooseFromMenu("back_down");
  Rows()->setCurrentRow(-1);
  Control<QLineEdit>("mouse_x_left_edit")->setText(QStringLiteral("300"));  // 8 bits: 44
  Press("macro_inset_moveleftkey_btn");
  const MacroEvent left = Event(kDown, 44, kMacroMoveHorizontal, 50);
  const MacroEvent back = Event(kDown, 8, kMacroMouseButton, 50);
  EXPECT_EQ(InFile(), (std::vector<MacroEvent>{leftDown, left, leftUp, back}));

  Rows()->setCurrentRow(3);
  Press("macro_btn_uptop");
  Press("macro_btn_down");
  EXPECT_EQ(InFile(), (std::vector<MacroEvent>{leftDown, back, left, leftUp}));
  // A delay typed into a row is written when the field is left.
  auto* delay = Rows()->itemWidget(Rows()->item(0))->findChild<QLineEdit*>("macro_delay");
  ASSERT_NE(delay, nullptr);
  delay->setText(QStringLiteral("1234"));
  emit delay->editingFinished();
  EXPECT_EQ(InFile().front().delay, 1234);
  Press("macro_btn_delete");
  EXPECT_EQ(InFile().size(), 3u);
  Press("macro_btn_deleteall");
  EXPECT_TRUE(InFile().empty());
}

// A recording the window cannot keep (the window is hidden) stops, keeps what it had and says so.
TEST_F(MacroPanelTest, LosingTheWindowStopsRecordingAndSaysSo) {
  Start();
  AddMacro();
  Press("macro_btn_starredio");
  Key(QEvent::KeyPress, kEvdevA, Qt::Key_A);
  rig_.window->hide();
  EXPECT_FALSE(panel_->Recording());
  ASSERT_NE(rig_.window->Notice(), nullptr);
  EXPECT_EQ(rig_.window->Notice()->text(),
            rig_.window->Texts().Text(QStringLiteral("notice_recording_stopped_text")));
  EXPECT_EQ(InFile().size(), 1u);

  // Nor does a recording go on while the computer sleeps.
  rig_.window->show();
  Press("macro_btn_starredio");
  ASSERT_TRUE(panel_->Recording());
  rig_.window->OnSuspend();
  EXPECT_FALSE(panel_->Recording());
  rig_.window->OnResume();
}

// A recorded macro given to a key reaches the device's macro area with "save to device", as the
// same macro imported and written by skarvelctl does.
TEST_F(MacroPanelTest, ARecordedMacroGivenToAKeyReachesTheDevice) {
  Start();
  AddMacro();
  Press("macro_btn_starredio");
  Key(QEvent::KeyPress, kEvdevB, Qt::Key_B);
  now_ += 25;
  Key(QEvent::KeyRelease, kEvdevB, Qt::Key_B);
  Press("macro_btn_stopredio");
  const std::vector<MacroEvent> recorded = InFile();
  ASSERT_EQ(recorded.size(), 2u);

  Click(Control<QAbstractButton>("key_Op_tab"));
  Click(Control<QAbstractButton>("key_2"));
  auto* functions = Control<QComboBox>("keyset_function_combo");
  const int macroPage = functions->findData(9);
  ASSERT_GE(macroPage, 0);
  functions->setCurrentIndex(macroPage);
  emit functions->activated(macroPage);
  auto* macros = Control<QComboBox>("keyset_macro_combo");
  macros->setCurrentIndex(0);
  emit macros->activated(0);
  Press("key_butt_prosave");

  std::vector<uint8_t> played;
  for (const MacroEvent& event : recorded) {
    const MacroEventBytes bytes = EncodeEvent(event);
    played.insert(played.end(), bytes.begin(), bytes.end());
  }
  const std::vector<uint8_t> area = rig_.bus.ReadMemory(sim::Product::Mouse, sim::Block::MacroArea);
  EXPECT_NE(std::search(area.begin(), area.end(), played.begin(), played.end()), area.end());

  test::TempDir dir;
  const std::string file = (dir / "Recorded.mac").string();
  ASSERT_TRUE(panel_->Library().ExportMacro(0, file));
  rig_.window->Shutdown();
  test::ScopedXdgHome elsewhere;
  sim::VirtualBus bus;
  bus.Plug(Attachment::MouseWired);
  for (const std::vector<std::string>& line :
       {std::vector<std::string>{"mouse", "macro", "import", file},
        std::vector<std::string>{"mouse", "key", "3", "0x70", "0", "1"},
        std::vector<std::string>{"mouse", "macro", "write"}}) {
    const cli::test::CliRun run = cli::test::CliOn(bus, line);
    ASSERT_EQ(run.code, 0) << run.err;
  }
  EXPECT_EQ(bus.ReadMemory(sim::Product::Mouse, sim::Block::MacroArea), area);
}

}  // namespace
}  // namespace skarvel
