// The mouse pad's and the headset's parts of the shared verbs (their lighting block), and the
// headset's audio verbs (mic, monitor, voice, eq) through its device object, which writes the
// audio library first and keeps what the chip took in the profile.
#include <ostream>
#include <sstream>

#include "cli/Verbs.h"
#include "profiles/BasicProfiledata.h"

namespace skarvel::cli {
namespace {

// The mouse pad has nothing beyond the shared read output.
void DescribePad(CTarvelUSBDevice&, DeviceSettingsView&) {}

// Adds an "audio" block only when the device offers headset audio. A select value of 0 reads as
// muted. Surround is asked for only while audio is available, and is otherwise null in the JSON
// and "not reported" in the text.
void DescribeHeadset(CTarvelUSBDevice& device, DeviceSettingsView& view) {
  HeadsetAudio* offered = device.Offers().headsetAudio;
  if (offered == nullptr) return;
  HeadsetAudio& headset = *offered;
  const HeadsetSystemStages audio = headset.AudioStages();
  Json::Value a(Json::objectValue);
  a["available"] = headset.AudioAvailable();
  a["mic"]["volume"] = audio.MicInValue;
  a["mic"]["muted"] = audio.MicInSelect == 0;
  a["monitor"]["volume"] = audio.MicMoniterValue;
  a["monitor"]["muted"] = audio.MicMoniterSelect == 0;
  a["voice"]["on"] = audio.MagicEnable != 0;
  a["voice"]["select"] = audio.MagicType;
  a["eq"]["preset"] = audio.EqType;
  a["eq"]["custom"] = audio.CustomEqSeletIndex;
  Json::Value names(Json::arrayValue);
  const std::vector<std::string> customNames = headset.CustomEqNames();
  for (const std::string& name : customNames) names.append(name);
  a["eq"]["customNames"] = names;
  const std::optional<bool> surround =
      headset.AudioAvailable() ? headset.SurroundOn() : std::nullopt;
  a["surround"] = surround ? Json::Value(*surround) : Json::Value();
  view.json["audio"] = a;
  std::ostringstream text;
  text << "audio: " << (headset.AudioAvailable() ? "available" : "not available") << '\n'
       << "  microphone: volume " << audio.MicInValue << ", "
       << (audio.MicInSelect == 0 ? "muted" : "on") << '\n'
       << "  monitoring: volume " << audio.MicMoniterValue << ", "
       << (audio.MicMoniterSelect == 0 ? "muted" : "on") << '\n'
       << "  voice changer: " << OnOff(audio.MagicEnable != 0) << ", voice " << audio.MagicType
       << '\n'
       << "  equaliser: preset " << audio.EqType << ", custom " << audio.CustomEqSeletIndex;
  // For example, names "A" and "B" print as ` (0 "A", 1 "B")`. An empty list prints nothing.
  for (std::size_t i = 0; i < customNames.size(); ++i) {
    text << (i == 0 ? " (" : ", ") << i << " \"" << customNames[i] << '"';
    if (i + 1 == customNames.size()) text << ')';
  }
  text << "\n  virtual surround: " << (surround ? OnOff(*surround) : "not reported") << '\n';
  view.text += text.str();
}

// Volumes run from 0 to 100, voices from 1 to 4 and equaliser bands from -20 to 20.
constexpr int kVolumeMax = 100;
constexpr int kVoiceCount = 4;
constexpr int kBandMin = -20;
constexpr int kBandMax = 20;

// The audio setters answer 1 (taken and kept), 0 (nothing changed) or -1 (taken, not kept).
int ReportAudio(VerbCall& call, int result, Json::Value fields, const std::string& what,
                bool kept = true) {
  // Looks up the headset again only to explain a 0 result. When it is known and its audio is
  // unavailable, that reason is given instead of a plain refusal.
  HeadsetAudio* headset = nullptr;
  if (const auto known = call.session.Known(call.kind); known && known->device != nullptr) {
    headset = known->device->Offers().headsetAudio;
  }
  if (result == 0) {
    std::string why = headset != nullptr && !headset->AudioAvailable()
                          ? "the headset's audio device is not available"
                          : "the headset did not take it";
    return call.session.Fail(ExitCode::kFailed, what + ": " + why);
  }
  // A negative result means the headset took the value but the profile was not written.
  if (result < 0) {
    return call.session.Fail(
        ExitCode::kFailed,
        what + ": taken by the headset, but the profile file could not be written");
  }
  // `kept` false (a band change) reports stored as false and the text as "(sent)".
  fields["kind"] = call.kindWord();
  fields["verb"] = call.verb.name;
  fields["stored"] = kept;
  fields["sent"] = true;
  call.session.Print(fields, std::string(call.kindWord()) + ": " + what +
                                 (kept ? " (stored and sent)\n" : " (sent)\n"));
  return ExitCode::kOk;
}

HeadsetAudio* Headset(const ConnectedDevice& device) {
  return device.device != nullptr ? device.device->Offers().headsetAudio : nullptr;
}

// mic and monitor share their forms.
int VolumeOrMute(VerbCall& call, bool monitor) {
  // Takes exactly "volume N" or "mute on|off". Both forms are checked before connecting.
  if (call.args.size() != 2) return call.Usage("expected volume N or mute on|off");
  const std::string& setting = call.args[0];
  int volume = 0;
  bool muted = false;
  if (setting == "volume") {
    if (!ArgInt(call.args[1], 0, kVolumeMax, volume)) {
      return call.Usage("the volume must be 0 to " + std::to_string(kVolumeMax));
    }
  } else if (setting == "mute") {
    if (!ArgOnOff(call.args[1], muted)) return call.Usage("expected on or off");
  } else {
    return call.Usage("unknown setting '" + setting + "'");
  }
  int code = 0;
  const auto device = call.Connect(code);
  if (!device) return code;
  HeadsetAudio* headset = Headset(*device);
  Json::Value v(Json::objectValue);
  const std::string name = monitor ? "monitoring" : "microphone";
  if (setting == "volume") {
    // The same parse serves both paths; `monitor` only chooses which setter is called and the name
    // in the message.
    const int result = monitor ? headset->SetMonitorVolume(volume) : headset->SetMicVolume(volume);
    v["volume"] = volume;
    return ReportAudio(call, result, v, name + " volume " + std::to_string(volume));
  }
  const int result = monitor ? headset->SetMonitorMute(muted) : headset->SetMicMute(muted);
  v["muted"] = muted;
  return ReportAudio(call, result, v, name + (muted ? " muted" : " on"));
}

}  // namespace

const KindParts& MousePadParts() {
  static const KindParts parts{DescribePad, ApplyLightBlock};
  return parts;
}

const KindParts& HeadsetParts() {
  static const KindParts parts{DescribeHeadset, ApplyLightBlock};
  return parts;
}

int MicVerb(VerbCall& call) {
  return VolumeOrMute(call, false);
}

int MonitorVerb(VerbCall& call) {
  return VolumeOrMute(call, true);
}

int VoiceVerb(VerbCall& call) {
  bool on = false;
  int voice = 0;
  // One argument must be on or off, or two must be "select N". Any other shape is a usage error.
  const bool isSwitch = call.args.size() == 1 && ArgOnOff(call.args[0], on);
  const bool isSelect = call.args.size() == 2 && call.args[0] == "select";
  if (!isSwitch && !isSelect) return call.Usage("expected on, off or select N");
  // Voices are numbered from 1, unlike equaliser bands and custom indexes, which start at 0.
  if (isSelect && !ArgInt(call.args[1], 1, kVoiceCount, voice)) {
    return call.Usage("the voice must be 1 to " + std::to_string(kVoiceCount));
  }
  int code = 0;
  const auto device = call.Connect(code);
  if (!device) return code;
  HeadsetAudio* headset = Headset(*device);
  Json::Value v(Json::objectValue);
  if (isSwitch) {
    v["on"] = on;
    return ReportAudio(call, headset->SetVoiceChanger(on), v,
                       std::string("voice changer ") + (on ? "on" : "off"));
  }
  v["select"] = voice;
  return ReportAudio(call, headset->SelectVoice(voice), v, "voice " + std::to_string(voice));
}

int EqVerb(VerbCall& call) {
  if (call.args.empty()) return call.Usage("'eq' needs an action");
  const std::string& action = call.args[0];
  const std::size_t n = call.args.size();
  int number = 0;
  int value = 0;
  EqBandValues bands{};
  // Each action checks its own argument count and ranges before connecting. Any action name not
  // listed is a usage error.
  if (action == "preset") {
    if (n != 2 || !ArgInt(call.args[1], 1, kCustomEqPreset, number)) {
      return call.Usage("the preset must be 1 to " + std::to_string(kCustomEqPreset));
    }
  } else if (action == "band") {
    if (n != 3 || !ArgInt(call.args[1], 0, kEqBands - 1, number) ||
        !ArgInt(call.args[2], kBandMin, kBandMax, value)) {
      return call.Usage("expected band BAND VALUE: BAND 0 to " + std::to_string(kEqBands - 1) +
                        ", VALUE " + std::to_string(kBandMin) + " to " + std::to_string(kBandMax));
    }
  } else if (action == "custom" || action == "delete") {
    if (n != 2 || !ArgInt(call.args[1], 0, CBasicProfiledata::kMaxIndex, number)) {
      return call.Usage("expected " + action + " INDEX");
    }
  } else if (action == "save") {
    // save takes a non-empty name followed by exactly kEqBands values. For example, 10 bands would
    // need 12 arguments.
    if (n != 2 + kEqBands || call.args[1].empty()) {
      return call.Usage("expected save NAME and " + std::to_string(kEqBands) + " band values");
    }
    for (int i = 0; i < kEqBands; ++i) {
      if (!ArgInt(call.args[static_cast<std::size_t>(i) + 2], kBandMin, kBandMax,
                  bands[static_cast<std::size_t>(i)])) {
        return call.Usage("band values must be " + std::to_string(kBandMin) + " to " +
                          std::to_string(kBandMax));
      }
    }
  } else {
    return call.Usage("unknown equaliser action '" + action + "'");
  }
  int code = 0;
  const auto device = call.Connect(code);
  if (!device) return code;
  HeadsetAudio* headset = Headset(*device);
  Json::Value v(Json::objectValue);
  v["action"] = action;
  if (action == "preset") {
    v["preset"] = number;
    return ReportAudio(call, headset->SelectEqPreset(number), v,
                       "equaliser preset " + std::to_string(number));
  }
  if (action == "band") {
    v["band"] = number;
    v["value"] = value;
    // A band change is sent without being kept, so it is reported with kept false.
    return ReportAudio(call, headset->SetEqBand(number, value), v,
                       "equaliser band " + std::to_string(number) + " " + std::to_string(value),
                       false);
  }
  if (action == "custom") {
    v["custom"] = number;
    return ReportAudio(call, headset->ApplyCustomEq(number), v,
                       "custom equaliser " + std::to_string(number));
  }
  if (action == "save") {
    v["name"] = call.args[1];
    Json::Value list(Json::arrayValue);
    for (int32_t band : bands) list.append(band);
    v["bands"] = list;
    const int result = headset->SaveCustomEq(call.args[1], bands);
    // For save, a 0 result is reported as no room for another custom equaliser, before ReportAudio
    // could give its general reason.
    if (result == 0) {
      return call.session.Fail(ExitCode::kFailed,
                               "custom equaliser: not saved (no room for another one)");
    }
    return ReportAudio(call, result, v, "custom equaliser \"" + call.args[1] + "\" saved");
  }
  // Only delete is left here, since every other action returned above.
  v["custom"] = number;
  const int result = headset->DeleteCustomEq(number);
  if (result == 0) {
    return call.session.Fail(ExitCode::kFailed,
                             "there is no custom equaliser " + std::to_string(number));
  }
  return ReportAudio(call, result, v, "custom equaliser " + std::to_string(number) + " deleted");
}

}  // namespace skarvel::cli
