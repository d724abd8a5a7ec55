// The key setting panel driven through the window, offscreen, over the virtual mouse and
// keyboard: what a user chooses on the panel reaches the device's key table and the profile
// file, keys pressed in the capture field become the keyboard page's key, and the write reports
// what the device said.
#include <gtest/gtest.h>

#include <json/json.h>

#include <linux/input-event-codes.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "devices/KeyTableImage.h"
#include "devices/keyboard/TarvelKeyboardDevice.h"
#include "devices/mouse/TarvelMouseDevice.h"
#include "keys/KeyTables.h"
#include "profiles/JsonFileStore.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/support/DeviceRig.h"
#include "ui/DevicePage.h"
#include "ui/KeyCapture.h"
#include "ui/Language.h"
#include "ui/controls/DeviceKeyButton.h"
#include "ui/panels/KeySetPanel.h"

namespace skarvel {
namespace {

using sim::Attachment;
using sim::Block;
using sim::Product;
using test::Click;
using test::WaitFor;
using test::WindowRig;

// Item indices into the window's device list. Start passes them to WaitReadBack, DeviceAt and
// PageOf. Keys picks the concrete device class by comparing item_ with kMouseItem, so a test must
// pair the mouse attachment with kMouseItem and the keyboard attachment with kKeyboardItem.
constexpr int kMouseItem = 0;
constexpr int kKeyboardItem = 1;
// Native scan codes on key events here are evdev codes plus this offset, so KEY_A (30) is sent as
// 38. PressNative and the CapturedScanKey cases both build their codes this way.
constexpr quint32 kXkbOffset = 8;

// Formats an assignment's three bytes for failure messages: {0x10, 0x08, 0x00} gives "(10 08 00)".
// This is easier to read than the raw struct when EXPECT_EQ fails.
std::string Hex(const KeyAssignment& a) {
  char text[32];
  std::snprintf(text, sizeof text, "(%02X %02X %02X)", a.type, a.param1, a.param2);
  return text;
}

// Drives one device page. Start plugs a single simulated attachment and opens the key page, and
// Control finds named widgets on that page. Held, InTable and InProfile read back the device
// object, the simulated key table memory and the profile file, so a test can check all three after
// each user action.
class KeySetPanelTest : public ::testing::Test {
 public:
  // The order matters. The attachment is plugged before the rig starts, and the page is usable
  // only once the device has been read back. The window must be active before focus and keyboard
  // grabs can be checked.
  void Start(Attachment attachment, int item) {
    item_ = item;
    product_ = item == kMouseItem ? Product::Mouse : Product::Keyboard;
    rig_.bus.Plug(attachment);
    ASSERT_TRUE(rig_.Start());
    ASSERT_TRUE(rig_.WaitReadBack(item));
    device_ = rig_.window->Devices().DeviceAt(item);
    page_ = rig_.window->PageOf(item);
    // If the page's key panel is of another class, this gives null and the test fails before any
    // control is touched.
    panel_ = dynamic_cast<ui::CKeySetControlUI*>(page_->KeyPanel());
    ASSERT_NE(panel_, nullptr);
    rig_.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig_.window.get()));
    // Clicking the key tab switches the device to function 2. That is the key page, where every
    // control looked up below lives.
    Click(Control<QAbstractButton>("key_Op_tab"));
    ASSERT_EQ(device_->CurrentFunction(), 2);
  }

  template <typename T = QWidget>
  T* Control(const std::string& name) const {
    // Returns null both when no widget has that name and when it is not a T, so callers assert on
    // the result before using it.
    return qobject_cast<T*>(page_->Find(name));
  }

  void SelectKey(int key) {
    // The assert catches a click the window refused, as it refuses the last left button. A test
    // that expects a refusal clicks the button directly instead.
    Click(Control<QAbstractButton>("key_" + std::to_string(key)));
    ASSERT_EQ(panel_->Key(), key);
  }

  // A list entry chosen as a user chooses it.
  void Choose(const char* name, int index) {
    auto* combo = Control<QComboBox>(name);
    ASSERT_NE(combo, nullptr) << name;
    ASSERT_LT(index, combo->count()) << name;
    combo->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's pick. It is
    // emitted by hand so that whatever is connected to it runs as it would for a user.
    emit combo->activated(index);
  }
  // Maps a function page number, stored as item data, to its row in the function list. Gives -1 if
  // the list is missing or does not offer that page. Rows and pages differ when a page is left
  // out: on the wired keyboard page 4 is absent, so page 5 sits at row 4.
  int FunctionItem(int page) const {
    auto* combo = Control<QComboBox>("keyset_function_combo");
    for (int i = 0; combo != nullptr && i < combo->count(); ++i) {
      if (combo->itemData(i).toInt() == page) return i;
    }
    return -1;
  }
  void ChooseFunction(int page) {
    const int item = FunctionItem(page);
    ASSERT_GE(item, 0) << "page " << page;
    Choose("keyset_function_combo", item);
  }
  // Gives the page number when the editing area is visible and the stack shows the page the
  // function list has selected. Gives -1 when the editing area is hidden or a control is missing,
  // and -2 when the list and the stack disagree.
  int ShownPage() const {
    auto* combo = Control<QComboBox>("keyset_function_combo");
    auto* pages = Control<QStackedWidget>("function_switch_tablayout");
    if (combo == nullptr || pages == nullptr || Control("keyset_layout")->isHidden()) return -1;
    const int page = combo->currentData().toInt();
    return pages->currentIndex() == page ? page : -2;
  }

