/*
 * Runs the macro panel of mouse and keyboard pages. It shows the macro names of a per-device-kind
 * MacroLibrary and, for the selected macro, a list of its events; each event is a row widget whose
 * list item keeps the event as JSON text. Edits to the rows (delays, moves, deletions, inserted
 * mouse buttons and moves) are written back by Save, which rebuilds all events from the rows.
 * Recording grabs keyboard and mouse on the window and installs an application event filter that
 * passes each key or button to Record. Record inserts at the end, before or after the selected
 * row, or replaces the selected row's key. StopRecording and the destructor release the grab.
 */
#include "ui/panels/MacroPanel.h"

#include <json/json.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "devices/TarvelUSBDevice.h"
#include "macros/MacroCodes.h"
#include "macros/MacroKeyRepair.h"
#include "platform/DataPaths.h"
#include "ui/DevicePage.h"
#include "ui/KeyCapture.h"
#include "ui/Language.h"
#include "ui/Skin.h"

namespace skarvel::ui {
namespace {

constexpr int kRowHeight = 30;
// Object name of each event row widget.
constexpr const char* kRowName = "macro_action";
// Object name of a row's delay field; RowEvent and SetRowDelay find the field by this name.
constexpr const char* kDelayName = "macro_delay";
constexpr const char* kMacroFilterName = "Macro Files(*.mac)";
constexpr const char* kMacroPattern = "*.mac;";

// The panel's controls: every name of the macro layout starts with one of these.
constexpr const char* kOwnedPrefixes[] = {"macro_", "mouse_x_", "mouse_y_"};

// Mouse buttons as the macro events number them.
constexpr uint8_t kLeftBit = 1, kRightBit = 2, kMiddleBit = 4, kBackBit = 8, kForwardBit = 16;

// jsoncpp's FastWriter ends its output with a newline, which trimmed() removes before the text is
// stored on a row.
QString EventText(const MacroEvent& event) {
  return QString::fromStdString(Json::FastWriter().write(EventToJson(event))).trimmed();
}

MacroEvent EventOfText(const QString& text) {
  // Row items only ever receive text written by EventText, so the parse reads back what that
  // wrote.
  Json::Value value;
  Json::Reader().parse(text.toStdString(), value);
  return EventFromJson(value);
}

// The button messages of a mouse button, as the macro codes know them, and its extra number.
struct ButtonMessages {
  uint32_t down = 0;
  uint32_t up = 0;
  // 0 for the left, right and middle buttons; 1 for back and 2 for forward.
  int extra = 0;
};
// Any other button gives nullopt, and RecordingInput then swallows the press without recording it.
std::optional<ButtonMessages> MessagesOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return ButtonMessages{0x201, 0x202, 0};
    case Qt::RightButton:
      return ButtonMessages{0x204, 0x205, 0};
    case Qt::MiddleButton:
      return ButtonMessages{0x207, 0x208, 0};
    case Qt::BackButton:
      return ButtonMessages{mousemsg::kExtraDown, mousemsg::kExtraUp, 1};
    case Qt::ForwardButton:
      return ButtonMessages{mousemsg::kExtraDown, mousemsg::kExtraUp, 2};
    default:
      return std::nullopt;
  }
}

// These three keys pass through recording, so their lock states can still be toggled.
bool IsLockKey(int key) {
  return key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_ScrollLock;
}

}  // namespace

CMacroControlUI::CMacroControlUI(DevicePage& page, PanelHost& host) : page_(page), host_(host) {
  // Milliseconds on the steady clock; Record takes the difference between two readings as an event
  // gap.
  now_ = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  // The controls are looked up once, and each may be null if the skin lacks it.
  names_ = qobject_cast<QListWidget*>(page.Find("macro_name_list"));
  events_ = qobject_cast<QListWidget*>(page.Find("macro_action_list"));
  startButton_ = page.Find("macro_btn_starredio");
  stopButton_ = page.Find("macro_btn_stopredio");
  fixedEdit_ = qobject_cast<QLineEdit*>(page.Find("macro_fixed_time_edit"));
  fixedCheck_ = qobject_cast<QAbstractButton*>(page.Find("macro_check_time"));
  // The field accepts up to 999999, but FixedDelay clamps the value to 65535 and rewrites the
  // field.
  if (fixedEdit_ != nullptr) fixedEdit_->setValidator(new QIntValidator(0, 999999, fixedEdit_));
  if (events_ != nullptr) {
    // The events' menu: mouse buttons to insert, and recording before or after the selected row.
    events_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(events_, &QWidget::customContextMenuRequested, this, [this] { ShowMenu(); });
  }
  // The stop button stays hidden until recording; Lock swaps it with the start button.
  if (stopButton_ != nullptr) stopButton_->hide();
}

