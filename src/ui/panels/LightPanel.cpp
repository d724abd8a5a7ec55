/*
 * Drives the light panel of a device page: it writes a device's light record and audio-light
 * record into named skin controls, reads the controls back into records, and turns control events
 * into device updates. HandleEvent first checks that the event came from this page's widgets, then
 * dispatches on event type and control name. Light changes go through LightApply, which edits the
 * device's current record through a callback. Audio changes go through AudioApply. ApplyLayout
 * runs after each mode selection and shows, hides and enables the parameter groups for the panel
 * kind and the selected mode. The records last shown are the base of the records read back, so
 * fields without a control pass through unchanged.
 */
#include "ui/panels/LightPanel.h"

#include <QColor>
#include <QComboBox>
#include <QListView>
#include <QStandardItemModel>
#include <QStringList>
#include <array>
#include <string>

#include "devices/TarvelUSBDevice.h"
#include "lighting/LightColour.h"
#include "lighting/LightLayout.h"
#include "platform/Diagnostics.h"
#include "ui/DevicePage.h"
#include "ui/Language.h"
#include "ui/UiNotify.h"
#include "ui/controls/ColorPalette.h"

namespace skarvel::ui {
namespace {

// Control names (the skin's contract).
constexpr std::string_view kModeList = "light_combo_modeSelect";
constexpr std::string_view kBrightnessSlider = "deng_light_slider";
constexpr std::string_view kBrightnessLabel = "light_brightness_text";
constexpr std::string_view kSpeedSlider = "deng_speed_slider";
constexpr std::string_view kSpeedLabel = "light_speed_text";
// Indexed 0, 1, 2 for red, green and blue, the same numbering that Component, OnColourEdit and the
// killfocus loop in HandleEvent use.
constexpr std::array<std::string_view, 3> kColourEdits = {"deng_edit_R", "deng_edit_G",
                                                          "deng_edit_B"};
constexpr std::string_view kPalette = "deng_Color_Pallet";
constexpr std::string_view kColourButton = "deng_colordp_btn";
// Prefix of the preset colour buttons; HasIndexedName accepts it only when digits follow, so the
// prefix alone does not match.
constexpr std::string_view kColourOptionPrefix = "color_option_";
constexpr std::string_view kMultiColour = "deng_7color_check";
// ShowLightRecord selects exactly one of this pair, but LightRecord reads only this first box to
// decide Fx.
constexpr std::string_view kDirectionFirst = "deng_FXL_check";   // Fx 1
constexpr std::string_view kDirectionSecond = "deng_FXR_check";  // Fx 0
constexpr std::string_view kExtraModeList = "light_combo_ZZCCmodeSelect";
constexpr std::string_view kExtraModeArea = "light_combo_ZZCCmodeSelectLayout";
constexpr std::string_view kCustomGroupList = "light_combo_custommodeSelect";
constexpr std::string_view kColourGroup = "deng_color_layout";
constexpr std::string_view kPaletteGroup = "colorpallet_layout";
constexpr std::string_view kBrightnessGroup = "deng_light_layout";
constexpr std::string_view kSpeedGroup = "deng_speed_layout";
constexpr std::string_view kDirectionGroup = "deng_fx_layout";
constexpr std::string_view kCustomArea = "lightcustom_layout";
constexpr std::string_view kColourArea = "light_color_layout";
constexpr std::string_view kColourTabs = "light_color_tablayout";
constexpr std::string_view kSameMode = "deng_same_mode";
constexpr std::string_view kAudioModeList = "light_combo_audiomodeSelect";
constexpr std::string_view kAudioModeArea = "light_combo_AudiomodeSelectLayout";
constexpr std::array<std::string_view, 3> kAudioEdits = {"deng_audioedit_R", "deng_audioedit_G",
                                                         "deng_audioedit_B"};
constexpr std::string_view kAudioPalette = "deng_audioColor_Pallet";
constexpr std::string_view kAudioColourButton = "deng_audiocolordp_btn";
// The audio counterpart of kColourOptionPrefix, matched the same way in HandleEvent's click
// branch.
constexpr std::string_view kAudioColourOptionPrefix = "audiocolor_option_";
constexpr std::string_view kAudioMultiColour = "deng_7audiocolor_check";
constexpr std::string_view kAudioBackground = "audio_BkColor_check";
constexpr std::string_view kAudioForeground = "audio_FgColor_check";
constexpr std::string_view kAudioColourGroup = "light_audiocolor_layout";
constexpr std::string_view kAudioPaletteGroup = "audiocolorpallet_layout";
constexpr std::string_view kCustomBright = "custom_bright_color_btn";
constexpr std::string_view kCustomOff = "custom_off_color_btn";
constexpr std::string_view kAudioReapply = "Close_bkColor_btn";

// Given to every mode item as its size-hint height when FillModeList builds the list.
constexpr int kModeItemHeight = 30;

// The skin-defect lines of the audio operations (their texts are the system's own).
constexpr std::string_view kReadAudioDefect = "GetAudioLightInfo control is NULL";
constexpr std::string_view kShowAudioDefect = " SetAudioLightInfo control is NULL";
constexpr std::string_view kAudioColourDefect = "GetLightAudioColor control is NULL";

// Case-insensitive match of a control name against a constant; the length is passed explicitly, so
// the constant needs no terminator.
bool Is(const QString& name, std::string_view expected) {
  return name.compare(QLatin1String(expected.data(), static_cast<qsizetype>(expected.size())),
                      Qt::CaseInsensitive) == 0;
}

// The number after `prefix` in `name` ("color_option_3" → 3); false when `name` is not one.
bool HasIndexedName(const QString& name, std::string_view prefix) {
  const QLatin1String p(prefix.data(), static_cast<qsizetype>(prefix.size()));
  // A name that is only the prefix, such as "color_option_", is rejected, and so is any name with
  // a non-digit after the prefix, such as "color_option_3a".
  if (!name.startsWith(p, Qt::CaseInsensitive) || name.size() == p.size()) return false;
  for (qsizetype i = p.size(); i < name.size(); ++i) {
    if (!name[i].isDigit()) return false;
  }
  return true;
}

// A colour button's colour: the skin gives it as "#AARRGGBB" text, the page as a number.
uint32_t ButtonColour(const QWidget* w) {
  // Each failure path gives opaque black 0xFF000000: a null widget, a missing "bkcolor" property,
  // a string QColor cannot parse, or a value that does not convert to an unsigned number.
  if (w == nullptr) return 0xFF000000u;
  const QVariant v = w->property("bkcolor");
  if (!v.isValid()) return 0xFF000000u;
  // A QColor property is checked first, then text; any other type is read as the ARGB value
  // itself.
  if (v.typeId() == QMetaType::QColor) return v.value<QColor>().rgba();
  if (v.typeId() == QMetaType::QString) {
    const QColor c = QColor::fromString(v.toString());
    return c.isValid() ? c.rgba() : 0xFF000000u;
  }
  bool ok = false;
  const uint value = v.toUInt(&ok);
  return ok ? value : 0xFF000000u;
}

// Maps a layout state onto a control group: kHidden only hides the group and leaves its enabled
// state as it was, and kUnchanged touches nothing.
void ApplyGroupState(DevicePage& page, std::string_view name, GroupState state) {
  switch (state) {
    case GroupState::kUsable:
      page.SetVisible(name, true);
      page.SetEnabled(name, true);
      break;
    case GroupState::kDisabled:
      page.SetVisible(name, true);
      page.SetEnabled(name, false);
      break;
    case GroupState::kHidden:
      page.SetVisible(name, false);
      break;
    case GroupState::kUnchanged:
      break;
  }
}

// Looks the enum value up in DeviceKindTable by its position and returns that entry's typeCode, or
// 0 when the value lies beyond the table.
int KindNumber(DeviceKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  const auto& table = DeviceKindTable();
  return index < table.size() ? table[index].typeCode : 0;
}

// The audio colour the palette edits: the foreground (ColorTypeFlags 1) or the background.
Rgb EditedAudioColour(const AudioLightInfoRecord& record) {
  return record.ColorTypeFlags == 1 ? Rgb{record.FgColorR, record.FgColorG, record.FgColorB}
                                    : Rgb{record.BkColorR, record.BkColorG, record.BkColorB};
}

// Writes to the same side that EditedAudioColour reads, chosen by ColorTypeFlags, so a read,
// change and store sequence touches only one of the two colours.
void StoreEditedAudioColour(AudioLightInfoRecord& record, const Rgb& colour) {
  if (record.ColorTypeFlags == 1) {
    record.FgColorR = colour.red;
    record.FgColorG = colour.green;
    record.FgColorB = colour.blue;
  } else {
    record.BkColorR = colour.red;
    record.BkColorG = colour.green;
    record.BkColorB = colour.blue;
  }
}

// Component 0 is red and 1 is green; any other number, 2 included, selects blue.
uint8_t& Component(Rgb& colour, int component) {
  return component == 0 ? colour.red : component == 1 ? colour.green : colour.blue;
}

}  // namespace

// device_ stays null until Bind, and the apply flows return without doing anything until then.
CLightControlUI::CLightControlUI(DevicePage& page, int panelKind, PanelHost& host)
    : page_(page), host_(host), panelKind_(panelKind) {}

QWidget* CLightControlUI::Control(std::string_view name) const {
  // HasControl is checked before Find, so a name the skin lacks yields nullptr rather than a
  // lookup on a missing control.
  return page_.HasControl(name) ? page_.Find(name) : nullptr;
}

// The device's own kind replaces the one given at construction, and the layout is applied again
// for whichever mode the list currently shows.
void CLightControlUI::Bind(CTarvelUSBDevice& device) {
  device_ = &device;
  SetPanelKind(device.Kind());
  ApplyLayout();
}

// ---- showing ----

void CLightControlUI::FillModeList(const std::vector<LightMode>& modes, int brightnessMax,
                                   int speedMax) {
  // The slider ranges are set even when the mode list control is missing.
  page_.SetRange(kBrightnessSlider, 0, brightnessMax);
  page_.SetRange(kSpeedSlider, 0, speedMax);
  auto* combo = qobject_cast<QComboBox*>(Control(kModeList));
  if (combo == nullptr) return;
  // The guard lives until the function returns, so it covers the clear, each added item and the
  // final reset to no selection.
  NotifyHub::Quiet quiet(NotifyHub::Of(combo));
  combo->clear();
  QStringList keys;
  for (const LightMode& mode : modes) {
    const QString key = QString::fromStdString(mode.name);
    keys << key;
    combo->addItem(host_.Texts().Text(key), key);
    // The row of the item just added, used for its size hint and for hiding it.
    const int row = combo->count() - 1;
    combo->setItemData(row, QSize(0, kModeItemHeight), Qt::SizeHintRole);
    if (!mode.visible) {
      // The mode keeps its index but is not offered, neither in the list nor by the arrow keys.
      if (auto* list = qobject_cast<QListView*>(combo->view())) list->setRowHidden(row, true);
      // The disabling applies only when the combo's model is a QStandardItemModel, which is the
      // model a QComboBox creates for itself.
      if (auto* model = qobject_cast<QStandardItemModel*>(combo->model())) {
        if (QStandardItem* item = model->item(row)) item->setEnabled(false);
      }
    }
  }
  // The keys stay with the items so that a language change names them again.
  combo->setProperty("itemKeys", keys);
  // The refilled list starts with nothing selected; ShowLightLists selects the mode right after.
  combo->setCurrentIndex(-1);
}

// The mode to select comes from the record last shown, so a refilled list keeps showing the
// device's current mode.
void CLightControlUI::ShowLightLists(const DeviceLightLists& lists) {
  FillModeList(lists.modes, kLightBrightnessMax, kLightSpeedMax);
  SelectMode(shownLight_.SelectItem);
}

void CLightControlUI::SelectMode(int index) {
  if (auto* combo = qobject_cast<QComboBox*>(Control(kModeList))) {
    NotifyHub::Quiet quiet(NotifyHub::Of(combo));
    // An index outside the list selects nothing; for example, index 7 in a five-item list gives
    // -1. The layout is applied in either case.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
  }
  ApplyLayout();
}

int CLightControlUI::SelectedMode() const {
  auto* combo = qobject_cast<QComboBox*>(Control(kModeList));
  return combo != nullptr ? combo->currentIndex() : -1;
}

void CLightControlUI::ApplyLayout() {
  // The layout depends on both the panel kind and the selected mode, so this must run again after
  // either changes.
  const std::optional<LightPanelLayout> layout = LightLayoutFor(panelKind_, SelectedMode());
  // Without a layout for this kind and mode, every group keeps its current state.
  if (!layout) return;
  ApplyGroupState(page_, kMultiColour, layout->multiColour);
  ApplyGroupState(page_, kColourGroup, layout->colour);
  ApplyGroupState(page_, kPaletteGroup, layout->palette);
  ApplyGroupState(page_, kBrightnessGroup, layout->brightness);
  ApplyGroupState(page_, kSpeedGroup, layout->speed);
  ApplyGroupState(page_, kDirectionGroup, layout->direction);
  // Only layouts that carry keyboard extras change the colour area, the custom area, the extra and
  // audio mode lists, the colour tab and the direction labels.
  if (const auto& extras = layout->keyboard) {
    page_.SetEnabled(kColourArea, extras->colourAreaUsable);
    page_.SetVisible(kCustomArea, extras->customAreaShown);
    page_.SetVisible(kExtraModeArea, extras->extraModeListShown);
    page_.SetVisible(kAudioModeArea, extras->audioModeListShown);
    page_.SelectTab(kColourTabs, extras->colourTabPage);
    // The direction boxes are labelled through language keys, so their texts follow a language
    // change.
    page_.SetText(kDirectionFirst, extras->labels.first, TextKind::kLanguageKey);
    page_.SetText(kDirectionSecond, extras->labels.second, TextKind::kLanguageKey);
  }
  // The same-mode button's new visibility depends on the layout, on sameModeAllowed_ and on
  // whether the button was shown before this call.
  const bool shownBefore = page_.IsVisible(kSameMode);
  page_.SetVisible(kSameMode, SameModeButtonVisible(*layout, sameModeAllowed_, shownBefore));
}

void CLightControlUI::SetSameModeAllowed(bool allowed) {
  sameModeAllowed_ = allowed;
  ApplyLayout();
}

void CLightControlUI::ShowNumber(std::string_view label, int value) {
  // kLiteral shows the number as it is, instead of looking it up as a language key.
  page_.SetText(label, std::to_string(value), TextKind::kLiteral);
}

void CLightControlUI::ShowColour(uint8_t red, uint8_t green, uint8_t blue) {
  page_.SetText(kColourEdits[0], std::to_string(red), TextKind::kLiteral);
  page_.SetText(kColourEdits[1], std::to_string(green), TextKind::kLiteral);
  page_.SetText(kColourEdits[2], std::to_string(blue), TextKind::kLiteral);
  // The edits show decimal components, while the palette and the colour button take the ARGB value
  // that ShownColour builds from them.
  const uint32_t argb = ShownColour(red, green, blue);
  if (auto* palette = qobject_cast<CColorPaletteUI*>(Control(kPalette))) palette->SetColour(argb);
  page_.SetColour(kColourButton, argb);
}

void CLightControlUI::ShowLightRecord(const LightInfoRecord& record) {
  // Stored before anything is shown, because LightRecord starts from this copy and ShowLightLists
  // takes the mode from it.
  shownLight_ = record;
  SelectMode(record.SelectItem);
  page_.SetValue(kBrightnessSlider, record.Light);
  ShowNumber(kBrightnessLabel, record.Light);
  page_.SetValue(kSpeedSlider, record.Speed);
  ShowNumber(kSpeedLabel, record.Speed);
  ShowColour(record.Red, record.Green, record.Blue);
  page_.SetSelected(kMultiColour, record.MultiColor != 0, false);
  if (auto* extra = qobject_cast<QComboBox*>(Control(kExtraModeList));
      extra != nullptr && record.ZZCCLedMode < extra->count()) {
    page_.SetValue(kExtraModeList, record.ZZCCLedMode);
  }
  if (auto* groups = qobject_cast<QComboBox*>(Control(kCustomGroupList));
      groups != nullptr && record.CustomGroup < groups->count()) {
    page_.SetValue(kCustomGroupList, record.CustomGroup);
  }
  // Fx 1 selects the first direction box, and any other value, 0 or not, selects the second.
  page_.SetSelected(kDirectionFirst, record.Fx == 1, false);
  page_.SetSelected(kDirectionSecond, record.Fx != 1, false);
}

// ---- reading ----

int CLightControlUI::Brightness() const {
  return page_.GetValue(kBrightnessSlider);
}
int CLightControlUI::Speed() const {
  return page_.GetValue(kSpeedSlider);
}
uint32_t CLightControlUI::PaletteColour() const {
  auto* palette = qobject_cast<CColorPaletteUI*>(Control(kPalette));
  // A missing palette reads as opaque black.
  return palette != nullptr ? palette->Colour() : 0xFF000000u;
}
bool CLightControlUI::MultiColour() const {
  return page_.IsSelected(kMultiColour);
}
int CLightControlUI::ExtraModeIndex() const {
  auto* combo = qobject_cast<QComboBox*>(Control(kExtraModeList));
  // -1 when the combo is missing or has no selection, the same as SelectedCustomGroup.
  return combo != nullptr ? combo->currentIndex() : -1;
}
int CLightControlUI::SelectedCustomGroup() const {
  auto* combo = qobject_cast<QComboBox*>(Control(kCustomGroupList));
  return combo != nullptr ? combo->currentIndex() : -1;
}

LightInfoRecord CLightControlUI::LightRecord() const {
  // Starting from the record last shown keeps fields that no control holds as they were shown.
  LightInfoRecord record = shownLight_;
  // Clamps a control value into a byte: 300 becomes 255, -4 becomes 0.
  const auto byte = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  // With no mode selected, the shown record's SelectItem is kept; the extra mode and custom group
  // below are treated the same way.
  if (const int mode = SelectedMode(); mode >= 0) record.SelectItem = byte(mode);
  record.Light = byte(Brightness());
  record.Speed = byte(Speed());
  // Only the first direction box decides Fx: selected gives 1, unselected gives 0.
  record.Fx = page_.IsSelected(kDirectionFirst) ? 1 : 0;
  record.MultiColor = MultiColour() ? 1 : 0;
  // The colour comes from the edit texts rather than from the palette.
  record.Red = ColourComponentFromText(page_.GetText(kColourEdits[0]));
  record.Green = ColourComponentFromText(page_.GetText(kColourEdits[1]));
  record.Blue = ColourComponentFromText(page_.GetText(kColourEdits[2]));
  if (const int extra = ExtraModeIndex(); extra >= 0) record.ZZCCLedMode = byte(extra);
  if (const int group = SelectedCustomGroup(); group >= 0) record.CustomGroup = byte(group);
  return record;
}

// ---- the audio record ----

void CLightControlUI::ShowAudioLightInfo(const AudioLightInfoRecord& record) {
  // Stored before the control checks, so ReadAudioLightInfo starts from this record even when
  // showing stops early.
  shownAudio_ = record;
  auto* modes = qobject_cast<QComboBox*>(Control(kAudioModeList));
  if (modes == nullptr) {
    DiagLine(kShowAudioDefect);
    return;
  }
  if (Control(kAudioColourButton) == nullptr) {
    DiagLine(kReadAudioDefect);
    return;
  }
  // An audio mode beyond the list's items is shown as no selection.
  page_.SetValue(kAudioModeList, record.AudioMode < modes->count() ? record.AudioMode : -1);
  const Rgb colour = EditedAudioColour(record);
  // In the foreground case, both colour-side boxes and the multicolour box are set. In the
  // background case, only the background box is set here.
  if (record.ColorTypeFlags == 1) {
    page_.SetSelected(kAudioForeground, true, false);
    page_.SetSelected(kAudioBackground, false, false);
    page_.SetSelected(kAudioMultiColour, record.SevenColorFlags != 0, false);
  } else {
    page_.SetSelected(kAudioBackground, true, false);
  }
  page_.SetText(kAudioEdits[0], std::to_string(colour.red), TextKind::kLiteral);
  page_.SetText(kAudioEdits[1], std::to_string(colour.green), TextKind::kLiteral);
  page_.SetText(kAudioEdits[2], std::to_string(colour.blue), TextKind::kLiteral);
  const uint32_t argb = ShownColour(colour);
  if (auto* palette = qobject_cast<CColorPaletteUI*>(Control(kAudioPalette))) {
    palette->SetColour(argb);
  }
  page_.SetColour(kAudioColourButton, argb);
  // Both audio colour groups follow the mode together: they are enabled when AudioModeTakesColours
  // says so, and disabled otherwise.
  const bool takesColours = AudioModeTakesColours(record.AudioMode);
  page_.SetEnabled(kAudioColourGroup, takesColours);
  page_.SetEnabled(kAudioPaletteGroup, takesColours);
}

void CLightControlUI::ShowAudioLightRecord(const AudioLightInfoRecord& record) {
  ShowAudioLightInfo(record);
}

AudioLightInfoRecord CLightControlUI::ReadAudioLightInfo(bool readColour) const {
  // If any of the four controls below is missing, the result is exactly the last shown audio
  // record.
  AudioLightInfoRecord record = shownAudio_;
  auto* modes = qobject_cast<QComboBox*>(Control(kAudioModeList));
  if (modes == nullptr || Control(kAudioBackground) == nullptr ||
      Control(kAudioForeground) == nullptr || Control(kAudioMultiColour) == nullptr) {
    DiagLine(kReadAudioDefect);
    return record;
  }
  // With no audio mode selected, the shown record's AudioMode is kept.
  if (modes->currentIndex() >= 0) record.AudioMode = static_cast<uint8_t>(modes->currentIndex());
  record.SevenColorFlags = page_.IsSelected(kAudioMultiColour) ? 1 : 0;
  // AudioColourType gets both box states together with the flag as last shown.
  record.ColorTypeFlags =
      AudioColourType(page_.IsSelected(kAudioBackground), page_.IsSelected(kAudioForeground),
                      record.ColorTypeFlags);
  // Without readColour, both colours stay as in the shown record, and only the mode and flags come
  // from the controls.
  if (!readColour) return record;
  const QWidget* button = Control(kAudioColourButton);
  if (button == nullptr) {
    DiagLine(kAudioColourDefect);
    return record;
  }
  // The button's colour goes to the foreground or the background according to the ColorTypeFlags
  // just read from the boxes.
  StoreEditedAudioColour(record, RgbOfColour(ButtonColour(button)));
  return record;
}

AudioLightInfoRecord CLightControlUI::AudioLightRecord() const {
  // readAudioColour_ is false only inside AudioApply's GetAudioLight call, so any other caller
  // gets the button's colour read in.
  return ReadAudioLightInfo(readAudioColour_);
}

// ---- events ----

bool CLightControlUI::Owns(const UiEvent& event) const {
  // Only this page's controls: the colour picker dialog has "color_option_" buttons too, and a
  // hidden page's edit may lose the focus while another device is shown.
  QWidget* root = page_.Widget();
  // An event without a sender counts as this panel's. With a sender, the page root must exist and
  // be the sender or one of its ancestors.
  return event.sender == nullptr ||
         (root != nullptr && (event.sender == root || root->isAncestorOf(event.sender)));
}

bool CLightControlUI::Owns(const QString& controlName) const {
  // Built once and shared by all panels: the exact control names, plus the two preset-button
  // prefixes for indexed names.
  static const ControlSet owned(
      {kCustomBright.data(),    kCustomOff.data(),        kAudioReapply.data(),
       kSameMode.data(),        kDirectionFirst.data(),   kDirectionSecond.data(),
       kMultiColour.data(),     kAudioMultiColour.data(), kAudioBackground.data(),
       kAudioForeground.data(), kBrightnessSlider.data(), kSpeedSlider.data(),
       kModeList.data(),        kCustomGroupList.data(),  kExtraModeList.data(),
       kAudioModeList.data(),   kColourEdits[0].data(),   kColourEdits[1].data(),
       kColourEdits[2].data(),  kAudioEdits[0].data(),    kAudioEdits[1].data(),
       kAudioEdits[2].data(),   kPalette.data(),          kAudioPalette.data()},
      {kColourOptionPrefix.data(), kAudioColourOptionPrefix.data()});
  return owned.Contains(controlName);
}

// Returns true when the event belongs to this panel and was taken, including keyboard-only
// controls that do nothing on other kinds. Returns false to let the event go on.
bool CLightControlUI::HandleEvent(const UiEvent& event) {
  const QString& n = event.name;
  const QString& t = event.type;
  if (!Owns(event)) return false;
  // The extra mode list, the custom groups and custom colouring act only on a wired keyboard
  // panel; other kinds consume their events without effect.
  const bool keyboard = panelKind_ == DeviceTypeCode::KeyboardWired;

  if (t == QLatin1String("itemselect")) {
    if (Is(n, kModeList)) {
      // The mode is read before the layout is applied, and the layout follows even when nothing is
      // selected. The device is changed only for a real mode.
      const int mode = SelectedMode();
      ApplyLayout();
      if (mode >= 0) {
        LightApply([mode](LightInfoRecord& r) { r.SelectItem = static_cast<uint8_t>(mode); }, true);
      }
      return true;
    }
    if (Is(n, kExtraModeList)) {
      const int extra = ExtraModeIndex();
      // The extra mode leaves the light-hold flag as it is.
      if (keyboard && extra >= 0) {
        // With clearHold false, LightApply skips the light block and the wake-up, and stores,
        // saves and writes the record directly.
        LightApply([extra](LightInfoRecord& r) { r.ZZCCLedMode = static_cast<uint8_t>(extra); },
                   false);
      }
      return true;
    }
    if (Is(n, kCustomGroupList)) {
      if (keyboard) OnCustomGroup();
      return true;
    }
    if (Is(n, kAudioModeList)) {
      // A new audio mode is applied with the button's colour read in as the edited colour.
      AudioApply(true, nullptr);
      return true;
    }
    return false;
  }

  if (t == QLatin1String("valuechanged") || t == QLatin1String("movevaluechanged")) {
    // While the slider is dragged ("movevaluechanged"), only the label follows. For example,
    // dragging through 10, 20 and 30 shows each value, but only the final "valuechanged" sends 30.
    const bool settled = t == QLatin1String("valuechanged");
    if (Is(n, kBrightnessSlider)) {
      const int value = Brightness();
      ShowNumber(kBrightnessLabel, value);
      if (settled) {
        LightApply([value](LightInfoRecord& r) { r.Light = static_cast<uint8_t>(value); }, true);
      }
      return true;
    }
    if (Is(n, kSpeedSlider)) {
      const int value = Speed();
      ShowNumber(kSpeedLabel, value);
      if (settled) {
        LightApply([value](LightInfoRecord& r) { r.Speed = static_cast<uint8_t>(value); }, true);
      }
      return true;
    }
    return false;
  }

  if (t == QLatin1String("selectchanged")) {
    if (Is(n, kDirectionFirst) || Is(n, kDirectionSecond)) {
      // The name of the box that changed decides Fx, not its checked state: the first box gives 1
      // and the second gives 0.
      const uint8_t fx = Is(n, kDirectionFirst) ? 1 : 0;
      LightApply([fx](LightInfoRecord& r) { r.Fx = fx; }, true);
      return true;
    }
    if (Is(n, kMultiColour)) {
      const uint8_t multi = MultiColour() ? 1 : 0;
      LightApply([multi](LightInfoRecord& r) { r.MultiColor = multi; }, true);
      return true;
    }
    if (Is(n, kAudioMultiColour)) {
      AudioApply(true, nullptr);
      return true;
    }
    if (Is(n, kAudioBackground) || Is(n, kAudioForeground)) {
      // readColour is false here because the button still shows the colour of the side just left.
      // Reading it in would copy that colour into the newly chosen side.
      AudioApply(false, nullptr);
      return true;
    }
    return false;
  }

  if (t == QLatin1String("colorchanged")) {
    if (Is(n, kPalette)) {
      ApplyColour(RgbOfColour(PaletteColour()));
      return true;
    }
    if (Is(n, kAudioPalette)) {
      auto* palette = qobject_cast<CColorPaletteUI*>(Control(kAudioPalette));
      // A missing palette gives opaque black, the same as PaletteColour.
      const Rgb colour = RgbOfColour(palette != nullptr ? palette->Colour() : 0xFF000000u);
      AudioApply(true, [colour](AudioLightInfoRecord& r) {
        // The foreground is captured before the store. Multicolour is turned off only when the
        // foreground is edited and actually changes; picking the same foreground (10, 20, 30)
        // again keeps SevenColorFlags.
        const Rgb readForeground{r.FgColorR, r.FgColorG, r.FgColorB};
        StoreEditedAudioColour(r, colour);
        if (r.ColorTypeFlags == 1 && !(colour == readForeground)) r.SevenColorFlags = 0;
      });
      return true;
    }
    return false;
  }

  if (t == QLatin1String("click")) {
    if (HasIndexedName(n, kColourOptionPrefix)) {
      // The sender widget is preferred; without one, the button is looked up by the event's name.
      // The preset's colour is its "bkcolor" property.
      ApplyColour(RgbOfColour(
          ButtonColour(event.sender != nullptr ? event.sender : Control(n.toStdString()))));
      return true;
    }
    if (HasIndexedName(n, kAudioColourOptionPrefix)) {
      const Rgb colour = RgbOfColour(
          ButtonColour(event.sender != nullptr ? event.sender : Control(n.toStdString())));
      AudioApply(true, [colour](AudioLightInfoRecord& r) {
        StoreEditedAudioColour(r, colour);
        // Unlike the palette path, a preset turns audio multicolour off whenever the foreground is
        // edited, even if the colour is unchanged.
        if (r.ColorTypeFlags == 1) r.SevenColorFlags = 0;
      });
      return true;
    }
    if (Is(n, kCustomBright) || Is(n, kCustomOff)) {
      if (keyboard) OnCustomColouring(Is(n, kCustomBright));
      return true;
    }
    if (Is(n, kSameMode)) {
      // Same-mode syncing needs a bound device and is left to the host.
      if (device_ != nullptr) host_.SyncSameMode(*device_);
      return true;
    }
    if (Is(n, kAudioReapply)) {
      AudioApply(true, nullptr);
      return true;
    }
    return false;
  }

  if (t == QLatin1String("killfocus")) {
    // Colour edits take effect when they lose focus. Each component index is checked against both
    // the light edit and the audio edit.
    for (int c = 0; c < 3; ++c) {
      if (Is(n, kColourEdits[static_cast<std::size_t>(c)])) {
        OnColourEdit(c);
        return true;
      }
      if (Is(n, kAudioEdits[static_cast<std::size_t>(c)])) {
        OnAudioColourEdit(c);
        return true;
      }
    }
    return false;
  }
  return false;
}

void CLightControlUI::OnColourEdit(int component) {
  const std::string_view name = kColourEdits[static_cast<std::size_t>(component)];
  // Parsing follows ColourComponentFromText: for example, "300" becomes 255, and empty text
  // becomes 0.
  const uint8_t value = ColourComponentFromText(page_.GetText(name));
  // What the record will hold is what the edit shows: "255" for a larger number, "0" when empty.
  page_.SetText(name, std::to_string(value), TextKind::kLiteral);
  LightApply(
      [component, value](LightInfoRecord& r) {
        (component == 0 ? r.Red : component == 1 ? r.Green : r.Blue) = value;
        // Typing a component turns multicolour off in the record, and the checkbox is cleared
        // below to match.
        r.MultiColor = 0;
      },
      true);
  page_.SetSelected(kMultiColour, false, false);
  if (auto* palette = qobject_cast<CColorPaletteUI*>(Control(kPalette))) {
    // The palette is rebuilt from all three edits, so it reflects the other two components as
    // currently typed.
    palette->SetColour(ShownColour(ColourComponentFromText(page_.GetText(kColourEdits[0])),
                                   ColourComponentFromText(page_.GetText(kColourEdits[1])),
                                   ColourComponentFromText(page_.GetText(kColourEdits[2]))));
  }
}

void CLightControlUI::OnAudioColourEdit(int component) {
  const std::string_view name = kAudioEdits[static_cast<std::size_t>(component)];
  // A missing edit writes the colour-defect line and changes nothing.
  if (Control(name) == nullptr) {
    DiagLine(kAudioColourDefect);
    return;
  }
  const uint8_t value = ColourComponentFromText(page_.GetText(name));
  // readColour is false, so the record's colours come from the shown record, not from the button.
  // Only the typed component of the edited side changes.
  AudioApply(false, [component, value](AudioLightInfoRecord& r) {
    Rgb colour = EditedAudioColour(r);
    // Component returns a reference, so this assignment writes into the copy's red, green or blue.
    Component(colour, component) = value;
    StoreEditedAudioColour(r, colour);
    if (r.ColorTypeFlags == 1) r.SevenColorFlags = 0;
  });
}

void CLightControlUI::OnCustomGroup() {
  // Custom groups need a bound device that offers keyColours and a selected group; otherwise
  // nothing happens.
  KeyColours* colours = device_ != nullptr ? device_->Offers().keyColours : nullptr;
  const int group = SelectedCustomGroup();
  if (colours == nullptr || group < 0) return;
  colours->ChangeCustomGroup(group);
}

void CLightControlUI::OnCustomColouring(bool on) {
  // Without a device or its keyColours offer, the click does nothing.
  if (KeyColours* colours = device_ != nullptr ? device_->Offers().keyColours : nullptr) {
    colours->FillCustomColours(on);
  }
}

// ---- the flows ----

void CLightControlUI::ApplyColour(const Rgb& colour) {
  LightApply(
      [colour](LightInfoRecord& r) {
        r.Red = colour.red;
        r.Green = colour.green;
        r.Blue = colour.blue;
        r.MultiColor = 0;
      },
      true);
  // The multicolour box is cleared to match the record, then edits, palette and button show the
  // new colour.
  page_.SetSelected(kMultiColour, false, false);
  ShowColour(colour.red, colour.green, colour.blue);
}

void CLightControlUI::ApplyOutsideChange(const std::function<void(LightInfoRecord&)>& change) {
  // The hold is cleared and the lighting woken before the change. The change runs first on a copy
  // only to find which mode to select; LightApply then applies it again to the device's current
  // record.
  if (device_ == nullptr) return;
  device_->commandChannel().setLightHold(false);
  device_->WakeLighting();
  LightInfoRecord changed = device_->CurrentLight();
  change(changed);
  // Selecting the resulting mode applies its layout before the record is sent.
  SelectMode(changed.SelectItem);
  LightApply(change, true);
}

void CLightControlUI::LightApply(const std::function<void(LightInfoRecord&)>& change,
                                 bool clearHold) {
  if (device_ == nullptr) return;
  // The base is the device's current record, not the panel's controls, so only the fields the
  // callback sets change.
  LightInfoRecord record = device_->CurrentLight();
  change(record);
  if (clearHold) {
    // When the device offers a light block, the block alone applies the record, and the store,
    // save and write steps below are skipped.
    if (LightBlock* block = device_->Offers().lightBlock) {
      // A record the device refuses (a mode beyond its list) changes nothing: show what it has.
      if (block->ApplyLightRecord(record).sent != 1 && !(device_->CurrentLight() == record)) {
        ShowLightRecord(device_->CurrentLight());
      }
      return;
    }
    // Without a light block, the hold is cleared and the lighting woken here before storing.
    device_->commandChannel().setLightHold(false);
    device_->WakeLighting();
  }
  // Stores the record, saves the profile, applies it to the model, then writes the profile block,
  // passing the host's screen width and height.
  device_->SetLightInfo(record);
  device_->SaveProfile();
  device_->ApplyProfileToModel();
  const QSize screen = host_.ScreenSize();
  device_->WriteProfileBlock(ProfileBlockArgs{0, 0, 1, screen.width(), screen.height()});
}

void CLightControlUI::AudioApply(bool readColour,
                                 const std::function<void(AudioLightInfoRecord&)>& change) {
  if (device_ == nullptr) return;
  // The flag is false only for the duration of GetAudioLight and is restored right after, so later
  // AudioLightRecord calls read the button colour again.
  readAudioColour_ = readColour;
  AudioLightInfoRecord record = device_->GetAudioLight(readColour ? 1 : 0);
  readAudioColour_ = true;
  // A null change stores the read-back record as it is.
  if (change) change(record);
  device_->SetAudioLight(record);
  device_->SaveProfile();
  device_->ApplyProfileToModel();
}

std::unique_ptr<DevicePanel> MakeLightPanel(DevicePage& page, DeviceKind kind, PanelHost& host) {
  // The page's kind is turned into its device type number, 0 if the table has no entry for it.
  return std::make_unique<CLightControlUI>(page, KindNumber(kind), host);
}

}  // namespace skarvel::ui
