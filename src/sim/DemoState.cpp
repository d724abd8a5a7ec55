#include "sim/DemoState.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioProperties.h"
#include "platform/FolderLock.h"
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
  if (status.type() == std::filesystem::file_type::not_found) {
    memoryBase_ = JsonFileStore::ParseJson(bus.StateText());
    return true;
  }
  // A name too long, a loop of links: there is no file to read, and none to write either.
  if (error || !bus.LoadState(path_)) {
    // Keep the file as it is: it is not ours to overwrite when we cannot read it.
    usable_ = false;
    return false;
  }
  const Json::Value state = JsonFileStore().ReadJson(path_);
  audio_ = state.isObject() ? state[kAudioMember] : Json::Value();
  memoryBase_ = JsonFileStore::ParseJson(bus.StateText());
  return true;
}

void DemoStateFile::RestoreAudio(EmulatedAudioConfLib& library) {
  if (audio_.isObject()) RestoreDemoAudio(library, audio_);
  audioBase_ = SaveDemoAudio(library);
}

namespace {

// The bytes (digit pairs) of a block that differ between `now` and `base`, written over the same
// bytes of `into`: two programs changing different bytes of one block both keep their change.
// False when the three are not blocks of one size.
bool TakeChangedBytes(Json::Value& into, const Json::Value& now, const Json::Value& base) {
  if (!now.isString() || !base.isString() || !into.isString()) return false;
  const std::string changed = now.asString();
  const std::string before = base.asString();
  std::string merged = into.asString();
  if (changed.size() != before.size() || changed.size() != merged.size() || changed.size() % 2 != 0) {
    return false;
  }
  for (std::size_t i = 0; i < changed.size(); i += 2) {
    if (changed.compare(i, 2, before, i, 2) != 0) merged.replace(i, 2, changed, i, 2);
  }
  into = merged;
  return true;
}

// Copies into `into` every member of `now` whose value differs from the same member of `base`;
// with `depth` 2, objects are compared member by member one level down (a product's blocks, of
// which, with `blocks`, only the changed bytes are taken).
void TakeChanges(Json::Value& into, const Json::Value& now, const Json::Value& base, int depth,
                 bool blocks) {
  if (!now.isObject()) return;
  for (const std::string& name : now.getMemberNames()) {
    const Json::Value& value = now[name];
    const Json::Value& before = base.isObject() ? base[name] : Json::Value::nullSingleton();
    if (depth > 1 && value.isObject()) {
      if (!into[name].isObject()) into[name] = Json::Value(Json::objectValue);
      TakeChanges(into[name], value, before, depth - 1, blocks);
    } else if (value != before && !(blocks && TakeChangedBytes(into[name], value, before))) {
      into[name] = value;
    }
  }
}

}  // namespace

bool DemoStateFile::Save(const VirtualBus& bus, const EmulatedAudioConfLib* library) {
  if (path_.empty() || !usable_) return true;
  const FolderLock lock(path_ + ".lock");
  const JsonFileStore store;
  const Json::Value memory = JsonFileStore::ParseJson(bus.StateText());
  // The file as another program may have left it since this run read it.
  Json::Value state = store.ReadJson(path_);
  if (state.isObject()) {
    TakeChanges(state, memory, memoryBase_, 2, true);
    state["version"] = memory["version"];
  } else {
    state = memory;  // nothing there (or nothing usable): this run's memory is the state
  }
  Json::Value audio;
  if (library != nullptr) {
    audio = SaveDemoAudio(*library);
    if (!state[kAudioMember].isObject()) state[kAudioMember] = Json::Value(Json::objectValue);
    TakeChanges(state[kAudioMember], audio, audioBase_, 1, false);
  }
  if (store.WriteJson(path_, state) != 0) return false;
  // A later save of this run takes only what changes after this one.
  memoryBase_ = memory;
  if (library != nullptr) audioBase_ = audio;
  return true;
}

}  // namespace skarvel::sim
