/*
 * Emulates the chip's configuration library in memory: a table of property names, each with its
 * shape, the directions that serve it and its ranges, drives every read and write on a set of
 * virtual devices. The constructor turns each device spec into a Device holding per-group volume
 * state (a scalar per channel and a mute) and a map of numeric properties at their initial values.
 * PropertyControl reaches a device only after CreateDeviceList has put its descriptor in the
 * snapshot. Tests inject faults and per-property failures, inspect the bounded call log and Peek
 * at state; the entry points each take the single mutex first.
 */
#include "audio/EmulatedAudioConfLib.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "audio/AudioProperties.h"

namespace skarvel::audio {
namespace {

// Decides how Read and Write treat a row: Features and Limit are read-only, Level, Scalar and Mute
// act on the row's volume group, and Number and Pair act on the device's number map.
enum class Shape : uint8_t {
  Features,  // read-only text
  Limit,     // read-only level of a volume group
  Level,     // volume in dB, per channel
  Scalar,    // volume 0..1, per channel
  Mute,      // 0 or 1
  Number,    // one value in a range
  Pair,      // a value and an optional second value, each in its range
};
// Group picks a device's volume slot for the volume shapes; LimitOf picks which limit a Limit row
// reports.
enum class Group : uint8_t { None, Main, Monitor };
enum class LimitOf : uint8_t { None, Max, Min, Step };

// Bits of PropertyRow::served; a row is honoured only on devices whose direction bit is set.
constexpr uint8_t kOutput = 1;
constexpr uint8_t kInput = 2;
constexpr uint8_t kBoth = kOutput | kInput;

// Inclusive bounds checked on writes, plus the value a number property holds after construction.
struct Range {
  int32_t min = 0;
  int32_t max = 0;
  int32_t initial = 0;
};

// `range` bounds a Number or the first value of a Pair; `second` bounds a Pair's second value and
// is unused by the other shapes.
struct PropertyRow {
  std::string_view name;
  Shape shape;
  uint8_t served;
  Group group = Group::None;
  LimitOf limit = LimitOf::None;
  Range range{};
  Range second{};
};

// kSwitch also bounds mute writes in Write.
constexpr Range kSwitch{0, 1, 0};
constexpr Range kBand{-20, 20, 0};

// The library's vocabulary, each name with the direction that has it and its range.
constexpr PropertyRow kVocabulary[] = {
    {prop::kSupportFeature, Shape::Features, kBoth},
    {prop::kMaxVol, Shape::Limit, kBoth, Group::Main, LimitOf::Max},
    {prop::kMinVol, Shape::Limit, kBoth, Group::Main, LimitOf::Min},
    {prop::kVolStep, Shape::Limit, kBoth, Group::Main, LimitOf::Step},
    {prop::kAAMaxVol, Shape::Limit, kInput, Group::Monitor, LimitOf::Max},
    {prop::kAAMinVol, Shape::Limit, kInput, Group::Monitor, LimitOf::Min},
    {prop::kAAVolStep, Shape::Limit, kInput, Group::Monitor, LimitOf::Step},
    {prop::kVolumeControl, Shape::Level, kBoth, Group::Main},
    {prop::kVolumeScalarControl, Shape::Scalar, kBoth, Group::Main},
    {prop::kMuteControl, Shape::Mute, kBoth, Group::Main},
    {prop::kAAVolumeControl, Shape::Level, kInput, Group::Monitor},
    {prop::kAAVolumeScalarControl, Shape::Scalar, kInput, Group::Monitor},
    {prop::kAAMuteControl, Shape::Mute, kInput, Group::Monitor},
    {prop::kEnableEq, Shape::Number, kOutput, Group::None, LimitOf::None, kSwitch},
    {"EQ_Slider1", Shape::Number, kOutput, Group::None, LimitOf::None, kBand},
    {"EQ_Slider2", Shape::Number, kOutput, Group::None, LimitOf::None, kBand},
    {"EQ_Slider3", Shape::Number, kOutput, Group::None, LimitOf::None, kBand},
    {"EQ_Slider4", Shape::Number, kOutput, Group::None, LimitOf::None, kBand},
    {"EQ_Slider5", Shape::Number, kOutput, Group::None, LimitOf::None, kBand},
    {"EQ_Slider6", Shape::Number, kOutput, Group::None, LimitOf::None, kBand},
    {"EQ_Slider7", Shape::Number, kOutput, Group::None, LimitOf::None, kBand},
    {"EQ_Slider8", Shape::Number, kOutput, Group::None, LimitOf::None, kBand},
    {"EQ_Slider9", Shape::Number, kOutput, Group::None, LimitOf::None, kBand},
    {"EQ_Slider10", Shape::Number, kOutput, Group::None, LimitOf::None, kBand},
    {prop::kEnableRoomEffect, Shape::Number, kOutput, Group::None, LimitOf::None, kSwitch},
    {prop::kRoomEnvironment, Shape::Number, kOutput, Group::None, LimitOf::None, {0, 25, 0}},
    {prop::kRoomSize, Shape::Number, kOutput, Group::None, LimitOf::None, {0, 100, 50}},
    {prop::kSurroundEnable, Shape::Number, kOutput, Group::None, LimitOf::None, kSwitch},
    {prop::kSurroundRoom, Shape::Number, kOutput, Group::None, LimitOf::None, {0, 100, 0}},
    {prop::kSurroundMode, Shape::Number, kOutput, Group::None, LimitOf::None, {0, 3, 0}},
    {prop::kVirtualSurroundEffect,
     Shape::Pair,
     kOutput,
     Group::None,
     LimitOf::None,
     kSwitch,
     {0, 100, 0}},
    {prop::kEnableMagicVoice, Shape::Number, kInput, Group::None, LimitOf::None, kSwitch},
    {prop::kMagicVoiceSelection, Shape::Number, kInput, Group::None, LimitOf::None, {0, 3, 0}},
    {prop::kEnableMicEcho, Shape::Number, kInput, Group::None, LimitOf::None, kSwitch},
    {prop::kEnableNoiseCancel, Shape::Number, kInput, Group::None, LimitOf::None, kSwitch},
    {prop::kNoiseSelfCalibration, Shape::Number, kInput, Group::None, LimitOf::None, kSwitch},
};

// Volume groups: the headphones' volume, the microphone's gain and the microphone monitoring.
struct VolumeRow {
  DataFlow flow;
  Group group;
  float minDb;
  float maxDb;
  float stepDb;
  uint32_t channels;
  float initialDb;
  int32_t initialMute;
};

constexpr VolumeRow kVolumeGroups[] = {
    {DataFlow::Output, Group::Main, -63.5F, 0.0F, 0.5F, 2, -12.0F, 0},
    {DataFlow::Input, Group::Main, -12.0F, 23.5F, 0.5F, 1, 0.0F, 0},
    {DataFlow::Input, Group::Monitor, -34.5F, 12.0F, 1.5F, 1, 0.0F, 1},
};

// Feature lists: seven or more items; the input's item 0 carries the voice-changer bit.
constexpr std::string_view kOutputFeatures = "15,1,0,0,32,0,8,0";
constexpr std::string_view kInputFeatures = "131087,1,0,0,16,0,4,0";

// Any direction other than Output counts as input.
uint8_t FlowBit(DataFlow flow) {
  return flow == DataFlow::Output ? kOutput : kInput;
}

// The search is linear, exact and case-sensitive; an unknown name yields nullptr, which Read and
// Write answer with kUnsupported.
const PropertyRow* FindRow(std::string_view name) {
  for (const PropertyRow& row : kVocabulary) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// The dB level of a scalar: spread over the range and rounded to the step.
float LevelOfScalar(float scalar, float minDb, float maxDb, float stepDb) {
  // Example in the output group: scalar 0.5 gives -63.5 + 0.5 × 63.5 = -31.75 dB, which is 63.5
  // steps; that rounds away from zero to 64, giving -63.5 + 32 = -31.5 dB. With a step of zero or
  // less, the unrounded dB is returned.
  const double db = minDb + static_cast<double>(scalar) * (maxDb - minDb);
  if (stepDb <= 0.0F) return static_cast<float>(db);
  const double steps = std::round((db - minDb) / stepDb);
  // The clamp keeps the result within minDb..maxDb if the rounded step count lands past either
  // end.
  return static_cast<float>(std::clamp(minDb + steps * stepDb, double{minDb}, double{maxDb}));
}

// The channels a call addresses: every channel for -1 or none, else the one given.
bool ChannelRange(std::optional<int32_t> second, std::size_t channels, std::size_t& first,
                  std::size_t& last) {
  // The range is half-open. Example with two channels: none or -1 gives 0..2, 1 gives 1..2, and 2
  // or -5 give false.
  const int32_t channel = second.value_or(-1);
  if (channel == -1) {
    first = 0;
    last = channels;
    return true;
  }
  if (channel < 0 || static_cast<std::size_t>(channel) >= channels) return false;
  first = static_cast<std::size_t>(channel);
  last = first + 1;
  return true;
}

// Index of a volume group in Device::volumes; -1 for properties outside the volume groups.
int VolumeIndex(Group group) {
  return group == Group::Main ? 0 : group == Group::Monitor ? 1 : -1;
}

bool HasVolumeShape(Shape shape) {
  return shape == Shape::Limit || shape == Shape::Level || shape == Shape::Scalar ||
         shape == Shape::Mute;
}

bool InRange(int32_t value, const Range& range) {
  return value >= range.min && value <= range.max;
}

// The final return covers values outside the enumerators and treats them like ReadAndWrite.
bool Matches(EmulatedAudioConfLib::FaultOn on, PropertyAccess access) {
  switch (on) {
    case EmulatedAudioConfLib::FaultOn::Read:
      return access == PropertyAccess::Read;
    case EmulatedAudioConfLib::FaultOn::Write:
      return access == PropertyAccess::Write;
    case EmulatedAudioConfLib::FaultOn::ReadAndWrite:
      return true;
  }
  return true;
}

}  // namespace

// One output and one input device, from the built-in headset specs.
EmulatedAudioConfLib::EmulatedAudioConfLib() : EmulatedAudioConfLib(HeadsetDevices()) {}

EmulatedAudioConfLib::EmulatedAudioConfLib(std::vector<DeviceSpec> devices) {
  for (DeviceSpec& setup : devices) {
    Device device;
    device.setup = std::move(setup);
    // Only groups of the device's own direction become present: an output device gets the main
    // volume alone, and an input device gets the main gain and the monitoring. An absent group
    // makes its volume properties unsupported.
    for (const VolumeRow& row : kVolumeGroups) {
      if (row.flow != device.setup.flow) continue;
      Volume& volume = device.volumes[VolumeIndex(row.group)];
      volume.present = true;
      volume.minDb = row.minDb;
      volume.maxDb = row.maxDb;
      volume.stepDb = row.stepDb;
      volume.scalar.assign(row.channels, (row.initialDb - row.minDb) / (row.maxDb - row.minDb));
      volume.muted = row.initialMute;
    }
    for (const PropertyRow& row : kVocabulary) {
      // Only Number and Pair rows served by this direction get a map entry, holding the initial
      // first and second value; Read and Write treat a missing entry as unsupported.
      if ((row.served & FlowBit(device.setup.flow)) == 0) continue;
      if (row.shape == Shape::Number || row.shape == Shape::Pair) {
        device.numbers.emplace(std::string(row.name),
                               std::make_pair(row.range.initial, row.second.initial));
      }
    }
    devices_.push_back(std::move(device));
  }
}

std::vector<EmulatedAudioConfLib::DeviceSpec> EmulatedAudioConfLib::HeadsetDevices() {
  return {{DataFlow::Output, kHeadsetOutput, std::string(kOutputFeatures)},
          {DataFlow::Input, kHeadsetInput, std::string(kInputFeatures)}};
}

int EmulatedAudioConfLib::Load() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns 1 when loaded and 0 when set missing, not an AudioResult code.
  return libraryMissing_ ? 0 : 1;
}

int EmulatedAudioConfLib::ConfLibInit() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counted even when an injected failure result is returned.
  ++initCalls_;
  return initResult_;
}

