// The snapshot of present devices that a library takes in CreateDeviceList and answers
// GetDeviceCount, GetDeviceById and the descriptor check of PropertyControl from. Not locked:
// the library that holds it guards it with its own lock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "audio/AudioConfLib.h"

namespace skarvel::audio {

class DeviceList {
 public:
  void Clear() {
    for (std::vector<DeviceDescriptor>& list : lists_) list.clear();
  }
  void Add(DataFlow flow, const DeviceDescriptor& descriptor) {
    lists_[Index(flow)].push_back(descriptor);
  }
  uint32_t Count(DataFlow flow) const { return static_cast<uint32_t>(lists_[Index(flow)].size()); }
  // AudioResult::kNoDevice for an index beyond the list; `descriptor` is then unchanged.
  int Get(DataFlow flow, uint32_t index, DeviceDescriptor& descriptor) const {
    const std::vector<DeviceDescriptor>& list = lists_[Index(flow)];
    if (index >= list.size()) return AudioResult::kNoDevice;
    descriptor = list[index];
    return AudioResult::kOk;
  }
  bool Contains(const DeviceDescriptor& descriptor) const {
    return std::any_of(std::begin(lists_), std::end(lists_), [&](const auto& list) {
      return std::find(list.begin(), list.end(), descriptor) != list.end();
    });
  }

 private:
  static std::size_t Index(DataFlow flow) { return flow == DataFlow::Output ? 0 : 1; }
  std::vector<DeviceDescriptor> lists_[2];
};

}  // namespace skarvel::audio