CMacroControlUI::~CMacroControlUI() {
  // Only while a run is active: the filter is removed and the window's keyboard and mouse grabs
  // are released, so they do not outlive the panel.
  if (recording_) {
    qApp->removeEventFilter(this);
    if (QWidget* window = page_.Widget() != nullptr ? page_.Widget()->window() : nullptr) {
      window->releaseKeyboard();
      window->releaseMouse();
    }
  }
}

bool CMacroControlUI::Owns(const QString& controlName) const {
  // Case-insensitive prefix match: "Macro_btn_save" is owned, "mouse_z_edit" is not.
  return std::any_of(std::begin(kOwnedPrefixes), std::end(kOwnedPrefixes), [&](const char* p) {
    return controlName.startsWith(QLatin1String(p), Qt::CaseInsensitive);
  });
}

void CMacroControlUI::Bind(CTarvelUSBDevice& device) {
  device_ = &device;
  // Macros are kept in a folder per device kind, and the list is loaded before it is shown.
  library_.SetFolder(UserDataFolder(device.KindName()));
  library_.LoadList();
  ShowMacros();
}

// ---- the macro list ----

void CMacroControlUI::ShowMacros() {
  if (names_ == nullptr) return;
  // The library's selection is read before the list is rebuilt and is restored only if it is still
  // a valid row.
  const int selected = library_.selected();
  names_->clear();
  for (const MacroInfoEntry& entry : library_.entries()) {
    auto* item = new QListWidgetItem(QString::fromStdString(entry.name), names_);
    // Each item carries the macro's guid as its user data.
    item->setData(Qt::UserRole, QString::fromStdString(entry.guid));
    item->setSizeHint(QSize(0, kRowHeight));
  }
  // With no valid selection, no row is current, and ShowMacro then clears the library's selection.
  if (selected >= 0 && selected < names_->count()) names_->setCurrentRow(selected);
  ShowMacro();
}

void CMacroControlUI::ShowMacro() {
  const int index = names_ != nullptr ? names_->currentRow() : -1;
  // The list's current row is pushed into the library, so the library's selection follows the
  // list.
  library_.Select(index);
  const bool chosen = library_.IsIndex(index);
  // These editing controls are usable only while a macro is chosen.
  for (const char* name : {"macro_action_layout", "mouse_move_layout", "macro_btn_name_sub",
                           "macro_btn_name_edit", "macro_btn_export"}) {
    if (QWidget* w = page_.Find(name)) w->setEnabled(chosen);
  }
  if (events_ == nullptr) return;
  events_->clear();
  if (!chosen) return;
  const std::vector<MacroEvent> events = library_.LoadEvents(index);
  // Rows are rebuilt from the stored events, so unsaved delay edits are dropped; Cancel relies on
  // this.
  for (std::size_t i = 0; i < events.size(); ++i) InsertRow(static_cast<int>(i), events[i]);
}

void CMacroControlUI::MacrosChanged() {
  // The key page's macro choice and the names of keys that play macros follow the list.
  if (device_ == nullptr) return;
  device_->LoadLightPresets();
  device_->RefreshPanels();
}

