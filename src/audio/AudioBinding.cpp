/*
 * Runs the start-up sequence against a shared AudioConfLib and keeps the chosen output and input
 * records behind one mutex. Start loads and initialises the library and snapshots the devices; if
 * there is an output device, DiscoverAudioDevices lists both directions, picks one device of each
 * and reads their feature lists through Property. Only then are the records published under the
 * lock, and no library call is made while the mutex is held.
 */
#include "audio/AudioBinding.h"

#include <algorithm>
#include <utility>

#include "audio/AudioProperties.h"

namespace skarvel::audio {
namespace {

// Output device types in order of preference; each must carry the flag.
constexpr uint32_t kOutputTypePreference[] = {1, 12, 7, 4};
constexpr uint32_t kOutputFlag = 1;
constexpr uint32_t kInputType = 2;

std::vector<DeviceDescriptor> ListDevices(AudioConfLib& library, DataFlow flow) {
  uint32_t count = 0;
  // A failed count yields an empty list, so no device of that direction can be chosen.
  if (library.GetDeviceCount(flow, count) != AudioResult::kOk) return {};
  // Caps the work at 64 GetDeviceById calls, however large a count the library reports.
  count = std::min(count, AudioBinding::kMaxDevicesWalked);
  std::vector<DeviceDescriptor> devices;
  devices.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    DeviceDescriptor descriptor{};
    // A device the library cannot describe is skipped; it could never be chosen anyway.
    if (library.GetDeviceById(flow, i, descriptor) == AudioResult::kOk) {
      devices.push_back(descriptor);
    }
  }
  return devices;
}

std::optional<DeviceDescriptor> ChooseOutput(const std::vector<DeviceDescriptor>& devices) {
  // Preference is the outer loop: a type-12 device listed before a type-1 device still loses to
  // it, and a device without flag 1 is never chosen.
  for (uint32_t type : kOutputTypePreference) {
    for (const DeviceDescriptor& d : devices) {
      if (d[DescriptorWord::kType] == type && d[DescriptorWord::kFlag] == kOutputFlag) return d;
    }
  }
  return std::nullopt;
}

std::optional<DeviceDescriptor> ChooseInput(const std::vector<DeviceDescriptor>& devices) {
  // Only the type is checked, not the flag; the first match wins.
  for (const DeviceDescriptor& d : devices) {
    if (d[DescriptorWord::kType] == kInputType) return d;
  }
  return std::nullopt;
}

}  // namespace

std::vector<int32_t> ParseFeatureList(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<int32_t> items;
  std::size_t start = 0;
  // The `<=` lets the piece after the last comma be read: "1,,2," gives the pieces "1", "", "2",
  // "" and the result {1, 2}, and an empty text gives an empty vector.
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view piece = text.substr(start, comma - start);
    if (!piece.empty()) {
      int32_t number = 0;
      if (!ParseLeadingInt(piece, number)) number = 0;
      items.push_back(number);
    }
    start = comma + 1;
  }
  return items;
}

AudioBinding::AudioBinding(std::shared_ptr<AudioConfLib> library) : library_(std::move(library)) {}

AudioStartResult AudioBinding::Start() {
  AudioStartResult result;
  if (LoadAudioLibrary() != 1) {
    result.state = AudioStartState::LibraryMissing;
    return result;
  }
  result.initResult = library_->ConfLibInit();
  if (result.initResult != AudioResult::kOk) result.messages.push_back(kConfLibInitFailedMessage);
  library_->CreateDeviceList();
  uint32_t count = 0;
  // A count the library could not give is no count at all.
  if (library_->GetDeviceCount(DataFlow::Output, count) != AudioResult::kOk) count = 0;
  result.outputCount = count;
  // Only the output count gates discovery, so an input device alone ends in NoDevice.
  if (count == 0) {
    result.state = AudioStartState::NoDevice;
    return result;
  }
  DiscoverAudioDevices(&result.messages);
  result.state = AudioStartState::Started;
  return result;
}

int AudioBinding::LoadAudioLibrary() {
  // Load runs before the lock is taken, so accessors on other threads are not held up while it
  // runs; a null library counts as not loaded.
  const bool loaded = library_ && library_->Load() == 1;
  std::lock_guard<std::mutex> lock(mutex_);
  loaded_ = loaded;
  return loaded ? 1 : 0;
}

bool AudioBinding::Loaded() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loaded_;
}

void AudioBinding::DiscoverAudioDevices(std::vector<std::string_view>* messages) {
  if (!Loaded()) return;
  // Built aside and published whole, so that a property call on another thread never sees a
  // half-filled record. Each discovery starts from zeros: features of a device found earlier
  // must not stick to a different one.
  AudioDeviceRecord output;
  AudioDeviceRecord input;
  const std::optional<DeviceDescriptor> chosenOutput =
      ChooseOutput(ListDevices(*library_, DataFlow::Output));
  const std::optional<DeviceDescriptor> chosenInput =
      ChooseInput(ListDevices(*library_, DataFlow::Input));
  if (chosenOutput) output.descriptor = *chosenOutput;
  if (chosenInput) input.descriptor = *chosenInput;

  // Input is read before output, so its message comes first. Features are read even for a
  // direction where no device was chosen; hasOutput_ and hasInput_ tell which records hold a
  // chosen device.
  for (AudioDeviceRecord* record : {&input, &output}) {
    const FeatureReadResult features = ReadFeatures(*record);
    if (messages && !features.message.empty()) messages->push_back(features.message);
  }

  // The lock is taken only after every library call: Property locks this same non-recursive mutex
  // through Loaded, so holding it earlier would deadlock.
  std::lock_guard<std::mutex> lock(mutex_);
  outputDevice_ = output;
  inputDevice_ = input;
  hasOutput_ = chosenOutput.has_value();
  hasInput_ = chosenInput.has_value();
}

FeatureReadResult AudioBinding::ReadFeatures(AudioDeviceRecord& record) {
  FeatureReadResult result;
  PropertyValue value;
  result.libraryResult =
      Property(record, prop::kSupportFeature, value, std::nullopt, PropertyAccess::Read);
  if (result.libraryResult != AudioResult::kOk) return result;
  const std::vector<int32_t> items = ParseFeatureList(value.ToText());
  // Counts the non-empty pieces and is set even when the list turns out too short.
  result.itemCount = items.size();
  if (items.size() < kFeatureItemsNeeded) {
    result.message = kFeatureListShortMessage;
    return result;
  }
  // Example: "3,0,0,0,5,0,9" gives feature0 3, feature4 5 and feature6 9; items past the seventh
  // are ignored.
  record.feature0 = items[0];
  record.feature4 = items[4];
  record.feature6 = items[6];
  result.updated = true;
  return result;
}

int AudioBinding::Property(const AudioDeviceRecord& record, std::string_view name,
                           PropertyValue& value, std::optional<int32_t> second,
                           PropertyAccess access) {
  if (!Loaded()) return AudioResult::kNotLoaded;
  return library_->PropertyControl(record.descriptor, name, value, second, access);
}

AudioDeviceRecord AudioBinding::outputDevice() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outputDevice_;
}

AudioDeviceRecord AudioBinding::inputDevice() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return inputDevice_;
}

bool AudioBinding::HasOutputDevice() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hasOutput_;
}

bool AudioBinding::HasInputDevice() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hasInput_;
}

}  // namespace skarvel::audio
