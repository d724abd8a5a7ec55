// CKeySetControlUI: the key setting panel of the mouse and keyboard pages ("KeySetControlItem").
//
// It shows the assignment of the key selected on the device picture on one of twelve editing
// pages (DecodeForPage), turns every edit back into an assignment (EncodeFromPage) and hands it to
// the device at once (StoreKeyAssignment: the model and the profile file). "key_butt_prosave"
// writes the keys and the macros they play to the device (WriteKeysAndMacros).
//
// Key capture: while "keyset_keyboard_text_edit" has the focus (the window hands its "setfocus"
// and "killfocus" here), a key pressed there is recognised by its set-1 scan code (CapturedScanKey)
// and becomes the keyboard page's key or modifier. Nothing is grabbed outside that edit.
//
// Threads: UI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devices/catalogue/Catalogue.h"
#include "keys/KeyFunctionModel.h"
#include "profiles/ProfileRecords.h"
#include "ui/panels/PanelHost.h"
#include "ui/panels/PanelViews.h"

class QComboBox;
class QKeyEvent;
class QLineEdit;
class QAbstractButton;
class QStackedWidget;

namespace skarvel {
class KeyTable;
}  // namespace skarvel

namespace skarvel::ui {

class CDeviceKeyButtonUI;

class DevicePage;

class CKeySetControlUI final : public QObject, public DevicePanel, public KeyPanelView {
 public:
  // The page's controls are looked up now; `page` and `host` outlive the panel.
  CKeySetControlUI(DevicePage& page, PanelHost& host);
  ~CKeySetControlUI() override;

  // ---- DevicePanel ----
  void Bind(CTarvelUSBDevice& device) override;
  bool Owns(const QString& controlName) const override;
  bool HandleEvent(const UiEvent& event) override;

  // ---- KeyPanelView ----
  // Keeps the macro list in step with the device's and shows the selected key again when the
  // device's assignment of it changed (another profile, a read-back, a repaired macro key).
  void RefreshKeyList(const std::vector<KeyAssignmentEntry>& keys) override;
  void ShowKeyEntry(int key, const KeyAssignmentEntry& entry) override { SetEntry(key, entry); }

  // ---- the panel's operations ----

  // A wired keyboard (type 1) offers no sensitivity and no gun key function; every other type
  // offers all twelve.
  void SetDeviceType(int type);
  // Replaces the macro choices (no macro selected afterwards).
  void FillMacroList(const std::vector<std::string>& names);
  // The key `key` is the one edited now; shows its current assignment.
  void SetEntry(int key, const KeyAssignmentEntry& entry);
  void ShowCurrent();
  // The default assignment, always on page 0.
  void ShowDefault();
  void StoreCaptured(const KeyAssignment& assignment) { entry_.current = assignment; }
  // The visible page's values as the entry's new current assignment (stored and returned). An
  // assignment without a page keeps its value: there is nothing on the panel to take.
  KeyAssignmentEntry BuildAssignment();
  // Shows editing page `page` (kPageNone hides the editing area).
  void SelectPage(int page);
  void SetButtonsEnabled(bool enabled);

  int Key() const { return key_; }
  const KeyAssignmentEntry& Entry() const { return entry_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct FunctionItem {
    QString textKey;
    int page;
  };

  void Show(const KeyAssignment& assignment);
  // What the controls show now, as the model's page state.
  KeyPageState ReadShown() const;
  void ShowState(const KeyPageState& state);
  void ShowKeyboardPage(const KeyPageState& state);
  void ShowMacroRepeat(bool shown);
  void SelectModifier(int choice);
  int FunctionItemOfPage(int page) const;

  // The user changed something: the new assignment to the device.
  void Apply();
  // The device's write of keys and macros, with its messages.
  void WriteToDevice();
  // The profile given back what the device holds for the keys applied since the last write.
  void RevertUnwritten();
  void ShowAssignments();
  void OnKeyPressed(const QKeyEvent& event);

  const std::vector<KeyAssignmentEntry>* DeviceKeys() const;
  const std::vector<std::string>* DeviceMacroNames() const;
  int MacroCount() const;

  DevicePage& page_;
  PanelHost& host_;
  CTarvelUSBDevice* device_ = nullptr;
  KeyTable* keys_ = nullptr;  // what device_ offers of its keys
  // The keyboard puts a key back to its default at once, on the device too.
  bool defaultWrittenAtOnce_ = false;

  int key_ = -1;
  KeyAssignmentEntry entry_;
  // The selected key's assignment as the device holds it (to notice changes made elsewhere).
  std::optional<KeyAssignment> deviceCurrent_;
  // The keys applied since the last write, with what each held before: the profile has them,
  // the device not yet. Cancel puts them back.
  std::map<int, KeyAssignment> unwritten_;
  // The picture's key buttons by logical key (null where the picture has none).
  std::vector<QPointer<CDeviceKeyButtonUI>> keyButtons_;
  KeyPageState shown_;
  int shownPage_ = kPageNone;
  std::vector<std::string> macroNames_;
  std::vector<FunctionItem> allFunctions_;
  bool capturing_ = false;

  QPointer<QWidget> layout_;
  QPointer<QComboBox> functionCombo_;
  QPointer<QStackedWidget> pages_;
  QPointer<QAbstractButton> defaultButton_;
  QPointer<QAbstractButton> applyButton_;
  QPointer<QAbstractButton> cancelButton_;
  QPointer<QAbstractButton> writeButton_;
  QPointer<QComboBox> mouseButtonCombo_;
  QPointer<QComboBox> swingCombo_;
  QPointer<QLineEdit> swingCountEdit_;
  QPointer<QLineEdit> swingDelayEdit_;
  QPointer<QLineEdit> swingSpeedEdit_;
  QPointer<QComboBox> wheelCombo_;
  QPointer<QLineEdit> wheelCountEdit_;
  QPointer<QLineEdit> wheelDelayEdit_;
  QPointer<QLineEdit> wheelSpeedEdit_;
  QPointer<QComboBox> sensitivityCombo_;
  QPointer<QLineEdit> fireIntervalEdit_;
  QPointer<QLineEdit> fireCountEdit_;
  QPointer<QLineEdit> keyEdit_;
  const QObject* keyEditObject_ = nullptr;  // the filtered edit, for comparing only
  std::array<QPointer<QAbstractButton>, 5> modifierOptions_;
  QPointer<QComboBox> mediaCombo_;
  QPointer<QComboBox> systemCombo_;
  QPointer<QComboBox> macroCombo_;
  QPointer<QComboBox> playModeCombo_;
  QPointer<QWidget> repeatLayout_;
  QPointer<QLineEdit> repeatEdit_;
  QPointer<QComboBox> gunCombo_;
  QPointer<QComboBox> shortcutCombo_;
};

// The panel of a page of `kind` over the page's controls; none when the kind has no such panel.
std::unique_ptr<DevicePanel> MakeKeySetPanel(DevicePage& page, DeviceKind kind, PanelHost& host);

}  // namespace skarvel::ui