  // The focus change is waited for rather than assumed, because the tests go on to check hasFocus
  // and the keyboard grab.
  void Focus(QWidget* w) {
    ASSERT_NE(w, nullptr);
    w->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(WaitFor([w] { return w->hasFocus(); }));
  }
  // Types into an edit and leaves it, as a user tabbing on would.
  void TypeAndLeave(const char* name, const QString& text) {
    auto* edit = Control<QLineEdit>(name);
    ASSERT_NE(edit, nullptr) << name;
    Focus(edit);
    // Selecting all first makes the typed text replace the old one: typing "5" over "3" leaves
    // "5", not "35".
    edit->selectAll();
    QTest::keyClicks(edit, text);
    // Moving focus to the function list is the leaving step. The tests check their expected values
    // only after it.
    Focus(Control("keyset_function_combo"));
  }
  // A key pressed in the capture field with the platform's native code (evdev + 8).
  void PressNative(int evdev, Qt::Key key) {
    auto* edit = Control<QLineEdit>("keyset_keyboard_text_edit");
    // The native virtual key and native modifiers are left at 0 and only the scan code is set.
    // KEY_PAUSE (119) is therefore sent as 127, matching the CapturedScanKey cases.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, evdev + kXkbOffset, 0, 0);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, evdev + kXkbOffset, 0, 0);
    // sendEvent delivers straight to the capture edit and bypasses the window system, so the press
    // and release reach it whichever widget has focus.
    QApplication::sendEvent(edit, &press);
    QApplication::sendEvent(edit, &release);
  }
  void ClickButton(const char* name) { Click(Control<QAbstractButton>(name)); }
  // Both helpers test all three buttons, so a mixed state fails both. A pending change should
  // enable all three; a write or a cancel should disable all three.
  bool ButtonsEnabled() const {
    return Control("key_butt_keysave")->isEnabled() && Control("key_butt_keycancel")->isEnabled() &&
           Control("key_butt_prosave")->isEnabled();
  }
  bool ButtonsDisabled() const {
    return !Control("key_butt_keysave")->isEnabled() &&
           !Control("key_butt_keycancel")->isEnabled() && !Control("key_butt_prosave")->isEnabled();
  }

  // The static_cast trusts item_ to name the class of device_: the mouse item is read as a mouse
  // device and every other item as a keyboard.
  const std::vector<KeyAssignmentEntry>& Keys() const {
    if (item_ == kMouseItem) return static_cast<CTarvelMouseDevice*>(device_)->KeyList();
    return static_cast<CTarvelKeyboardDevice*>(device_)->KeyList();
  }
  // What the device object holds, what its key table holds and what the profile file holds.
  KeyAssignment Held(int key) const { return Keys().at(static_cast<std::size_t>(key)).current; }
  // The key is first mapped to its slot, and each slot takes three bytes, so slot 5 is read from
  // bytes 15 to 17. A table too short for the slot yields the 0xEE triple, which fails any
  // comparison in these tests.
  KeyAssignment InTable(int key) const {
    // SlotMap().at throws for a key outside the map, and gtest reports that as a failure.
    const uint8_t slot = device_->Keys().SlotMap().at(static_cast<std::size_t>(key));
    const std::vector<uint8_t> table = rig_.bus.ReadMemory(product_, Block::KeyTable);
    const std::size_t at = std::size_t{slot} * 3;
    if (at + 3 > table.size()) return {0xEE, 0xEE, 0xEE};
    return {table[at], table[at + 1], table[at + 2]};
  }
  KeyAssignment InProfile(int key) const {
    // The file is read fresh from disk on each call, so it shows whatever the last edit or write
    // left there.
    const Json::Value doc = JsonFileStore().ReadJson(device_->ProfileFilePath());
    const Json::Value& entry = doc["Device"][0]["KeyList"][key]["Assignment"];
    // A missing or non-integer entry becomes the 0xEE triple rather than a decoded zero. JsonCpp
    // yields a null value for an absent path through const operator[].
    return entry.isIntegral() ? KeyAssignment::Decode(entry.asInt64())
                              : KeyAssignment{0xEE, 0xEE, 0xEE};
  }
  QString Text(std::string_view key) const {
    // The key is converted with its explicit size, so a string_view that is not null-terminated is
    // still read correctly.
    return rig_.window->Texts().Text(QString::fromUtf8(key.data(), key.size()));
  }
  // The device's macro list gets `counts.size()` macros (the macro editor's doing).
  void MakeMacros(const std::vector<int>& counts) {
    // The macro list lives in the user data folder, beside the profile files.
    test::MakeMacros(std::filesystem::path(device_->ProfileFilePath()).parent_path().string() + "/",
                     counts);
    // The panels are refreshed after the macro files exist, so the macro page opened afterwards
    // lists them.
    device_->RefreshPanels();
  }

