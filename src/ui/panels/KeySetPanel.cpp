#include "ui/panels/KeySetPanel.h"

#include <linux/input-event-codes.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSize>
#include <QStackedWidget>

#include "devices/TarvelUSBDevice.h"
#include "ui/DevicePage.h"
#include "ui/Language.h"
#include "ui/UiNotify.h"

namespace skarvel::ui {
namespace {

constexpr const char* kModifierOptionPrefix = "key_ComBox_check_";
constexpr int kModifierOptionCount = 5;
constexpr int kMacroItemHeight = 30;
// The Language's memory of a combo's item keys: a refilled list keeps its own texts.
constexpr const char* kItemKeysProperty = "itemKeys";

// ---- scan codes of pressed keys ----

struct EvdevScan {
  int evdev;
  ScanKey scan;
};

// Keys past the range where evdev and set-1 codes coincide, with the scan code and extended flag
// the keyboard table recognises them by.
constexpr EvdevScan kEvdevBeyondSet1[] = {
    {KEY_RO, {0x73, false}},
    {KEY_KATAKANAHIRAGANA, {0x70, false}},
    {KEY_HENKAN, {0x79, false}},
    {KEY_MUHENKAN, {0x7B, false}},
    {KEY_KPENTER, {0x1C, true}},
    {KEY_RIGHTCTRL, {0x1D, true}},
    {KEY_KPSLASH, {0x35, true}},
    {KEY_SYSRQ, {0x37, true}},
    {KEY_RIGHTALT, {0x38, true}},
    {KEY_HOME, {0x47, true}},
    {KEY_UP, {0x48, true}},
    {KEY_PAGEUP, {0x49, true}},
    {KEY_LEFT, {0x4B, true}},
    {KEY_RIGHT, {0x4D, true}},
    {KEY_END, {0x4F, true}},
    {KEY_DOWN, {0x50, true}},
    {KEY_PAGEDOWN, {0x51, true}},
    {KEY_INSERT, {0x52, true}},
    {KEY_DELETE, {0x53, true}},
    {KEY_PAUSE, {0x45, false}},
    {KEY_KPCOMMA, {0x7E, false}},
    // Hangul is the HID usage LANG1, Hanja LANG2.
    {KEY_HANGEUL, {0x72, false}},
    {KEY_HANJA, {0x71, false}},
    {KEY_YEN, {0x7D, false}},
    {KEY_LEFTMETA, {0x5B, true}},
    {KEY_RIGHTMETA, {0x5C, true}},
    {KEY_COMPOSE, {0x5D, true}},
};

std::optional<ScanKey> ScanOfEvdev(int code) {
  // Up to F12 an evdev code is the set-1 code of the same key. Right Shift and Num Lock are
  // extended keys for the keyboard table although their set-1 codes carry no prefix.
  if (code >= KEY_ESC && code <= KEY_F12) {
    return ScanKey{static_cast<uint8_t>(code), code == KEY_RIGHTSHIFT || code == KEY_NUMLOCK};
  }
  for (const EvdevScan& e : kEvdevBeyondSet1) {
    if (e.evdev == code) return e.scan;
  }
  return std::nullopt;
}

struct QtKeyEvdev {
  int key;
  int evdev;
};

constexpr int kLetterEvdev[26] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                  KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                  KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};

// Keys of the main block by their Qt key; shifted symbols name the key they are typed with (US
// layout), which is all a synthesised event without a native code can tell.
constexpr QtKeyEvdev kQtMainKeys[] = {
    {Qt::Key_0, KEY_0},
    {Qt::Key_Minus, KEY_MINUS},
    {Qt::Key_Underscore, KEY_MINUS},
    {Qt::Key_Equal, KEY_EQUAL},
    {Qt::Key_Plus, KEY_EQUAL},
    {Qt::Key_BracketLeft, KEY_LEFTBRACE},
    {Qt::Key_BraceLeft, KEY_LEFTBRACE},
    {Qt::Key_BracketRight, KEY_RIGHTBRACE},
    {Qt::Key_BraceRight, KEY_RIGHTBRACE},
    {Qt::Key_Backslash, KEY_BACKSLASH},
    {Qt::Key_Bar, KEY_BACKSLASH},
    {Qt::Key_Semicolon, KEY_SEMICOLON},
    {Qt::Key_Colon, KEY_SEMICOLON},
    {Qt::Key_Apostrophe, KEY_APOSTROPHE},
    {Qt::Key_QuoteDbl, KEY_APOSTROPHE},
    {Qt::Key_QuoteLeft, KEY_GRAVE},
    {Qt::Key_AsciiTilde, KEY_GRAVE},
    {Qt::Key_Comma, KEY_COMMA},
    {Qt::Key_Less, KEY_COMMA},
    {Qt::Key_Period, KEY_DOT},
    {Qt::Key_Greater, KEY_DOT},
    {Qt::Key_Slash, KEY_SLASH},
    {Qt::Key_Question, KEY_SLASH},
    {Qt::Key_Exclam, KEY_1},
    {Qt::Key_At, KEY_2},
    {Qt::Key_NumberSign, KEY_3},
    {Qt::Key_Dollar, KEY_4},
    {Qt::Key_Percent, KEY_5},
    {Qt::Key_AsciiCircum, KEY_6},
    {Qt::Key_Ampersand, KEY_7},
    {Qt::Key_Asterisk, KEY_8},
    {Qt::Key_ParenLeft, KEY_9},
    {Qt::Key_ParenRight, KEY_0},
    {Qt::Key_Return, KEY_ENTER},
    {Qt::Key_Enter, KEY_KPENTER},
    {Qt::Key_Escape, KEY_ESC},
    {Qt::Key_Backspace, KEY_BACKSPACE},
    {Qt::Key_Tab, KEY_TAB},
    {Qt::Key_Backtab, KEY_TAB},
    {Qt::Key_Space, KEY_SPACE},
    {Qt::Key_CapsLock, KEY_CAPSLOCK},
    {Qt::Key_F11, KEY_F11},
    {Qt::Key_F12, KEY_F12},
    {Qt::Key_Print, KEY_SYSRQ},
    {Qt::Key_ScrollLock, KEY_SCROLLLOCK},
    {Qt::Key_Pause, KEY_PAUSE},
    {Qt::Key_Insert, KEY_INSERT},
    {Qt::Key_Home, KEY_HOME},
    {Qt::Key_PageUp, KEY_PAGEUP},
    {Qt::Key_Delete, KEY_DELETE},
    {Qt::Key_End, KEY_END},
    {Qt::Key_PageDown, KEY_PAGEDOWN},
    {Qt::Key_Right, KEY_RIGHT},
    {Qt::Key_Left, KEY_LEFT},
    {Qt::Key_Down, KEY_DOWN},
    {Qt::Key_Up, KEY_UP},
    {Qt::Key_NumLock, KEY_NUMLOCK},
    {Qt::Key_Menu, KEY_COMPOSE},
    // Qt does not tell left from right here: the left key stands for both.
    {Qt::Key_Control, KEY_LEFTCTRL},
    {Qt::Key_Shift, KEY_LEFTSHIFT},
    {Qt::Key_Alt, KEY_LEFTALT},
    {Qt::Key_Meta, KEY_LEFTMETA},
    {Qt::Key_Super_L, KEY_LEFTMETA},
    {Qt::Key_Super_R, KEY_RIGHTMETA},
    {Qt::Key_AltGr, KEY_RIGHTALT},
    {Qt::Key_Muhenkan, KEY_MUHENKAN},
    {Qt::Key_Henkan, KEY_HENKAN},
    {Qt::Key_Hiragana_Katakana, KEY_KATAKANAHIRAGANA},
    {Qt::Key_Hangul, KEY_HANGEUL},
    {Qt::Key_Hangul_Hanja, KEY_HANJA},
    {Qt::Key_yen, KEY_YEN},
};

// Keys that carry Qt's keypad flag; with Num Lock off the keypad reports navigation keys.
constexpr QtKeyEvdev kQtKeypadKeys[] = {
    {Qt::Key_0, KEY_KP0},           {Qt::Key_1, KEY_KP1},
    {Qt::Key_2, KEY_KP2},           {Qt::Key_3, KEY_KP3},
    {Qt::Key_4, KEY_KP4},           {Qt::Key_5, KEY_KP5},
    {Qt::Key_6, KEY_KP6},           {Qt::Key_7, KEY_KP7},
    {Qt::Key_8, KEY_KP8},           {Qt::Key_9, KEY_KP9},
    {Qt::Key_Slash, KEY_KPSLASH},   {Qt::Key_Asterisk, KEY_KPASTERISK},
    {Qt::Key_Minus, KEY_KPMINUS},   {Qt::Key_Plus, KEY_KPPLUS},
    {Qt::Key_Enter, KEY_KPENTER},   {Qt::Key_Period, KEY_KPDOT},
    {Qt::Key_Comma, KEY_KPDOT},     {Qt::Key_Insert, KEY_KP0},
    {Qt::Key_End, KEY_KP1},         {Qt::Key_Down, KEY_KP2},
    {Qt::Key_PageDown, KEY_KP3},    {Qt::Key_Left, KEY_KP4},
    {Qt::Key_Clear, KEY_KP5},       {Qt::Key_Right, KEY_KP6},
    {Qt::Key_Home, KEY_KP7},        {Qt::Key_Up, KEY_KP8},
    {Qt::Key_PageUp, KEY_KP9},      {Qt::Key_Delete, KEY_KPDOT},
    {Qt::Key_NumLock, KEY_NUMLOCK},
};

int EvdevOfQtKey(int key, bool keypad) {
  if (keypad) {
    for (const QtKeyEvdev& k : kQtKeypadKeys) {
      if (k.key == key) return k.evdev;
    }
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return kLetterEvdev[key - Qt::Key_A];
  if (key >= Qt::Key_1 && key <= Qt::Key_9) return KEY_1 + (key - Qt::Key_1);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F10) return KEY_F1 + (key - Qt::Key_F1);
  for (const QtKeyEvdev& k : kQtMainKeys) {
    if (k.key == key) return k.evdev;
  }
  return 0;
}

// X11 and Wayland number keys as evdev code + 8.
constexpr quint32 kXkbKeycodeOffset = 8;

// ---- controls ----

template <typename T>
T* FindAs(const DevicePage& page, const std::string& name) {
  return qobject_cast<T*>(page.Find(name));
}

int IndexOf(const QComboBox* combo) {
  return combo != nullptr ? combo->currentIndex() : -1;
}

int NumberOf(const QLineEdit* edit) {
  return edit != nullptr ? ReadFieldNumber(edit->text().toStdString()) : 0;
}

void SetIndex(QComboBox* combo, int index) {
  if (combo == nullptr) return;
  combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void SetNumber(QLineEdit* edit, int value) {
  if (edit != nullptr) edit->setText(QString::number(value));
}

// Checks or clears one option of a radio group; a group's exclusivity would keep its last
// option checked, so it is lifted while an option is cleared.
void SetChecked(QAbstractButton* button, bool on) {
  if (button == nullptr || button->isChecked() == on) return;
  QButtonGroup* group = button->group();
  const bool groupExclusive = group != nullptr && group->exclusive();
  const bool autoExclusive = button->autoExclusive();
  if (!on) {
    if (groupExclusive) group->setExclusive(false);
    button->setAutoExclusive(false);
  }
  button->setChecked(on);
  if (!on) {
    button->setAutoExclusive(autoExclusive);
    if (groupExclusive) group->setExclusive(true);
  }
}

// The "itemdata" of the function list: item i stands for page value i of the list (its own
// position when the list carries none; no page for a value that is not a number).
std::vector<int> FunctionPages(const QComboBox& combo) {
  const QString itemData = combo.property("itemdata").toString();
  const QStringList values = itemData.isEmpty() ? QStringList() : itemData.split(u',');
  std::vector<int> pages;
  for (int i = 0; i < combo.count(); ++i) {
    if (i >= values.size()) {
      pages.push_back(i);
      continue;
    }
    bool ok = false;
    const int page = values[i].trimmed().toInt(&ok);
    pages.push_back(ok ? page : kPageNone);
  }
  return pages;
}

}  // namespace

std::optional<ScanKey> CapturedScanKey(const QKeyEvent& event) {
  const quint32 native = event.nativeScanCode();
  if (native > kXkbKeycodeOffset) return ScanOfEvdev(static_cast<int>(native - kXkbKeycodeOffset));
  if (native != 0) return std::nullopt;
  const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
  const int evdev = EvdevOfQtKey(event.key(), keypad);
  return evdev != 0 ? ScanOfEvdev(evdev) : std::nullopt;
}

CKeySetControlUI::CKeySetControlUI(DevicePage& page, PanelHost& host) : page_(page), host_(host) {
  layout_ = page.Find("keyset_layout");
  functionCombo_ = FindAs<QComboBox>(page, "keyset_function_combo");
  pages_ = FindAs<QStackedWidget>(page, "function_switch_tablayout");
  defaultButton_ = FindAs<QAbstractButton>(page, "key_butt_keydefalut");
  applyButton_ = FindAs<QAbstractButton>(page, "key_butt_keysave");
  cancelButton_ = FindAs<QAbstractButton>(page, "key_butt_keycancel");
  writeButton_ = FindAs<QAbstractButton>(page, "key_butt_prosave");
  mouseButtonCombo_ = FindAs<QComboBox>(page, "keyset_mousekey_combo");
  swingCombo_ = FindAs<QComboBox>(page, "keyset_mouseswing_combo");
  swingCountEdit_ = FindAs<QLineEdit>(page, "keyset_mouseswing_num_edit");
  swingDelayEdit_ = FindAs<QLineEdit>(page, "keyset_mouseswing_delay_edit");
  swingSpeedEdit_ = FindAs<QLineEdit>(page, "keyset_mouseswing_speed_edit");
  wheelCombo_ = FindAs<QComboBox>(page, "keyset_mousewheel_combo");
  wheelCountEdit_ = FindAs<QLineEdit>(page, "keyset_mousewheel_num_edit");
  wheelDelayEdit_ = FindAs<QLineEdit>(page, "keyset_mousewheel_delay_edit");
  wheelSpeedEdit_ = FindAs<QLineEdit>(page, "keyset_mousewheel_speed_edit");
  sensitivityCombo_ = FindAs<QComboBox>(page, "keyset_mousedpi_combo");
  fireIntervalEdit_ = FindAs<QLineEdit>(page, "keyset_mousefire_interval_edit");
  fireCountEdit_ = FindAs<QLineEdit>(page, "keyset_mousefire_num_edit");
  keyEdit_ = FindAs<QLineEdit>(page, "keyset_keyboard_text_edit");
  for (int i = 0; i < kModifierOptionCount; ++i) {
    modifierOptions_[static_cast<std::size_t>(i)] =
        FindAs<QAbstractButton>(page, kModifierOptionPrefix + std::to_string(i));
  }
  mediaCombo_ = FindAs<QComboBox>(page, "keyset_media_combo");
  systemCombo_ = FindAs<QComboBox>(page, "keyset_system_combo");
  macroCombo_ = FindAs<QComboBox>(page, "keyset_macro_combo");
  playModeCombo_ = FindAs<QComboBox>(page, "keyset_macro_over_combo");
  repeatLayout_ = page.Find("keyset_macro_cycle_layout");
  repeatEdit_ = FindAs<QLineEdit>(page, "keyset_macro_cycle_edit");
  gunCombo_ = FindAs<QComboBox>(page, "keyset_gunkey_combo");
  shortcutCombo_ = FindAs<QComboBox>(page, "keyset_combokey_combo");

  if (functionCombo_ != nullptr) {
    // The language may have translated the items already: their keys are what the list keeps.
    const QStringList keys = functionCombo_->property(kItemKeysProperty).toStringList();
    const std::vector<int> pages = FunctionPages(*functionCombo_);
    for (int i = 0; i < functionCombo_->count(); ++i) {
      const QString key = i < keys.size() ? keys[i] : functionCombo_->itemText(i);
      allFunctions_.push_back({key, pages[static_cast<std::size_t>(i)]});
    }
  }
  if (keyEdit_ != nullptr) {
    // The edit shows the captured key's name; nothing may be typed, pasted or dropped into it.
    keyEdit_->setReadOnly(true);
    keyEdit_->setContextMenuPolicy(Qt::NoContextMenu);
    keyEdit_->setAcceptDrops(false);
    keyEdit_->installEventFilter(this);
    // Compared as a plain object: while the edit is being destroyed it is no QLineEdit any more,
    // and the filter still sees its last events.
    keyEditObject_ = keyEdit_.data();
    connect(keyEdit_, &QObject::destroyed, this, [this] { keyEditObject_ = nullptr; });
  }
  SetDeviceType(0);
}

CKeySetControlUI::~CKeySetControlUI() {
  if (keyEdit_ != nullptr) keyEdit_->removeEventFilter(this);
}

void CKeySetControlUI::Bind(CTarvelUSBDevice& device) {
  keys_ = device.Offers().keyTable;
  device_ = keys_ != nullptr ? &device : nullptr;
  if (device_ == nullptr) return;
  defaultWrittenAtOnce_ = device.Kind() == DeviceTypeCode::KeyboardWired;
  SetDeviceType(device.Kind());
  if (const auto* names = DeviceMacroNames()) FillMacroList(*names);
}

// ---- what the device shows ----

void CKeySetControlUI::RefreshKeyList(const std::vector<KeyAssignmentEntry>& keys) {
  const auto* names = DeviceMacroNames();
  if (names != nullptr && *names != macroNames_) {
    FillMacroList(*names);
    if (key_ >= 0) ShowCurrent();
  }
  if (key_ < 0 || static_cast<std::size_t>(key_) >= keys.size()) return;
  const KeyAssignmentEntry& held = keys[static_cast<std::size_t>(key_)];
  if (deviceCurrent_ != held.current || held.defaultAssignment != entry_.defaultAssignment) {
    SetEntry(key_, held);
  }
}

// ---- the panel's operations ----

void CKeySetControlUI::SetDeviceType(int type) {
  if (functionCombo_ == nullptr) return;
  NotifyHub::Quiet quiet(NotifyHub::Of(functionCombo_));
  // The list keeps showing the function of the page on show (the skin's first page at start).
  int shownPage = pages_ != nullptr ? pages_->currentIndex() : kPageNone;
  if (functionCombo_->currentData().isValid()) shownPage = functionCombo_->currentData().toInt();
  functionCombo_->clear();
  QStringList keys;
  for (const FunctionItem& item : allFunctions_) {
    // The wired keyboard has no sensitivity stages and no recoil patterns.
    if (type == DeviceTypeCode::KeyboardWired &&
        (item.page == kPageSensitivity || item.page == kPageGun)) {
      continue;
    }
    functionCombo_->addItem(host_.Texts().Text(item.textKey), item.page);
    keys << item.textKey;
  }
  functionCombo_->setProperty(kItemKeysProperty, keys);
  functionCombo_->setCurrentIndex(FunctionItemOfPage(shownPage));
}

void CKeySetControlUI::FillMacroList(const std::vector<std::string>& names) {
  macroNames_ = names;
  if (macroCombo_ == nullptr) return;
  NotifyHub::Quiet quiet(NotifyHub::Of(macroCombo_));
  macroCombo_->clear();
  for (const std::string& name : names) {
    macroCombo_->addItem(QString::fromStdString(name));
    macroCombo_->setItemData(macroCombo_->count() - 1, QSize(0, kMacroItemHeight),
                             Qt::SizeHintRole);
  }
  // Macro names are the user's, never language keys.
  macroCombo_->setProperty(kItemKeysProperty, QStringList());
  macroCombo_->setCurrentIndex(-1);
}

void CKeySetControlUI::SetEntry(int key, const KeyAssignmentEntry& entry) {
  key_ = key;
  entry_ = entry;
  deviceCurrent_ = entry.current;
  ShowCurrent();
}

void CKeySetControlUI::ShowCurrent() {
  const DecodedPage decoded =
      DecodeForPage(entry_.current, entry_.defaultAssignment, MacroCount(), ReadShown());
  entry_.current = decoded.current;
  ShowState(decoded.state);
}

void CKeySetControlUI::ShowDefault() {
  ShowState(
      DecodeForPage(entry_.defaultAssignment, entry_.defaultAssignment, MacroCount(), ReadShown())
          .state);
}

KeyAssignmentEntry CKeySetControlUI::BuildAssignment() {
  if (shownPage_ != kPageNone) {
    entry_.current = EncodeFromPage(shownPage_, ReadShown(), entry_.current,
                                    entry_.defaultAssignment, MacroCount());
  }
  return entry_;
}

void CKeySetControlUI::SelectPage(int page) {
  const int item = page == kPageNone ? -1 : FunctionItemOfPage(page);
  NotifyHub::Quiet quiet(NotifyHub::Of(layout_ != nullptr ? layout_.data() : page_.Widget()));
  if (item < 0) {
    shownPage_ = kPageNone;
    if (layout_ != nullptr) layout_->setVisible(false);
    return;
  }
  shownPage_ = page;
  if (functionCombo_ != nullptr) functionCombo_->setCurrentIndex(item);
  if (pages_ != nullptr && page < pages_->count()) pages_->setCurrentIndex(page);
  if (layout_ != nullptr) layout_->setVisible(true);
}

void CKeySetControlUI::SetButtonsEnabled(bool enabled) {
  for (QAbstractButton* button : {applyButton_.data(), cancelButton_.data(), writeButton_.data()}) {
    if (button != nullptr) button->setEnabled(enabled);
  }
}

// ---- between the model's page state and the controls ----

KeyPageState CKeySetControlUI::ReadShown() const {
  KeyPageState s = shown_;
  s.page = shownPage_;
  s.mouseButtonRow = IndexOf(mouseButtonCombo_);
  s.swingDirection = IndexOf(swingCombo_) == 1 ? 1 : 0;
  s.swingCount = NumberOf(swingCountEdit_);
  s.swingDelay = NumberOf(swingDelayEdit_);
  s.swingSpeed = NumberOf(swingSpeedEdit_);
  s.wheelDirection = IndexOf(wheelCombo_) == 1 ? 1 : 0;
  s.wheelCount = NumberOf(wheelCountEdit_);
  s.wheelDelay = NumberOf(wheelDelayEdit_);
  s.wheelSpeed = NumberOf(wheelSpeedEdit_);
  s.sensitivityRow = IndexOf(sensitivityCombo_);
  s.fireInterval = NumberOf(fireIntervalEdit_);
  s.fireCount = NumberOf(fireCountEdit_);
  // The edit holds a name; which key it names is remembered, and an empty edit names none.
  if (keyEdit_ == nullptr || keyEdit_->text().isEmpty()) s.keyRow = -1;
  s.modifierChoice = kModifierUnset;
  for (int i = 0; i < kModifierOptionCount; ++i) {
    const QAbstractButton* option = modifierOptions_[static_cast<std::size_t>(i)];
    if (option != nullptr && option->isChecked()) {
      s.modifierChoice = i;
      break;
    }
  }
  s.mediaRow = IndexOf(mediaCombo_);
  s.systemRow = IndexOf(systemCombo_);
  s.macroIndex = IndexOf(macroCombo_);
  s.playMode = IndexOf(playModeCombo_);
  s.repeatCount = NumberOf(repeatEdit_);
  s.repeatCountShown = repeatLayout_ != nullptr && !repeatLayout_->isHidden();
  s.gunNumber = IndexOf(gunCombo_);
  s.shortcutRow = IndexOf(shortcutCombo_);
  return s;
}

void CKeySetControlUI::ShowState(const KeyPageState& s) {
  {
    NotifyHub::Quiet quiet(NotifyHub::Of(page_.Widget()));
    SetIndex(mouseButtonCombo_, s.mouseButtonRow);
    SetIndex(swingCombo_, s.swingDirection);
    SetNumber(swingCountEdit_, s.swingCount);
    SetNumber(swingDelayEdit_, s.swingDelay);
    SetNumber(swingSpeedEdit_, s.swingSpeed);
    SetIndex(wheelCombo_, s.wheelDirection);
    SetNumber(wheelCountEdit_, s.wheelCount);
    SetNumber(wheelDelayEdit_, s.wheelDelay);
    SetNumber(wheelSpeedEdit_, s.wheelSpeed);
    SetIndex(sensitivityCombo_, s.sensitivityRow);
    SetNumber(fireIntervalEdit_, s.fireInterval);
    SetNumber(fireCountEdit_, s.fireCount);
    SetIndex(mediaCombo_, s.mediaRow);
    SetIndex(systemCombo_, s.systemRow);
    SetIndex(macroCombo_, s.macroIndex);
    SetIndex(playModeCombo_, s.playMode);
    SetNumber(repeatEdit_, s.repeatCount);
    SetIndex(gunCombo_, s.gunNumber);
    SetIndex(shortcutCombo_, s.shortcutRow);
  }
  ShowMacroRepeat(s.repeatCountShown);
  ShowKeyboardPage(s);
  shown_ = s;
  SelectPage(s.page);
}

void CKeySetControlUI::ShowKeyboardPage(const KeyPageState& s) {
  shown_.keyRow = s.keyRow;
  shown_.modifierChoice = s.modifierChoice;
  SelectModifier(s.modifierChoice);
  if (keyEdit_ == nullptr) return;
  NotifyHub::Quiet quiet(NotifyHub::Of(keyEdit_));
  const auto rows = KeyboardKeyRows();
  if (s.keyRow >= 0 && static_cast<std::size_t>(s.keyRow) < rows.size()) {
    const std::string_view key = rows[static_cast<std::size_t>(s.keyRow)].nameKey;
    keyEdit_->setText(host_.Texts().Text(QString::fromUtf8(key.data(), key.size())));
  } else {
    keyEdit_->clear();
  }
}

void CKeySetControlUI::ShowMacroRepeat(bool shown) {
  if (repeatLayout_ != nullptr) repeatLayout_->setVisible(shown);
}

void CKeySetControlUI::SelectModifier(int choice) {
  NotifyHub::Quiet quiet(NotifyHub::Of(page_.Widget()));
  for (int i = 0; i < kModifierOptionCount; ++i) {
    SetChecked(modifierOptions_[static_cast<std::size_t>(i)], i == choice);
  }
}

int CKeySetControlUI::FunctionItemOfPage(int page) const {
  if (functionCombo_ == nullptr || page == kPageNone) return -1;
  for (int i = 0; i < functionCombo_->count(); ++i) {
    const QVariant data = functionCombo_->itemData(i);
    if (data.isValid() && data.toInt() == page) return i;
  }
  return -1;
}

// ---- events ----

bool CKeySetControlUI::HandleEvent(const UiEvent& e) {
  QWidget* s = e.sender;
  if (s == nullptr) return false;
  const QString& t = e.type;
  if (t == QLatin1String("itemselect")) {
    if (s == functionCombo_) {
      const QVariant data = functionCombo_->currentData();
      SelectPage(data.isValid() ? data.toInt() : kPageNone);
      if (shownPage_ == kPageKeyboard) {
        KeyPageState cleared = shown_;
        cleared.keyRow = -1;
        cleared.modifierChoice = kModifierUnset;
        ShowKeyboardPage(cleared);
      }
      Apply();
      return true;
    }
    if (s == playModeCombo_) {
      ShowMacroRepeat(playModeCombo_->currentIndex() == kMacroPlayModeRepeat);
      Apply();
      return true;
    }
    for (QComboBox* combo : {mouseButtonCombo_.data(), swingCombo_.data(), wheelCombo_.data(),
                             sensitivityCombo_.data(), mediaCombo_.data(), systemCombo_.data(),
                             macroCombo_.data(), gunCombo_.data(), shortcutCombo_.data()}) {
      if (combo != nullptr && s == combo) {
        Apply();
        return true;
      }
    }
    return false;
  }
  if (t == QLatin1String("setfocus") || t == QLatin1String("killfocus")) {
    const bool focus = t == QLatin1String("setfocus");
    if (keyEdit_ != nullptr && s == keyEdit_) {
      capturing_ = focus;
      return true;
    }
    if (focus) return false;
    for (QLineEdit* edit : {swingCountEdit_.data(), swingDelayEdit_.data(), swingSpeedEdit_.data(),
                            wheelCountEdit_.data(), wheelDelayEdit_.data(), wheelSpeedEdit_.data(),
                            fireIntervalEdit_.data(), fireCountEdit_.data(), repeatEdit_.data()}) {
      if (edit != nullptr && s == edit) {
        Apply();
        return true;
      }
    }
    return false;
  }
  if (t == QLatin1String("selectchanged")) {
    for (int i = 0; i < kModifierOptionCount; ++i) {
      if (modifierOptions_[static_cast<std::size_t>(i)] == s) {
        SelectModifier(i);
        shown_.modifierChoice = i;
        Apply();
        return true;
      }
    }
    return false;
  }
  if (t != QLatin1String("click")) return false;
  if (s == applyButton_) {
    Apply();
  } else if (s == defaultButton_) {
    if (key_ < 0) return true;
    ShowDefault();
    if (defaultWrittenAtOnce_) {
      SelectPage(kPageDefault);
      Apply();
      WriteToDevice();
    }
    SetButtonsEnabled(true);
  } else if (s == cancelButton_) {
    if (key_ >= 0) ShowCurrent();
    SetButtonsEnabled(false);
  } else if (s == writeButton_) {
    WriteToDevice();
  } else {
    return false;
  }
  return true;
}

void CKeySetControlUI::Apply() {
  if (device_ == nullptr || key_ < 0) return;
  const KeyAssignment built = BuildAssignment().current;
  // Set before the device answers: its key list refresh comes back here while it stores.
  deviceCurrent_ = built;
  const SettingResult result = keys_->StoreKeyAssignment(key_, built);
  if (!result.accepted) {
    // The device kept the key's function (the mouse's last left button, a profile that cannot
    // be read): the panel shows what the key really does.
    const auto* keys = DeviceKeys();
    if (keys != nullptr && static_cast<std::size_t>(key_) < keys->size()) {
      SetEntry(key_, (*keys)[static_cast<std::size_t>(key_)]);
    }
    return;
  }
  SetButtonsEnabled(true);
}

void CKeySetControlUI::WriteToDevice() {
  if (device_ == nullptr) return;
  const int result = keys_->WriteKeysAndMacros();
  if (result != 0 && result != -1) {
    // Nothing more was written: the changes are still to be written.
    host_.ShowMessage(QStringLiteral("message_text_16"), 0, result);
    return;
  }
  if (result == -1) host_.ShowMessage(QStringLiteral("message_text_7"), 0);
  device_->RefreshPanels();
  SetButtonsEnabled(false);
}

bool CKeySetControlUI::eventFilter(QObject* watched, QEvent* event) {
  if (keyEditObject_ == nullptr || watched != keyEditObject_) {
    return QObject::eventFilter(watched, event);
  }
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Every key belongs to the capture: no shortcut of the window may take it.
      event->accept();
      return true;
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (!key->isAutoRepeat()) OnKeyPressed(*key);
      return true;
    }
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
      return true;
    default:
      return QObject::eventFilter(watched, event);
  }
}

