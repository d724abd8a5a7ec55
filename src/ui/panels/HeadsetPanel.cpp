/*
 * Routes the headset page's audio controls to the device's HeadsetAudio capability and reports
 * each result at the foot of the window. Each panel claims its controls through Owns and takes the
 * capability in Bind. In HandleEvent it matches a control by exact name or indexed prefix, reads
 * the control's value from the DevicePage and passes the setter's result to Report. The audio tab
 * also watches the surround label's Show events to read the chip again.
 */
#include "ui/panels/HeadsetPanel.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "devices/TarvelUSBDevice.h"
#include "ui/DevicePage.h"
#include "ui/IndexedName.h"

namespace skarvel::ui {
namespace {

constexpr const char* kSurroundLabel = "virtual71_state_label";
constexpr const char* kEqNameEdit = "custom_eq_name_edit";
constexpr const char* kEqNameList = "custom_eq_name_combo";

bool Is(const UiEvent& event, const char* type) {
  return event.type == QLatin1String(type);
}

bool IsValueChange(const UiEvent& event) {
  return Is(event, "valuechanged") || Is(event, "movevaluechanged");
}

// The number of an indexed control of that prefix ("6533_eq_option_3" is 3).
std::optional<int> IndexOf(const QString& name, const char* prefix) {
  const auto split = SplitIndexedName(name);
  if (!split || !SameName(split->prefix, prefix)) return std::nullopt;
  return split->number;
}

// What a setter came to, said at the foot of the window. After a refusal the page shows the
// settings the device holds again, so that no control shows what the chip did not take.
void Report(PanelHost& host, HeadsetAudio& audio, int result, const char* doneKey = nullptr) {
  // Result codes: positive means taken (with an optional success notice), negative gets the
  // not-kept notice without a redisplay, and zero is a refusal that redisplays the device's
  // settings first.
  if (result > 0) {
    if (doneKey != nullptr) host.ShowNotice(QString::fromLatin1(doneKey), false);
    return;
  }
  if (result < 0) {
    host.ShowNotice(QStringLiteral("notice_audio_not_kept_text"), true);
    return;
  }
  // Redisplayed before the notice, so the page matches the device by the time the user reads it;
  // the notice tells a refusal apart from audio being unavailable.
  audio.ShowAudioState();
  host.ShowNotice(audio.AudioAvailable() ? QStringLiteral("notice_audio_refused_text")
                                         : QStringLiteral("notice_audio_unavailable_text"),
                  true);
}

}  // namespace

// ---- the audio tab ----

CVoice6533ControlUI::CVoice6533ControlUI(DevicePage& page, PanelHost& host)
    : page_(page), host_(host) {
  // The surround line is read when its tab shows: the chip may have been changed meanwhile.
  if (QWidget* label = page_.Find(kSurroundLabel)) label->installEventFilter(this);
}

// Exact names in the first list, prefixes of indexed controls in the second.
bool CVoice6533ControlUI::Owns(const QString& controlName) const {
  static const ControlSet owned(
      {kEqNameList, "hs_EQ_btn_save", "hs_EQ_btn_delete", "6533_MicIn_option", "6533_MicIn_slider",
       "6533_MicMoniter_option", "6533_MicMoniter_slider"},
      {"6533_eq_option_", "6533_eq_hz_slider_"});
  return owned.Contains(controlName);
}

void CVoice6533ControlUI::Bind(CTarvelUSBDevice& device) {
  // Null when the device offers no headset audio; HandleEvent then returns true without acting.
  audio_ = device.Offers().headsetAudio;
}

bool CVoice6533ControlUI::eventFilter(QObject* watched, QEvent* event) {
  // The label is looked up again on each event, so a page that lacks it never matches.
  if (event->type() == QEvent::Show && watched == page_.Find(kSurroundLabel)) ShowSurroundState();
  return QObject::eventFilter(watched, event);
}

void CVoice6533ControlUI::ShowSurroundState() {
  const std::optional<bool> on = audio_ != nullptr && audio_->AudioAvailable()
                                     ? audio_->SurroundOn()
                                     : std::nullopt;
  // No answer (no capability, audio unavailable, or nothing from SurroundOn) shows the none text
  // rather than on or off.
  const char* key = !on ? "virtual71_none_text" : *on ? "virtual71_on_text" : "virtual71_off_text";
  page_.SetText(kSurroundLabel, key, TextKind::kLanguageKey);
}

bool CVoice6533ControlUI::HandleEvent(const UiEvent& event) {
  if (event.name.isEmpty()) return false;  // the page's own events are not the panel's
  // Named events still count as handled without a device, though nothing is sent.
  if (audio_ == nullptr) return true;
  HeadsetAudio& audio = *audio_;
  const QString& name = event.name;
  const std::string control = name.toStdString();
  // Prefix checks come first: "6533_eq_option_3" selects preset 3 and "6533_eq_hz_slider_2" sets
  // band 2.
  if (const auto preset = IndexOf(name, "6533_eq_option_")) {
    if (Is(event, "selectchanged")) Report(host_, audio, audio.SelectEqPreset(*preset));
  } else if (const auto band = IndexOf(name, "6533_eq_hz_slider_")) {
    // Bands take both the final and the moving values, so the sound follows the drag.
    if (IsValueChange(event)) {
      Report(host_, audio, audio.SetEqBand(*band, page_.GetValue(control)));
    }
  } else if (SameName(name, "6533_MicIn_option") || SameName(name, "6533_MicMoniter_option")) {
    if (Is(event, "selectchanged")) {
      // A selected switch means on, so the mute flag is its inverse.
      const bool muted = !page_.IsSelected(control);
      Report(host_, audio,
             SameName(name, "6533_MicIn_option") ? audio.SetMicMute(muted)
                                                 : audio.SetMonitorMute(muted));
    }
  } else if (SameName(name, "6533_MicIn_slider") || SameName(name, "6533_MicMoniter_slider")) {
    // Each level written reaches the chip and the profile file: written when the drag ends.
    if (Is(event, "valuechanged")) {
      const int level = page_.GetValue(control);
      Report(host_, audio,
             SameName(name, "6533_MicIn_slider") ? audio.SetMicVolume(level)
                                                 : audio.SetMonitorVolume(level));
    }
  } else if (SameName(name, kEqNameList)) {
    const int chosen = page_.CurrentItem(kEqNameList);
    // Nothing is sent while no item is chosen (-1).
    if (Is(event, "itemselect") && chosen >= 0) Report(host_, audio, audio.ApplyCustomEq(chosen));
  } else if (SameName(name, "hs_EQ_btn_save")) {
    if (Is(event, "click")) SaveEq(audio);
  } else if (SameName(name, "hs_EQ_btn_delete")) {
    if (Is(event, "click")) DeleteEq(audio);
  }
  return true;
}

void CVoice6533ControlUI::SaveEq(HeadsetAudio& audio) {
  // Surrounding spaces are trimmed, so a name of spaces only counts as empty.
  const std::string name = QString::fromStdString(page_.GetText(kEqNameEdit)).trimmed().toStdString();
  if (name.empty()) {
    host_.ShowNotice(QStringLiteral("notice_eq_name_empty_text"), true);
    return;
  }
  // A saved equaliser is not replaced from the window by typing its name again.
  const std::vector<std::string> names = audio.CustomEqNames();
  if (std::find(names.begin(), names.end(), name) != names.end()) {
    host_.ShowMessage(QStringLiteral("message_text_5"), 0);
    return;
  }
  EqBandValues bands{};
  // Band i is read from slider "6533_eq_hz_slider_i", for every band below kEqBands.
  for (int i = 0; i < kEqBands; ++i) {
    bands[static_cast<std::size_t>(i)] = page_.GetValue("6533_eq_hz_slider_" + std::to_string(i));
  }
  const int result = audio.SaveCustomEq(name, bands);
  // Zero gets its own notice here, so a failed save never takes Report's redisplay path.
  if (result == 0) {
    host_.ShowNotice(QStringLiteral("notice_eq_not_saved_text"), true);
    return;
  }
  Report(host_, audio, result, "notice_eq_saved_text");
}

void CVoice6533ControlUI::DeleteEq(HeadsetAudio& audio) {
  const int chosen = page_.CurrentItem(kEqNameList);
  // -1 means no saved equaliser is selected in the list.
  if (chosen < 0) {
    host_.ShowNotice(QStringLiteral("notice_eq_none_chosen_text"), true);
    return;
  }
  Report(host_, audio, audio.DeleteCustomEq(chosen), "notice_eq_deleted_text");
}

// ---- the voice changer tab ----

bool CMagicControlUI::Owns(const QString& controlName) const {
  static const ControlSet owned({"magic_enable_option"}, {"magic_option_"});
  return owned.Contains(controlName);
}

void CMagicControlUI::Bind(CTarvelUSBDevice& device) {
  audio_ = device.Offers().headsetAudio;
}

bool CMagicControlUI::HandleEvent(const UiEvent& event) {
  if (event.name.isEmpty()) return false;
  // Only selection changes act; other events on owned controls are taken without effect.
  if (audio_ == nullptr || !Is(event, "selectchanged")) return true;
  if (SameName(event.name, "magic_enable_option")) {
    Report(host_, *audio_, audio_->SetVoiceChanger(page_.IsSelected("magic_enable_option")));
  } else if (const auto voice = IndexOf(event.name, "magic_option_")) {
    // "magic_option_2" selects voice 2.
    Report(host_, *audio_, audio_->SelectVoice(*voice));
  }
  return true;
}

// ---- the page's panels ----

std::unique_ptr<DevicePanel> MakeHeadsetAudioPanel(DevicePage& page, DeviceKind kind,
                                                   PanelHost& host) {
  // The page must hold a marker control, so a headset page without the tab gets no panel.
  if (kind != DeviceKind::Headset || page.Find("6533_eq_option_1") == nullptr) return nullptr;
  return std::make_unique<CVoice6533ControlUI>(page, host);
}

std::unique_ptr<DevicePanel> MakeVoiceChangerPanel(DevicePage& page, DeviceKind kind,
                                                   PanelHost& host) {
  if (kind != DeviceKind::Headset || page.Find("magic_enable_option") == nullptr) return nullptr;
  return std::make_unique<CMagicControlUI>(page, host);
}

}  // namespace skarvel::ui