  WindowRig rig_;
  int item_ = kMouseItem;
  Product product_ = Product::Mouse;
  // Held as the base class. Keys and the macro and smart-key steps cast it to the mouse or
  // keyboard class.
  CTarvelUSBDevice* device_ = nullptr;
  ui::DevicePage* page_ = nullptr;
  ui::CKeySetControlUI* panel_ = nullptr;
};

// ---- every function family, chosen on the panel, written and shown again ----

struct FamilyCase {
  // Used as the trace, so a failing family is named in the test output.
  const char* family;
  // The function page number to choose, matched against the function list's item data by
  // FunctionItem.
  int page;
  // The user's edits on that page, run after the page is chosen.
  std::function<void(KeySetPanelTest&)> edit;
  // The three bytes the key should hold afterwards. They are checked in the device object and the
  // profile, and in the key table except for the macro number.
  KeyAssignment expected;
};

// The cases run in order on the same key, and each starts from what the previous one left. The
// last case, the default page, must bring the key back to the factory assignment captured before
// any change. The shortcut case shows that a shortcut is stored with the keyboard family's type
// byte 0x20.
TEST_F(KeySetPanelTest, EachFunctionFamilyReachesTheKeyTableAndTheProfileAndIsShownAgain) {
  Start(Attachment::MouseWired, kMouseItem);
  // Three macros of two events each, so the macro list has an entry at index 1 to choose.
  MakeMacros({2, 2, 2});
  constexpr int kKey = 3;  // the forward button
  // Captured before any case runs; the "default" case expects exactly this back.
  const KeyAssignment factory = Keys().at(kKey).defaultAssignment;

  const std::vector<FamilyCase> cases = {
      {"mouse button",
       1,
       [](KeySetPanelTest& t) { t.Choose("keyset_mousekey_combo", 4); },
       {0x10, 0x08, 0x00}},
      {"swing",
       2,
       [](KeySetPanelTest& t) {
         t.Choose("keyset_mouseswing_combo", 1);
         t.TypeAndLeave("keyset_mouseswing_delay_edit", "3");
         t.TypeAndLeave("keyset_mouseswing_speed_edit", "5");
         t.TypeAndLeave("keyset_mouseswing_num_edit", "5");
       },
       {0x11, 0x35, 0x85}},
      {"wheel down",
       3,
       [](KeySetPanelTest& t) {
         t.Choose("keyset_mousewheel_combo", 1);
         t.TypeAndLeave("keyset_mousewheel_delay_edit", "2");
         t.TypeAndLeave("keyset_mousewheel_speed_edit", "1");
         t.TypeAndLeave("keyset_mousewheel_num_edit", "5");
       },
       {0x12, 0x21, 0xFB}},
      {"sensitivity",
       4,
       [](KeySetPanelTest& t) { t.Choose("keyset_mousedpi_combo", 2); },
       {0x13, 0x03, 0x00}},
      {"fire (non-numeric text reads as 0)",
       5,
       [](KeySetPanelTest& t) {
         t.TypeAndLeave("keyset_mousefire_interval_edit", "40");
         t.TypeAndLeave("keyset_mousefire_num_edit", "x9");
       },
       {0x14, 40, 0}},
      {"keyboard key with Ctrl",
       6,
       [](KeySetPanelTest& t) {
         // Option 1 is the Ctrl option, the same index the capture test finds checked after right
         // Ctrl.
         t.ClickButton("key_ComBox_check_1");
         auto* edit = t.Control<QLineEdit>("keyset_keyboard_text_edit");
         t.Focus(edit);
         QTest::keyClick(edit, Qt::Key_C);
         t.Focus(t.Control("keyset_function_combo"));
       },
       {0x20, 0x01, 0x06}},
      {"media",
       7,
       [](KeySetPanelTest& t) { t.Choose("keyset_media_combo", 1); },
       {0x30, 0xCD, 0x00}},
      {"system",
       8,
       [](KeySetPanelTest& t) { t.Choose("keyset_system_combo", 1); },
       {0x40, 0x02, 0x00}},
      {"macro",
       9,
       [](KeySetPanelTest& t) {
         t.Choose("keyset_macro_combo", 1);
         t.Choose("keyset_macro_over_combo", 2);
       },
       {0x70, 1, 2}},
      {"gun key", 10, [](KeySetPanelTest& t) { t.Choose("keyset_gunkey_combo", 2); }, {0x72, 2, 0}},
      {"shortcut",
       11,
       [](KeySetPanelTest& t) { t.Choose("keyset_combokey_combo", 4); },
       {0x20, 0x10, 0x06}},
      {"default", 0, [](KeySetPanelTest&) {}, factory},
  };

  SelectKey(kKey);
  EXPECT_EQ(ShownPage(), 0) << "a key with its default assignment opens the default page";
  for (const FamilyCase& c : cases) {
    SCOPED_TRACE(c.family);
    ChooseFunction(c.page);
    c.edit(*this);
    // The held assignment is checked before anything is written. The panel puts a change into the
    // device object as soon as a control changes.
    EXPECT_EQ(Held(kKey), c.expected) << Hex(Held(kKey));
    EXPECT_TRUE(ButtonsEnabled());
    // Writing the profile disables the three buttons, leaving nothing pending.
    ClickButton("key_butt_prosave");
    EXPECT_TRUE(ButtonsDisabled());
    EXPECT_EQ(InProfile(kKey), c.expected) << Hex(InProfile(kKey));
    // The key table numbers a macro by its place in the macro area: the only one is first.
    const KeyAssignment table =
        c.page == 9 ? KeyAssignment{c.expected.type, 0, c.expected.param2} : c.expected;
    EXPECT_EQ(InTable(kKey), table) << Hex(InTable(kKey));

    // Another key and back: the panel shows the written function on its page again.
    SelectKey(kKey + 1);
    SelectKey(kKey);
    EXPECT_EQ(ShownPage(), c.page);
    // The panel's entry must equal the expected bytes, including in the macro case, where the
    // table holds a different macro number.
    EXPECT_EQ(panel_->Entry().current, c.expected);
  }
  // The swing page keeps its count text after the panel has shown the later families.
  EXPECT_EQ(Control<QLineEdit>("keyset_mouseswing_num_edit")->text(), QStringLiteral("5"));
  // The default case ran last, so the key is back at its factory assignment.
  EXPECT_EQ(Held(kKey), factory);
}

