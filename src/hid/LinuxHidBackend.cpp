#include "hid/LinuxHidBackend.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "hid/InterfacePath.h"
#include "hid/ReportDescriptor.h"
#include "platform/Diagnostics.h"
#include "platform/ExchangeLock.h"
#include "platform/Hex.h"

namespace skarvel::hid {

namespace fs = std::filesystem;

namespace {

// Largest sysfs file we read. A report descriptor is at most 4 KiB (HID_MAX_DESCRIPTOR_SIZE);
// anything bigger is not a descriptor.
constexpr std::size_t kMaxSysfsFile = 64 * 1024;
// SendOutputReport has no time-out of its own; the control transfer it stands for has one.
constexpr int kSendOutputTimeoutMs = 1000;
// The ioctl number carries the length in 14 bits.
constexpr std::size_t kMaxIoctlLength = (1u << 14) - 1;

constexpr const char* kNodePrefix = "hidraw";

// The number N of "hidrawN", or nullopt for any other name.
std::optional<unsigned> NodeNumber(const std::string& name) {
  const std::size_t prefix = std::char_traits<char>::length(kNodePrefix);
  if (name.size() <= prefix || name.size() > prefix + 6 || name.compare(0, prefix, kNodePrefix)) {
    return std::nullopt;
  }
  unsigned number = 0;
  for (std::size_t i = prefix; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    number = number * 10 + static_cast<unsigned>(name[i] - '0');
  }
  return number;
}

std::optional<std::vector<uint8_t>> ReadFileBytes(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > kMaxSysfsFile) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return bytes;
}

std::optional<std::string> ReadFileText(const fs::path& path) {
  auto bytes = ReadFileBytes(path);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

// A number in hexadecimal text ("320f\n"), at most eight digits, as sysfs writes them. The USB
// fields (IDs, interface number, bcdDevice) are 16 bits wide.
std::optional<uint16_t> ParseHexText(const std::string& text) {
  const std::size_t begin = std::min(text.find_first_not_of(" \t"), text.size());
  uint64_t value = 0;
  if (hex::ParseLeading(std::string_view(text).substr(begin), value, 8) == 0) return std::nullopt;
  return static_cast<uint16_t>(value);
}

std::optional<uint16_t> ReadHexFile(const fs::path& path) {
  const auto text = ReadFileText(path);
  if (!text) return std::nullopt;
  return ParseHexText(*text);
}

// What sysfs tells about one hidraw node.
struct NodeInfo {
  HidAttributes attributes;
  uint16_t interfaceNumber = 0;
  std::vector<uint8_t> descriptor;
};

// Reads the files around a sysfs hidraw entry ("<root>/class/hidraw/hidrawN" or the syspath udev
// gives): the HID device behind "device" has "uevent" and "report_descriptor"; above it sit the
// USB interface and the USB device. A node on another bus (Bluetooth, I2C) has no USB parents:
// its interface number is 0 and its version 0.
std::optional<NodeInfo> ReadNodeInfo(const fs::path& entry) {
  std::error_code error;
  const fs::path hidDevice = fs::canonical(entry / "device", error);
  if (error) return std::nullopt;

  NodeInfo info;
  auto descriptor = ReadFileBytes(hidDevice / "report_descriptor");
  if (!descriptor || descriptor->empty()) return std::nullopt;
  info.descriptor = std::move(*descriptor);

  std::optional<uint16_t> vendor, product;
  if (const auto uevent = ReadFileText(hidDevice / "uevent")) {
    // HID_ID=BBBB:VVVVVVVV:PPPPPPPP
    const std::string key = "HID_ID=";
    std::size_t at = uevent->find(key);
    while (at != std::string::npos && at != 0 && (*uevent)[at - 1] != '\n') {
      at = uevent->find(key, at + 1);
    }
    if (at != std::string::npos) {
      const std::size_t line = at + key.size();
      const std::size_t end = uevent->find('\n', line);
      const std::string id = uevent->substr(line, end == std::string::npos ? end : end - line);
      const std::size_t first = id.find(':');
      const std::size_t second = first == std::string::npos ? first : id.find(':', first + 1);
      if (second != std::string::npos) {
        vendor = ParseHexText(id.substr(first + 1, second - first - 1));
        product = ParseHexText(id.substr(second + 1));
      }
    }
  }

  const fs::path usbInterface = hidDevice.parent_path();
  const fs::path usbDevice = usbInterface.parent_path();
  if (const auto number = ReadHexFile(usbInterface / "bInterfaceNumber")) {
    info.interfaceNumber = *number;
  }
  if (!vendor || !product) {
    vendor = ReadHexFile(usbDevice / "idVendor");
    product = ReadHexFile(usbDevice / "idProduct");
  }
  if (!vendor || !product) return std::nullopt;
  info.attributes.vendorId = *vendor;
  info.attributes.productId = *product;
  if (const auto version = ReadHexFile(usbDevice / "bcdDevice")) {
    info.attributes.versionNumber = *version;
  }
  return info;
}

struct UdevDeleter {
  void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// Attributes and descriptor from the node itself, for a node whose sysfs entry is out of reach.
std::optional<NodeInfo> QueryNode(int fd) {
  NodeInfo info;
  hidraw_devinfo devinfo{};
  if (::ioctl(fd, HIDIOCGRAWINFO, &devinfo) < 0) return std::nullopt;
  info.attributes.vendorId = static_cast<uint16_t>(devinfo.vendor);
  info.attributes.productId = static_cast<uint16_t>(devinfo.product);
  int size = 0;
  if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0 || size > HID_MAX_DESCRIPTOR_SIZE) {
    return std::nullopt;
  }
  hidraw_report_descriptor descriptor{};
  descriptor.size = static_cast<uint32_t>(size);
  if (::ioctl(fd, HIDIOCGRDESC, &descriptor) < 0) return std::nullopt;
  info.descriptor.assign(descriptor.value, descriptor.value + size);
  return info;
}

class LinuxHidHandle : public HidHandle {
 public:
  // Takes ownership of `fd` (may be -1 for an attribute-only handle) and `cancelFd`.
  LinuxHidHandle(int fd, int cancelFd, NodeInfo info)
      : fd_(fd), cancelFd_(cancelFd), info_(std::move(info)) {}

  ~LinuxHidHandle() override {
    if (fd_ >= 0) ::close(fd_);
    ::close(cancelFd_);
  }

  HidAttributes Attributes() const override { return info_.attributes; }
  std::vector<uint8_t> ReportDescriptor() const override { return info_.descriptor; }

  int Read(uint8_t* buffer, std::size_t length, int timeoutMs) override {
    if (buffer == nullptr || length == 0) return kFailed;
    // The byte count must fit the int result; no report comes near this.
    length = std::min<std::size_t>(length, INT_MAX);
    return Transfer(POLLIN, timeoutMs, [&] { return ::read(fd_, buffer, length); });
  }

  int Write(const uint8_t* buffer, std::size_t length, int timeoutMs) override {
    if (buffer == nullptr || length == 0 || length > INT_MAX) return kFailed;
    const int n = Transfer(POLLOUT, timeoutMs, [&] { return ::write(fd_, buffer, length); });
    // A report is one unit: half of it sent is not a report sent.
    if (n > 0 && static_cast<std::size_t>(n) != length) return kFailed;
    return n;
  }

  bool SendOutputReport(const uint8_t* buffer, std::size_t length) override {
    if (buffer == nullptr || length == 0 || fd_ < 0 || cancelled_.load()) return false;
#ifdef HIDIOCSOUTPUT
    if (length <= kMaxIoctlLength) {
      int result;
      do {
        result = ::ioctl(fd_, HIDIOCSOUTPUT(length), buffer);
      } while (result < 0 && errno == EINTR);
      if (result >= 0) return true;
      // Kernels before 5.11, and nodes that are not hidraw, do not know the request.
      if (errno != ENOTTY && errno != EINVAL && errno != ENOSYS) return false;
    }
#endif
    return Write(buffer, length, kSendOutputTimeoutMs) == static_cast<int>(length);
  }

  void Cancel() override {
    cancelled_.store(true);
    const uint64_t one = 1;
    ssize_t n;
    do {
      n = ::write(cancelFd_, &one, sizeof one);
    } while (n < 0 && errno == EINTR);
  }

 private:
  // Waits until the node is ready for `events` or the handle is cancelled, then runs `io`.
  // Returns the byte count, kTimedOut or kFailed.
  template <typename Io>
  int Transfer(short events, int timeoutMs, Io io) {
    if (fd_ < 0 || cancelled_.load()) return kFailed;
    using Clock = std::chrono::steady_clock;
    const bool infinite = timeoutMs < 0;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
    for (;;) {
      int wait = -1;
      if (!infinite) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        wait = left > 0 ? static_cast<int>(left) : 0;
      }
      pollfd fds[2] = {{fd_, events, 0}, {cancelFd_, POLLIN, 0}};
      const int ready = ::poll(fds, 2, wait);
      if (cancelled_.load() || (ready > 0 && fds[1].revents != 0)) return kFailed;
      if (ready < 0) {
        if (errno == EINTR) continue;
        return kFailed;
      }
      if (ready == 0) {
        if (infinite) continue;
        return kTimedOut;
      }
      if (fds[0].revents & events) {
        const ssize_t n = io();
        if (n > 0) return static_cast<int>(n);
        // 0 from read: the other end is gone. EAGAIN: another reader took the report first.
        if (n == 0) return kFailed;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return kFailed;
        if (!infinite && Clock::now() >= deadline) return kTimedOut;
        continue;
      }
      // POLLERR, POLLHUP or POLLNVAL without the event: the device is gone.
      return kFailed;
    }
  }

  const int fd_;
  const int cancelFd_;
  const NodeInfo info_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace

struct LinuxHidBackend::Impl {
  LinuxHidConfig config;

  bool Live() const { return config.sysfsRoot.empty(); }

  // The sysfs entries of every hidraw node, sorted by node number.
  bool ListEntries(std::vector<std::pair<unsigned, fs::path>>& entries) const {
    entries.clear();
    if (Live()) {
      UdevPtr<udev> context(udev_new());
      if (!context) return false;
      UdevPtr<udev_enumerate> enumerate(udev_enumerate_new(context.get()));
      if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "hidraw") < 0 ||
          udev_enumerate_scan_devices(enumerate.get()) < 0) {
        return false;
      }
      udev_list_entry* item;
      udev_list_entry_foreach(item, udev_enumerate_get_list_entry(enumerate.get())) {
        const char* syspath = udev_list_entry_get_name(item);
        if (syspath == nullptr) continue;
        const fs::path entry(syspath);
        if (const auto number = NodeNumber(entry.filename().string())) {
          entries.emplace_back(*number, entry);
        }
      }
    } else {
      std::error_code error;
      fs::directory_iterator it(fs::path(config.sysfsRoot) / "class" / "hidraw", error);
      if (error) return false;
      for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) return false;
        if (const auto number = NodeNumber(it->path().filename().string())) {
          entries.emplace_back(*number, it->path());
        }
      }
    }
    std::sort(entries.begin(), entries.end());
    return true;
  }

  // The sysfs entry of one node, or nullopt when the system does not list it.
  std::optional<fs::path> FindEntry(const std::string& name) const {
    if (!Live()) {
      const fs::path entry = fs::path(config.sysfsRoot) / "class" / "hidraw" / name;
      std::error_code error;
      if (!fs::exists(entry, error)) return std::nullopt;
      return entry;
    }
    UdevPtr<udev> context(udev_new());
    if (!context) return std::nullopt;
    UdevPtr<udev_device> device(
        udev_device_new_from_subsystem_sysname(context.get(), "hidraw", name.c_str()));
    if (!device) return std::nullopt;
    const char* syspath = udev_device_get_syspath(device.get());
    if (syspath == nullptr) return std::nullopt;
    return fs::path(syspath);
  }

  int OpenNode(const std::string& node, int flags) const {
    if (config.openNode) return config.openNode(node, flags);
    int fd;
    do {
      fd = ::open(node.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
  }
};

LinuxHidBackend::LinuxHidBackend(LinuxHidConfig config) : impl_(std::make_unique<Impl>()) {
  impl_->config = std::move(config);
}

LinuxHidBackend::~LinuxHidBackend() = default;

bool LinuxHidBackend::Enumerate(std::vector<std::string>& paths) {
  paths.clear();
  std::vector<std::pair<unsigned, fs::path>> entries;
  if (!impl_->ListEntries(entries)) return false;
  for (const auto& [number, entry] : entries) {
    const auto info = ReadNodeInfo(entry);
    if (!info) continue;
    const ParsedReportDescriptor parsed =
        ParseReportDescriptor(info->descriptor.data(), info->descriptor.size());
    const std::string node = impl_->config.devRoot + "/" + entry.filename().string();
    if (!parsed.ok) {
      DiagLine("hidraw: " + node + ": report descriptor not usable: " + parsed.error);
      continue;
    }
    const std::size_t count = parsed.collections.size();
    for (std::size_t i = 0; i < count; ++i) {
      paths.push_back(InterfacePath::Format(node, info->attributes.vendorId,
                                            info->attributes.productId, info->interfaceNumber,
                                            static_cast<uint16_t>(i + 1), count));
    }
  }
  return true;
}

namespace {

// Waits on a descriptor that becomes readable when nodes come or go, and on an event descriptor
// the stop event wakes; `take` reads what came and tells whether anything changed.
class PolledChangeWatch : public ChangeWatch {
 public:
  using Take = std::function<bool(InterfaceChanges& changes)>;
  PolledChangeWatch(int fd, Take take)
      : fd_(fd), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), take_(std::move(take)) {}
  ~PolledChangeWatch() override {
    if (wakeFd_ >= 0) ::close(wakeFd_);
  }

  bool Wait(int timeoutMs, const StopEvent& stop, InterfaceChanges& changes) override {
    const int wakeFd = wakeFd_;
    const StopEvent::Watch wake = stop.OnSet([wakeFd] {
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (stop.IsSet()) return false;
      int wait = kInfinite;
      if (timeoutMs != kInfinite) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
      }
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
      const int ready = ::poll(fds, wakeFd_ >= 0 ? 2 : 1, wait);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      if ((fds[0].revents & POLLIN) != 0 && take_(changes)) return true;
      if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        return false;  // nothing more will come: the caller goes on as without a watch
      }
      if (timeoutMs != kInfinite && std::chrono::steady_clock::now() >= deadline) return false;
    }
  }

 private:
  int fd_;
  int wakeFd_;
  Take take_;
};