void EmulatedAudioConfLib::CreateDeviceList() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++deviceListCalls_;
  // Rebuilds the snapshot from scratch. With SetNoDevices on, it stays empty, so counts read zero
  // and PropertyControl answers kNoDevice until a later call lists the devices again.
  listed_.Clear();
  if (noDevices_) return;
  for (const Device& device : devices_) listed_.Add(device.setup.flow, device.setup.descriptor);
}

int EmulatedAudioConfLib::GetDeviceCount(DataFlow flow, uint32_t& count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counts come from the last snapshot, not from the emulated devices, so they read zero before
  // the first CreateDeviceList.
  count = listed_.Count(flow);
  return AudioResult::kOk;
}

int EmulatedAudioConfLib::GetDeviceById(DataFlow flow, uint32_t index,
                                        DeviceDescriptor& descriptor) {
  std::lock_guard<std::mutex> lock(mutex_);
  return listed_.Get(flow, index, descriptor);
}

int EmulatedAudioConfLib::PropertyControl(const DeviceDescriptor& descriptor, std::string_view name,
                                          PropertyValue& value, std::optional<int32_t> second,
                                          PropertyAccess access) {
  std::lock_guard<std::mutex> lock(mutex_);
  int result = AudioResult::kOk;
  // A read works on a copy, so a failing read leaves the caller's value as it was.
  PropertyValue answer = value;
  // A device must be both in the snapshot and among the emulated devices.
  Device* device = listed_.Contains(descriptor) ? FindDevice(descriptor) : nullptr;
  const auto failure = failures_.find(name);
  // An injected failure for this name and access wins over everything else, even an unlisted
  // device, and changes no state.
  if (failure != failures_.end() && Matches(failure->second.on, access)) {
    result = failure->second.result;
  } else if (device == nullptr) {
    result = AudioResult::kNoDevice;
  } else if (access == PropertyAccess::Read) {
    result = Read(*device, name, answer, second);
  } else {
    result = Write(*device, name, value, second);
  }
  if (result == AudioResult::kOk && access == PropertyAccess::Read) value = answer;
  // The log holds the value after the call: the answer of a successful read, otherwise what the
  // caller passed.
  Log(descriptor, name, access, value, second, result);
  return result;
}

