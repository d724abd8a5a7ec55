/*
 * Sends one GameEvent method call to the running window over the user's session bus and turns the
 * result into a WindowAnswer. Each call opens its own bus connection, builds the message with
 * auto-start off, waits up to kWindowAnswerTimeoutMs for the reply, and then sorts D-Bus error
 * names into no window, refused arguments or failed. The unique_ptr deleters and BusError release
 * the connection, the messages and the error text on every return path.
 */
#include "cli/WindowBus.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/CompanionNames.h"

namespace skarvel::cli {
namespace {

struct BusClose {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusClose>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// Frees an error reply's name and text when the call is done with them.
class BusError {
 public:
  BusError() = default;
  ~BusError() { sd_bus_error_free(&error_); }
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  sd_bus_error* get() { return &error_; }
  bool Set() const { return sd_bus_error_is_set(&error_) != 0; }
  std::string_view Name() const { return error_.name != nullptr ? error_.name : ""; }
  std::string Text() const { return error_.message != nullptr ? error_.message : ""; }

 private:
  // Starts unset, so Set() stays false unless sd_bus_call fills in an error reply.
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

std::string NoWindowText() {
  return std::string("no skarvel window is running (nothing answers as ") + companion::kService +
         " on the session bus)";
}

WindowAnswer Failed(WindowAnswer::Outcome outcome, std::string message) {
  return WindowAnswer{outcome, std::move(message)};
}

}  // namespace

WindowAnswer SendGameEvent(const std::string& kind, int mode, int32_t value) {
  using Outcome = WindowAnswer::Outcome;
  sd_bus* opened = nullptr;
  int r = sd_bus_open_user(&opened);
  // Wrapped before r is checked, so that every later return releases the connection.
  Bus bus(opened);
  if (r < 0) {
    const std::string why = r == -ENOMEDIUM
                                ? "neither DBUS_SESSION_BUS_ADDRESS nor XDG_RUNTIME_DIR is set"
                                : std::strerror(-r);
    return Failed(Outcome::kNoWindow,
                  "no skarvel window can be reached: there is no session bus (" + why + ")");
  }
  sd_bus_message* made = nullptr;
  r = sd_bus_message_new_method_call(bus.get(), &made, companion::kService, companion::kPath,
                                     companion::kInterface, companion::kGameEventMethod);
  Message call(made);
  // With auto-start off, the bus does not launch a window. An absent window then shows up as
  // ServiceUnknown or NameHasNoOwner, which are mapped to kNoWindow below.
  if (r >= 0) r = sd_bus_message_set_auto_start(call.get(), 0);
  if (r >= 0) r = sd_bus_message_append(call.get(), "sii", kind.c_str(), mode, value);
  if (r < 0) {
    return Failed(Outcome::kFailed,
                  "the call to the window cannot be made (" + std::string(std::strerror(-r)) + ")");
  }
  BusError error;
  sd_bus_message* answered = nullptr;
  // sd_bus_call takes microseconds: 5000 ms * 1000 = 5,000,000 µs.
  r = sd_bus_call(bus.get(), call.get(), static_cast<uint64_t>(kWindowAnswerTimeoutMs) * 1000,
                  error.get(), &answered);
  Message reply(answered);
  if (r >= 0) return WindowAnswer{Outcome::kDone, {}};
  // With no error name set, r is a local errno from the connection rather than a reply from the
  // window.
  if (!error.Set()) {
    // The connection itself failed (a bus that went away or did not let us in).
    return Failed(Outcome::kNoWindow, "no skarvel window can be reached on the session bus (" +
                                          std::string(std::strerror(-r)) + ")");
  }
  const std::string_view name = error.Name();
  if (name == SD_BUS_ERROR_SERVICE_UNKNOWN || name == SD_BUS_ERROR_NAME_HAS_NO_OWNER) {
    return Failed(Outcome::kNoWindow, NoWindowText());
  }
  if (name == companion::kInvalidArgumentError || name == SD_BUS_ERROR_INVALID_ARGS) {
    // A refusal passes on the window's own explanation unchanged.
    return Failed(Outcome::kRefused, error.Text());
  }
  if (name == SD_BUS_ERROR_NO_REPLY || name == SD_BUS_ERROR_TIMEOUT) {
    // Integer division: 5000 / 1000 gives "within 5 s".
    return Failed(Outcome::kFailed, "the window did not answer within " +
                                        std::to_string(kWindowAnswerTimeoutMs / 1000) + " s");
  }
  // Any other named error is reported with its name and text.
  return Failed(Outcome::kFailed, "the window answered " + std::string(name) + ": " + error.Text());
}

}  // namespace skarvel::cli