void CKeySetControlUI::OnKeyPressed(const QKeyEvent& event) {
  if (!capturing_ || key_ < 0 || shownPage_ != kPageKeyboard) return;
  const std::optional<ScanKey> scan = CapturedScanKey(event);
  if (!scan) return;
  KeyPageState state = ReadShown();
  const std::optional<KeyAssignment> captured = CaptureKey(scan->code, scan->extended, state);
  if (!captured) return;
  ShowKeyboardPage(state);
  StoreCaptured(*captured);
  Apply();
}

// ---- the device ----

const std::vector<KeyAssignmentEntry>* CKeySetControlUI::DeviceKeys() const {
  return keys_ != nullptr ? &keys_->KeyList() : nullptr;
}

const std::vector<std::string>* CKeySetControlUI::DeviceMacroNames() const {
  return keys_ != nullptr ? &keys_->MacroNames() : nullptr;
}

int CKeySetControlUI::MacroCount() const {
  return static_cast<int>(macroNames_.size());
}

std::unique_ptr<DevicePanel> MakeKeySetPanel(DevicePage& page, DeviceKind kind, PanelHost& host) {
  if (kind != DeviceKind::Mouse && kind != DeviceKind::Keyboard) return nullptr;
  return std::make_unique<CKeySetControlUI>(page, host);
}

}  // namespace skarvel::ui