// udev's hidraw events, after its rules ran (the node then has its final permissions). Without a
// running udev daemon the kernel's own events are taken.
class UdevChangeWatch : public PolledChangeWatch {
 public:
  static std::unique_ptr<ChangeWatch> Make() {
    UdevPtr<udev> context(udev_new());
    if (!context) return nullptr;
    const char* source = ::access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
    UdevPtr<udev_monitor> monitor(udev_monitor_new_from_netlink(context.get(), source));
    if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "hidraw",
                                                                     nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor.get()) < 0) {
      DiagLine("discovery: no udev events of the hidraw nodes; looking on a timer");
      return nullptr;
    }
    return std::unique_ptr<ChangeWatch>(
        new UdevChangeWatch(std::move(context), std::move(monitor)));
  }

 private:
  UdevChangeWatch(UdevPtr<udev> context, UdevPtr<udev_monitor> monitor)
      : PolledChangeWatch(udev_monitor_get_fd(monitor.get()),
                          [m = monitor.get()](InterfaceChanges& changes) {
                            return TakeEvents(m, changes);
                          }),
        context_(std::move(context)),
        monitor_(std::move(monitor)) {}

  static bool TakeEvents(udev_monitor* monitor, InterfaceChanges& changes) {
    bool any = false;
    // The monitor's socket does not block: this takes what has come and stops.
    while (UdevPtr<udev_device> device{udev_monitor_receive_device(monitor)}) {
      const char* action = udev_device_get_action(device.get());
      const char* node = udev_device_get_devnode(device.get());
      if (action == nullptr) continue;
      const std::string what = action;
      if (what == "remove" && node != nullptr) changes.removedNodes.emplace_back(node);
      any = any || what == "add" || what == "remove";
    }
    return any;
  }

  UdevPtr<udev> context_;
  UdevPtr<udev_monitor> monitor_;
};

