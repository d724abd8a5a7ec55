/*
 * Handles the settings controls of mouse and keyboard pages. HandleEvent tries three routes in
 * order. ChangeTableSetting finds a control in kSettingControls, looks up its DeviceSettings row
 * for the page's kind and writes the value. HandleStages covers the indexed sensitivity-stage
 * controls, the settings-page option and the second axis's slider and field mirror. Last comes the
 * key-repeat reset button. Nothing is claimed before Bind sets device_, and Owns is built from the
 * same tables, so a control owned here reaches one of these routes.
 */
#include "ui/panels/SettingsPanel.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QLineEdit>
#include <QTextEdit>
#include <algorithm>

#include "devices/TarvelUSBDevice.h"
#include "devices/manager/DeviceSettings.h"
#include "ui/DevicePage.h"
#include "ui/IndexedName.h"
#include "ui/UiNotify.h"

namespace skarvel::ui {
namespace {

// The controls that change a row of the settings table. An indexed control gives its number
// (the option chosen); a slider its position; a switch its state.
struct SettingControl {
  const char* control;  // a whole name, or the prefix of indexed controls
  // When true, the event name must split into this prefix and a number, and the number is the
  // value written: a name splitting into "polling_rate_option_" and 3 writes 3 to the rate row.
  bool indexed;
  // The group and name select the row through FindSetting together with the page's kind; the rate
  // row's name is empty.
  const char* group;
  const char* name;
};
constexpr SettingControl kSettingControls[] = {
    {"polling_rate_option_", true, "rate", ""},
    {"repeat_delay_check_", true, "repeat", "delay"},
    {"repeat_rate_slider", false, "repeat", "rate"},
    {"winlockflag_option", false, "option", "winlock"},
    {"wflag_option", false, "option", "w"},
    {"6flag_option", false, "option", "6key"},
    {"pointer_speed_slider", false, "pointer", "speed"},
    {"pointer_precision_check", false, "pointer", "precision"},
    {"scroll_speed_slider", false, "pointer", "scroll-lines"},
    {"scrolls_page_check", false, "pointer", "scroll-page"},
    {"double_click_slider", false, "pointer", "double-click"},
};

// The sensitivity stages' controls, and the rest of the panel's.
constexpr const char* kStagePrefixes[] = {
    "DPI_slider_",       "DPI_edit_",         "DPI_enable_check_", "DPI_select_check_",
    "DPI_color_option_", "dulvo_DPI_slider_", "dulvo_DPI_edit_",   "mouse_device_seting_option_",
};
// Whole-name controls outside the settings table.
constexpr const char* kOtherControls[] = {"reset_repeat_btn"};

// The first matching entry wins. index is written only on a match, and is 0 for whole-name
// entries.
const SettingControl* ControlOf(const QString& name, int& index) {
  const auto split = SplitIndexedName(name);
  for (const SettingControl& c : kSettingControls) {
    // Indexed entries compare only the split prefix; whole-name entries compare the full event
    // name.
    if (c.indexed ? split && SameName(split->prefix, c.control) : SameName(name, c.control)) {
      index = c.indexed ? split->number : 0;
      return &c;
    }
  }
  return nullptr;
}

}  // namespace

CDeviceSettingsUI::CDeviceSettingsUI(DevicePage& page, DeviceKind kind, PanelHost& host)
    : page_(page), kind_(kind), host_(host) {}

bool CDeviceSettingsUI::Owns(const QString& controlName) const {
  // Indexed table entries join the stage prefixes, and whole-name entries join the other names.
  static const ControlSet owned = [] {
    std::vector<const char*> names(std::begin(kOtherControls), std::end(kOtherControls));
    std::vector<const char*> prefixes(std::begin(kStagePrefixes), std::end(kStagePrefixes));
    for (const SettingControl& c : kSettingControls)
      (c.indexed ? prefixes : names).push_back(c.control);
    return ControlSet(std::move(names), std::move(prefixes));
  }();
  return owned.Contains(controlName);
}

bool CDeviceSettingsUI::HandleEvent(const UiEvent& event) {
  // Before Bind, or for an unnamed event, nothing is claimed, so other panels may take the event.
  if (device_ == nullptr || event.name.isEmpty()) return false;
  const DeviceCapabilities offers = device_->Offers();
  if (ChangeTableSetting(event, offers) || HandleStages(event, offers)) return true;
  if (event.type == QLatin1String("click") && SameName(event.name, "reset_repeat_btn")) {
    // Without keyboard options the click is claimed but the field is left as it is.
    if (offers.keyboardOptions == nullptr) return true;
    // The field may be a QTextEdit or a QLineEdit; both casts are tried, and only the one that
    // matches clears it.
    QWidget* edit = page_.Find("repeat_input_richedit");
    if (auto* text = qobject_cast<QTextEdit*>(edit)) text->clear();
    if (auto* line = qobject_cast<QLineEdit*>(edit)) line->clear();
    return true;
  }
  return false;
}

// Returns true for every listed control, written or not, so HandleStages never sees these names.
bool CDeviceSettingsUI::ChangeTableSetting(const UiEvent& event, const DeviceCapabilities& offers) {
  int index = 0;
  const SettingControl* control = ControlOf(event.name, index);
  if (control == nullptr) return false;
  // Buttons report a choice; a slider its settled position (a moving one changes nothing yet).
  const auto* slider = qobject_cast<const QAbstractSlider*>(event.sender);
  const bool settled = slider != nullptr ? event.type == QLatin1String("valuechanged")
                                         : event.type == QLatin1String("selectchanged");
  // A slider still moving, or a button event other than selectchanged, is claimed without writing.
  if (!settled) return true;
  const DeviceSetting* setting = FindSetting(kind_, control->group, control->name);
  // A control with no row for this kind is claimed and ignored.
  if (setting == nullptr) return true;
  // The value comes from one of three sources: an indexed button gives its number, a slider its
  // position, and a switch 1 when checked or 0 otherwise (0 also when the sender is not a button).
  int value = index;
  if (slider != nullptr) {
    value = slider->value();
  } else if (!control->indexed) {
    const auto* button = qobject_cast<const QAbstractButton*>(event.sender);
    value = button != nullptr && button->isChecked() ? 1 : 0;
  }
  const QSize screen = host_.ScreenSize();
  setting->write(offers, value, screen.width(), screen.height());
  return true;
}

// Returns false for names that do not split or whose prefix is not a stage prefix, so the reset
// button can still be checked.
bool CDeviceSettingsUI::HandleStages(const UiEvent& event, const DeviceCapabilities& offers) {
  const auto split = SplitIndexedName(event.name);
  if (!split) return false;
  const QString& prefix = split->prefix;
  const int i = split->number;
  const QString& t = event.type;
  const QSize screen = host_.ScreenSize();
  const int w = screen.width();
  const int h = screen.height();
  Sensitivity* stages = offers.sensitivity;

  if (SameName(prefix, "mouse_device_seting_option_")) {
    // The option's number is passed on as the settings page to show, and only when the device has
    // a pointer capability.
    if (t == QLatin1String("selectchanged") && offers.pointer != nullptr)
      offers.pointer->ShowSettingsPage(i);
    return true;
  }
  if (SameName(prefix, "dulvo_DPI_slider_")) {
    // The second sensitivity axis only mirrors its slider into its field.
    if (t == QLatin1String("movevaluechanged")) {
      if (auto* edit = qobject_cast<QLineEdit*>(
              page_.Find(QStringLiteral("dulvo_DPI_edit_%1").arg(i).toStdString()))) {
        const auto* slider = qobject_cast<const QAbstractSlider*>(event.sender);
        edit->setText(QString::number(slider != nullptr ? slider->value() : 0));
      }
    }
    return true;
  }
  if (SameName(prefix, "dulvo_DPI_edit_")) {
    // Only leaving the field changes anything; the value never reaches the device, only the field
    // and its slider.
    if (t != QLatin1String("killfocus")) return true;
    auto* edit = qobject_cast<QLineEdit*>(event.sender);
    if (edit == nullptr) return true;
    // Out-of-range text is pulled into 200 to 6500: "50" becomes 200, "9000" becomes 6500, and
    // text toInt cannot read gives 0 and so 200.
    const int v = std::clamp(edit->text().trimmed().toInt(), 200, 6500);
    edit->setText(QString::number(v));
    if (auto* slider = qobject_cast<QAbstractSlider*>(
            page_.Find(QStringLiteral("dulvo_DPI_slider_%1").arg(i).toStdString()))) {
      // The slider is set under the quiet guard for the slider.
      NotifyHub::Quiet quiet(NotifyHub::Of(slider));
      slider->setValue(v);
    }
    return true;
  }
  const bool isStageControl = std::any_of(std::begin(kStagePrefixes), std::end(kStagePrefixes),
                                          [&](const char* p) { return SameName(prefix, p); });
  if (!isStageControl) return false;
  // A device without Sensitivity gets its stage events claimed and ignored.
  if (stages == nullptr) return true;
  if (SameName(prefix, "DPI_slider_")) {
    // The value is read through Sensitivity, not from the event's sender. A settled slider sends
    // the value with the screen size, while a moving one only sets the stage.
    const int v = stages->StageSliderValue(i);
    if (t == QLatin1String("valuechanged")) {
      stages->ChangeStageValue(i, v, w, h);
    } else if (t == QLatin1String("movevaluechanged")) {
      stages->SetStage(i, v);
    }
  } else if (SameName(prefix, "DPI_edit_")) {
    if (t == QLatin1String("killfocus"))
      stages->ChangeStageValue(i, stages->StageValueFromEdit(i), w, h);
  } else if (SameName(prefix, "DPI_enable_check_")) {
    if (t == QLatin1String("selectchanged"))
      stages->ChangeStageEnabled(i, stages->StageEnabled(i), w, h);
  } else if (SameName(prefix, "DPI_select_check_")) {
    if (t == QLatin1String("selectchanged")) stages->ChangeActiveStage(i, w, h);
  } else if (SameName(prefix, "DPI_color_option_")) {
    if (t != QLatin1String("click")) return true;
    const std::optional<uint32_t> picked = host_.PickColour(stages->StageColour(i), false);
    // Only the low 24 bits are kept: 0xFF123456 becomes 0x123456.
    if (picked) stages->ChangeStageColour(i, *picked & 0xFFFFFFu, w, h);
  }
  return true;
}

std::unique_ptr<DevicePanel> MakeSettingsPanel(DevicePage& page, DeviceKind kind, PanelHost& host) {
  // Other kinds get no settings panel.
  if (kind != DeviceKind::Mouse && kind != DeviceKind::Keyboard) return nullptr;
  return std::make_unique<CDeviceSettingsUI>(page, kind, host);
}

}  // namespace skarvel::ui
