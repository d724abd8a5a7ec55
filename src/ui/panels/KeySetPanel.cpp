/*
 * Edits the function of one key of a mouse or keyboard at a time, between a KeyPageState shown in
 * the page's controls and the device's key table. SetEntry loads a key, ShowCurrent decodes its
 * assignment into page state, and ShowState writes that state into the controls. Each edit calls
 * Apply, which reads the controls back (ReadShown), encodes them (BuildAssignment) and stores them
 * in the key table, keeping each key's earlier assignment in unwritten_ until WriteToDevice sends
 * everything or the cancel button restores it. ShowAssignments labels the picture's keys, and an
 * event filter captures keystrokes for the keyboard page.
 */
#include "ui/panels/KeySetPanel.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSize>
#include <QStackedWidget>
#include <utility>

#include "devices/TarvelUSBDevice.h"
#include "keys/KeyFunctionModel.h"
#include "ui/DevicePage.h"
#include "ui/KeyCapture.h"
#include "ui/Language.h"
#include "ui/UiNotify.h"
#include "ui/controls/DeviceKeyButton.h"

namespace skarvel::ui {
namespace {

constexpr const char* kModifierOptionPrefix = "key_ComBox_check_";
constexpr int kModifierOptionCount = 5;
// Row height in pixels given to each macro item through its size hint.
constexpr int kMacroItemHeight = 30;
// The Language's memory of a combo's item keys: a refilled list keeps its own texts.
constexpr const char* kItemKeysProperty = "itemKeys";

// ---- controls ----

template <typename T>
T* FindAs(const DevicePage& page, const std::string& name) {
  // Null when no control has that name or it is of another type; every use below allows for that.
  return qobject_cast<T*>(page.Find(name));
}

int IndexOf(const QComboBox* combo) {
  // -1 for a missing list, the same as a list with nothing chosen.
  return combo != nullptr ? combo->currentIndex() : -1;
}

int NumberOf(const QLineEdit* edit) {
  return edit != nullptr ? ReadFieldNumber(edit->text().toStdString()) : 0;
}

void SetIndex(QComboBox* combo, int index) {
  if (combo == nullptr) return;
  // An out-of-range index clears the choice (-1) instead of leaving the old one standing.
  combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void SetNumber(QLineEdit* edit, int value) {
  if (edit != nullptr) edit->setText(QString::number(value));
}

// Checks or clears one option of a radio group; a group's exclusivity would keep its last
// option checked, so it is lifted while an option is cleared.
void SetChecked(QAbstractButton* button, bool on) {
  // Nothing to do when the state already matches, so exclusivity is only touched while clearing.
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
    // Both flags go back as they were, so later clicks keep radio behaviour.
    button->setAutoExclusive(autoExclusive);
    if (groupExclusive) group->setExclusive(true);
  }
}

// The "itemdata" of the function list: item i stands for page value i of the list (its own
// position when the list carries none; no page for a value that is not a number).
std::vector<int> FunctionPages(const QComboBox& combo) {
  // Example: itemdata "0,2,x" on a list of four items gives pages 0, 2, kPageNone and 3; an empty
  // itemdata gives each item its own position.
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

CKeySetControlUI::CKeySetControlUI(DevicePage& page, PanelHost& host) : page_(page), host_(host) {
  // Every control is optional: a missing one leaves its pointer null, and the helpers above read
  // it as empty.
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
    // Clearing the plain pointer on destruction stops eventFilter from matching a freed object.
    connect(keyEdit_, &QObject::destroyed, this, [this] { keyEditObject_ = nullptr; });
  }
  // The picture's keys say what they do while the key page is shown (ShowAssignments).
  for (const char* tabs : {"device_function_switch", "device_key_function_switch"}) {
    if (auto* stack = FindAs<QStackedWidget>(page, tabs)) {
      // Switching either tab stack relabels the picture, since ShowAssignments shows legends only
      // on the key page.
      connect(stack, &QStackedWidget::currentChanged, this, [this] { ShowAssignments(); });
    }
  }
  // Fills the function list from allFunctions_ before any device is bound, so the list carries its
  // texts and page data from the start.
  SetDeviceType(0);
}

CKeySetControlUI::~CKeySetControlUI() {
  // Only while the edit still exists; the QPointer is null once it is gone.
  if (keyEdit_ != nullptr) keyEdit_->removeEventFilter(this);
}

void CKeySetControlUI::Bind(CTarvelUSBDevice& device) {
  keys_ = device.Offers().keyTable;
  // Without a key table device_ stays null, and Apply, WriteToDevice and ShowAssignments do
  // nothing; whenever device_ is set, keys_ is set too.
  device_ = keys_ != nullptr ? &device : nullptr;
  if (device_ == nullptr) return;
  // On the wired keyboard the default button stores and writes at once.
  defaultWrittenAtOnce_ = device.Kind() == DeviceTypeCode::KeyboardWired;
  SetDeviceType(device.Kind());
  if (const auto* names = DeviceMacroNames()) FillMacroList(*names);
}

// ---- what the device shows ----

void CKeySetControlUI::RefreshKeyList(const std::vector<KeyAssignmentEntry>& keys) {
  // Legends first: they depend only on the device's list, not on the key being edited.
  ShowAssignments();
  const auto* names = DeviceMacroNames();
  // Refilled only when the names changed; the current key is shown again, as its macro index is
  // read against the new list.
  if (names != nullptr && *names != macroNames_) {
    FillMacroList(*names);
    if (key_ >= 0) ShowCurrent();
  }
  if (key_ < 0 || static_cast<std::size_t>(key_) >= keys.size()) return;
  const KeyAssignmentEntry& held = keys[static_cast<std::size_t>(key_)];
  // Compared with deviceCurrent_, which Apply sets before storing: the refresh caused by this
  // panel's own store matches it and leaves the controls being edited alone, while a change from
  // elsewhere reloads the key.
  if (deviceCurrent_ != held.current || held.defaultAssignment != entry_.defaultAssignment) {
    SetEntry(key_, held);
  }
}

// While the key page is shown, every key of the picture tells what it does: in its tooltip; on a
// keyboard key whose function is not its own, in place of its legend; a mouse's buttons are
// numbered on the picture, and the list under it gives each number's function.
void CKeySetControlUI::ShowAssignments() {
  const auto* keys = DeviceKeys();
  const auto* names = DeviceMacroNames();
  if (keys == nullptr || names == nullptr) return;
  // device_ is non-null here, since keys_ is (Bind sets both together).
  const bool keyPage = device_->CurrentFunction() == FunctionType::kKey;
  // A device that offers key colours is treated as a keyboard; any other gets the numbered mouse
  // list.
  const bool keyboard = device_->Offers().keyColours != nullptr;
  const Language& texts = host_.Texts();
  const auto translate = [&texts](std::string_view key) {
    return texts.Text(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())))
        .toStdString();
  };
  // The picture's key buttons are looked up once: the list is refreshed after every change.
  if (keyButtons_.size() != keys->size()) {
    keyButtons_.assign(keys->size(), nullptr);
    for (std::size_t i = 0; i < keys->size(); ++i) {
      keyButtons_[i] = qobject_cast<CDeviceKeyButtonUI*>(page_.Find("key_" + std::to_string(i)));
    }
  }
  QStringList lines;
  for (std::size_t i = 0; i < keys->size(); ++i) {
    CDeviceKeyButtonUI* button = keyButtons_[i];
    if (button == nullptr) continue;
    QString does;
    QString legend;
    // Off the key page both texts stay empty, so legends and tooltips are cleared.
    if (keyPage) {
      const KeyAssignmentEntry& entry = (*keys)[i];
      const std::optional<AssignmentLabel> label = AssignmentName(
          entry.current, *names, keyboard ? KeyListKind::kKeyboard : KeyListKind::kMouse);
      if (label) {
        does = QString::fromStdString(label->Compose(translate));
        // A literal label the language knows ("关闭", a key without a function) is translated.
        if (label->languageKeys.empty() && texts.Has(does)) does = texts.Text(does);
      }
      if (keyboard) {
        // A keyboard key shows its function on its face only when it differs from the default.
        if (entry.current != entry.defaultAssignment) legend = does;
      } else if (!button->isHidden()) {
        legend = QString::number(lines.size() + 1);
        lines << QStringLiteral("<b>%1</b>&nbsp;&nbsp;%2").arg(legend, does.toHtmlEscaped());
      }
    }
    button->SetAssignedLegend(legend);
    button->setToolTip(does);
  }
  if (auto* list = qobject_cast<QLabel*>(page_.Find("key_assignment_list"))) {
    // Three to a row, so that the list keeps to a few lines under the editing area.
    constexpr int kColumns = 3;
    QString table = QStringLiteral("<table width=\"100%\">");
    // Example: seven lines give three rows, the last with one filled and two empty cells.
    for (int i = 0; i < lines.size(); i += kColumns) {
      table += QStringLiteral("<tr>");
      for (int j = i; j < i + kColumns; ++j) {
        table += QStringLiteral("<td>%1</td>").arg(j < lines.size() ? lines[j] : QString());
      }
      table += QStringLiteral("</tr>");
    }
    list->setTextFormat(Qt::RichText);
    Language::SetLiteralText(list, table + QStringLiteral("</table>"));
    // The list shows only on the key page and only when lines exist; a keyboard adds none.
    list->setVisible(keyPage && !lines.isEmpty());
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
    // Each item carries its page as data, which FunctionItemOfPage and HandleEvent read back.
    functionCombo_->addItem(host_.Texts().Text(item.textKey), item.page);
    keys << item.textKey;
  }
  // Kept in item order, one key per item added above.
  functionCombo_->setProperty(kItemKeysProperty, keys);
  // -1 when the shown page was dropped from the list, as the sensitivity page is on the wired
  // keyboard.
  functionCombo_->setCurrentIndex(FunctionItemOfPage(shownPage));
}

