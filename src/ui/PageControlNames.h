// The skin's names of the controls the device objects reach through their view
// (devices/PageControls.h). This is the one table that ties the device layer's controls to the
// layouts; the skin's CONTROLS.md lists the same names.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "devices/DeviceView.h"
#include "devices/PageControls.h"

namespace skarvel::ui {

// The name of the control, with its index behind the prefix for indexed controls
// ("DPI_slider_" + 2 is "DPI_slider_2").
std::string ControlName(ControlRef control);

// The part of a DeviceView that names controls by what they are, for a view whose controls go by
// the skin's names: each operation looks the name up and calls the view's own operation of that
// name (Named derives from this, CRTP, and declares the std::string_view forms).
template <class Named>
class ViewOverSkinNames : public DeviceView {
 public:
  bool HasControl(ControlRef c) const override { return self().HasControl(ControlName(c)); }
  void SetValue(ControlRef c, int value) override { self().SetValue(ControlName(c), value); }
  int GetValue(ControlRef c) const override { return self().GetValue(ControlName(c)); }
  void SetRange(ControlRef c, int minimum, int maximum) override {
    self().SetRange(ControlName(c), minimum, maximum);
  }
  void SetText(ControlRef c, std::string_view text, TextKind kind) override {
    self().SetText(ControlName(c), text, kind);
  }
  std::string GetText(ControlRef c) const override { return self().GetText(ControlName(c)); }
  void SetSelected(ControlRef c, bool selected, bool notify) override {
    self().SetSelected(ControlName(c), selected, notify);
  }
  bool IsSelected(ControlRef c) const override { return self().IsSelected(ControlName(c)); }
  void SetVisible(ControlRef c, bool visible) override {
    self().SetVisible(ControlName(c), visible);
  }
  bool IsVisible(ControlRef c) const override { return self().IsVisible(ControlName(c)); }
  void SetEnabled(ControlRef c, bool enabled) override {
    self().SetEnabled(ControlName(c), enabled);
  }
  bool IsEnabled(ControlRef c) const override { return self().IsEnabled(ControlName(c)); }
  void SetColour(ControlRef c, uint32_t argb) override { self().SetColour(ControlName(c), argb); }
  uint32_t GetColour(ControlRef c) const override { return self().GetColour(ControlName(c)); }
  void SelectTab(ControlRef c, int page) override { self().SelectTab(ControlName(c), page); }
  void SetItems(ControlRef c, const std::vector<std::string>& items, int current) override {
    self().SetItems(ControlName(c), items, current);
  }
  int CurrentItem(ControlRef c) const override { return self().CurrentItem(ControlName(c)); }
  void PaintLeds(PageControl leds, std::span<const LedColour> colours) override {
    self().PaintLeds(ControlName({leds}), colours);
  }
  void PaintControl(ControlRef c, const LedColour& colour) override {
    self().PaintControl(ControlName(c), colour);
  }

 private:
  Named& self() { return static_cast<Named&>(*this); }
  const Named& self() const { return static_cast<const Named&>(*this); }
};

}  // namespace skarvel::ui