void CMacroControlUI::DeleteMacro() {
  const int index = library_.selected();
  ProfileList* profiles = device_ != nullptr ? host_.ProfilesOf(*device_) : nullptr;
  if (!library_.IsIndex(index) || profiles == nullptr) return;
  // The deletion gets the profile file, the factory data file of the kind, the profile list and a
  // confirmation that counts only answer 1 of the message as yes.
  const MacroDeletionResult result = DeleteMacroWithKeyRepair(
      library_, index, device_->ProfileFilePath(),
      FactoryDataFolder() + device_->KindName() + ".Json", *profiles,
      [this] { return host_.ShowMessage(QStringLiteral("message_text_2"), 1) == 1; });
  // Any outcome other than kDeleted leaves the panel as it is.
  if (result.outcome != MacroDeletion::kDeleted) return;
  // The device reloads its profile only when keys of the current profile were changed by the
  // deletion.
  if (result.currentKeysChanged) device_->LoadProfile();
  // No macro is selected after the deletion, so the events list comes up empty.
  library_.Select(-1);
  ShowMacros();
  MacrosChanged();
}

// ---- the event rows ----

void CMacroControlUI::InsertRow(int at, const MacroEvent& event) {
  // A row has three parts: the event's name, its action (a distance number or an arrow) and an
  // editable delay. The event itself is kept as JSON on the list item, and the delay field
  // overrides its delay.
  auto* row = new QWidget;
  row->setObjectName(QString::fromLatin1(kRowName));
  row->setFixedHeight(kRowHeight);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 4, 0);
  const MacroEventLabel label = DescribeEvent(event);
  auto* name = new QLabel(host_.Texts().Text(QString::fromLatin1(
                              label.nameKey.data(), static_cast<qsizetype>(label.nameKey.size()))),
                          row);
  name->setProperty("skinstyle", label.keyboard ? QStringLiteral("macro_label_keyboard_style")
                                                : QStringLiteral("macro_label_mouse_style"));
  auto* action = new QLabel(row);
  if (label.showsDistance) {
    // For move events, the button field holds the distance and is shown as a number.
    action->setText(QString::number(event.button));
    action->setProperty("skinstyle", QStringLiteral("macro_label_text_style"));
  } else {
    // A down arrow marks a press, an up arrow a release.
    action->setText(event.IsDown() ? QStringLiteral("\u2193") : QStringLiteral("\u2191"));
    action->setProperty("skinstyle", event.IsDown() ? QStringLiteral("macro_label_down_style")
                                                    : QStringLiteral("macro_label_up_style"));
  }
  auto* delay = new QLineEdit(QString::number(event.delay), row);
  delay->setObjectName(QString::fromLatin1(kDelayName));
  delay->setAccessibleName(QString::fromLatin1(kDelayName));
  delay->setProperty("skinstyle", QStringLiteral("macro_label_text_style"));
  delay->setStyleSheet(QStringLiteral("background-color: #444444;"));
  delay->setFixedHeight(25);
  // Six characters fit the validator's upper limit of 65535.
  delay->setMaxLength(6);
  delay->setValidator(new QIntValidator(0, 65535, delay));
  // A delay is written when the field is left (or with Save).
  connect(delay, &QLineEdit::editingFinished, this, [this] { Save(); });
  line->addWidget(name, 3);
  line->addWidget(action, 1);
  line->addWidget(delay, 1);

  auto* item = new QListWidgetItem;
  item->setSizeHint(QSize(0, kRowHeight));
  item->setData(Qt::UserRole, EventText(event));
  // The item must be in the list before a widget can be attached to it.
  events_->insertItem(at, item);
  events_->setItemWidget(item, row);
}

MacroEvent CMacroControlUI::RowEvent(int row) const {
  QListWidgetItem* item = events_->item(row);
  // The JSON gives the event, and the row's delay field then replaces its delay.
  MacroEvent event = EventOfText(item->data(Qt::UserRole).toString());
  if (auto* delay =
          events_->itemWidget(item)->findChild<QLineEdit*>(QString::fromLatin1(kDelayName))) {
    // An empty field is a delay of 0, and shows so.
    if (delay->text().trimmed().isEmpty()) delay->setText(QStringLiteral("0"));
    event.delay = DelayFromText(delay->text().toStdString());
  }
  return event;
}

// Both the JSON on the item and the visible field are updated, so RowEvent reads back the same
// delay.
void CMacroControlUI::SetRowDelay(int row, uint16_t delay) {
  QListWidgetItem* item = events_->item(row);
  MacroEvent event = EventOfText(item->data(Qt::UserRole).toString());
  event.delay = delay;
  item->setData(Qt::UserRole, EventText(event));
  if (auto* field =
          events_->itemWidget(item)->findChild<QLineEdit*>(QString::fromLatin1(kDelayName))) {
    field->setText(QString::number(delay));
  }
}