TEST_F(KeySetPanelTest, MacroRepeatCountShowsOnlyForTheRepeatMode) {
  Start(Attachment::MouseWired, kMouseItem);
  MakeMacros({2, 2, 2});
  SelectKey(4);
  ChooseFunction(9);
  // Macro 2 with over-mode entry 4, the repeat mode. It is the only mode that shows the count
  // field.
  Choose("keyset_macro_combo", 2);
  Choose("keyset_macro_over_combo", 4);
  EXPECT_FALSE(Control("keyset_macro_cycle_layout")->isHidden());
  TypeAndLeave("keyset_macro_cycle_edit", "7");
  // In repeat mode the type byte becomes 0x71 and the third byte carries the typed count 7 in
  // place of the mode.
  EXPECT_EQ(Held(4), (KeyAssignment{0x71, 2, 7}));

  Choose("keyset_macro_over_combo", 2);
  EXPECT_TRUE(Control("keyset_macro_cycle_layout")->isHidden());
  // Back to entry 2, the type returns to 0x70 and the third byte to the mode index 2; the count is
  // dropped.
  EXPECT_EQ(Held(4), (KeyAssignment{0x70, 2, 2}));

  // A macro the list no longer has: nothing is selected, and the key keeps its function.
  ASSERT_TRUE(
      static_cast<CTarvelMouseDevice*>(device_)->StoreKeyAssignment(4, {0x70, 7, 2}).accepted);
  EXPECT_EQ(ShownPage(), 9);
  EXPECT_EQ(Control<QComboBox>("keyset_macro_combo")->currentIndex(), -1);
  EXPECT_EQ(Control<QComboBox>("keyset_macro_over_combo")->currentIndex(), -1);
  // Applying with nothing selected must not overwrite the stored macro number.
  ClickButton("key_butt_keysave");
  EXPECT_EQ(Held(4), (KeyAssignment{0x70, 7, 2}));
}

TEST_F(KeySetPanelTest, TheLastLeftButtonKeepsItsFunctionWhileTheOtherKeysChange) {
  Start(Attachment::MouseWired, kMouseItem);
  // Key 1 becomes a second left button, so that key 0 may be changed.
  SelectKey(1);
  ChooseFunction(1);
  // Mouse-button entry 0 makes key 1 a left button, which the table later shows as {0x10, 0x01,
  // 0}.
  Choose("keyset_mousekey_combo", 0);
  SelectKey(0);
  ChooseFunction(1);
  // Key 0 gets entry 2, {0x10, 0x02, 0}, which leaves key 1 as the only left button.
  Choose("keyset_mousekey_combo", 2);
  ClickButton("key_butt_prosave");
  EXPECT_EQ(InTable(0), (KeyAssignment{0x10, 0x02, 0}));
  EXPECT_EQ(InTable(1), (KeyAssignment{0x10, 0x01, 0}));

  // Key 1 is the last left button now: the window does not hand it to the panel.
  Click(Control<QAbstractButton>("key_1"));
  EXPECT_EQ(ui::LastMessageBoxText(), QStringLiteral("message_text_6"));
  // The panel stays on key 0, and key 1 keeps its left-button function.
  EXPECT_EQ(panel_->Key(), 0);
  EXPECT_EQ(Held(1), (KeyAssignment{0x10, 0x01, 0}));
}