int EmulatedAudioConfLib::Read(const Device& device, std::string_view name, PropertyValue& value,
                               std::optional<int32_t> second) const {
  const PropertyRow* row = FindRow(name);
  if (row == nullptr || (row->served & FlowBit(device.setup.flow)) == 0) {
    return AudioResult::kUnsupported;
  }
  // std::max turns the -1 of non-volume groups into slot 0, so the index stays within the array;
  // the slot is consulted only for volume shapes.
  const Volume& volume = device.volumes[std::max(VolumeIndex(row->group), 0)];
  if (HasVolumeShape(row->shape) && !volume.present) return AudioResult::kUnsupported;
  std::size_t first = 0;
  std::size_t last = 0;
  switch (row->shape) {
    case Shape::Features:
      value = PropertyValue::Text(device.setup.features);
      return AudioResult::kOk;
    case Shape::Limit:
      value = PropertyValue::Level(row->limit == LimitOf::Max   ? volume.maxDb
                                   : row->limit == LimitOf::Min ? volume.minDb
                                                                : volume.stepDb);
      return AudioResult::kOk;
    case Shape::Level:
    case Shape::Scalar: {
      if (!ChannelRange(second, volume.scalar.size(), first, last)) {
        return AudioResult::kInvalidValue;
      }
      // Reads report the first addressed channel, so -1 or no channel reads channel 0.
      const float scalar = volume.scalar[first];
      // The dB is derived from the stored scalar on every read, so it comes back rounded to the
      // step even when the scalar was written directly.
      value = PropertyValue::Level(
          row->shape == Shape::Scalar
              ? scalar
              : LevelOfScalar(scalar, volume.minDb, volume.maxDb, volume.stepDb));
      return AudioResult::kOk;
    }
    case Shape::Mute:
      value = PropertyValue::Number(volume.muted);
      return AudioResult::kOk;
    case Shape::Number:
    case Shape::Pair: {
      const auto stored = device.numbers.find(name);
      if (stored == device.numbers.end()) return AudioResult::kUnsupported;
      // A Pair reads back only its first value.
      value = PropertyValue::Number(stored->second.first);
      return AudioResult::kOk;
    }
  }
  return AudioResult::kUnsupported;
}