void CKeySetControlUI::FillMacroList(const std::vector<std::string>& names) {
  // Kept even without a combo, so MacroCount still matches the device's names.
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
  // No macro is chosen until ShowState sets the key's own.
  macroCombo_->setCurrentIndex(-1);
}

void CKeySetControlUI::SetEntry(int key, const KeyAssignmentEntry& entry) {
  key_ = key;
  entry_ = entry;
  // The device's value, kept apart from entry_.current, which the controls change.
  deviceCurrent_ = entry.current;
  ShowCurrent();
}

void CKeySetControlUI::ShowCurrent() {
  const DecodedPage decoded =
      DecodeForPage(entry_.current, entry_.defaultAssignment, MacroCount(), ReadShown());
  // The decoded assignment replaces the held one, so BuildAssignment encodes from the same base
  // the controls show.
  entry_.current = decoded.current;
  ShowState(decoded.state);
}

void CKeySetControlUI::ShowDefault() {
  // entry_ is left alone: only the controls show the default until Apply stores it.
  ShowState(
      DecodeForPage(entry_.defaultAssignment, entry_.defaultAssignment, MacroCount(), ReadShown())
          .state);
}

KeyAssignmentEntry CKeySetControlUI::BuildAssignment() {
  // With no page shown, the key keeps its current assignment.
  if (shownPage_ != kPageNone) {
    entry_.current = EncodeFromPage(shownPage_, ReadShown(), entry_.current,
                                    entry_.defaultAssignment, MacroCount());
  }
  return entry_;
}