TEST_F(KeySetPanelTest, CancelShowsTheKeyAgainAndDefaultOnTheMouseWaitsForApply) {
  Start(Attachment::MouseWired, kMouseItem);
  SelectKey(2);
  const KeyAssignment factory = Held(2);
  ChooseFunction(7);
  Choose("keyset_media_combo", 3);
  const KeyAssignment media{0x30, 0xB6, 0x00};
  // Choosing a media entry already updates the device object and the profile file, though nothing
  // has reached the key table.
  ASSERT_EQ(Held(2), media);
  ASSERT_EQ(InProfile(2), media);
  // Cancel before writing: the profile holds again what the device holds, and shows it.
  ClickButton("key_butt_keycancel");
  EXPECT_TRUE(ButtonsDisabled());
  EXPECT_EQ(Held(2), factory);
  EXPECT_EQ(InProfile(2), factory);
  // The key table never changed, so it still holds the factory bytes.
  EXPECT_EQ(InTable(2), factory);
  EXPECT_EQ(ShownPage(), 0);

  // Applied and written, a cancel has nothing to take back.
  ChooseFunction(7);
  Choose("keyset_media_combo", 3);
  ClickButton("key_butt_prosave");
  ASSERT_EQ(InTable(2), media);
  // The write says it went through.
  ASSERT_NE(rig_.window->Notice(), nullptr);
  EXPECT_TRUE(rig_.window->Notice()->isVisible());
  EXPECT_EQ(rig_.window->Notice()->text(),
            rig_.window->Texts().Text(QStringLiteral("notice_keys_written_text")));
  // After a write, cancel restores the written state, so the media function stays.
  ClickButton("key_butt_keycancel");
  EXPECT_EQ(InProfile(2), media);
  EXPECT_EQ(ShownPage(), 7);

  // On the mouse this button only opens the default page and leaves the change pending; the key
  // changes when apply is clicked.
  ClickButton("key_butt_keydefalut");
  EXPECT_EQ(ShownPage(), 0);
  EXPECT_TRUE(ButtonsEnabled());
  EXPECT_EQ(Held(2), media) << "the mouse takes the default only with apply";
  ClickButton("key_butt_keysave");
  EXPECT_EQ(Held(2), factory);

  // A function without an editing page (the smart key): the editing area is hidden and apply
  // leaves the key as it is.
  auto* mouse = static_cast<CTarvelMouseDevice*>(device_);
  ASSERT_TRUE(mouse->StoreKeyAssignment(5, {0xA0, 0x02, 0}).accepted);
  SelectKey(5);
  // The page is -1 because the editing area is hidden for this function.
  EXPECT_EQ(ShownPage(), -1);
  ASSERT_TRUE(ButtonsEnabled());
  ClickButton("key_butt_keysave");
  EXPECT_EQ(Held(5), (KeyAssignment{0xA0, 0x02, 0}));
}

// ---- the keyboard ----

int KeyWithSlot(const CTarvelUSBDevice& device, const ui::DevicePage& page, int from) {
  const auto& slotOf = device.Keys().SlotMap();
  for (int k = from; k < static_cast<int>(slotOf.size()); ++k) {
    if (slotOf[static_cast<std::size_t>(k)] < kMaxKeySlots &&
        page.Find("key_" + std::to_string(k)) != nullptr) {
      return k;
    }
  }
  return -1;
}

TEST_F(KeySetPanelTest, KeyboardOffersNoSensitivityOrGunKeyButItsReceiverTypeDoes) {
  Start(Attachment::KeyboardWired, kKeyboardItem);
  // The wired keyboard's list leaves out pages 4 and 10 but offers the macro page.
  EXPECT_EQ(FunctionItem(4), -1);
  EXPECT_EQ(FunctionItem(10), -1);
  EXPECT_GE(FunctionItem(9), 0);
  panel_->SetDeviceType(DeviceTypeCode::KeyboardReceiver);
  // The receiver type offers all twelve families, pages 0 through 11.
  EXPECT_EQ(Control<QComboBox>("keyset_function_combo")->count(), 12);
  EXPECT_GE(FunctionItem(4), 0);
  EXPECT_GE(FunctionItem(10), 0);
  panel_->SetDeviceType(DeviceTypeCode::KeyboardWired);
  // The list keeps its language keys in step with its items (a language change renames them).
  const QStringList keys =
      Control<QComboBox>("keyset_function_combo")->property("itemKeys").toStringList();
  // With pages 4 and 10 dropped again, ten rows remain. Row 4 holds page 5, the fire family, so
  // its key is the fire text.
  ASSERT_EQ(keys.size(), 10);
  EXPECT_EQ(keys[4], QStringLiteral("keyset_fun_fire_text"));
}

