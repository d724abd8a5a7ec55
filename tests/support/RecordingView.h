// A DeviceView for tests: it keeps the state of every control a device set, records the panel
// records, LED paints and UI timers, and queues the tasks a device hands to the UI thread until
// the test runs them. Every name is a control unless the test removes it. Thread-safe, as the
// device's worker threads call it too.
#pragma once

#include <atomic>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "devices/DeviceView.h"
#include "ui/PageControlNames.h"

namespace skarvel::test {

class RecordingView : public ui::ViewOverSkinNames<RecordingView> {
 public:
  struct TimerStart {
    int id = 0;
    int ms = 0;
    friend bool operator==(const TimerStart&, const TimerStart&) = default;
  };

  // ---- what the test arranges ----
  void RemoveControl(const std::string& name);
  // What the light panel returns and which custom group it has selected.
  void SetPanelLightRecord(const LightInfoRecord& record);
  void SetPanelAudioLightRecord(const AudioLightInfoRecord& record);
  void SetPanelCustomGroup(int group);
  // Whether the view says its preview is on screen (it is unless told).
  void SetPreviewShown(bool shown) { previewShown_ = shown; }
  bool PreviewShown() const override { return previewShown_; }

  // ---- what the device did ----
  int Value(const std::string& name) const;
  std::optional<std::pair<int, int>> Range(const std::string& name) const;
  std::string Text(const std::string& name) const;
  TextKind TextKindOf(const std::string& name) const;
  bool Selected(const std::string& name) const;
  // A list control's entries and chosen entry, as the device last set them.
  std::pair<std::vector<std::string>, int> Items(const std::string& name) const;
  // -1 when the tab layout was never switched.
  int Tab(const std::string& name) const;
  std::optional<uint32_t> Colour(const std::string& name) const;
  std::optional<int> KeyButtonState(int key) const;
  // Notifying selections ("selectchanged" raised), in order.
  std::vector<std::string> NotifiedSelections() const;

  // The last colours painted with `prefix` (empty when never) and how many paints there were.
  std::vector<LedColour> Painted(const std::string& prefix) const;
  int PaintCount() const;
  std::optional<LedColour> PaintedControl(const std::string& name) const;

  std::optional<LightInfoRecord> ShownLightRecord() const;
  std::optional<AudioLightInfoRecord> ShownAudioLightRecord() const;
  int LightListsShown() const;
  std::optional<std::vector<KeyAssignmentEntry>> ShownKeyList() const;
  std::optional<std::pair<int, KeyAssignmentEntry>> ShownKeyEntry() const;
  std::optional<std::array<uint8_t, 6>> PowerStatus() const;
  std::optional<int> PowerIndicatorFlag() const;
  int ProfileReselections() const;

  std::vector<TimerStart> Timers() const;
  // Waits until timer `id` has been started `count` times in all (bounded: false after `bound`).
  bool WaitForTimer(int id, std::size_t count = 1,
                    std::chrono::milliseconds bound = std::chrono::seconds(10)) const;
  // Runs the queued UI tasks (and those they queue) on the calling thread; returns how many.
  int RunPendingTasks();

  // ---- DeviceView, by the skin's names (tests set and read controls by them) ----
  bool HasControl(std::string_view name) const;
  void SetValue(std::string_view name, int value);
  int GetValue(std::string_view name) const;
  void SetRange(std::string_view name, int minimum, int maximum);
  void SetText(std::string_view name, std::string_view text, TextKind kind = TextKind::kLiteral);
  std::string GetText(std::string_view name) const;
  void SetSelected(std::string_view name, bool selected, bool notify);
  bool IsSelected(std::string_view name) const;
  void SetVisible(std::string_view name, bool visible);
  bool IsVisible(std::string_view name) const;
  void SetEnabled(std::string_view name, bool enabled);
  bool IsEnabled(std::string_view name) const;
  void SetColour(std::string_view name, uint32_t argb);
  uint32_t GetColour(std::string_view name) const;
  void SelectTab(std::string_view name, int page);
  void SetItems(std::string_view name, const std::vector<std::string>& items, int current);
  int CurrentItem(std::string_view name) const;
  void PaintLeds(std::string_view buttonPrefix, std::span<const LedColour> colours);
  void PaintControl(std::string_view name, const LedColour& colour);
  void SetKeyButtonState(int key, int state) override;
  void ShowLightRecord(const LightInfoRecord& record) override;
  LightInfoRecord LightRecord() const override;
  void ShowAudioLightRecord(const AudioLightInfoRecord& record) override;
  AudioLightInfoRecord AudioLightRecord() const override;
  int SelectedCustomGroup() const override;
  void ShowLightLists(const DeviceLightLists& lists) override;
  void RefreshKeyList(const std::vector<KeyAssignmentEntry>& keys) override;
  void ShowKeyEntry(int key, const KeyAssignmentEntry& entry) override;
  void ShowPowerStatus(const std::array<uint8_t, 6>& status) override;
  void SetHasPowerIndicator(int hasPowerIndicator) override;
  void ReselectCurrentProfile() override;
  void StartItemTimer(int id, int ms) override;
  void RunOnUiThread(std::function<void()> task) override;

 private:
  std::atomic<bool> previewShown_{true};
  bool Exists(std::string_view name) const;  // with mutex_ held

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::set<std::string, std::less<>> missing_;
  std::map<std::string, int, std::less<>> values_;
  std::map<std::string, std::pair<int, int>, std::less<>> ranges_;
  std::map<std::string, std::pair<std::string, TextKind>, std::less<>> texts_;
  std::map<std::string, bool, std::less<>> selected_;
  std::map<std::string, bool, std::less<>> visible_;
  std::map<std::string, bool, std::less<>> enabled_;
  std::map<std::string, uint32_t, std::less<>> colours_;
  std::map<std::string, int, std::less<>> tabs_;
  std::map<std::string, std::pair<std::vector<std::string>, int>, std::less<>> items_;
  std::map<int, int> keyStates_;
  std::vector<std::string> notified_;
  std::map<std::string, std::vector<LedColour>, std::less<>> painted_;
  std::map<std::string, LedColour, std::less<>> paintedControls_;
  int paintCount_ = 0;
  LightInfoRecord panelLight_;
  AudioLightInfoRecord panelAudioLight_;
  int panelCustomGroup_ = -1;
  std::optional<LightInfoRecord> shownLight_;
  std::optional<AudioLightInfoRecord> shownAudioLight_;
  int lightListsShown_ = 0;
  std::optional<std::vector<KeyAssignmentEntry>> keyList_;
  std::optional<std::pair<int, KeyAssignmentEntry>> keyEntry_;
  std::optional<std::array<uint8_t, 6>> powerStatus_;
  std::optional<int> powerFlag_;
  int reselections_ = 0;
  std::vector<TimerStart> timers_;
  std::vector<std::function<void()>> tasks_;
};

}  // namespace skarvel::test
