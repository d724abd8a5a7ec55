// DevicePage: a device's page of the window, as its device object sees it (DeviceView).
//
// The page is the widget tree built from the device kind's page layout. Controls are looked up
// by name once and remembered; a name the page does not have is written to the diagnostics once
// and then treated as the view contract says (setters do nothing, getters return the neutral
// value). Setting a value from here never raises the control's notification, except
// SetSelected with `notify`, which delivers "selectchanged" as a click would.
//
// Threads. PaintLeds and PaintControl come from the device's lighting thread: they keep the
// newest colours under a lock and post one repaint to the UI thread, which paints whatever is
// newest then (frames the UI thread had no time for are skipped, never queued up). The picture is
// painted at most kPreviewFrameMs apart: a preview needs no more, and every paint of a key
// button costs the whole process CPU time.
// RunOnUiThread posts to the UI thread. Everything else runs on the UI thread.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "devices/DeviceView.h"
#include "lighting/LightLists.h"
#include "ui/PageControlNames.h"
#include "ui/UiNotify.h"
#include "ui/panels/PanelHost.h"
#include "ui/panels/PanelViews.h"

namespace skarvel::ui {

class Language;
class NotifyHub;

class DevicePage final : public QObject, public ViewOverSkinNames<DevicePage> {
  Q_OBJECT
 public:
  static constexpr int kPreviewFrameMs = 40;

  // `page` is the built page layout (owned by the window's "device_switch"); `language` and
  // `hub` outlive the page.
  DevicePage(QWidget* page, const Language* language, NotifyHub* hub);
  ~DevicePage() override;

  QWidget* Widget() const { return page_; }
  // The device's power indicator (built beside the page, shown in "device_power_switch").
  void SetPowerIndicator(QWidget* indicator) { powerIndicator_ = indicator; }
  QWidget* PowerIndicator() const { return powerIndicator_; }
  QWidget* Find(std::string_view name) const;

  // Whether the page repaints its picture's lights (the window stops it while hidden).
  void SetPreviewActive(bool active);
  bool PreviewShown() const override;

  // ---- the page's panels ----
  // A panel of this page; a light or key setting panel also receives what the device shows on it.
  void AddPanel(std::unique_ptr<DevicePanel> panel);
  // The device object exists: every panel is bound to it.
  void BindPanels(CTarvelUSBDevice& device);
  // Hands an event to the page's panels; true when one of them handled it.
  bool HandlePanelEvent(const UiEvent& event);
  LightPanelView* LightPanel() const { return lightPanel_; }
  KeyPanelView* KeyPanel() const { return keyPanel_; }
  // The page's panel of class T; none when the page has no such panel.
  template <typename T>
  T* PanelOf() const {
    for (const auto& panel : panels_) {
      if (auto* found = dynamic_cast<T*>(panel.get())) return found;
    }
    return nullptr;
  }

  // ---- DeviceView, by the skin's names (the panels use these too) ----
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
  // On the UI thread: paints now, or when the frame interval since the last paint has passed.
  void SchedulePaint();
  void ApplyPendingPaint();
  QWidget* LedButton(const std::string& prefix, int index) const;

  QPointer<QWidget> page_;
  QPointer<QWidget> powerIndicator_;
  const Language* language_;
  QPointer<NotifyHub> hub_;
  mutable std::unordered_map<std::string, QPointer<QWidget>> cache_;
  mutable std::unordered_map<std::string, bool> missing_;

  // Shared with the lighting thread.
  mutable std::mutex paintMutex_;
  std::map<std::string, std::vector<LedColour>> pendingLeds_;
  std::map<std::string, LedColour> pendingControls_;
  bool paintPosted_ = false;  // a paint is posted or scheduled; the lighting thread posts no more
  bool previewActive_ = true;
  // UI thread: when the picture was last painted, and the timer of a paint held back.
  std::chrono::steady_clock::time_point lastPaint_{};
  QTimer paintTimer_;

  std::vector<std::unique_ptr<DevicePanel>> panels_;
  LightPanelView* lightPanel_ = nullptr;
  KeyPanelView* keyPanel_ = nullptr;

  // Queued work of another thread holds this to learn whether the page still exists.
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace skarvel::ui