TEST_F(KeySetPanelTest, KeysPressedInTheCaptureFieldBecomeTheKeyboardKey) {
  Start(Attachment::KeyboardWired, kKeyboardItem);
  const int key = KeyWithSlot(*device_, *page_, 10);
  ASSERT_GE(key, 0);
  SelectKey(key);
  ChooseFunction(6);
  auto* edit = Control<QLineEdit>("keyset_keyboard_text_edit");
  EXPECT_TRUE(edit->text().isEmpty());
  // Choosing the keyboard family starts with no modifier and no key.
  EXPECT_EQ(Held(key), (KeyAssignment{0x20, 0, 0}));
  Focus(edit);
  // While the field waits, the window holds the keyboard.
  EXPECT_EQ(QWidget::keyboardGrabber(), edit);

  struct Press {
    // Names the step in the trace.
    const char* what;
    // Sends the key to the capture field.
    std::function<void()> press;
    // The bytes the key should hold after this press.
    KeyAssignment expected;
    int option;  // the modifier option checked afterwards, -1 none
    // The text the capture field should show; it is empty after a modifier alone.
    QString text;
  };
  const std::vector<Press> presses = {
      {"right Shift: the Shift option, no key",
       [&] { PressNative(KEY_RIGHTSHIFT, Qt::Key_Shift); },
       {0x20, 0x02, 0x00},
       2,
       QString()},
      {"A without a native code",
       [&] { QTest::keyClick(edit, Qt::Key_A); },
       {0x20, 0x02, 0x04},
       2,
       Text("keyboard_key_A")},
      {"keypad Enter (extended)",
       [&] { PressNative(KEY_KPENTER, Qt::Key_Enter); },
       {0x20, 0x02, 0x58},
       2,
       Text("keyboard_key_Num Enter")},
      {"a consumer key is not a keyboard key",
       [&] { PressNative(KEY_VOLUMEUP, Qt::Key_VolumeUp); },
       {0x20, 0x02, 0x58},
       2,
       Text("keyboard_key_Num Enter")},
      {"right Ctrl",
       [&] { PressNative(KEY_RIGHTCTRL, Qt::Key_Control); },
       {0x20, 0x01, 0x00},
       1,
       QString()},
      {"Pause",
       [&] { PressNative(KEY_PAUSE, Qt::Key_Pause); },
       {0x20, 0x01, 0x48},
       1,
       Text("keyboard_key_Pause")},
  };
  // The steps share state, and each starts from what the previous one left. The volume key step
  // expects the earlier keypad Enter to remain. The right Ctrl step replaces the Shift option and
  // clears both the key and the text.
  for (const Press& p : presses) {
    SCOPED_TRACE(p.what);
    p.press();
    EXPECT_EQ(Held(key), p.expected) << Hex(Held(key));
    EXPECT_EQ(edit->text(), p.text);
    // Only the expected option among the five is checked; an option of -1 leaves all five
    // unchecked.
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(Control<QAbstractButton>("key_ComBox_check_" + std::to_string(i))->isChecked(),
                i == p.option)
          << "option " << i;
    }
  }
  // Leaving the field gives the keyboard back.
  Focus(Control("keyset_function_combo"));
  EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
  ClickButton("key_butt_prosave");
  // Pause with the Ctrl option, the state the last press left, is what the write sends.
  EXPECT_EQ(InTable(key), (KeyAssignment{0x20, 0x01, 0x48}));
  EXPECT_EQ(InProfile(key), (KeyAssignment{0x20, 0x01, 0x48}));

  // Choosing the keyboard family again starts from an empty field and no modifier.
  ChooseFunction(6);
  EXPECT_TRUE(edit->text().isEmpty());
  EXPECT_EQ(Held(key), (KeyAssignment{0x20, 0, 0}));
}

// On the key page every key of the picture tells what it does; a key given another function
// shows that function in place of its legend, and nothing of it remains on the other pages.
TEST_F(KeySetPanelTest, TheKeyPageShowsWhatEachKeyDoes) {
  Start(Attachment::KeyboardWired, kKeyboardItem);
  const int key = KeyWithSlot(*device_, *page_, 10);
  ASSERT_GE(key, 0);
  auto* button = Control<ui::CDeviceKeyButtonUI>("key_" + std::to_string(key));
  ASSERT_NE(button, nullptr);
  // A key on its own function has a tooltip but no assigned legend, so its picture keeps the
  // printed legend.
  EXPECT_FALSE(button->toolTip().isEmpty());
  EXPECT_TRUE(button->AssignedLegend().isEmpty()) << "its own function: its legend";

  SelectKey(key);
  ChooseFunction(8);
  Choose("keyset_system_combo", 0);
  // With a system function the key shows that function's name, the same text as its tooltip and
  // unlike its own legend.
  EXPECT_FALSE(button->AssignedLegend().isEmpty());
  EXPECT_EQ(button->AssignedLegend(), button->toolTip());
  EXPECT_NE(button->AssignedLegend(), button->KeyLegend());

  // The light tab clears both the assigned legend and the tooltip.
  Click(Control<QAbstractButton>("deng_Op_tab"));
  EXPECT_TRUE(button->AssignedLegend().isEmpty());
  EXPECT_TRUE(button->toolTip().isEmpty());
}

