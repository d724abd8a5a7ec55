/*
 * Adapts a loaded skin page to the device code, which names controls as strings. Controls are
 * found by name through a cache that also remembers misses, and values, texts, colours and states
 * are read and written according to the control's Qt type, mostly inside a NotifyHub::Quiet scope.
 * Light colours for the device picture may be queued from any thread: pendingLeds_,
 * pendingControls_, paintPosted_ and previewActive_ are guarded by paintMutex_, paintPosted_ lets
 * only one SchedulePaint wait in the UI thread's queue, and painting is limited to one pass per
 * kPreviewFrameMs. Panel objects added with AddPanel receive the page's events and the light and
 * key records.
 */
#include "ui/DevicePage.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QMetaObject>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QThread>

#include "platform/Diagnostics.h"
#include "ui/Language.h"
#include "ui/Skin.h"
#include "ui/UiNotify.h"
#include "ui/controls/DeviceKeyButton.h"
#include "ui/controls/MpDevicePower.h"

namespace skarvel::ui {
namespace {

QString ToQ(std::string_view s) {
  // The length is passed because a string_view need not end in a null character.
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

DevicePage::DevicePage(QWidget* page, const Language* language, NotifyHub* hub)
    : QObject(page), page_(page), language_(language), hub_(hub) {
  // Single shot: SchedulePaint starts it only for the rest of the current frame.
  paintTimer_.setSingleShot(true);
  connect(&paintTimer_, &QTimer::timeout, this, [this] { ApplyPendingPaint(); });
}

DevicePage::~DevicePage() {
  // Tasks from RunOnUiThread that are still queued share this flag and skip their work once it is
  // false.
  alive_->store(false);
}

QWidget* DevicePage::Find(std::string_view name) const {
  if (!page_ || name.empty()) return nullptr;
  const std::string key(name);
  const auto it = cache_.find(key);
  // A null cached entry is searched for again.
  if (it != cache_.end() && it->second) return it->second;
  // A remembered miss returns at once, so each missing name is searched for and logged once.
  if (missing_.count(key) != 0) return nullptr;
  QWidget* w = FindControl(page_, ToQ(name));
  if (w == nullptr) {
    missing_[key] = true;
    DiagLine("page " + page_->objectName().toStdString() + ": no control " + key);
    return nullptr;
  }
  cache_[key] = w;
  return w;
}

bool DevicePage::HasControl(std::string_view name) const {
  if (!page_ || name.empty()) return false;
  const std::string key(name);
  if (const auto it = cache_.find(key); it != cache_.end() && it->second) return true;
  if (missing_.count(key) != 0) return false;
  // Asking is not an error: devices ask for controls that only some pages have.
  QWidget* w = FindControl(page_, ToQ(name));
  if (w == nullptr) {
    missing_[key] = true;
    return false;
  }
  cache_[key] = w;
  return true;
}

void DevicePage::SetValue(std::string_view name, int value) {
  QWidget* w = Find(name);
  if (w == nullptr) return;
  NotifyHub::Quiet quiet(hub_);
  // The control's type picks the meaning: position, progress, checked (any nonzero value, e.g. 2,
  // checks), combo index, or stacked page within range.
  if (auto* s = qobject_cast<QAbstractSlider*>(w)) {
    s->setValue(value);
  } else if (auto* p = qobject_cast<QProgressBar*>(w)) {
    p->setValue(value);
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setChecked(value != 0);
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    c->setCurrentIndex(value);
  } else if (auto* t = qobject_cast<QStackedWidget*>(w)) {
    if (value >= 0 && value < t->count()) t->setCurrentIndex(value);
  }
}

int DevicePage::GetValue(std::string_view name) const {
  QWidget* w = Find(name);
  // A missing control or any other type reads as 0.
  if (auto* s = qobject_cast<QAbstractSlider*>(w)) return s->value();
  if (auto* p = qobject_cast<QProgressBar*>(w)) return p->value();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->isChecked() ? 1 : 0;
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentIndex();
  if (auto* t = qobject_cast<QStackedWidget*>(w)) return t->currentIndex();
  return 0;
}

void DevicePage::SetRange(std::string_view name, int minimum, int maximum) {
  QWidget* w = Find(name);
  NotifyHub::Quiet quiet(hub_);
  // Only sliders and progress bars take a range; other controls ignore it.
  if (auto* s = qobject_cast<QAbstractSlider*>(w)) s->setRange(minimum, maximum);
  if (auto* p = qobject_cast<QProgressBar*>(w)) p->setRange(minimum, maximum);
}

void DevicePage::SetText(std::string_view name, std::string_view text, TextKind kind) {
  QWidget* w = Find(name);
  if (w == nullptr) return;
  NotifyHub::Quiet quiet(hub_);
  // Without a language a key is shown as literal text.
  if (kind == TextKind::kLanguageKey && language_ != nullptr) {
    language_->SetTextKey(w, ToQ(text));
  } else {
    Language::SetLiteralText(w, ToQ(text));
  }
}

std::string DevicePage::GetText(std::string_view name) const {
  return Language::ControlText(Find(name)).toStdString();
}

void DevicePage::SetSelected(std::string_view name, bool selected, bool notify) {
  auto* b = qobject_cast<QAbstractButton*>(Find(name));
  if (b == nullptr) return;
  {
    NotifyHub::Quiet quiet(hub_);
    // An exclusive option cannot be cleared by unchecking it; lift the group's rule for a moment.
    const bool exclusive = b->autoExclusive();
    if (!selected && exclusive) b->setAutoExclusive(false);
    b->setChecked(selected);
    if (!selected && exclusive) b->setAutoExclusive(true);
  }
  // The one selectchanged is delivered after the Quiet scope has closed, and only when asked for.
  if (notify && hub_) hub_->Deliver(b, QStringLiteral("selectchanged"));
}

bool DevicePage::IsSelected(std::string_view name) const {
  auto* b = qobject_cast<QAbstractButton*>(Find(name));
  return b != nullptr && b->isChecked();
}

void DevicePage::SetVisible(std::string_view name, bool visible) {
  if (QWidget* w = Find(name)) w->setVisible(visible);
}

bool DevicePage::IsVisible(std::string_view name) const {
  // The control's own flag: a control on a page not shown right now still counts as visible.
  QWidget* w = Find(name);
  return w != nullptr && !w->isHidden();
}

void DevicePage::SetEnabled(std::string_view name, bool enabled) {
  if (QWidget* w = Find(name)) w->setEnabled(enabled);
}

bool DevicePage::IsEnabled(std::string_view name) const {
  QWidget* w = Find(name);
  // WA_ForceDisabled is set only by the control's own setEnabled(false), so, as with IsVisible, a
  // disabled parent does not count.
  return w != nullptr && !w->testAttribute(Qt::WA_ForceDisabled);
}

void DevicePage::SetColour(std::string_view name, uint32_t argb) {
  QWidget* w = Find(name);
  if (w == nullptr) return;
  // The number is kept in "bkcolor" so GetColour reads it back without parsing.
  w->setProperty("bkcolor", argb);
  const QColor c = QColor::fromRgba(argb);
  w->setStyleSheet(QStringLiteral("background-color: %1;").arg(c.name(QColor::HexArgb)));
}

uint32_t DevicePage::GetColour(std::string_view name) const {
  QWidget* w = Find(name);
  if (w == nullptr) return 0;
  // The code keeps a number; the skin writes the colour as text ("#AARRGGBB").
  const QVariant value = w->property("bkcolor");
  if (value.typeId() == QMetaType::QString) {
    const QColor colour = QColor::fromString(value.toString());
    return colour.isValid() ? colour.rgba() : 0;
  }
  return value.toUInt();
}

void DevicePage::SelectTab(std::string_view name, int page) {
  QWidget* w = Find(name);
  if (auto* s = qobject_cast<QStackedWidget*>(w)) {
    // Pages outside the range are ignored, as are controls of other types.
    if (page >= 0 && page < s->count()) s->setCurrentIndex(page);
  } else if (auto* t = qobject_cast<QTabWidget*>(w)) {
    if (page >= 0 && page < t->count()) t->setCurrentIndex(page);
  }
}

void DevicePage::SetItems(std::string_view name, const std::vector<std::string>& items,
                          int current) {
  auto* combo = qobject_cast<QComboBox*>(Find(name));
  if (combo == nullptr) return;
  // Signals are blocked while the items are rebuilt, so clearing and refilling report no index
  // changes.
  const QSignalBlocker quiet(combo);
  combo->clear();
  for (const std::string& item : items) {
    const QString text = QString::fromStdString(item);
    // Each item's data is its text.
    combo->addItem(text, text);
  }
  // An index out of range leaves no item current, e.g. 3 of three items gives -1.
  combo->setCurrentIndex(current >= 0 && current < combo->count() ? current : -1);
}

int DevicePage::CurrentItem(std::string_view name) const {
  const auto* combo = qobject_cast<QComboBox*>(Find(name));
  return combo != nullptr ? combo->currentIndex() : -1;
}

// ---- the picture ----

QWidget* DevicePage::LedButton(const std::string& prefix, int index) const {
  const std::string name = prefix + std::to_string(index);
  // HasControl tests first so a name that does not exist is not logged as missing; Find then
  // answers from the cache.
  if (HasControl(name)) return Find(name);
  // The keyboard's keys carry their own light: "light_" N is key button N.
  if (prefix == "light_") {
    const std::string key = "key_" + std::to_string(index);
    if (HasControl(key)) return Find(key);
  }
  return nullptr;
}

void DevicePage::PaintLeds(std::string_view buttonPrefix, std::span<const LedColour> colours) {
  std::lock_guard<std::mutex> lock(paintMutex_);
  // The prefix's whole list is replaced, so only the newest colours are painted.
  pendingLeds_[std::string(buttonPrefix)].assign(colours.begin(), colours.end());
  // With a paint already queued it will take these colours too; with the preview inactive they
  // wait for SetPreviewActive(true).
  if (paintPosted_ || !previewActive_) return;
  paintPosted_ = true;
  QMetaObject::invokeMethod(
      this, [this] { SchedulePaint(); }, Qt::QueuedConnection);
}

void DevicePage::PaintControl(std::string_view name, const LedColour& colour) {
  std::lock_guard<std::mutex> lock(paintMutex_);
  pendingControls_[std::string(name)] = colour;
  if (paintPosted_ || !previewActive_) return;
  paintPosted_ = true;
  QMetaObject::invokeMethod(
      this, [this] { SchedulePaint(); }, Qt::QueuedConnection);
}

bool DevicePage::PreviewShown() const {
  std::lock_guard<std::mutex> lock(paintMutex_);
  return previewActive_;
}

void DevicePage::SetPreviewActive(bool active) {
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(paintMutex_);
    previewActive_ = active;
    // Turning the preview on posts one paint only if colours are waiting and none is queued yet.
    post = active && !paintPosted_ && (!pendingLeds_.empty() || !pendingControls_.empty());
    if (post) paintPosted_ = true;
  }
  if (post) {
    QMetaObject::invokeMethod(
        this, [this] { SchedulePaint(); }, Qt::QueuedConnection);
  }
}

void DevicePage::SchedulePaint() {
  const auto since = std::chrono::steady_clock::now() - lastPaint_;
  const auto frame = std::chrono::milliseconds(kPreviewFrameMs);
  // A frame has passed since the last paint, so paint now; otherwise the timer waits the rest,
  // rounded up so it never fires early, e.g. with 10 ms gone it waits kPreviewFrameMs minus 10 ms.
  if (since >= frame) {
    ApplyPendingPaint();
  } else if (!paintTimer_.isActive()) {
    paintTimer_.start(std::chrono::ceil<std::chrono::milliseconds>(frame - since));
  }
}

void DevicePage::ApplyPendingPaint() {
  // Stamped first so the next SchedulePaint counts from the start of this pass.
  lastPaint_ = std::chrono::steady_clock::now();
  std::map<std::string, std::vector<LedColour>> leds;
  std::map<std::string, LedColour> controls;
  {
    std::lock_guard<std::mutex> lock(paintMutex_);
    // Clearing the flag under the lock lets colours queued during painting post a new pass.
    paintPosted_ = false;
    // Swapping out lets painting run without holding the lock.
    leds.swap(pendingLeds_);
    controls.swap(pendingControls_);
  }
  for (const auto& [prefix, colours] : leds) {
    for (std::size_t i = 0; i < colours.size(); ++i) {
      auto* button = qobject_cast<CDeviceKeyButtonUI*>(LedButton(prefix, static_cast<int>(i)));
      // Colour i lights button i of the prefix; missing or hidden buttons are skipped.
      if (button == nullptr || button->isHidden()) continue;
      button->SetLightOverlay(PictureColour(colours[i]), colours[i].brightness, true);
    }
  }
  for (const auto& [name, colour] : controls) {
    if (auto* button = qobject_cast<CDeviceKeyButtonUI*>(Find(name))) {
      button->SetLightOverlay(PictureColour(colour), colour.brightness, true);
    }
  }
}

void DevicePage::SetKeyButtonState(int key, int state) {
  if (auto* button = qobject_cast<CDeviceKeyButtonUI*>(Find("key_" + std::to_string(key)))) {
    button->SetKeyMark(state);
  }
}

// ---- panels ----

void DevicePage::AddPanel(std::unique_ptr<DevicePanel> panel) {
  if (!panel) return;
  // One panel may fill both roles; a later panel of the same kind replaces the earlier one.
  if (auto* light = dynamic_cast<LightPanelView*>(panel.get())) lightPanel_ = light;
  if (auto* keys = dynamic_cast<KeyPanelView*>(panel.get())) keyPanel_ = keys;
  panels_.push_back(std::move(panel));
}

void DevicePage::BindPanels(CTarvelUSBDevice& device) {
  for (auto& panel : panels_) panel->Bind(device);
}

bool DevicePage::HandlePanelEvent(const UiEvent& event) {
  for (auto& panel : panels_) {
    // A control's event goes to its owner alone; an event of the page to every panel in turn.
    if (!event.name.isEmpty() && !panel->Owns(event.name)) continue;
    // The first panel that handles the event ends the search.
    if (panel->HandleEvent(event)) return true;
  }
  return false;
}

// A page without the panel shows nothing and reads back the neutral values, as for a missing
// control.
void DevicePage::ShowLightRecord(const LightInfoRecord& record) {
  if (lightPanel_ != nullptr) lightPanel_->ShowLightRecord(record);
}
LightInfoRecord DevicePage::LightRecord() const {
  return lightPanel_ != nullptr ? lightPanel_->LightRecord() : LightInfoRecord{};
}
void DevicePage::ShowAudioLightRecord(const AudioLightInfoRecord& record) {
  if (lightPanel_ != nullptr) lightPanel_->ShowAudioLightRecord(record);
}
AudioLightInfoRecord DevicePage::AudioLightRecord() const {
  return lightPanel_ != nullptr ? lightPanel_->AudioLightRecord() : AudioLightInfoRecord{};
}
int DevicePage::SelectedCustomGroup() const {
  return lightPanel_ != nullptr ? lightPanel_->SelectedCustomGroup() : -1;
}
void DevicePage::ShowLightLists(const DeviceLightLists& lists) {
  if (lightPanel_ != nullptr) lightPanel_->ShowLightLists(lists);
}
void DevicePage::RefreshKeyList(const std::vector<KeyAssignmentEntry>& keys) {
  if (keyPanel_ != nullptr) keyPanel_->RefreshKeyList(keys);
}
void DevicePage::ShowKeyEntry(int key, const KeyAssignmentEntry& entry) {
  if (keyPanel_ != nullptr) keyPanel_->ShowKeyEntry(key, entry);
}

void DevicePage::ShowPowerStatus(const std::array<uint8_t, 6>& status) {
  // Nothing is shown when powerIndicator_ is null or not a CMpDevicePowerUI.
  if (auto* power = qobject_cast<CMpDevicePowerUI*>(powerIndicator_.data())) {
    power->ShowStatus(status.data(), status.size());
  }
}

// The window shows or hides the power indicator from the device's own flag.
void DevicePage::SetHasPowerIndicator(int hasPowerIndicator) {
  // A device without a battery to show (wired, or one the kind does not report) shows none.
  if (auto* power = qobject_cast<CMpDevicePowerUI*>(powerIndicator_.data())) {
    // Any nonzero flag shows the layout.
    power->ShowPowerLayout(hasPowerIndicator != 0);
  }
}

void DevicePage::ReselectCurrentProfile() {
  // The device switched profiles on its own: the profile panel shows the list's choice again.
  const auto reselect = [this] {
    HandlePanelEvent(UiEvent{QStringLiteral("profilereselected"), nullptr, QString()});
  };
  // On the UI thread the panels handle it at once; from any other thread it is queued to this
  // object's thread.
  if (QThread::currentThread() == thread()) {
    reselect();
  } else {
    QMetaObject::invokeMethod(this, reselect, Qt::QueuedConnection);
  }
}

// The second argument is ignored.
void DevicePage::StartItemTimer(int id, int) {
  // The window's device list runs the selector item's timers; a page asked directly has no item.
  DiagLine("page: item timer " + std::to_string(id) + " asked of a page without a selector item");
}

void DevicePage::RunOnUiThread(std::function<void()> task) {
  // The task holds only a weak reference, so it never keeps the flag alive.
  std::weak_ptr<std::atomic<bool>> alive = alive_;
  QMetaObject::invokeMethod(
      this,
      [alive, task = std::move(task)] {
        const auto flag = alive.lock();
        // A destroyed page, a cleared flag or an empty task runs nothing.
        if (flag && flag->load() && task) task();
      },
      Qt::QueuedConnection);
}

}  // namespace skarvel::ui