std::vector<MacroEvent> CMacroControlUI::ShownEvents() const {
  std::vector<MacroEvent> events;
  // Events in row order; empty when the list is missing.
  for (int i = 0; events_ != nullptr && i < events_->count(); ++i) events.push_back(RowEvent(i));
  return events;
}

int CMacroControlUI::SelectedRow() const {
  return events_ != nullptr ? events_->currentRow() : -1;
}

void CMacroControlUI::SelectRow(int row) {
  events_->setCurrentRow(row);
  // Once the list has laid the new row out, it is scrolled into view.
  QTimer::singleShot(50, events_, [list = events_] {
    // The list is also the timer's context, so the callback does not run once the list is
    // destroyed.
    if (list != nullptr && list->currentItem() != nullptr) list->scrollToItem(list->currentItem());
  });
}

bool CMacroControlUI::Save() {
  // Returns false without a selected macro or an events list. Reading the rows also writes "0"
  // into any empty delay field.
  const int index = library_.selected();
  if (!library_.IsIndex(index) || events_ == nullptr) return false;
  return library_.SaveEvents(index, ShownEvents());
}

void CMacroControlUI::MoveRow(int to) {
  const int from = SelectedRow();
  // A target outside the rows, or equal to the selected row, moves nothing; with row 0 selected,
  // Up asks for -1 and is ignored.
  if (from < 0 || to < 0 || to >= events_->count() || to == from) return;
  // The event is read, delay field included, before its row is taken out.
  const MacroEvent event = RowEvent(from);
  delete events_->takeItem(from);
  // The target index applies to the shortened list: moving row 1 to 3 in five rows leaves four,
  // and inserting at 3 puts it at index 3.
  InsertRow(to, event);
  SelectRow(to);
  Save();
}

// ---- events inserted by hand ----

uint16_t CMacroControlUI::FixedDelay() {
  if (fixedEdit_ == nullptr) return fixedDelay_;
  bool ok = false;
  // Text that is not a number, empty included, keeps the previous fixedDelay_.
  const qulonglong typed = fixedEdit_->text().trimmed().toULongLong(&ok);
  if (ok && typed != fixedDelay_) {
    // For example, typing 70000 stores 65535 and shows "65535" with the cursor at the end. A typed
    // value equal to the stored one leaves the field untouched.
    fixedDelay_ = static_cast<uint16_t>(std::min<qulonglong>(typed, 65535));
    fixedEdit_->setText(QString::number(fixedDelay_));
    fixedEdit_->setCursorPosition(static_cast<int>(fixedEdit_->text().size()));
  }
  return fixedDelay_;
}

void CMacroControlUI::InsertByHand(const std::vector<MacroEvent>& events) {
  if (!library_.IsIndex(library_.selected()) || events_ == nullptr) return;
  const int count = events_->count();
  // All or nothing: if the new events would exceed kMaxEvents, none are inserted.
  if (count + static_cast<int>(events.size()) > static_cast<int>(MacroLibrary::kMaxEvents)) return;
  const int selected = SelectedRow();
  // Inserts after the selected row. With no selection, it inserts at 1 (after the first row) when
  // rows exist, or at 0 in an empty list: with three unselected rows, the events go to 1, 2, and
  // so on.
  int at = selected >= 0 ? selected + 1 : (count > 0 ? 1 : 0);
  for (MacroEvent event : events) {
    // Each inserted event gets fixedDelay_ as last stored; the field is not read here.
    event.delay = fixedDelay_;
    InsertRow(at++, event);
  }
  // The last inserted event becomes the selected row.
  SelectRow(at - 1);
  Save();
}