// A mouse's buttons are numbered on the picture, and the list under the editing area says what
// each number does, following a change.
TEST_F(KeySetPanelTest, TheMousePageNumbersItsButtonsAndListsTheirFunctions) {
  Start(Attachment::MouseWired, kMouseItem);
  auto* list = Control<QLabel>("key_assignment_list");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  auto* second = Control<ui::CDeviceKeyButtonUI>("key_2");
  ASSERT_NE(second, nullptr);
  // A mouse button carries its number as its assigned legend even on its own function, unlike a
  // keyboard key.
  const QString number = second->AssignedLegend();
  ASSERT_FALSE(number.isEmpty());
  const QString before = second->toolTip();
  // Each list line is the bold number, two non-breaking spaces and the button's function text.
  EXPECT_TRUE(list->text().contains(QStringLiteral("<b>%1</b>&nbsp;&nbsp;%2").arg(number, before)));

  SelectKey(2);
  ChooseFunction(7);
  Choose("keyset_media_combo", 3);
  EXPECT_NE(second->toolTip(), before);
  EXPECT_EQ(second->AssignedLegend(), number);
  // The tooltip is HTML-escaped because the list label holds rich text.
  EXPECT_TRUE(list->text().contains(second->toolTip().toHtmlEscaped()));

  Click(Control<QAbstractButton>("deng_Op_tab"));
  EXPECT_FALSE(list->isVisible());
  EXPECT_TRUE(second->AssignedLegend().isEmpty());
}

TEST_F(KeySetPanelTest, KeyboardDefaultIsWrittenAtOnce) {
  Start(Attachment::KeyboardWired, kKeyboardItem);
  const int key = KeyWithSlot(*device_, *page_, 10);
  ASSERT_GE(key, 0);
  SelectKey(key);
  const KeyAssignment factory = Held(key);
  ChooseFunction(8);
  Choose("keyset_system_combo", 0);
  ClickButton("key_butt_prosave");
  // System entry 0 gives {0x40, 0x01, 0}; entry 1 in the family test gave 0x02.
  ASSERT_EQ(InTable(key), (KeyAssignment{0x40, 0x01, 0}));

  // On the keyboard the default button writes at once: the table and the profile return to factory
  // with no apply or write, unlike on the mouse.
  ClickButton("key_butt_keydefalut");
  EXPECT_EQ(ShownPage(), 0);
  EXPECT_EQ(InTable(key), factory);
  EXPECT_EQ(InProfile(key), factory);
}

TEST_F(KeySetPanelTest, WriteReportsMacrosThatDoNotFitAndFailedWrites) {
  Start(Attachment::KeyboardWired, kKeyboardItem);
  // Far more events than the macro area holds.
  MakeMacros({4000});
  const int key = KeyWithSlot(*device_, *page_, 10);
  ASSERT_GE(key, 0);
  SelectKey(key);
  ChooseFunction(9);
  Choose("keyset_macro_combo", 0);
  Choose("keyset_macro_over_combo", 0);
  // The table as it stands before the write, to show afterwards that nothing reached it.
  const std::vector<uint8_t> tableBefore = rig_.bus.ReadMemory(Product::Keyboard, Block::KeyTable);
  ClickButton("key_butt_prosave");
  // The message text has one %d. Splitting on it gives the text before and after the number, and
  // what lies between in the shown message must be a positive number. For parts "a " and " b" and
  // the shown text "a 12 b", mid gives "12".
  const QStringList parts = Text("message_text_16").split(QStringLiteral("%d"));
  ASSERT_EQ(parts.size(), 2);
  const QString shown = ui::LastMessageBoxText();
  ASSERT_TRUE(shown.startsWith(parts[0]) && shown.endsWith(parts[1])) << shown.toStdString();
  EXPECT_GT(shown.mid(parts[0].size(), shown.size() - parts[0].size() - parts[1].size()).toInt(),
            0);
  EXPECT_TRUE(ButtonsEnabled()) << "nothing was written: the changes are still pending";
  EXPECT_EQ(rig_.bus.ReadMemory(Product::Keyboard, Block::KeyTable), tableBefore);

  // A device that refuses every command: the write fails with its message.
  ChooseFunction(7);
  Choose("keyset_media_combo", 2);
  // One fault is injected per frame number from 1 to 16, so every frame of the write up to the
  // sixteenth meets a fault.
  for (uint32_t frame = 1; frame <= 16; ++frame) {
    sim::Fault fault;
    fault.frame = frame;
    rig_.bus.InjectFault(Attachment::KeyboardWired, fault);
  }
  ClickButton("key_butt_prosave");
  // The faults are cleared right after the write, so they do not outlast this step.
  rig_.bus.ClearFaults(Attachment::KeyboardWired);
  EXPECT_EQ(ui::LastMessageBoxText(), QStringLiteral("message_text_7"));
  // After the failed write the buttons are disabled, while the table shows the device kept its old
  // bytes.
  EXPECT_TRUE(ButtonsDisabled());
  EXPECT_EQ(rig_.bus.ReadMemory(Product::Keyboard, Block::KeyTable), tableBefore);
}

