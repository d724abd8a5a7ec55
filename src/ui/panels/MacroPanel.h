// CMacroControlUI: the macro tab of the mouse and keyboard pages. It shows the kind's macro list
// and the events of the selected macro, and edits them: new, delete (keys that play the macro get
// their default back), rename, import and export a ".mac" file; events reordered, deleted,
// inserted by hand (mouse buttons and moves), their delays edited; and events recorded from the
// keyboard and the mouse.
//
// Every structural change is written to the macro's file at once; a delay field is written when
// it loses focus (or with Save). The panel owns the page's MacroLibrary, in the same folder the
// command-line tool uses, so both see the same macros.
//
// Recording. A Linux desktop gives no program the keyboard of the others: while recording, the
// window takes the keyboard and the mouse buttons for itself (a grab), so keystrokes reach no
// other program; the lock keys still toggle. Each key press or release becomes a keyboard event
// from its scan code, each press or release of the left, right, middle, back and forward buttons
// a mouse event; key auto-repeat gives one press and one release, and a mouse message repeated
// without another in between is taken once. The click on the stop button stops and is not
// recorded. When the window loses the grab (it is hidden or deactivated, or the device goes), the
// recording stops and keeps what was recorded so far, saying so.
//
// Threads: UI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "devices/catalogue/Catalogue.h"
#include "macros/MacroEvent.h"
#include "macros/MacroLibrary.h"
#include "ui/panels/PanelHost.h"

class QAbstractButton;
class QLineEdit;
class QListWidget;
class QMenu;
class QWidget;

namespace skarvel::ui {

class DevicePage;

class CMacroControlUI final : public QObject, public DevicePanel {
 public:
  // Where recorded events go.
  enum class Place { kEnd, kBefore, kAfter, kReassign };
  // How the gap before a recorded event is timed: as it happened, the fixed delay, or none.
  enum class DelayMode { kRecorded = 1, kConstant = 2, kIgnored = 3 };

  CMacroControlUI(DevicePage& page, PanelHost& host);
  ~CMacroControlUI() override;

  bool Owns(const QString& controlName) const override;
  void Bind(CTarvelUSBDevice& device) override;
  bool HandleEvent(const UiEvent& event) override;

  MacroLibrary& Library() { return library_; }
  bool Recording() const { return recording_.has_value(); }
  // The events the list shows, with their delays as the fields hold them.
  std::vector<MacroEvent> ShownEvents() const;
  int SelectedRow() const;
  // The time source of the recorded delays, in milliseconds (a steady clock by default).
  void SetClock(std::function<qint64()> now) { now_ = std::move(now); }

  void StartRecording(Place place, DelayMode mode);
  // Saves what was recorded; `reason` (a language key), when given, is shown as an error note.
  void StopRecording(const QString& reason = {});

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowMacros();
  void ShowMacro();
  void InsertRow(int at, const MacroEvent& event);
  void SetRowDelay(int row, uint16_t delay);
  MacroEvent RowEvent(int row) const;
  void SelectRow(int row);
  bool Save();
  void MoveRow(int to);
  void InsertByHand(const std::vector<MacroEvent>& events);
  void InsertMenuItem(const QString& item);
  void InsertMove(const char* edit, uint8_t type, MacroAction action);
  void Record(const MacroEvent& event);
  void Lock(bool on);
  void MacrosChanged();
  void DeleteMacro();
  void ShowMenu();
  bool RecordingInput(QEvent* event);
  uint16_t FixedDelay();

  DevicePage& page_;
  PanelHost& host_;
  CTarvelUSBDevice* device_ = nullptr;
  MacroLibrary library_;
  std::function<qint64()> now_;

  QPointer<QListWidget> names_;
  QPointer<QListWidget> events_;
  QPointer<QWidget> startButton_;
  QPointer<QWidget> stopButton_;
  QPointer<QLineEdit> fixedEdit_;
  QPointer<QAbstractButton> fixedCheck_;
  QPointer<QMenu> menu_;

  struct Run {
    Place place = Place::kEnd;
    DelayMode mode = DelayMode::kRecorded;
    qint64 lastEventTime = 0;
  };
  std::optional<Run> recording_;
  uint16_t fixedDelay_ = 50;
  // The repeat filters: the last key and the last mouse message taken.
  std::optional<std::pair<int, bool>> lastKey_;
  std::optional<uint32_t> lastMouse_;
};

std::unique_ptr<DevicePanel> MakeMacroPanel(DevicePage& page, DeviceKind kind, PanelHost& host);

}  // namespace skarvel::ui