// Menu action names are the skin buttons' object names. A mouse-button prefix inserts events, and
// the "redio_" names and "macro_action_edit" start a recording.
void CMacroControlUI::InsertMenuItem(const QString& item) {
  struct Button {
    const char* prefix;
    uint8_t bit;
  };
  static constexpr Button kButtons[] = {{"left_", kLeftBit},
                                        {"right_", kRightBit},
                                        {"middle_", kMiddleBit},
                                        {"forward_", kForwardBit},
                                        {"back_", kBackBit}};
  for (const Button& b : kButtons) {
    if (!item.startsWith(QLatin1String(b.prefix))) continue;
    const QString what = item.mid(static_cast<qsizetype>(std::strlen(b.prefix)));
    // The button bit goes into the event's button field, with the mouse-button type and no delay.
    const MacroEvent down{MacroAction::kDown, b.bit, kMacroMouseButton, 0};
    const MacroEvent up{MacroAction::kUp, b.bit, kMacroMouseButton, 0};
    if (what == QLatin1String("down")) InsertByHand({down});
    if (what == QLatin1String("up")) InsertByHand({up});
    // "click" inserts the press followed by the release in one call, so both fit or neither does.
    if (what == QLatin1String("click")) InsertByHand({down, up});
    // The first matching button prefix ends the search, even when its suffix is none of the three.
    return;
  }
  const bool constantChosen = fixedCheck_ != nullptr && fixedCheck_->isChecked();
  const auto startAt = [&](Place place, const QString& rest) {
    if (rest == QLatin1String("record_time")) {
      // "record_time" records real gaps unless the fixed-time box is checked, in which case the
      // constant delay is used.
      StartRecording(place, constantChosen ? DelayMode::kConstant : DelayMode::kRecorded);
    } else if (rest == QLatin1String("constant_time")) {
      StartRecording(place, DelayMode::kConstant);
    } else if (rest == QLatin1String("ignore_time")) {
      StartRecording(place, DelayMode::kIgnored);
    }
  };
  if (item.startsWith(QLatin1String("redio_previous_"))) {
    // 15 and 12 are the lengths of the "redio_previous_" and "redio_later_" prefixes.
    startAt(Place::kBefore, item.mid(15));
  } else if (item.startsWith(QLatin1String("redio_later_"))) {
    startAt(Place::kAfter, item.mid(12));
  } else if (item == QLatin1String("macro_action_edit")) {
    // Reassigning replaces the selected row's key and ignores timing.
    StartRecording(Place::kReassign, DelayMode::kIgnored);
  }
}

void CMacroControlUI::InsertMove(const char* edit, uint8_t type, MacroAction action) {
  auto* field = qobject_cast<QLineEdit*>(page_.Find(edit));
  // A field that is missing or not a number gives distance 0.
  const int distance = field != nullptr ? field->text().trimmed().toInt() : 0;
  // Only the low byte of the distance is kept: 300 becomes 44. Left and up use kDown, right and
  // down use kUp.
  InsertByHand({MacroEvent{action, static_cast<uint8_t>(distance & 0xFF), type, 0}});
}

void CMacroControlUI::ShowMenu() {
  // No menu opens while recording, and an open one is closed before a new one is built.
  if (Recording()) return;
  if (menu_) menu_->close();
  SkinLoader loader;
  QWidget* layout = loader.Load("XML\\Menus\\macro_action_menu.xml");
  if (layout == nullptr) return;
  auto* menu = new QMenu(events_);
  menu->setObjectName(QStringLiteral("macro_action_menu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Each named push button of the skin menu layout becomes an action. Names that are empty or
  // start with '_' are skipped, and the button text is a language key.
  for (auto* button : layout->findChildren<QPushButton*>()) {
    const QString name = button->objectName();
    if (name.isEmpty() || name.startsWith('_')) continue;
    QAction* action = menu->addAction(host_.Texts().Text(button->text()));
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, name] { InsertMenuItem(name); });
  }
  // The layout served only as a source of names and texts; the menu deletes itself when closed.
  delete layout;
  menu_ = menu;
  menu->popup(QCursor::pos());
}

// ---- recording ----

