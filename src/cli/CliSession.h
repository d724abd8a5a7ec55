// What one skarvelctl command line works with: the HID backend (hidraw, or the virtual devices),
// the trace, the demo state, and, for the verbs that talk to devices, the device manager running
// on an event loop of the tool's own thread (the tool plays the window's part). Internal to
// skarvelctl.
#pragma once

#include <json/json.h>

#include <array>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioConfLib.h"
#include "cli/Cli.h"
#include "devices/manager/DeviceManager.h"
#include "hid/HidBackend.h"
#include "platform/EventLoop.h"
#include "sim/DemoState.h"

namespace skarvel {
namespace hid {
class LinuxHidBackend;
}
}  // namespace skarvel

namespace skarvel::cli {

// A device of the command line: its manager item and its object, connected and read back.
struct ConnectedDevice {
  int item = -1;
  CTarvelUSBDevice* device = nullptr;
  DeviceKind kind = DeviceKind::Mouse;
  // Held from Connect for as long as the verb has the device, so that a change is stored and
  // sent before another program's change to the same device is.
  std::shared_ptr<CommandChannel::Exchange> session;
};

class Session {
 public:
  // `bus`: virtual devices owned by the caller, used in place of those --demo plugs in.
  Session(const GlobalOptions& options, sim::VirtualBus* bus, std::ostream& out, std::ostream& err);
  // Stops the devices, then keeps the demo state (Finish, when it was not called).
  ~Session();
  // Stops the devices and keeps the demo state: false (said on the error stream) when the state
  // file could not be written. Called once, after the verb.
  bool Finish();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool Start(std::string& error);

  hid::HidBackend& backend() { return *backend_; }
  const GlobalOptions& options() const { return options_; }
  bool json() const { return options_.json; }
  std::ostream& out() { return out_; }
  std::ostream& err() { return err_; }

  // ---- output ----

  // One result: the JSON object on one line with --json, else the text (which ends its own
  // lines).
  void Print(const Json::Value& value, const std::string& text);
  // One line on stderr, "skarvelctl: " first; returns `code`.
  int Fail(int code, const std::string& message);

  // ---- devices ----

  // Starts the device manager (once), runs the loop until discovery's first scan is handled,
  // and delivers the manager's events to `observer` from then on (and those of the first scan
  // when it is given before the first call). False with a message when the interfaces cannot be
  // listed.
  bool StartDevices(std::string& error, DeviceManager::EventObserver observer = {});
  DeviceManager& devices() { return *manager_; }
  EventLoop& loop() { return *loop_; }
  // The device of `kind`, read back from the device now (the work of its item's timer 1001).
  // None, with the error printed (ExitCode::kNotConnected, or kFailed when the interfaces cannot
  // be listed) in `code`, when it is not connected.
  std::optional<ConnectedDevice> Connect(DeviceKind kind, int& code);
  // The same without a word on stderr: none when the device is not connected.
  std::optional<ConnectedDevice> TryConnect(DeviceKind kind);
  // The device object of `kind` when the manager has one (built, connected or not).
  std::optional<ConnectedDevice> Known(DeviceKind kind);
  // The status bytes the device of `item` reported last (its status read), if any.
  std::optional<std::array<uint8_t, 6>> LastStatus(int item) const;
  // Stops every device thread and discovery (idempotent).
  void StopDevices();

  // The headset's audio library (emulated with the virtual devices); shared by all headsets.
  std::shared_ptr<audio::AudioConfLib> AudioLibrary();

 private:
  GlobalOptions options_;
  std::ostream& out_;
  std::ostream& err_;
  sim::VirtualBus* externalBus_ = nullptr;
  std::unique_ptr<sim::VirtualBus> bus_;
  std::unique_ptr<hid::LinuxHidBackend> linux_;
  hid::HidBackend* backend_ = nullptr;
  std::shared_ptr<audio::AudioConfLib> audio_;
  // --demo=STATE: the file the virtual devices and the emulated chip are kept in.
  std::optional<sim::DemoStateFile> demoState_;
  DeviceManager::EventObserver observer_;
  std::map<int, std::array<uint8_t, 6>> lastStatus_;
  // After the backend: the devices stop before it goes.
  std::unique_ptr<EventLoop> loop_;
  std::unique_ptr<DeviceManager> manager_;
};

// The name skarvelctl uses for a kind ("mouse", "keyboard", "mousepad", "headset").
const char* KindWord(DeviceKind kind);
// The kind of a type code's interface, as `list` names it ("unknown" when none).
std::string KindWordOfTypeCode(uint16_t typeCode);
// "mouse", "keyboard", "mousepad", "headset" and the kind names "MousePad", "HD", in any case.
bool ParseKind(const std::string& word, DeviceKind& kind);

// A JSON value on one line; texts that are not valid UTF-8 (a file's name) are mended.
std::string OneLineJson(const Json::Value& value);
// "skarvelctl: " + the message on one line (line ends and control characters escaped) + '\n'.
std::string ErrorLine(const std::string& message);
std::string Hex4(unsigned value);

}  // namespace skarvel::cli
