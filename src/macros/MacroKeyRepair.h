// Deleting a macro without breaking the keys that play macros.
//
// Keys refer to a macro by its index in the macro list, so deleting macro k leaves keys that played
// it pointing at whatever comes next, and every key that played a later macro one macro off. The
// deletion therefore walks the key list of every profile of the device first: a key that played
// macro k gets its default function back, a key that played a later macro is renumbered.
//
// Used by the window (after the user confirmed "message_text_4") and by the command-line tool.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "profiles/BasicProfiledata.h"
#include "profiles/ProfileList.h"
#include "profiles/ProfileRecords.h"

namespace skarvel {

class MacroLibrary;

// True when the assignment plays a macro (played in a mode, or repeated).
bool PlaysMacro(const KeyAssignment& assignment);

// True when a key of the list plays macro `index`.
bool KeysUseMacro(const std::vector<KeyAssignmentEntry>& keys, int index);

// The walk of one key list for the deletion of macro `deleted`. Returns true when any key changed.
bool RepairKeysForDeletedMacro(std::vector<KeyAssignmentEntry>& keys, int deleted);

enum class MacroDeletion {
  kDeleted,
  kCancelled,  // the current profile uses the macro and the user kept it: nothing was changed
  kFailed,     // no such macro, or the macro list could not be written
};

struct MacroDeletionResult {
  MacroDeletion outcome = MacroDeletion::kFailed;
  // The current profile's key list changed (and was saved): the device refreshes its key names.
  bool currentKeysChanged = false;
  // Profile files that needed a change but could not be written.
  std::vector<std::string> unwrittenProfiles;
};

// Deletes macro `index` of `library` with the repair above. `current` is the device's loaded
// profile and `profiles` the device's profile list; every listed profile other than the current
// one is repaired on disk, the current one in `current` and then saved. When the current profile's
// keys use the macro, `confirmCurrentUse` is asked ("message_text_2") before anything is changed;
// without it the deletion goes ahead.
//
// Other profiles are loaded into a scratch profile that falls back to `current`'s factory profile,
// as any load of those profiles would.
MacroDeletionResult DeleteMacroWithKeyRepair(MacroLibrary& library, int index,
                                             CBasicProfiledata& current, ProfileList& profiles,
                                             const std::function<bool()>& confirmCurrentUse);

// The same with the current profile read from its file `currentPath` (over the kind's factory
// profile `factoryPath`), as the macro panel and the command-line tool delete a macro.
MacroDeletionResult DeleteMacroWithKeyRepair(MacroLibrary& library, int index,
                                             const std::string& currentPath,
                                             const std::string& factoryPath, ProfileList& profiles,
                                             const std::function<bool()>& confirmCurrentUse);

}  // namespace skarvel