void CMacroControlUI::Lock(bool on) {
  for (const char* name : {"macro_name_tab", "macro_action_list"}) {
    if (QWidget* w = page_.Find(name)) {
      w->setAttribute(Qt::WA_TransparentForMouseEvents, on);
      // Mouse transparency is per widget, so it is set on each child as well as on the container.
      for (QWidget* child : w->findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents, on);
      }
    }
  }
  for (const char* name : {"macro_tab_macroaction_edit", "macro_tab_macrodelay_edit"}) {
    if (QWidget* w = page_.Find(name)) w->setEnabled(!on);
  }
  // Start and stop swap visibility, so the stop button can be clicked during recording.
  if (startButton_ != nullptr) startButton_->setVisible(!on);
  if (stopButton_ != nullptr) stopButton_->setVisible(on);
}

void CMacroControlUI::StartRecording(Place place, DelayMode mode) {
  // Recording needs no run already going, a selected macro and an events list. Any place other
  // than the end also needs a selected row.
  if (Recording() || !library_.IsIndex(library_.selected()) || events_ == nullptr) return;
  if (place != Place::kEnd && SelectedRow() < 0) return;
  // Constant mode takes the typed delay into fixedDelay_ now, before any event uses it.
  if (mode == DelayMode::kConstant) FixedDelay();
  // The start time is the first reference point, so the first recorded gap counts from the start.
  recording_ = Run{place, mode, now_()};
  Lock(true);
  // Keystrokes and button presses come to the recorder and reach no other program.
  qApp->installEventFilter(this);
  if (QWidget* window = page_.Widget()->window()) {
    window->grabKeyboard();
    window->grabMouse();
  }
}

void CMacroControlUI::StopRecording(const QString& reason) {
  if (!Recording()) return;
  // The run is cleared first, so Recording() is false for everything below.
  recording_.reset();
  qApp->removeEventFilter(this);
  if (QWidget* window = page_.Widget()->window()) {
    window->releaseKeyboard();
    window->releaseMouse();
  }
  Lock(false);
  // Recorded rows are saved when recording stops; a non-empty reason is shown as a notice.
  Save();
  if (!reason.isEmpty()) host_.ShowNotice(reason, true);
}

void CMacroControlUI::Record(const MacroEvent& recorded) {
  // A copy of the run; lastEventTime is updated in recording_ itself.
  const Run run = *recording_;
  const int count = events_->count();
  const int selected = SelectedRow();
  if (run.place == Place::kReassign) {
    if (selected < 0) return;
    MacroEvent event = RowEvent(selected);
    // Reassigning keeps the row's action and delay and takes only the recorded button and type.
    event.button = recorded.button;
    event.type = recorded.type;
    delete events_->takeItem(selected);
    InsertRow(selected, event);
    SelectRow(selected);
    return;
  }
  // A full macro or a lost selection drops the event but keeps the recording running.
  if (count >= static_cast<int>(MacroLibrary::kMaxEvents)) return;
  if (run.place != Place::kEnd && selected < 0) return;
  const int at = run.place == Place::kEnd      ? count
                 : run.place == Place::kBefore ? selected
                                               : selected + 1;
  uint16_t gap = 0;
  const qint64 now = now_();
  if (run.mode == DelayMode::kRecorded) {
    // In recorded mode, the gap is the milliseconds since the last event or the start, clamped to
    // 0..65535.
    gap = static_cast<uint16_t>(std::clamp<qint64>(now - run.lastEventTime, 0, 65535));
    recording_->lastEventTime = now;
  } else if (run.mode == DelayMode::kConstant) {
    gap = fixedDelay_;
  }
  MacroEvent event = recorded;
  // The new event's own delay is fixedDelay_ in constant mode when rows already exist; otherwise
  // it is 0.
  event.delay = count == 0 || run.mode != DelayMode::kConstant ? 0 : fixedDelay_;
  InsertRow(at, event);
  // The gap is stored on the row before the new one. For example, two key events 120 ms apart:
  // inserting at 4 sets row 3's delay to 120.
  if (at > 0) SetRowDelay(at - 1, gap);
  // With kBefore, the old selected row has moved to at + 1 and stays selected, so the next event
  // also goes before it. Otherwise the new row is selected.
  SelectRow(run.place == Place::kBefore ? at + 1 : at);
}

