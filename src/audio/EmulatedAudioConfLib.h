// EmulatedAudioConfLib: the headset's audio library without the chip, for the tests and --demo.
//
// It keeps the library's whole property vocabulary in memory with plausible ranges: an output
// device (headphones: volume, mute, equaliser, room effect, surround) and an input device
// (microphone: volume, mute, monitoring, voice changer, echo, noise cancelling), each with a
// feature list; the input device's feature0 has the voice-changer bit. Values out of range,
// writes to read-only properties and properties a device does not have are refused with a
// non-zero result, as the chip's library refuses them. Its state lasts as long as the object.
//
// Volumes are kept as scalar levels 0..1 per channel; a level in dB is the scalar spread linearly
// over the device's dB range and rounded to the volume step, so both views always agree.
//
// Tests inject faults (a missing library, a failing "ConfLibInit", no devices, a property that
// fails on read or write) and inspect the calls made and the values stored. Thread-safe: one
// lock guards everything.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/AudioConfLib.h"
#include "audio/DeviceList.h"

namespace skarvel::audio {

class EmulatedAudioConfLib : public AudioConfLib {
 public:
  // The headset's two devices as the library describes them.
  static constexpr DeviceDescriptor kHeadsetOutput = {0x65330001, 1, 0, 1};
  static constexpr DeviceDescriptor kHeadsetInput = {0x65330002, 2, 0, 1};
  // The calls kept by Calls(); older ones are dropped.
  static constexpr std::size_t kCallLogLimit = 1024;

  struct DeviceSpec {
    DataFlow flow = DataFlow::Output;
    DeviceDescriptor descriptor{};
    std::string features;  // the "GetSupportFeature" text
  };

  // One property call as it was answered: `value` as written, or as read back on success.
  struct Call {
    DeviceDescriptor descriptor{};
    std::string name;
    PropertyAccess access = PropertyAccess::Read;
    PropertyValue value;
    std::optional<int32_t> second;
    int result = AudioResult::kOk;
  };

  enum class FaultOn { Read, Write, ReadAndWrite };

  // The headset's output and input device.
  EmulatedAudioConfLib();
  // Other device lists, in the order the library lists them; each device has the vocabulary of
  // its direction.
  explicit EmulatedAudioConfLib(std::vector<DeviceSpec> devices);

  static std::vector<DeviceSpec> HeadsetDevices();

  int Load() override;
  int ConfLibInit() override;
  void CreateDeviceList() override;
  int GetDeviceCount(DataFlow flow, uint32_t& count) override;
  int GetDeviceById(DataFlow flow, uint32_t index, DeviceDescriptor& descriptor) override;
  int PropertyControl(const DeviceDescriptor& descriptor, std::string_view name,
                      PropertyValue& value, std::optional<int32_t> second,
                      PropertyAccess access) override;

  // Faults.
  void SetLibraryMissing(bool missing);
  void SetInitResult(int result);
  // Later device lists are empty (the list already taken is kept).
  void SetNoDevices(bool none);
  // Every later call of `name` with that access answers `result` and changes nothing.
  void FailProperty(std::string_view name, FaultOn on = FaultOn::ReadAndWrite,
                    int result = AudioResult::kFailed);
  void ClearFaults();
  // Replaces a device's feature text (ignored for an unknown descriptor).
  void SetFeatureText(const DeviceDescriptor& descriptor, std::string text);

  // Inspection: the calls in order (at most kCallLogLimit), and a read of the stored state that
  // ignores faults and the device list and is not logged.
  std::vector<Call> Calls() const;
  void ClearCalls();
  int Peek(const DeviceDescriptor& descriptor, std::string_view name, PropertyValue& value,
           std::optional<int32_t> second = std::nullopt) const;

  // Counts of start-up calls, for checking what the sequence did.
  int initCalls() const;
  int deviceListCalls() const;

 private:
  struct Volume {
    bool present = false;
    float minDb = 0.0F;
    float maxDb = 0.0F;
    float stepDb = 0.0F;
    std::vector<float> scalar;  // per channel
    int32_t muted = 0;
  };
  struct Device {
    DeviceSpec setup;
    Volume volumes[2];  // main, monitor
    std::map<std::string, std::pair<int32_t, int32_t>, std::less<>> numbers;
  };
  struct Failure {
    FaultOn on;
    int result;
  };

  Device* FindDevice(const DeviceDescriptor& descriptor);
  const Device* FindDevice(const DeviceDescriptor& descriptor) const;
  int Read(const Device& device, std::string_view name, PropertyValue& value,
           std::optional<int32_t> second) const;
  int Write(Device& device, std::string_view name, const PropertyValue& value,
            std::optional<int32_t> second);
  void Log(const DeviceDescriptor& descriptor, std::string_view name, PropertyAccess access,
           const PropertyValue& value, std::optional<int32_t> second, int result);

  mutable std::mutex mutex_;
  std::vector<Device> devices_;
  DeviceList listed_;
  bool libraryMissing_ = false;
  int initResult_ = AudioResult::kOk;
  bool noDevices_ = false;
  std::map<std::string, Failure, std::less<>> failures_;
  std::deque<Call> calls_;
  int initCalls_ = 0;
  int deviceListCalls_ = 0;
};

}  // namespace skarvel::audio