void CKeySetControlUI::SelectPage(int page) {
  // A page missing from the function list hides the whole editing layout.
  const int item = page == kPageNone ? -1 : FunctionItemOfPage(page);
  NotifyHub::Quiet quiet(NotifyHub::Of(layout_ != nullptr ? layout_.data() : page_.Widget()));
  if (item < 0) {
    shownPage_ = kPageNone;
    if (layout_ != nullptr) layout_->setVisible(false);
    return;
  }
  shownPage_ = page;
  if (functionCombo_ != nullptr) functionCombo_->setCurrentIndex(item);
  // The stack changes only for a page it has; shownPage_ is set either way.
  if (pages_ != nullptr && page < pages_->count()) pages_->setCurrentIndex(page);
  if (layout_ != nullptr) layout_->setVisible(true);
}

void CKeySetControlUI::SetButtonsEnabled(bool enabled) {
  // Apply, cancel and write are on while changes wait to be written; the default button is never
  // touched here.
  for (QAbstractButton* button : {applyButton_.data(), cancelButton_.data(), writeButton_.data()}) {
    if (button != nullptr) button->setEnabled(enabled);
  }
}

// ---- between the model's page state and the controls ----

KeyPageState CKeySetControlUI::ReadShown() const {
  // Starts from the last shown state, so fields with no control of their own, such as the captured
  // key row, carry over.
  KeyPageState s = shown_;
  s.page = shownPage_;
  s.mouseButtonRow = IndexOf(mouseButtonCombo_);
  // Only index 1 counts as the other direction; any other, -1 included, reads as 0.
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
  // The first checked option wins; none checked reads as kModifierUnset.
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
  // Counts as shown only when the layout exists and is not hidden.
  s.repeatCountShown = repeatLayout_ != nullptr && !repeatLayout_->isHidden();
  s.gunNumber = IndexOf(gunCombo_);
  s.shortcutRow = IndexOf(shortcutCombo_);
  return s;
}

