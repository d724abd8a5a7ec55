// The names under which the window serves companion programs on the D-Bus session bus. The
// window (app/CompanionBus) answers under them; skarvelctl calls them.
#pragma once

namespace skarvel::companion {

inline constexpr const char* kService = "io.skarvel.QX400RGB";
inline constexpr const char* kPath = "/io/skarvel/QX400RGB";
inline constexpr const char* kInterface = "io.skarvel.QX400RGB.Window";
// The error a call with an argument the window does not take is answered with.
inline constexpr const char* kInvalidArgumentError = "io.skarvel.QX400RGB.Error.InvalidArgument";
inline constexpr const char* kGameEventMethod = "GameEvent";

}  // namespace skarvel::companion
