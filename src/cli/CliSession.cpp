/*
 * Implements the session one command line runs on, plus the naming and output helpers the verbs
 * share. Start picks the backend (the caller's bus, a fully plugged virtual bus for --demo, or
 * hidraw), loads the demo state into a virtual bus and attaches the trace. StartDevices later
 * builds the event loop and device manager on demand, and Connect and TryConnect find a device of
 * a kind through the manager. Finish stops the devices, then saves the demo state once; the audio
 * library is made on first request and then shared.
 */
#include "cli/CliSession.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ostream>

#include "audio/AudioConfLibFactory.h"
#include "audio/EmulatedAudioConfLib.h"
#include "cli/TraceFile.h"
#include "devices/manager/DeviceFactory.h"
#include "hid/LinuxHidBackend.h"
#include "platform/Hex.h"
#include "platform/Text.h"
#include "sim/DemoState.h"
#include "sim/VirtualBus.h"

namespace skarvel::cli {
namespace {

// The first scan of a few interfaces takes milliseconds; this only bounds a broken system.
constexpr std::chrono::seconds kFirstScanBound{10};

// Casting through unsigned char keeps tolower defined for bytes above 0x7F.
std::string Lower(const std::string& word) {
  std::string lower = word;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

const char* KindWord(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::Mouse:
      return "mouse";
    case DeviceKind::Keyboard:
      return "keyboard";
    case DeviceKind::MousePad:
      return "mousepad";
    case DeviceKind::Headset:
      return "headset";
  }
  // Reached only for a value outside the four enumerators.
  return "unknown";
}

std::string KindWordOfTypeCode(uint16_t typeCode) {
  DeviceKind kind;
  if (!KindOfTypeCode(typeCode, kind)) return "unknown";
  return KindWord(kind);
}

// Compares the lower-cased word, so "HD", "MousePad" and "MOUSE" are all accepted; "hd" is the one
// alias.
bool ParseKind(const std::string& word, DeviceKind& kind) {
  const std::string lower = Lower(word);
  if (lower == "mouse") {
    kind = DeviceKind::Mouse;
  } else if (lower == "keyboard") {
    kind = DeviceKind::Keyboard;
  } else if (lower == "mousepad") {
    kind = DeviceKind::MousePad;
  } else if (lower == "headset" || lower == "hd") {
    kind = DeviceKind::Headset;
  } else {
    return false;
  }
  return true;
}

std::string ErrorLine(const std::string& message) {
  return "skarvelctl: " + OneLine(ValidUtf8(message)) + '\n';
}

// Empty indentation writes the whole value on one line, and emitUTF8 writes non-ASCII text as
// UTF-8 bytes rather than escapes.
std::string OneLineJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  // Structure is ASCII: mending the bytes of the text mends the texts inside it.
  return ValidUtf8(Json::writeString(builder, value));
}

std::string Hex4(unsigned value) {
  return hex::Format(value, 4);
}

// ---- session ----

Session::Session(const GlobalOptions& options, sim::VirtualBus* bus, std::ostream& out,
                 std::ostream& err)
    : options_(options), out_(out), err_(err), externalBus_(bus) {}

Session::~Session() {
  Finish();
}

// The devices stop and the manager is destroyed before the loop it runs on, all before the bus is
// saved. Without a virtual bus, or without a state file, there is nothing to keep and the result
// is true.
bool Session::Finish() {
  StopDevices();
  manager_.reset();
  loop_.reset();
  sim::VirtualBus* bus = externalBus_ != nullptr ? externalBus_ : bus_.get();
  if (bus == nullptr || !demoState_) return true;
  // Null when no audio library was made during this run or it is not the emulated one; Save then
  // receives null.
  const auto emulated = std::dynamic_pointer_cast<audio::EmulatedAudioConfLib>(audio_);
  const bool saved = demoState_->Save(*bus, emulated.get());
  if (!saved) {
    err_ << ErrorLine("cannot write the demo state file '" + demoState_->Path() + "'");
  }
  demoState_.reset();  // kept once
  return saved;
}

bool Session::Start(std::string& error) {
  // A caller's bus implies demo mode even without --demo. Only a bus made here is plugged with
  // every virtual device.
  if (externalBus_ != nullptr || options_.demo) {
    sim::VirtualBus* bus = externalBus_;
    if (bus == nullptr) {
      bus_ = std::make_unique<sim::VirtualBus>();
      bus_->PlugAll();
      bus = bus_.get();
    }
    if (!options_.demoState.empty()) {
      demoState_.emplace(options_.demoState);
      // A state file that cannot be read stops the run before any verb.
      if (!demoState_->Load(*bus)) {
        error = "cannot read the demo state file '" + options_.demoState + "'";
        return false;
      }
    }
    backend_ = bus;
  } else {
    linux_ = std::make_unique<hid::LinuxHidBackend>();
    backend_ = linux_.get();
  }
  // The trace is attached to whichever backend was chosen, so virtual and hidraw reports are
  // traced alike.
  if (!options_.traceFile.empty()) {
    auto trace = std::make_shared<TraceFile>(options_.traceFile);
    if (!trace->ok()) {
      error = "cannot open the trace file '" + options_.traceFile + "'";
      return false;
    }
    backend_->SetTrace(trace);
  }
  return true;
}

void Session::Print(const Json::Value& value, const std::string& text) {
  if (options_.json) {
    out_ << OneLineJson(value) << '\n';
  } else {
    out_ << text;
  }
}

int Session::Fail(int code, const std::string& message) {
  err_ << ErrorLine(message);
  return code;
}

// Built on the first call and cached, so all headsets of the session share one library. With
// virtual devices, the emulated chip starts from the demo state when one was loaded.
std::shared_ptr<audio::AudioConfLib> Session::AudioLibrary() {
  if (audio_) return audio_;
  if (externalBus_ != nullptr || options_.demo) {
    auto emulated = std::make_shared<audio::EmulatedAudioConfLib>();
    if (demoState_) demoState_->RestoreAudio(*emulated);
    audio_ = emulated;
  } else {
    audio_ = audio::CreateAudioConfLib(false);
  }
  return audio_;
}

bool Session::StartDevices(std::string& error, DeviceManager::EventObserver observer) {
  // An observer given on a later call replaces the stored one. The manager's callback reads
  // observer_ at each event, so the replacement takes effect without a restart.
  if (observer) observer_ = std::move(observer);
  if (manager_) return true;
  // Discovery ends for good when the interfaces cannot be listed, and its first scan would never
  // come; ask once here so that the tool can say so at once.
  std::vector<std::string> paths;
  if (!backend_->Enumerate(paths)) {
    error = "the HID devices of this machine cannot be listed";
    return false;
  }
  loop_ = std::make_unique<EventLoop>();
  manager_ = std::make_unique<DeviceManager>(
      *backend_, *loop_, skarvel::MakeDeviceFactory([this] { return AudioLibrary(); }));
  // Each status event is recorded by item for LastStatus before it is passed on, even when no
  // observer is set.
  manager_->SetEventObserver([this](const DeviceManager::Event& event) {
    if (event.type == DeviceManager::Event::Type::kStatus) lastStatus_[event.item] = event.status;
    if (observer_) observer_(event);
  });
  manager_->Start();
  // Runs the loop on this thread until discovery reports its first scan handled or kFirstScanBound
  // passes; on timeout, DiscoveryFailed picks the message.
  const bool scanned = loop_->RunUntil([this] { return manager_->FirstScanDone(); },
                                       EventLoop::Clock::now() + kFirstScanBound);
  if (!scanned) {
    error = manager_->DiscoveryFailed() ? "the HID devices of this machine cannot be listed"
                                        : "the search for devices did not finish";
    return false;
  }
  return true;
}

std::optional<ConnectedDevice> Session::Known(DeviceKind kind) {
  if (!manager_) return std::nullopt;
  CTarvelUSBDevice* device = manager_->FirstDevice(kind);
  if (device == nullptr) return std::nullopt;
  return ConnectedDevice{manager_->ItemOf(device), device, kind};
}

std::optional<std::array<uint8_t, 6>> Session::LastStatus(int item) const {
  const auto it = lastStatus_.find(item);
  if (it == lastStatus_.end()) return std::nullopt;
  return it->second;
}

std::optional<ConnectedDevice> Session::TryConnect(DeviceKind kind) {
  std::optional<ConnectedDevice> known = Known(kind);
  // The attach timer is fired now only for a device whose command channel is open. IsConnected
  // then decides, so an open receiver whose device stays silent yields none.
  if (known && known->device->commandChannel().opened()) {
    // What the item's attach timer would do half a second from now: check a receiver's link,
    // show the item, read the device back.
    manager_->FireItemTimer(known->item, ItemTimer::kAttach);
  }
  if (!known || !manager_->IsConnected(known->item)) return std::nullopt;
  return known;
}

std::optional<ConnectedDevice> Session::Connect(DeviceKind kind, int& code) {
  std::string error;
  if (!StartDevices(error)) {
    code = Fail(ExitCode::kFailed, error);
    return std::nullopt;
  }
  std::optional<ConnectedDevice> connected = TryConnect(kind);
  // The Exchange is taken only on success and lives in the returned value for as long as the
  // caller keeps it.
  if (connected) {
    connected->session =
        std::make_shared<CommandChannel::Exchange>(connected->device->commandChannel());
    code = ExitCode::kOk;
    return connected;
  }
  const std::optional<ConnectedDevice> known = Known(kind);
  std::string message = std::string("the ") + KindWord(kind) + " is not connected";
  // An open wireless channel without a connection means the receiver is present but the device
  // does not answer. The --demo hint is given only on hidraw.
  if (known && known->device->commandChannel().opened() &&
      known->device->commandChannel().wireless()) {
    message += " (its receiver is plugged in, but the " + std::string(KindWord(kind)) +
               " does not answer: is it switched on?)";
  } else if (externalBus_ == nullptr && !options_.demo) {
    message += " (see 'skarvelctl list'; add --demo to try the virtual devices)";
  }
  code = Fail(ExitCode::kNotConnected, message);
  return std::nullopt;
}

void Session::StopDevices() {
  if (manager_) manager_->Shutdown();
}

}  // namespace skarvel::cli
