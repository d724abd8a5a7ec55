// The macros of one device kind: the macro list "macro.config" and one ".mac" event file per macro,
// both in the kind's user data folder.
//
// A macro's position in the list is its index, which is what key assignments store; its guid (the
// local time of its creation) is its identity and the stem of its event file. Every operation
// writes its file at once, so the library never holds unsaved state: when a write fails the
// operation reports failure and the library stays as it was. The macro panel of a mouse or
// keyboard page owns one library (SetFolder, LoadList when the page is built); the command-line
// tool builds its own. Used on one thread.
//
// Nothing read from a file decides where anything is written: a "Guid" is used as a file name only
// when it is a plain file name, and an imported file's own contents are never looked at for names
// or paths.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <json/json.h>

#include "macros/MacroEvent.h"
#include "profiles/JsonFileStore.h"
#include "profiles/ProfileIdentifier.h"

namespace skarvel {

struct MacroInfoEntry {
  std::string name;  // display name, unique in the list ignoring case
  std::string guid;  // identity and event file stem; never changes
};

enum class RenameOutcome {
  kRenamed,    // the name was changed and the list written
  kBlank,      // nothing but white space: nothing changed
  kDuplicate,  // another or the same macro has the name (ignoring case): "message_text_5"
  kFailed,     // no such macro, or the list could not be written: nothing changed
};

class MacroLibrary {
 public:
  static constexpr std::size_t kMaxMacros = 50;
  static constexpr std::size_t kMaxEvents = 4000;

  // `clock` gives the creation times that guids are made of; the system clock when not given.
  explicit MacroLibrary(WallClock clock = {});

  // The folder of the list and event files; a missing trailing '/' is added.
  void SetFolder(const std::string& path);
  const std::string& folder() const { return folder_; }

  // Reads "macro.config". A missing, empty or unreadable list is an empty list (a damaged one is
  // kept as "macro.config.bad" when the list is next written); an element that is not a proper
  // entry still takes its place (with an empty name and no event file), so that the indices the
  // keys hold keep meaning the same macros.
  void LoadList();

  const std::vector<MacroInfoEntry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  // The macro names in list order, as the key setting panel offers them.
  std::vector<std::string> names() const;

  // The macro chosen in the panel's name list, -1 for none. Create and import select the new
  // macro; delete clears the selection.
  int selected() const { return selected_; }
  bool IsIndex(int index) const { return index >= 0 && static_cast<std::size_t>(index) < size(); }
  void Select(int index);

  // Appends "macro_<n>" with the smallest n >= 1 not taken (ignoring case). Returns the new name,
  // or empty text at the limit of 50 macros or when the list cannot be written. No event file is
  // made until the first SaveEvents.
  std::string CreateMacro();

  // Renames macro `index`. `text` is stored as given (not trimmed). The event file keeps its name.
  RenameOutcome RenameMacro(int index, const std::string& text);

  // Removes macro `index`: its entry and its event file. The caller repairs key assignments first
  // (MacroKeyRepair.h). Returns false when there is no such macro or the list cannot be written.
  bool DeleteMacro(int index);

  // The events of macro `index` in order (at most kMaxEvents); none when its file is missing or
  // unreadable.
  std::vector<MacroEvent> LoadEvents(int index) const;

  // Writes the event file of macro `index`: "MacroName", "Guid", "Events" (delays as decimal text)
  // and "Version" 64. Returns false when there is no such macro, its guid is not a usable file
  // name, or the file cannot be written.
  bool SaveEvents(int index, const std::vector<MacroEvent>& events);

  // Adds the macro file at `path` as a new macro named after the file (without folder and
  // extension; "_<n>" appended while the name is taken). Its bytes are copied unchanged into the
  // new macro's event file; the name inside the file is not used. Returns the new name, or empty
  // text at the limit, when `path` cannot be read, or when a file cannot be written.
  std::string ImportMacro(const std::string& path);

  // Copies the bytes of macro `index`'s event file to `path`. Returns false (and leaves `path`
  // alone) when there is no such macro, `path` is empty, the event file cannot be read (a macro
  // never saved has none) or `path` cannot be written.
  bool ExportMacro(int index, const std::string& path) const;

  // The event file of macro `index`; empty when there is no such macro or its guid is not a plain
  // file name.
  std::string EventFilePath(int index) const;
  // Reads the list again (another program may have changed it), the chosen macro kept chosen;
  // the position of the macro that stood at `index` before, -1 when it is gone (or for -1).
  int Reread(int index);
  std::string ListFilePath() const { return folder_ + "macro.config"; }

  // A new guid: the clock's time as "%d_%02d_%02d_%02d_%02d_%02d_%03d" in local time. Never
  // returns a guid of this library's list, of an existing event file, or one returned before: a
  // taken one moves on by a millisecond. Empty in the unlikely case that none is free.
  std::string NewGuid();

 private:
  bool NameTaken(const std::string& name) const;
  bool GuidTaken(const std::string& guid) const;
  // Writes `document` as the list; on success it and `entries` become the library's state.
  bool CommitList(const Json::Value& document, std::vector<MacroInfoEntry> entries);
  // Appends the entry to the list file and the library and selects it.
  bool AppendEntry(const MacroInfoEntry& entry);
  // The list document with a "MacroInfo" array, whatever shape was read.
  Json::Value ListDocument() const;

  IdentifierSource guids_;
  std::string folder_;
  std::vector<MacroInfoEntry> entries_;
  Json::Value list_;          // "macro.config" as read and written; keeps members we do not know
  bool listDamaged_ = false;  // the list file held something unusable: keep it before replacing
  int selected_ = -1;
  JsonFileStore store_;
};

}  // namespace skarvel