// Returns true for input the recording swallows and false for input that goes on as usual.
bool CMacroControlUI::RecordingInput(QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride: {
      // No shortcut of the window acts on a key that is being recorded.
      auto* key = static_cast<QKeyEvent*>(event);
      if (IsLockKey(key->key())) return false;
      key->accept();
      return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (IsLockKey(key->key())) return false;  // Caps, Num and Scroll Lock keep working
      // Auto-repeats are swallowed but not recorded.
      if (key->isAutoRepeat()) return true;
      const bool pressed = event->type() == QEvent::KeyPress;
      const std::optional<ScanKey> scan = CapturedScanKey(*key);
      if (!scan) return true;
      const std::pair<int, bool> which{scan->code, scan->extended};
      if (pressed) {
        // A second press of a held key is dropped; a release clears the memory only for the same
        // key.
        if (lastKey_ == which) return true;
        lastKey_ = which;
      } else if (lastKey_ == which) {
        lastKey_.reset();
      }
      if (const auto recorded = EventFromKeyInput(scan->code, scan->extended, pressed)) {
        Record(*recorded);
      }
      return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // A double click counts as a press.
      const bool pressed = event->type() != QEvent::MouseButtonRelease;
      // The click on the stop button stops the recording and is not part of it.
      if (mouse->button() == Qt::LeftButton && stopButton_ != nullptr) {
        // The stop button's rectangle is compared in global coordinates. The press there is
        // swallowed, and the release stops the recording.
        const QRect stop(stopButton_->mapToGlobal(QPoint(0, 0)), stopButton_->size());
        if (stop.contains(mouse->globalPosition().toPoint())) {
          if (!pressed) StopRecording();
          return true;
        }
      }
      const std::optional<ButtonMessages> messages = MessagesOf(mouse->button());
      if (!messages) return true;
      const uint32_t message = pressed ? messages->down : messages->up;
      // Two identical messages in a row (two presses, for example) are recorded once.
      if (lastMouse_ == message) return true;
      lastMouse_ = message;
      if (const auto recorded = EventFromMouseInput(message, messages->extra)) Record(*recorded);
      return true;
    }
    // Wheel events are swallowed and not recorded.
    case QEvent::Wheel:
      return true;
    default:
      return false;
  }
}

bool CMacroControlUI::eventFilter(QObject* watched, QEvent* event) {
  // With no recording, the filter lets all events through.
  if (!Recording()) return QObject::eventFilter(watched, event);
  QWidget* page = page_.Widget();
  // The window lost the input (hidden, another window took over) or the page went away:
  // recording ends with what it has, and says so.
  if ((watched == page && event->type() == QEvent::Hide) ||
      (page != nullptr && watched == page->window() &&
       (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide))) {
    StopRecording(QStringLiteral("notice_recording_stopped_text"));
    // The hide or deactivation event itself still goes on to its widget.
    return false;
  }
  // Only widget events are checked as recording input.
  if (watched->isWidgetType() && RecordingInput(event)) return true;
  return QObject::eventFilter(watched, event);
}

// ---- the controls ----