int EmulatedAudioConfLib::Write(Device& device, std::string_view name, const PropertyValue& value,
                                std::optional<int32_t> second) {
  const PropertyRow* row = FindRow(name);
  if (row == nullptr || (row->served & FlowBit(device.setup.flow)) == 0) {
    return AudioResult::kUnsupported;
  }
  Volume& volume = device.volumes[std::max(VolumeIndex(row->group), 0)];
  if (HasVolumeShape(row->shape) && !volume.present) return AudioResult::kUnsupported;
  std::size_t first = 0;
  std::size_t last = 0;
  switch (row->shape) {
    case Shape::Features:
    case Shape::Limit:
      return AudioResult::kReadOnly;
    case Shape::Level:
    case Shape::Scalar: {
      float level = 0.0F;
      // ToFloat takes any kind, so the number 6 or the text "6" writes the same as the level 6.0.
      if (!value.ToFloat(level) || !ChannelRange(second, volume.scalar.size(), first, last)) {
        return AudioResult::kInvalidValue;
      }
      float scalar = level;
      if (row->shape == Shape::Level) {
        // Example on the input gain (-12..23.5, step 0.5): -6.2 dB lies 5.8 above the minimum, and
        // 11.6 steps round to 12. The result, -6.0 dB, is stored as the scalar 6 / 35.5 ≈ 0.169.
        if (level < volume.minDb || level > volume.maxDb) return AudioResult::kInvalidValue;
        const float rounded = LevelOfScalar((level - volume.minDb) / (volume.maxDb - volume.minDb),
                                            volume.minDb, volume.maxDb, volume.stepDb);
        scalar = (rounded - volume.minDb) / (volume.maxDb - volume.minDb);
      } else if (scalar < 0.0F || scalar > 1.0F) {
        return AudioResult::kInvalidValue;
      }
      // Writes set every channel in the addressed range, whereas reads report only the first.
      std::fill(volume.scalar.begin() + static_cast<std::ptrdiff_t>(first),
                volume.scalar.begin() + static_cast<std::ptrdiff_t>(last), scalar);
      return AudioResult::kOk;
    }
    case Shape::Mute: {
      int32_t muted = 0;
      // Only 0 or 1 is accepted; a level such as 1.9 truncates to 1 and is taken.
      if (!value.ToInt(muted) || !InRange(muted, kSwitch)) return AudioResult::kInvalidValue;
      volume.muted = muted;
      return AudioResult::kOk;
    }
    case Shape::Number:
    case Shape::Pair: {
      const auto stored = device.numbers.find(name);
      if (stored == device.numbers.end()) return AudioResult::kUnsupported;
      int32_t number = 0;
      if (!value.ToInt(number) || !InRange(number, row->range)) return AudioResult::kInvalidValue;
      // A Pair's second value is checked and stored only when given; a Number ignores `second`.
      if (row->shape == Shape::Pair && second && !InRange(*second, row->second)) {
        return AudioResult::kInvalidValue;
      }
      stored->second.first = number;
      if (row->shape == Shape::Pair && second) stored->second.second = *second;
      return AudioResult::kOk;
    }
  }
  return AudioResult::kUnsupported;
}

