/*
 * Stands in for a device page: it records what is set on named controls and hands back values a
 * test set, so tests can check the page without a window. Setters such as SetValue or PaintLeds
 * store into per-name maps and optionals, and readers such as Value or Painted return them. Every
 * access holds mutex_, so several threads may call in. Names given to RemoveControl act as absent
 * controls. Tasks from RunOnUiThread wait until the test calls RunPendingTasks, and changed_ wakes
 * WaitForTimer.
 */
#include "support/RecordingView.h"

namespace skarvel::test {

namespace {

// Returns `fallback` for a name never recorded: Value gives 0, Selected false and Tab -1 this way.
template <typename Map, typename Value>
Value Lookup(const Map& map, const std::string& name, Value fallback) {
  const auto found = map.find(name);
  return found == map.end() ? fallback : found->second;
}

}  // namespace

// Reads missing_ without locking, so each caller must already hold mutex_. A name counts as
// present unless RemoveControl listed it, so no control is registered first.
bool RecordingView::Exists(std::string_view name) const {
  return missing_.find(name) == missing_.end();
}

// Only later writes are dropped. Values recorded before the removal stay readable through readers
// that skip Exists, such as Value and Text.
void RecordingView::RemoveControl(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  missing_.insert(name);
}

// LightRecord returns this record. ShowLightRecord writes a separate one, which ShownLightRecord
// reads.
void RecordingView::SetPanelLightRecord(const LightInfoRecord& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  panelLight_ = record;
}

void RecordingView::SetPanelAudioLightRecord(const AudioLightInfoRecord& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  panelAudioLight_ = record;
}

void RecordingView::SetPanelCustomGroup(int group) {
  std::lock_guard<std::mutex> lock(mutex_);
  panelCustomGroup_ = group;
}

int RecordingView::Value(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Lookup(values_, name, 0);
}

// nullopt tells a name with no range apart from one set to {0, 0}.
std::optional<std::pair<int, int>> RecordingView::Range(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = ranges_.find(name);
  if (found == ranges_.end()) return std::nullopt;
  return found->second;
}

std::string RecordingView::Text(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = texts_.find(name);
  return found == texts_.end() ? std::string() : found->second.first;
}

TextKind RecordingView::TextKindOf(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = texts_.find(name);
  // A name with no text reports kLiteral, the same as text set with that kind.
  return found == texts_.end() ? TextKind::kLiteral : found->second.second;
}

bool RecordingView::Selected(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Lookup(selected_, name, false);
}

int RecordingView::Tab(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Lookup(tabs_, name, -1);
}

std::optional<uint32_t> RecordingView::Colour(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = colours_.find(name);
  if (found == colours_.end()) return std::nullopt;
  return found->second;
}

std::optional<int> RecordingView::KeyButtonState(int key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = keyStates_.find(key);
  if (found == keyStates_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> RecordingView::NotifiedSelections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return notified_;
}

std::vector<LedColour> RecordingView::Painted(const std::string& prefix) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Lookup(painted_, prefix, std::vector<LedColour>{});
}

int RecordingView::PaintCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return paintCount_;
}

std::optional<LedColour> RecordingView::PaintedControl(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = paintedControls_.find(name);
  if (found == paintedControls_.end()) return std::nullopt;
  return found->second;
}

std::optional<LightInfoRecord> RecordingView::ShownLightRecord() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shownLight_;
}

std::optional<AudioLightInfoRecord> RecordingView::ShownAudioLightRecord() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shownAudioLight_;
}

int RecordingView::LightListsShown() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lightListsShown_;
}

std::optional<std::vector<KeyAssignmentEntry>> RecordingView::ShownKeyList() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return keyList_;
}

std::optional<std::pair<int, KeyAssignmentEntry>> RecordingView::ShownKeyEntry() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return keyEntry_;
}

std::optional<std::array<uint8_t, 6>> RecordingView::PowerStatus() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return powerStatus_;
}

std::optional<int> RecordingView::PowerIndicatorFlag() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return powerFlag_;
}

int RecordingView::ProfileReselections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reselections_;
}

std::vector<RecordingView::TimerStart> RecordingView::Timers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timers_;
}

// Counts every start of `id` in the whole history, not only since the call. With one start already
// recorded, count 2 waits for one more. Returns false once `bound` passes. StartItemTimer and the
// other notifiers wake it to recheck.
bool RecordingView::WaitForTimer(int id, std::size_t count, std::chrono::milliseconds bound) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, bound, [&] {
    std::size_t seen = 0;
    for (const auto& t : timers_) seen += t.id == id ? 1 : 0;
    return seen >= count;
  });
}

// Each batch is swapped out under the lock and run without it, so a task may call back into the
// view or post more tasks without deadlock. New tasks land in the next batch: if A posts B, the
// batches are [A], then [B], then an empty swap, and the result is 2. Null tasks are skipped but
// still counted.
int RecordingView::RunPendingTasks() {
  int ran = 0;
  for (;;) {
    std::vector<std::function<void()>> batch;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      batch.swap(tasks_);
    }
    if (batch.empty()) return ran;
    for (auto& task : batch) {
      if (task) task();
      ++ran;
    }
  }
}

bool RecordingView::HasControl(std::string_view name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Exists(name);
}

void RecordingView::SetValue(std::string_view name, int value) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A write to a removed control is dropped without trace. The same gate guards every per-name
  // setter except PaintLeds.
  if (Exists(name)) values_[std::string(name)] = value;
}

