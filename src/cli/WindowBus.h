// skarvelctl's calls to the running window over the D-Bus session bus: the companion interface
// the window serves (platform/CompanionNames.h). Internal to skarvelctl.
#pragma once

#include <cstdint>
#include <string>

namespace skarvel::cli {

// What a call to the window came to.
struct WindowAnswer {
  enum class Outcome {
    kDone,      // the window took the call
    kNoWindow,  // no session bus, or no window on it
    kRefused,   // the window refused the arguments
    kFailed,    // anything else (no answer in time, a broken connection)
  };
  Outcome outcome = Outcome::kFailed;
  // When not done: why, in words; the window's own when it refused.
  std::string message;
};

// How long the tool waits for the window's answer.
inline constexpr int kWindowAnswerTimeoutMs = 5000;

// Sends GameEvent(kind, mode, value) to the window on the user's session bus (the one
// DBUS_SESSION_BUS_ADDRESS names, else $XDG_RUNTIME_DIR/bus) and waits for its answer. The bus
// is not asked to start a window that does not run.
WindowAnswer SendGameEvent(const std::string& kind, int mode, int32_t value);

}  // namespace skarvel::cli
