// The hidraw backend: finds /dev/hidraw* nodes through libudev, learns vendor, product, version
// and USB interface number from sysfs, reads the report descriptor (sysfs "report_descriptor",
// or HIDIOCGRDESC), and moves reports on the node with poll-based time-outs.
//
// For tests the sysfs and /dev roots are configurable and the node opener can be replaced (for
// example by one that hands out SOCK_SEQPACKET socket ends), so that enumeration, path forms,
// time-outs and cancellation run on real file descriptors without hardware.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hid/HidBackend.h"

namespace skarvel::hid {

struct LinuxHidConfig {
  // Empty: the live system, enumerated through libudev. Otherwise a sysfs-shaped tree whose
  // "class/hidraw/hidrawN" entries are listed directly (no udev).
  std::string sysfsRoot;
  // Folder of the device nodes; paths are built as devRoot + "/hidrawN".
  std::string devRoot = "/dev";
  // Opens a node with open(2) flags and returns a file descriptor or -1. Default: open(2).
  std::function<int(const std::string& node, int flags)> openNode;
  // For a sysfs-shaped tree: a file descriptor on which the test writes the changes udev would
  // tell of, as lines "add NODE" and "remove NODE" (NODE as in the paths). -1: no changes are told,
  // and discovery looks on a timer. The live system watches udev's hidraw events instead.
  int changeEvents = -1;
};

class LinuxHidBackend : public HidBackend {
 public:
  explicit LinuxHidBackend(LinuxHidConfig config = {});
  ~LinuxHidBackend() override;

  bool Enumerate(std::vector<std::string>& paths) override;
  std::unique_ptr<HidHandle> Open(const std::string& path, const OpenOptions& options) override;
  // The live system: udev's events of the hidraw subsystem (netlink, no polling).
  std::unique_ptr<ChangeWatch> WatchChanges() override;
  // One lock per hidraw node in the user's runtime folder.
  std::string ExchangeLockPath(const std::string& path) const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace skarvel::hid