void CKeySetControlUI::ShowState(const KeyPageState& s) {
  {
    // The guard's scope ends before the steps below, which set up their own guards.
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
  // Stored after ShowKeyboardPage, whose own writes to shown_ it supersedes; SelectPage comes
  // last, so the layout appears with its values already in place.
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
  // A row outside KeyboardKeyRows clears the edit, which ReadShown then reads as no key (-1).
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
  // Any choice outside 0..4, kModifierUnset included, clears all five options.
  for (int i = 0; i < kModifierOptionCount; ++i) {
    SetChecked(modifierOptions_[static_cast<std::size_t>(i)], i == choice);
  }
}

int CKeySetControlUI::FunctionItemOfPage(int page) const {
  if (functionCombo_ == nullptr || page == kPageNone) return -1;
  // The first item whose data equals the page; -1 when none does.
  for (int i = 0; i < functionCombo_->count(); ++i) {
    const QVariant data = functionCombo_->itemData(i);
    if (data.isValid() && data.toInt() == page) return i;
  }
  return -1;
}

// ---- events ----

bool CKeySetControlUI::Owns(const QString& controlName) const {
  static const ControlSet owned({"key_butt_keysave",
                                 "key_butt_keydefalut",
                                 "key_butt_keycancel",
                                 "key_butt_prosave",
                                 "keyset_function_combo",
                                 "keyset_macro_over_combo",
                                 "keyset_mousekey_combo",
                                 "keyset_mouseswing_combo",
                                 "keyset_mousewheel_combo",
                                 "keyset_mousedpi_combo",
                                 "keyset_media_combo",
                                 "keyset_system_combo",
                                 "keyset_macro_combo",
                                 "keyset_gunkey_combo",
                                 "keyset_combokey_combo",
                                 "keyset_mouseswing_num_edit",
                                 "keyset_mouseswing_delay_edit",
                                 "keyset_mouseswing_speed_edit",
                                 "keyset_mousewheel_num_edit",
                                 "keyset_mousewheel_delay_edit",
                                 "keyset_mousewheel_speed_edit",
                                 "keyset_mousefire_interval_edit",
                                 "keyset_mousefire_num_edit",
                                 "keyset_macro_cycle_edit",
                                 "keyset_keyboard_text_edit"},
                                {kModifierOptionPrefix});
  return owned.Contains(controlName);
}

bool CKeySetControlUI::HandleEvent(const UiEvent& e) {
  QWidget* s = e.sender;
  // Events without a sender are not this panel's.
  if (s == nullptr) return false;
  const QString& t = e.type;
  if (t == QLatin1String("itemselect")) {
    if (s == functionCombo_) {
      const QVariant data = functionCombo_->currentData();
      SelectPage(data.isValid() ? data.toInt() : kPageNone);
      // Switching to the keyboard page starts with no key and no modifier, so no earlier row is
      // stored for this key.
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
      // The repeat count row shows only for the repeat play mode.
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
    // Focus on the key edit turns capture on and off; OnKeyPressed checks the flag.
    if (keyEdit_ != nullptr && s == keyEdit_) {
      capturing_ = focus;
      return true;
    }
    // Number edits store when they lose the focus, not when they get it.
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
        // The panel keeps a single modifier checked itself, then records the choice before
        // storing.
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
    // Without a loaded key the button does nothing.
    if (key_ < 0) return true;
    ShowDefault();
    // On the wired keyboard the default is selected as its own page, stored and written at once.
    if (defaultWrittenAtOnce_) {
      SelectPage(kPageDefault);
      Apply();
      WriteToDevice();
    }
    SetButtonsEnabled(true);
  } else if (s == cancelButton_) {
    // The stored assignments are restored first, then the key is shown again from the device.
    RevertUnwritten();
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
  // BuildAssignment also writes the encoded value into entry_.current.
  const KeyAssignment built = BuildAssignment().current;
  const auto* held = DeviceKeys();
  const std::optional<KeyAssignment> before =
      held != nullptr && static_cast<std::size_t>(key_) < held->size()
          ? std::optional((*held)[static_cast<std::size_t>(key_)].current)
          : std::nullopt;
  // Set before the device answers: its key list refresh comes back here while it stores.
  deviceCurrent_ = built;
  const SettingResult result = keys_->StoreKeyAssignment(key_, built);
  // try_emplace keeps the first value per key: storing B then C over A on key 3 leaves A, the
  // value since the last write, for the cancel button.
  if (result.accepted && before) unwritten_.try_emplace(key_, *before);
  if (!result.accepted) {
    // The device kept the key's function (the mouse's last left button, a profile that cannot
    // be read): the panel shows what the key really does.
    const auto* keys = DeviceKeys();
    if (keys != nullptr && static_cast<std::size_t>(key_) < keys->size()) {
      // The refused edit is dropped from the controls by reloading the key as the device holds it.
      SetEntry(key_, (*keys)[static_cast<std::size_t>(key_)]);
    }
    return;
  }
  SetButtonsEnabled(true);
}

void CKeySetControlUI::WriteToDevice() {
  if (device_ == nullptr) return;
  const int result = keys_->WriteKeysAndMacros();
  // 0 is success and -1 is reported but also treated as done; any other value keeps the changes
  // pending and the buttons on.
  if (result != 0 && result != -1) {
    // Nothing more was written: the changes are still to be written.
    host_.ShowMessage(QStringLiteral("message_text_16"), 0, result);
    return;
  }
  if (result == -1) {
    host_.ShowMessage(QStringLiteral("message_text_7"), 0);
  } else {
    host_.ShowNotice(QStringLiteral("notice_keys_written_text"), false);
  }
  unwritten_.clear();
  device_->RefreshPanels();
  SetButtonsEnabled(false);
}

void CKeySetControlUI::RevertUnwritten() {
  // Taken out before the stores, so the map is empty however they end; their results are not
  // checked.
  const std::map<int, KeyAssignment> keys = std::exchange(unwritten_, {});
  if (keys_ == nullptr) return;
  for (const auto& [key, assignment] : keys) keys_->StoreKeyAssignment(key, assignment);
  const auto* held = DeviceKeys();
  if (key_ >= 0 && held != nullptr && static_cast<std::size_t>(key_) < held->size()) {
    SetEntry(key_, (*held)[static_cast<std::size_t>(key_)]);
  }
}

bool CKeySetControlUI::eventFilter(QObject* watched, QEvent* event) {
  // Compared by address; any other object goes to the base filter.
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
      // Auto-repeat is dropped so a held key is captured once; every key press is consumed either
      // way.
      if (!key->isAutoRepeat()) OnKeyPressed(*key);
      return true;
    }
    case QEvent::KeyRelease:
    // Releases and input-method text are swallowed too, so nothing reaches the read-only edit.
    case QEvent::InputMethod:
      return true;
    case QEvent::FocusIn:
      // While the field waits for a key, the window holds the keyboard: the keystroke reaches no
      // other program. A click elsewhere takes the focus, and the keyboard is given back.
      keyEdit_->grabKeyboard();
      return QObject::eventFilter(watched, event);
    case QEvent::FocusOut:
    case QEvent::Hide:
      // Released only if this edit holds the grab, so another grabber is left alone.
      if (QWidget::keyboardGrabber() == keyEdit_) keyEdit_->releaseKeyboard();
      return QObject::eventFilter(watched, event);
    default:
      return QObject::eventFilter(watched, event);
  }
}

void CKeySetControlUI::OnKeyPressed(const QKeyEvent& event) {
  // Capture needs the edit focused, a loaded key and the keyboard page shown.
  if (!capturing_ || key_ < 0 || shownPage_ != kPageKeyboard) return;
  const std::optional<ScanKey> scan = CapturedScanKey(event);
  // Keys that CapturedScanKey does not map are ignored.
  if (!scan) return;
  KeyPageState state = ReadShown();
  // CaptureKey updates state for the captured key; no assignment back means the key is not taken
  // and nothing changes.
  const std::optional<KeyAssignment> captured = CaptureKey(scan->code, scan->extended, state);
  if (!captured) return;
  // The edit shows the new key before the assignment is stored and applied.
  ShowKeyboardPage(state);
  StoreCaptured(*captured);
  Apply();
}

// ---- the device ----

const std::vector<KeyAssignmentEntry>* CKeySetControlUI::DeviceKeys() const {
  // Null without a key table; every caller checks it.
  return keys_ != nullptr ? &keys_->KeyList() : nullptr;
}

const std::vector<std::string>* CKeySetControlUI::DeviceMacroNames() const {
  return keys_ != nullptr ? &keys_->MacroNames() : nullptr;
}

int CKeySetControlUI::MacroCount() const {
  // Counted from the panel's list, not the device's, so encoding matches the macro indexes the
  // combo shows.
  return static_cast<int>(macroNames_.size());
}

std::unique_ptr<DevicePanel> MakeKeySetPanel(DevicePage& page, DeviceKind kind, PanelHost& host) {
  // Only mice and keyboards get this panel.
  if (kind != DeviceKind::Mouse && kind != DeviceKind::Keyboard) return nullptr;
  return std::make_unique<CKeySetControlUI>(page, host);
}

}  // namespace skarvel::ui