// Returns 0 for an unknown or removed name; it does not check removal.
int RecordingView::GetValue(std::string_view name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = values_.find(name);
  return found == values_.end() ? 0 : found->second;
}

void RecordingView::SetRange(std::string_view name, int minimum, int maximum) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Exists(name)) ranges_[std::string(name)] = {minimum, maximum};
}

void RecordingView::SetText(std::string_view name, std::string_view text, TextKind kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Exists(name)) texts_[std::string(name)] = {std::string(text), kind};
}

std::string RecordingView::GetText(std::string_view name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = texts_.find(name);
  return found == texts_.end() ? std::string() : found->second.first;
}

// Each notifying call appends the name, repeats included, in call order. A removed control records
// nothing.
void RecordingView::SetSelected(std::string_view name, bool selected, bool notify) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Exists(name)) return;
  selected_[std::string(name)] = selected;
  if (notify) notified_.emplace_back(name);
}

bool RecordingView::IsSelected(std::string_view name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = selected_.find(name);
  return found != selected_.end() && found->second;
}

void RecordingView::SetVisible(std::string_view name, bool visible) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Exists(name)) visible_[std::string(name)] = visible;
}

// A control never set is visible; a removed one is not, whatever was set before.
bool RecordingView::IsVisible(std::string_view name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Exists(name)) return false;
  const auto found = visible_.find(name);
  return found == visible_.end() || found->second;
}

void RecordingView::SetEnabled(std::string_view name, bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Exists(name)) enabled_[std::string(name)] = enabled;
}

bool RecordingView::IsEnabled(std::string_view name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Same defaults as IsVisible: enabled unless set otherwise, never enabled once removed.
  if (!Exists(name)) return false;
  const auto found = enabled_.find(name);
  return found == enabled_.end() || found->second;
}

void RecordingView::SetColour(std::string_view name, uint32_t argb) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Exists(name)) colours_[std::string(name)] = argb;
}

// Gives 0 for an unset colour, where Colour gives nullopt, so only Colour tells "never set" from
// "set to 0".
uint32_t RecordingView::GetColour(std::string_view name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = colours_.find(name);
  return found == colours_.end() ? 0 : found->second;
}

void RecordingView::SelectTab(std::string_view name, int page) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Exists(name)) tabs_[std::string(name)] = page;
}

void RecordingView::SetItems(std::string_view name, const std::vector<std::string>& items,
                             int current) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Exists(name)) items_[std::string(name)] = {items, current};
}

std::pair<std::vector<std::string>, int> RecordingView::Items(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = items_.find(name);
  // An unknown name gives no items and current index -1.
  return found == items_.end() ? std::pair<std::vector<std::string>, int>{{}, -1} : found->second;
}

int RecordingView::CurrentItem(std::string_view name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = items_.find(name);
  return found == items_.end() ? -1 : found->second.second;
}

// Not gated by removal. Each call replaces the prefix's whole colour list, adds one to paintCount_
// and notifies changed_.
void RecordingView::PaintLeds(std::string_view buttonPrefix, std::span<const LedColour> colours) {
  std::lock_guard<std::mutex> lock(mutex_);
  painted_[std::string(buttonPrefix)].assign(colours.begin(), colours.end());
  ++paintCount_;
  changed_.notify_all();
}

void RecordingView::PaintControl(std::string_view name, const LedColour& colour) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Exists(name)) paintedControls_[std::string(name)] = colour;
}

void RecordingView::SetKeyButtonState(int key, int state) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Keyed by key number, not gated by removal; a later state replaces the earlier one.
  keyStates_[key] = state;
}

void RecordingView::ShowLightRecord(const LightInfoRecord& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  shownLight_ = record;
}

LightInfoRecord RecordingView::LightRecord() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return panelLight_;
}

void RecordingView::ShowAudioLightRecord(const AudioLightInfoRecord& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  shownAudioLight_ = record;
}

AudioLightInfoRecord RecordingView::AudioLightRecord() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return panelAudioLight_;
}

int RecordingView::SelectedCustomGroup() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return panelCustomGroup_;
}

void RecordingView::ShowLightLists(const DeviceLightLists&) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the number of calls is kept; the lists themselves are dropped.
  ++lightListsShown_;
}

void RecordingView::RefreshKeyList(const std::vector<KeyAssignmentEntry>& keys) {
  std::lock_guard<std::mutex> lock(mutex_);
  keyList_ = keys;
}

void RecordingView::ShowKeyEntry(int key, const KeyAssignmentEntry& entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  keyEntry_ = std::make_pair(key, entry);
}

void RecordingView::ShowPowerStatus(const std::array<uint8_t, 6>& status) {
  std::lock_guard<std::mutex> lock(mutex_);
  powerStatus_ = status;
}

void RecordingView::SetHasPowerIndicator(int hasPowerIndicator) {
  std::lock_guard<std::mutex> lock(mutex_);
  powerFlag_ = hasPowerIndicator;
}

void RecordingView::ReselectCurrentProfile() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++reselections_;
}

void RecordingView::StartItemTimer(int id, int ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Each start is appended, repeats included, and wakes WaitForTimer.
  timers_.push_back(TimerStart{id, ms});
  changed_.notify_all();
}

void RecordingView::RunOnUiThread(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The task is only queued. It runs on the test's thread when the test calls RunPendingTasks.
  tasks_.push_back(std::move(task));
  changed_.notify_all();
}

}  // namespace skarvel::test