bool CMacroControlUI::HandleEvent(const UiEvent& event) {
  const QString& n = event.name;
  const QString& t = event.type;
  // Unnamed events are not the panel's. Device loss and suspension stop a recording, and false
  // lets other panels see the event too.
  if (n.isEmpty()) {
    if (t == QLatin1String("devicelost") || t == QLatin1String("suspending")) {
      StopRecording(QStringLiteral("notice_recording_stopped_text"));
    }
    return false;
  }
  if (!Owns(n)) return false;
  if (n == QLatin1String("macro_name_list")) {
    if (t == QLatin1String("itemselect")) ShowMacro();
    return true;
  }
  // Non-click events on the panel's other controls are consumed without effect.
  if (t != QLatin1String("click")) return true;
  const bool chosen = library_.IsIndex(library_.selected());
  const int selected = SelectedRow();
  const int count = events_ != nullptr ? events_->count() : 0;
  if (n == QLatin1String("macro_btn_name_add")) {
    if (!library_.CreateMacro().empty()) {
      // A new macro is added last and is selected.
      library_.Select(static_cast<int>(library_.size()) - 1);
      ShowMacros();
      MacrosChanged();
    }
  } else if (n == QLatin1String("macro_btn_name_sub")) {
    DeleteMacro();
  } else if (n == QLatin1String("macro_btn_name_edit")) {
    auto* edit = qobject_cast<QLineEdit*>(page_.Find("macro_edit_macroname"));
    if (edit == nullptr || !chosen) return true;
    // Outcomes other than a rename or a duplicate name leave the list and the edit as they are.
    switch (library_.RenameMacro(library_.selected(), edit->text().toStdString())) {
      case RenameOutcome::kRenamed:
        ShowMacros();
        MacrosChanged();
        edit->clear();
        break;
      case RenameOutcome::kDuplicate:
        host_.ShowMessage(QStringLiteral("message_text_5"), 0);
        break;
      default:
        break;
    }
  } else if (n == QLatin1String("macro_btn_import")) {
    const auto path = host_.AskOpenPath(QString::fromLatin1(kMacroFilterName),
                                        QString::fromLatin1(kMacroPattern));
    // An imported macro is added last and is selected, as with a new one.
    if (path && !library_.ImportMacro(path->toStdString()).empty()) {
      library_.Select(static_cast<int>(library_.size()) - 1);
      ShowMacros();
      MacrosChanged();
    }
  } else if (n == QLatin1String("macro_btn_export")) {
    if (!chosen) return true;
    const auto path = host_.AskSavePath(QString::fromLatin1(kMacroFilterName),
                                        QString::fromLatin1(kMacroPattern));
    if (path) library_.ExportMacro(library_.selected(), path->toStdString());
  } else if (n == QLatin1String("macro_btn_save")) {
    Save();
  } else if (n == QLatin1String("macro_btn_cancel")) {
    // Cancel reloads the stored events, dropping unsaved delay edits.
    ShowMacro();
  } else if (n == QLatin1String("macro_btn_starredio")) {
    StartRecording(Place::kEnd, fixedCheck_ != nullptr && fixedCheck_->isChecked()
                                    ? DelayMode::kConstant
                                    : DelayMode::kRecorded);
  } else if (n == QLatin1String("macro_btn_stopredio")) {
    StopRecording();
  } else if (n == QLatin1String("macro_btn_up")) {
    MoveRow(selected - 1);
  } else if (n == QLatin1String("macro_btn_down")) {
    MoveRow(selected + 1);
  } else if (n == QLatin1String("macro_btn_uptop")) {
    MoveRow(0);
  } else if (n == QLatin1String("macro_btn_downbottom")) {
    // Moves the selected row to the end.
    MoveRow(count - 1);
  } else if (n == QLatin1String("macro_btn_delete")) {
    if (selected < 0) return true;
    delete events_->takeItem(selected);
    Save();
  } else if (n == QLatin1String("macro_btn_deleteall")) {
    if (!chosen) return true;
    events_->clear();
    Save();
  } else if (n == QLatin1String("macro_inset_moveleftkey_btn")) {
    // Each move pairs a distance field with its direction; left and up use kDown, right and down
    // use kUp.
    InsertMove("mouse_x_left_edit", kMacroMoveHorizontal, MacroAction::kDown);
  } else if (n == QLatin1String("macro_inset_moverightkey_btn")) {
    InsertMove("mouse_x_right_edit", kMacroMoveHorizontal, MacroAction::kUp);
  } else if (n == QLatin1String("macro_inset_moveupkey_btn")) {
    InsertMove("mouse_y_up_edit", kMacroMoveVertical, MacroAction::kDown);
  } else if (n == QLatin1String("macro_inset_movedownkey_btn")) {
    InsertMove("mouse_y_down_edit", kMacroMoveVertical, MacroAction::kUp);
  }
  return true;
}

std::unique_ptr<DevicePanel> MakeMacroPanel(DevicePage& page, DeviceKind kind, PanelHost& host) {
  // Only mouse and keyboard pages get a macro panel, and only when their skin has the macro list.
  if (kind != DeviceKind::Mouse && kind != DeviceKind::Keyboard) return nullptr;
  if (page.Find("macro_name_list") == nullptr) return nullptr;
  return std::make_unique<CMacroControlUI>(page, host);
}

}  // namespace skarvel::ui