EmulatedAudioConfLib::Device* EmulatedAudioConfLib::FindDevice(const DeviceDescriptor& descriptor) {
  // Shares the search with the const overload.
  return const_cast<Device*>(std::as_const(*this).FindDevice(descriptor));
}

const EmulatedAudioConfLib::Device* EmulatedAudioConfLib::FindDevice(
    const DeviceDescriptor& descriptor) const {
  // The first device with an equal descriptor wins.
  for (const Device& device : devices_) {
    if (device.setup.descriptor == descriptor) return &device;
  }
  return nullptr;
}

void EmulatedAudioConfLib::Log(const DeviceDescriptor& descriptor, std::string_view name,
                               PropertyAccess access, const PropertyValue& value,
                               std::optional<int32_t> second, int result) {
  // Runs under the caller's lock; once kCallLogLimit entries are held, the oldest is dropped.
  if (calls_.size() >= kCallLogLimit) calls_.pop_front();
  calls_.push_back(Call{descriptor, std::string(name), access, value, second, result});
}

void EmulatedAudioConfLib::SetLibraryMissing(bool missing) {
  std::lock_guard<std::mutex> lock(mutex_);
  libraryMissing_ = missing;
}

void EmulatedAudioConfLib::SetInitResult(int result) {
  std::lock_guard<std::mutex> lock(mutex_);
  initResult_ = result;
}

