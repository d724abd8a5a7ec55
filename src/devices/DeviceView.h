// DeviceView: the only way a device object reaches its page, the panels bound to that page, and
// the selector item of the device list.
//
// The device objects (CTarvelUSBDevice and its classes) hold the logic; the page belongs to the
// window. The window's page implements this interface over its controls, the command-line tool
// uses NullDeviceView, and tests use a recording fake (tests/support/RecordingView.h).
//
// Controls are named by what they are (devices/PageControls.h: a stage's slider, a report rate
// option, the function tabs, ...); the window maps them to its skin. A control the page does not
// have is not an error: setters do nothing and getters return the neutral value (0, empty text,
// false, -1 for a tab). Devices that must know ask HasControl. The page logs a missing control
// once; devices do not.
//
// Threads. Everything is called on the UI thread (the window's event handlers and timers, the
// panels' routing, the command-line tool's own thread) except the thread-safe subset, which the
// device's lighting thread and its notification listeners also call:
//
//   PaintLeds, PaintControl, StartItemTimer, RunOnUiThread
//
// An implementation makes those four safe from any thread (they queue their effect for the UI
// thread, or take a lock); it must not block on the UI thread inside them, because the window may
// be waiting for the calling thread to stop. Worker threads never call anything else here: work
// that needs the controls (a listener's RefreshPanels, for example) goes through RunOnUiThread.
//
// Ownership: the owner of the device keeps the view alive for as long as the device has a thread
// running (CTarvelUSBDevice::StopThreads ends them) and drops tasks queued by RunOnUiThread for a
// device it destroys.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devices/LedColour.h"
#include "devices/PageControls.h"
#include "profiles/ProfileRecords.h"

namespace skarvel {

struct DeviceLightLists;  // lighting/LightLists.h

// How SetText's text is meant.
enum class TextKind {
  kLiteral,      // shown as it is (numbers, names)
  kLanguageKey,  // a key of the language files; the page shows the current language's text
};

class DeviceView {
 public:
  virtual ~DeviceView() = default;
  // Whether the device's picture is on screen, so that stepping a preview is worth it (a view
  // without a screen, as the command-line tool's, counts as shown).
  virtual bool PreviewShown() const { return true; }

  // ---- named controls (UI thread) ----

  virtual bool HasControl(ControlRef control) const = 0;
  // Sliders and progress bars: the position; check boxes and options: 1 checked, 0 not.
  virtual void SetValue(ControlRef control, int value) = 0;
  virtual int GetValue(ControlRef control) const = 0;
  virtual void SetRange(ControlRef control, int minimum, int maximum) = 0;
  virtual void SetText(ControlRef control, std::string_view text,
                       TextKind kind = TextKind::kLiteral) = 0;
  // What the control shows (an edit's content, a label's text in the current language).
  virtual std::string GetText(ControlRef control) const = 0;
  // Options, check boxes, tab buttons. With `notify` the control raises "selectchanged" as a
  // click would, and the window's routing runs its handler; without, only the state changes.
  virtual void SetSelected(ControlRef control, bool selected, bool notify) = 0;
  virtual bool IsSelected(ControlRef control) const = 0;
  virtual void SetVisible(ControlRef control, bool visible) = 0;
  virtual bool IsVisible(ControlRef control) const = 0;
  virtual void SetEnabled(ControlRef control, bool enabled) = 0;
  virtual bool IsEnabled(ControlRef control) const = 0;
  // Background colour as 0xAARRGGBB (colour buttons: a stage's colour).
  virtual void SetColour(ControlRef control, uint32_t argb) = 0;
  virtual uint32_t GetColour(ControlRef control) const = 0;
  // Shows page `page` of a tab layout.
  virtual void SelectTab(ControlRef control, int page) = 0;
  // A list control's entries, shown as they are (names, not language keys), and the chosen one
  // (-1: none). Raises no event.
  virtual void SetItems(ControlRef control, const std::vector<std::string>& items, int current) = 0;
  // The chosen entry of a list control; -1 when none is or without the control.
  virtual int CurrentItem(ControlRef control) const = 0;

  // ---- the device picture ----

  // Thread-safe. Paints the LED buttons of `leds` (kLeds, or the mouse's kSecondLeds) with
  // colours[N] for button N (PictureColour, alpha = brightness). Only buttons that exist and are
  // visible are painted; colours beyond the last button are ignored.
  virtual void PaintLeds(PageControl leds, std::span<const LedColour> colours) = 0;
  // Thread-safe. Paints one picture control (the mouse's logo) like an LED button.
  virtual void PaintControl(ControlRef control, const LedColour& colour) = 0;
  // The display state of the keyboard picture's key button `key` (key 110 shows state 1 on the
  // light page and 0 on the key page).
  virtual void SetKeyButtonState(int key, int state) = 0;

