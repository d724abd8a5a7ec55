#include "sim/DemoState.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioProperties.h"
#include "profiles/JsonFileStore.h"

namespace skarvel::sim {
namespace {

constexpr const char* kAudioMember = "headsetAudio";

using audio::EmulatedAudioConfLib;
using audio::PropertyAccess;
using audio::PropertyValue;

struct Setting {
  bool input = false;
  std::string name;
  bool level = false;  // a volume level 0..1, else a number
  std::optional<int32_t> second;
};

std::vector<Setting> Settings() {
  namespace prop = audio::prop;
  constexpr int32_t kAllChannels = -1;
  std::vector<Setting> settings = {
      {true, std::string(prop::kVolumeScalarControl), true, kAllChannels},
      {true, std::string(prop::kMuteControl), false, std::nullopt},
      {true, std::string(prop::kAAVolumeScalarControl), true, kAllChannels},
      {true, std::string(prop::kAAMuteControl), false, std::nullopt},
      {true, std::string(prop::kEnableMagicVoice), false, std::nullopt},
      {true, std::string(prop::kMagicVoiceSelection), false, std::nullopt},
      {true, std::string(prop::kEnableMicEcho), false, std::nullopt},
      {true, std::string(prop::kEnableNoiseCancel), false, std::nullopt},
      {false, std::string(prop::kEnableEq), false, std::nullopt},
      {false, std::string(prop::kEnableRoomEffect), false, std::nullopt},
      {false, std::string(prop::kRoomEnvironment), false, std::nullopt},
      {false, std::string(prop::kRoomSize), false, std::nullopt},
      {false, std::string(prop::kSurroundEnable), false, std::nullopt},
      {false, std::string(prop::kSurroundRoom), false, std::nullopt},
      {false, std::string(prop::kSurroundMode), false, std::nullopt},
  };
  for (int band = 0; band < prop::kEqBandCount; ++band) {
    settings.push_back({false, prop::EqSliderName(band), false, std::nullopt});
  }
  return settings;
}

std::string Key(const Setting& s) {
  return (s.input ? "in:" : "out:") + s.name;
}

const audio::DeviceDescriptor& DeviceOf(const Setting& s) {
  return s.input ? EmulatedAudioConfLib::kHeadsetInput : EmulatedAudioConfLib::kHeadsetOutput;
}

}  // namespace

Json::Value SaveDemoAudio(const EmulatedAudioConfLib& library) {
  Json::Value state(Json::objectValue);
  for (const Setting& s : Settings()) {
    PropertyValue value;
    if (library.Peek(DeviceOf(s), s.name, value, s.second) != audio::AudioResult::kOk) continue;
    if (s.level) {
      float level = 0.0F;
      if (value.ToFloat(level)) state[Key(s)] = static_cast<double>(level);
    } else {
      int32_t number = 0;
      if (value.ToInt(number)) state[Key(s)] = number;
    }
  }
  return state;
}

void RestoreDemoAudio(EmulatedAudioConfLib& library, const Json::Value& state) {
  if (!state.isObject()) return;
  library.Load();
  library.CreateDeviceList();
  for (const Setting& s : Settings()) {
    const Json::Value& stored = state[Key(s)];
    PropertyValue value;
    if (s.level && stored.isDouble()) {
      value = PropertyValue::Level(static_cast<float>(stored.asDouble()));
    } else if (s.level && stored.isInt()) {
      value = PropertyValue::Level(static_cast<float>(stored.asInt()));
    } else if (!s.level && stored.isInt()) {
      value = PropertyValue::Number(stored.asInt());
    } else {
      continue;
    }
    library.PropertyControl(DeviceOf(s), s.name, value, s.second, PropertyAccess::Write);
  }
}

bool DemoStateFile::Load(VirtualBus& bus) {
  if (path_.empty()) return true;
  std::error_code error;
  const auto status = std::filesystem::status(path_, error);
  if (status.type() == std::filesystem::file_type::not_found) return true;
  // A name too long, a loop of links: there is no file to read, and none to write either.
  if (error || !bus.LoadState(path_)) {
    // Keep the file as it is: it is not ours to overwrite when we cannot read it.
    usable_ = false;
    return false;
  }
  const Json::Value state = JsonFileStore().ReadJson(path_);
  audio_ = state.isObject() ? state[kAudioMember] : Json::Value();
  return true;
}

void DemoStateFile::RestoreAudio(EmulatedAudioConfLib& library) const {
  if (audio_.isObject()) RestoreDemoAudio(library, audio_);
}

bool DemoStateFile::Save(const VirtualBus& bus, const EmulatedAudioConfLib* library) const {
  if (path_.empty() || !usable_) return true;
  if (!bus.SaveState(path_)) return false;
  const Json::Value audio = library != nullptr ? SaveDemoAudio(*library) : audio_;
  if (!audio.isObject()) return true;
  const JsonFileStore store;
  Json::Value state = store.ReadJson(path_);
  if (!state.isObject()) return false;
  state[kAudioMember] = audio;
  return store.WriteJson(path_, state) == 0;
}

}  // namespace skarvel::sim