void EmulatedAudioConfLib::SetNoDevices(bool none) {
  std::lock_guard<std::mutex> lock(mutex_);
  noDevices_ = none;
}

void EmulatedAudioConfLib::FailProperty(std::string_view name, FaultOn on, int result) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A later call for the same name replaces the earlier fault.
  failures_.insert_or_assign(std::string(name), Failure{on, result});
}

void EmulatedAudioConfLib::ClearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Resets the injected faults only; the call log, counters and feature texts stay.
  libraryMissing_ = false;
  initResult_ = AudioResult::kOk;
  noDevices_ = false;
  failures_.clear();
}

void EmulatedAudioConfLib::SetFeatureText(const DeviceDescriptor& descriptor, std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An unknown descriptor is ignored; the new text answers the next feature read.
  if (Device* device = FindDevice(descriptor)) device->setup.features = std::move(text);
}

std::vector<EmulatedAudioConfLib::Call> EmulatedAudioConfLib::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Copied out under the lock, so callers get a snapshot.
  return {calls_.begin(), calls_.end()};
}

void EmulatedAudioConfLib::ClearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

int EmulatedAudioConfLib::Peek(const DeviceDescriptor& descriptor, std::string_view name,
                               PropertyValue& value, std::optional<int32_t> second) const {
  // Reads the emulated state directly, with no snapshot check, no injected failure and no log
  // entry.
  std::lock_guard<std::mutex> lock(mutex_);
  const Device* device = FindDevice(descriptor);
  if (device == nullptr) return AudioResult::kNoDevice;
  PropertyValue answer;
  const int result = Read(*device, name, answer, second);
  if (result == AudioResult::kOk) value = answer;
  return result;
}

int EmulatedAudioConfLib::initCalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return initCalls_;
}

int EmulatedAudioConfLib::deviceListCalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return deviceListCalls_;
}

}  // namespace skarvel::audio