  // ---- panels bound to the page (UI thread) ----

  // Light panel: shows a record; returns the record its controls hold now.
  virtual void ShowLightRecord(const LightInfoRecord& record) = 0;
  virtual LightInfoRecord LightRecord() const = 0;
  virtual void ShowAudioLightRecord(const AudioLightInfoRecord& record) = 0;
  virtual AudioLightInfoRecord AudioLightRecord() const = 0;
  // The custom light group chosen on the light panel, -1 when none is.
  virtual int SelectedCustomGroup() const = 0;
  // The light modes of the model, the light area names and the user's light presets, as
  // LoadLightPresets read them.
  virtual void ShowLightLists(const DeviceLightLists& lists) = 0;

  // Key setting panel: the list of every key's assignment changed; show one key's entry.
  virtual void RefreshKeyList(const std::vector<KeyAssignmentEntry>& keys) = 0;
  virtual void ShowKeyEntry(int key, const KeyAssignmentEntry& entry) = 0;

  // Power indicator: the six status bytes of ReadStatus (byte 0 battery percent, 1 power state,
  // 3 link, 5 phone type); whether the device shows one at all.
  virtual void ShowPowerStatus(const std::array<uint8_t, 6>& status) = 0;
  virtual void SetHasPowerIndicator(int hasPowerIndicator) = 0;

  // Profile panel: select again the profile it shows as current (after the device switched
  // profiles on its own).
  virtual void ReselectCurrentProfile() = 0;

  // ---- the selector item and the UI thread (thread-safe) ----

  // Starts (or restarts) UI timer `id` of the device's selector item: `ms` later the owner runs
  // the timer's action on the UI thread (1000 repaint, 1001 attach check, 1002 re-read,
  // 1005 status, 1007 link watch).
  virtual void StartItemTimer(int id, int ms) = 0;
  // Runs `task` later on the UI thread. Owners without one drop it.
  virtual void RunOnUiThread(std::function<void()> task) = 0;
};

// A view for owners without a page: does nothing and reports nothing.
class NullDeviceView final : public DeviceView {
 public:
  bool HasControl(ControlRef) const override { return false; }
  void SetValue(ControlRef, int) override {}
  int GetValue(ControlRef) const override { return 0; }
  void SetRange(ControlRef, int, int) override {}
  void SetText(ControlRef, std::string_view, TextKind) override {}
  std::string GetText(ControlRef) const override { return {}; }
  void SetSelected(ControlRef, bool, bool) override {}
  bool IsSelected(ControlRef) const override { return false; }
  void SetVisible(ControlRef, bool) override {}
  bool IsVisible(ControlRef) const override { return false; }
  void SetEnabled(ControlRef, bool) override {}
  bool IsEnabled(ControlRef) const override { return false; }
  void SetColour(ControlRef, uint32_t) override {}
  uint32_t GetColour(ControlRef) const override { return 0; }
  void SelectTab(ControlRef, int) override {}
  void SetItems(ControlRef, const std::vector<std::string>&, int) override {}
  int CurrentItem(ControlRef) const override { return -1; }
  void PaintLeds(PageControl, std::span<const LedColour>) override {}
  void PaintControl(ControlRef, const LedColour&) override {}
  void SetKeyButtonState(int, int) override {}
  void ShowLightRecord(const LightInfoRecord&) override {}
  LightInfoRecord LightRecord() const override { return {}; }
  void ShowAudioLightRecord(const AudioLightInfoRecord&) override {}
  AudioLightInfoRecord AudioLightRecord() const override { return {}; }
  int SelectedCustomGroup() const override { return -1; }
  void ShowLightLists(const DeviceLightLists&) override {}
  void RefreshKeyList(const std::vector<KeyAssignmentEntry>&) override {}
  void ShowKeyEntry(int, const KeyAssignmentEntry&) override {}
  void ShowPowerStatus(const std::array<uint8_t, 6>&) override {}
  void SetHasPowerIndicator(int) override {}
  void ReselectCurrentProfile() override {}
  void StartItemTimer(int, int) override {}
  void RunOnUiThread(std::function<void()>) override {}
};

}  // namespace skarvel
