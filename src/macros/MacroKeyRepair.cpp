/*
 * Deletes a macro from the library while keeping every profile's keys pointing at the right
 * macros. Keys that play a macro hold its library index. Deleting index n therefore resets keys
 * that played n to their defaults and moves keys that played higher indices down by one. Every
 * other profile is loaded into a scratch object, repaired and saved; then the current profile is
 * repaired in memory and saved, and only then is the macro deleted from the library.
 */
#include "macros/MacroKeyRepair.h"

#include <filesystem>

#include "keys/KeyTables.h"
#include "macros/MacroLibrary.h"
#include "platform/Diagnostics.h"

namespace skarvel {
namespace {

std::string Normal(const std::string& path) {
  // Lexical normalisation lets two spellings of the same path compare equal without touching the
  // disk.
  return std::filesystem::path(path).lexically_normal().string();
}

}  // namespace

bool PlaysMacro(const KeyAssignment& assignment) {
  return assignment.type == keytype::kMacroMode || assignment.type == keytype::kMacroRepeat;
}

bool KeysUseMacro(const std::vector<KeyAssignmentEntry>& keys, int index) {
  for (const KeyAssignmentEntry& key : keys) {
    if (PlaysMacro(key.current) && key.current.param1 == index) return true;
  }
  return false;
}

// Deleting 2: keys playing 2 go back to their defaults, keys playing 3 now play 2, and keys
// playing 0 or 1 stay.
bool RepairKeysForDeletedMacro(std::vector<KeyAssignmentEntry>& keys, int deleted) {
  bool changed = false;
  for (KeyAssignmentEntry& key : keys) {
    if (!PlaysMacro(key.current)) continue;
    if (key.current.param1 == deleted) {
      key.current = key.defaultAssignment;
      changed = true;
    } else if (key.current.param1 > deleted) {
      --key.current.param1;
      changed = true;
    }
  }
  return changed;
}

MacroDeletionResult DeleteMacroWithKeyRepair(MacroLibrary& library, int index,
                                             CBasicProfiledata& current, ProfileList& profiles,
                                             const std::function<bool()>& confirmCurrentUse) {
  MacroDeletionResult result;
  if (index < 0 || static_cast<std::size_t>(index) >= library.size()) return result;

  // Asked before any file is touched: renumbering the other profiles and then keeping the macro
  // would leave their keys playing the wrong macros.
  std::vector<KeyAssignmentEntry> currentKeys = current.GetKeyList();
  // An empty confirmation callback asks nothing, and deletion proceeds.
  if (KeysUseMacro(currentKeys, index) && confirmCurrentUse && !confirmCurrentUse()) {
    result.outcome = MacroDeletion::kCancelled;
    return result;
  }

  // The scratch object takes the current profile's default path and section index.
  CBasicProfiledata scratch;
  scratch.SetDefaultPath(current.GetDefaultPath());
  scratch.SetSectionIndex(current.GetSectionIndex());
  const std::string currentPath = Normal(current.GetProfilePath());
  // The list holds each file once (a file walked twice would be renumbered twice).
  const int count = profiles.ProfileCount();
  for (int i = 0; i < count; ++i) {
    const std::string path = profiles.ProfilePath(i);
    // The current profile is skipped here because its keys are repaired from the in-memory list
    // below.
    if (path.empty() || Normal(path) == currentPath) continue;
    scratch.LoadScratchSection(path);
    std::vector<KeyAssignmentEntry> keys = scratch.GetScratchKeyList();
    // Files with no affected macro keys are not rewritten.
    if (!RepairKeysForDeletedMacro(keys, index)) continue;
    scratch.SetScratchKeyList(keys);
    // A failed save is recorded, and the loop goes on with the next profile.
    if (scratch.SaveScratch(path) != 0) {
      DiagLine("macro deletion: profile not rewritten: " + path);
      result.unwrittenProfiles.push_back(path);
    }
  }

  if (RepairKeysForDeletedMacro(currentKeys, index)) {
    current.SetKeyList(currentKeys);
    result.currentKeysChanged = true;
    if (current.Save() != 0) {
      DiagLine("macro deletion: current profile not rewritten: " + current.GetProfilePath());
      result.unwrittenProfiles.push_back(current.GetProfilePath());
    }
  }

  result.outcome = library.DeleteMacro(index) ? MacroDeletion::kDeleted : MacroDeletion::kFailed;
  return result;
}

MacroDeletionResult DeleteMacroWithKeyRepair(MacroLibrary& library, int index,
                                             const std::string& currentPath,
                                             const std::string& factoryPath, ProfileList& profiles,
                                             const std::function<bool()>& confirmCurrentUse) {
  CBasicProfiledata current;
  current.SetDefaultPath(factoryPath);
  current.SetProfilePath(currentPath);
  current.LoadSection(currentPath);
  return DeleteMacroWithKeyRepair(library, index, current, profiles, confirmCurrentUse);
}

}  // namespace skarvel