// The test system's told changes: lines "add NODE" and "remove NODE".
bool TakeLines(int fd, std::string& pending, InterfaceChanges& changes) {
  char buffer[512];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  pending.append(buffer, static_cast<std::size_t>(n));
  bool any = false;
  for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
    const std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    if (line.rfind("remove ", 0) == 0) {
      changes.removedNodes.push_back(line.substr(7));
      any = true;
    } else if (line.rfind("add ", 0) == 0) {
      any = true;
    }
  }
  return any;
}

}  // namespace

std::unique_ptr<ChangeWatch> LinuxHidBackend::WatchChanges() {
  if (impl_->Live()) return UdevChangeWatch::Make();
  if (impl_->config.changeEvents < 0) return nullptr;
  auto pending = std::make_shared<std::string>();
  const int fd = impl_->config.changeEvents;
  return std::make_unique<PolledChangeWatch>(
      fd, [fd, pending](InterfaceChanges& changes) { return TakeLines(fd, *pending, changes); });
}

std::string LinuxHidBackend::ExchangeLockPath(const std::string& path) const {
  return ExchangeLock::PathForNode(InterfacePath::Parse(path).node);
}

std::unique_ptr<HidHandle> LinuxHidBackend::Open(const std::string& path,
                                                 const OpenOptions& options) {
  // Only "<devRoot>/hidrawN" is ever opened, whatever the path says.
  const std::string node = InterfacePath::Parse(path).node;
  const std::string prefix = impl_->config.devRoot + "/";
  if (node.size() <= prefix.size() || node.compare(0, prefix.size(), prefix) != 0) return nullptr;
  const std::string name = node.substr(prefix.size());
  if (!NodeNumber(name)) return nullptr;

  std::optional<NodeInfo> info;
  if (const auto entry = impl_->FindEntry(name)) info = ReadNodeInfo(*entry);

  if (!options.forRead && !options.forWrite) {
    // An attribute-only handle needs no file descriptor, so no access rights on the node, but
    // the node must be there and sysfs must describe it.
    struct stat nodeInfo {};
    if (!info || ::stat(node.c_str(), &nodeInfo) != 0) return nullptr;
    const int cancelFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (cancelFd < 0) return nullptr;
    return std::make_unique<LinuxHidHandle>(-1, cancelFd, std::move(*info));
  }

  const int access = options.forRead && options.forWrite ? O_RDWR
                     : options.forRead                   ? O_RDONLY
                                                         : O_WRONLY;
  const int fd = impl_->OpenNode(node, access | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  if (!info) info = QueryNode(fd);
  const int cancelFd = info ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
  if (cancelFd < 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<LinuxHidHandle>(fd, cancelFd, std::move(*info));
}

}  // namespace skarvel::hid