// ---- recognising a pressed key ----

TEST(CapturedScanKey, NativeCodesAndQtKeysFindTheirKeyboardRows) {
  struct Case {
    quint32 native;  // evdev + 8, or 0 for an event without one
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* row;  // the keyboard table row found, nullptr for none
  };
  // With a native code the row is found even when the Qt key is unknown (KEY_RO). With a native
  // code of 0 the Qt key and modifiers decide: the keypad modifier separates Num 5 from 5, and
  // Shift with ! still finds the 1 key.
  const Case cases[] = {
      {KEY_A + kXkbOffset, Qt::Key_A, {}, "keyboard_key_A"},
      {KEY_ENTER + kXkbOffset, Qt::Key_Return, {}, "keyboard_key_Enter"},
      {KEY_KPENTER + kXkbOffset, Qt::Key_Enter, Qt::KeypadModifier, "keyboard_key_Num Enter"},
      {KEY_KPASTERISK + kXkbOffset, Qt::Key_Asterisk, Qt::KeypadModifier, "keyboard_key_Num *"},
      {KEY_SYSRQ + kXkbOffset, Qt::Key_Print, {}, "keyboard_key_Print Scr"},
      {KEY_NUMLOCK + kXkbOffset, Qt::Key_NumLock, {}, "keyboard_key_Num Lock"},
      {KEY_PAUSE + kXkbOffset, Qt::Key_Pause, {}, "keyboard_key_Pause"},
      {KEY_RIGHTSHIFT + kXkbOffset, Qt::Key_Shift, {}, "keyboard_key_RShift"},
      {KEY_LEFTSHIFT + kXkbOffset, Qt::Key_Shift, {}, "keyboard_key_LShift"},
      {KEY_RIGHTALT + kXkbOffset, Qt::Key_AltGr, {}, "keyboard_key_RAlt"},
      {KEY_LEFTMETA + kXkbOffset, Qt::Key_Meta, {}, "keyboard_key_LWin"},
      {KEY_COMPOSE + kXkbOffset, Qt::Key_Menu, {}, "keyboard_key_App"},
      {KEY_HOME + kXkbOffset, Qt::Key_Home, {}, "keyboard_key_Home"},
      {KEY_KP7 + kXkbOffset, Qt::Key_Home, Qt::KeypadModifier, "keyboard_key_Num 7"},
      {KEY_102ND + kXkbOffset, Qt::Key_Less, {}, "keyboard_key_K45"},
      {KEY_RO + kXkbOffset, Qt::Key_unknown, {}, "keyboard_key_K56"},
      {KEY_YEN + kXkbOffset, Qt::Key_yen, {}, "keyboard_key_K14"},
      {KEY_HANGEUL + kXkbOffset, Qt::Key_Hangul, {}, "keyboard_key_K151"},
      {KEY_HANJA + kXkbOffset, Qt::Key_Hangul_Hanja, {}, "keyboard_key_K150"},
      {KEY_F12 + kXkbOffset, Qt::Key_F12, {}, "keyboard_key_F12"},
      {KEY_VOLUMEUP + kXkbOffset, Qt::Key_VolumeUp, {}, nullptr},
      {3, Qt::Key_A, {}, nullptr},  // below the evdev range: no key of ours
      {0, Qt::Key_Q, {}, "keyboard_key_Q"},
      {0, Qt::Key_Exclam, Qt::ShiftModifier, "keyboard_key_1"},
      {0, Qt::Key_F7, {}, "keyboard_key_F7"},
      {0, Qt::Key_5, Qt::KeypadModifier, "keyboard_key_Num 5"},
      {0, Qt::Key_5, {}, "keyboard_key_5"},
      {0, Qt::Key_Period, Qt::KeypadModifier, "keyboard_key_Decimal"},
      {0, Qt::Key_Slash, Qt::KeypadModifier, "keyboard_key_Num /"},
      {0, Qt::Key_Delete, {}, "keyboard_key_Delete"},
      {0, Qt::Key_Control, {}, "keyboard_key_LCtrl"},
      {0, Qt::Key_VolumeDown, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row != nullptr ? c.row : "none");
    // Two traces, so a failure names both the expected row and the native code.
    SCOPED_TRACE(c.native);
    const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.native, 0, 0);
    const std::optional<ScanKey> scan = ui::CapturedScanKey(event);
    // Gives -1 when no scan code is captured or no row matches it.
    const int row = scan ? FindKeyByScan(scan->code, scan->extended) : -1;
    if (c.row == nullptr) {
      EXPECT_EQ(row, -1);
      continue;
    }
    ASSERT_GE(row, 0);
    EXPECT_EQ(KeyboardKeyRows()[static_cast<std::size_t>(row)].nameKey, c.row);
  }
}

}  // namespace
}  // namespace skarvel
