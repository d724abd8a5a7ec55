// KIND macro ...: the kind's macro list and event files (the macro library the macro panel uses),
// the deletion with its key repair over every profile, and the write of the macros the keys play.
#include <ostream>
#include <sstream>

#include "cli/Verbs.h"
#include "macros/MacroKeyRepair.h"
#include "macros/MacroLibrary.h"
#include "platform/DataPaths.h"

namespace skarvel::cli {
namespace {

// One accepted shape of 'macro ACTION ...'; both word counts include the action word itself, so
// "rename INDEX NAME" counts as 3 words.
struct MacroForm {
  const char* action;
  std::size_t minWords;  // with the action
  // Inclusive upper bound. For delete it is one above the minimum so that the optional third word
  // can be given, and that word may only be 'force'.
  std::size_t maxWords;
};

// MacroVerb looks each call up in this table by its first word. For example, "delete 4 force" has
// 3 words and fits {2, 3}, while "export 4" has 2 words, fewer than 3, and gets a usage error.
constexpr MacroForm kForms[] = {
    {"list", 1, 1},   {"new", 1, 1},    {"rename", 3, 3}, {"delete", 2, 3},
    {"import", 2, 2}, {"export", 3, 3}, {"show", 2, 2},   {"write", 1, 1},
};

// Indexes the kind table by the enum's numeric value, so the enum order must match the table's row
// order. The name picks the kind's user data folder and its factory "<kind>.Json" file.
std::string KindName(DeviceKind kind) {
  return std::string(DeviceKindTable()[static_cast<std::size_t>(kind)].kindName);
}

// Gives the word that 'macro show' prints for an event's type byte. Any type not listed here
// prints as "mouse", and the raw number is printed beside it.
const char* TypeName(uint8_t type) {
  switch (type) {
    case kMacroMouseButton:
      return "mouse-button";
    case kMacroMoveHorizontal:
      return "move-x";
    case kMacroMoveVertical:
      return "move-y";
    case kMacroModifierKey:
      return "modifier";
    case kMacroKey:
      return "key";
    default:
      return "mouse";
  }
}

// Connects, asks the device which macros its keys play, writes just those, then writes the key
// table from profile 0. A positive result from WriteMacros counts the events that did not fit: 12
// gives "12 events too many" and nothing is sent. A negative result means the device refused, and
// zero means it took them. Only on zero does the key table follow.
int WriteMacros(VerbCall& call) {
  int code = 0;
  // Connect leaves the exit code to return in code when it gives back no device, and that code is
  // passed on unchanged.
  const auto device = call.Connect(code);
  if (!device) return code;
  CTarvelUSBDevice& d = *device->device;
  const std::vector<int> used = d.UsedMacros();
  const int written = d.WriteMacros(used);
  const std::string kind = call.kindWord();
  if (written > 0) {
    return call.session.Fail(ExitCode::kFailed, "the macros the keys play do not fit the " + kind +
                                                    "'s macro area (" + std::to_string(written) +
                                                    " events too many); nothing was written");
  }
  if (written < 0) {
    return call.session.Fail(ExitCode::kFailed, "the " + kind + " did not take the macros");
  }
  // The key table numbers the macros in the order they were just written.
  if (d.WriteKeyTableFromProfile(0) != 1) {
    // At this point the macros are already on the device, so the message says that only the key
    // table failed.
    return call.session.Fail(ExitCode::kFailed, "the macros were written, but the " + kind +
                                                    " did not take the key table");
  }
  Json::Value v(Json::objectValue);
  v["kind"] = kind;
  v["verb"] = "macro";
  v["action"] = "write";
  Json::Value list(Json::arrayValue);
  // Library indexes of the macros written, in the order UsedMacros returned them.
  for (int index : used) list.append(index);
  v["macros"] = list;
  v["sent"] = true;
  std::ostringstream text;
  text << kind << ": " << used.size()
       << " macro(s) the keys play written, and the key table (sent)\n";
  call.session.Print(v, text.str());
  return ExitCode::kOk;
}

}  // namespace

// Checks the action and its word count against kForms, then sends 'write' to WriteMacros before
// any library file is read. Every other action loads the kind's macro library from its user data
// folder. INDEX applies to rename, delete, export and show, and is checked against the loaded list
// before the action runs.
int MacroVerb(VerbCall& call) {
  if (call.args.empty()) return call.Usage("'macro' needs an action");
  const MacroForm* form = nullptr;
  for (const MacroForm& f : kForms) {
    // No break, so the last match wins; the action names in kForms are distinct, so at most one
    // entry matches.
    if (call.args[0] == f.action) form = &f;
  }
  if (form == nullptr) return call.Usage("unknown macro action '" + call.args[0] + "'");
  // For example, "rename 2" has 2 words, below rename's minimum of 3, so it is refused here.
  if (call.args.size() < form->minWords || call.args.size() > form->maxWords) {
    return call.Usage("wrong number of words for 'macro " + call.args[0] + "'");
  }
  const std::string& action = call.args[0];
  if (action == "write") return WriteMacros(call);
  bool force = false;
  // Only the delete action can take a third word, and it must be the literal 'force'.
  if (action == "delete" && call.args.size() == 3) {
    if (call.args[2] != "force") return call.Usage("expected 'force', not '" + call.args[2] + "'");
    force = true;
  }

  // Actions without an INDEX keep -1, which is always below count, even for an empty library, so
  // the range check below lets them through.
  int index = -1;
  if (action == "rename" || action == "delete" || action == "export" || action == "show") {
    // The bound of 1 << 20 (1048576) only limits the parsed number; whether that macro exists is
    // checked against the loaded list below.
    if (!ArgInt(call.args[1], 0, 1 << 20, index)) {
      return call.Usage("INDEX must be a macro's index (see 'macro list')");
    }
  }

  Session& session = call.session;
  MacroLibrary library;
  library.SetFolder(UserDataFolder(KindName(call.kind)));
  library.LoadList();
  // count is taken before any change. After new or import, the reply reads library.size() again to
  // find the added macro.
  const int count = static_cast<int>(library.size());

  // For example, with 3 macros, index 3 fails as "there is no macro 3 (3 macros)".
  if (index >= count) {
    return session.Fail(ExitCode::kFailed, "there is no macro " + std::to_string(index) + " (" +
                                               std::to_string(count) + " macros)");
  }

  Json::Value v(Json::objectValue);
  v["kind"] = call.kindWord();
  v["verb"] = "macro";
  v["action"] = action;
  std::ostringstream text;

  if (action == "list") {
    for (int i = 0; i < count; ++i) {
      const MacroInfoEntry& entry = library.entries()[static_cast<std::size_t>(i)];
      // Each entry's event file is read just to count its events, so listing reads every macro's
      // file.
      const std::size_t events = library.LoadEvents(i).size();
      // JSON mode writes one line per macro as it goes; text mode collects the lines and writes
      // them once after the loop.
      if (session.json()) {
        Json::Value e(Json::objectValue);
        e["index"] = i;
        e["name"] = entry.name;
        e["guid"] = entry.guid;
        e["events"] = static_cast<Json::UInt64>(events);
        session.out() << OneLineJson(e) << '\n';
      } else {
        text << i << ' ' << entry.name << " (" << events << " events)\n";
      }
    }
    if (!session.json()) session.out() << text.str();
    return ExitCode::kOk;
  }
  if (action == "show") {
    // Each event becomes one JSON object and one text line, and the text line shows the type both
    // as a word and as its number.
    const std::vector<MacroEvent> events = library.LoadEvents(index);
    Json::Value list(Json::arrayValue);
    text << library.entries()[static_cast<std::size_t>(index)].name << ":\n";
    for (std::size_t i = 0; i < events.size(); ++i) {
      const MacroEvent& e = events[i];
      Json::Value ev(Json::objectValue);
      ev["action"] = e.IsDown() ? "down" : "up";
      ev["type"] = e.type;
      ev["button"] = e.button;
      ev["delay"] = e.delay;
      list.append(ev);
      text << "  " << i << ": " << (e.IsDown() ? "down" : "up") << ' ' << TypeName(e.type) << " ("
           << int{e.type} << ") " << int{e.button} << ", then " << e.delay << " ms\n";
    }
    v["index"] = index;
    v["name"] = library.entries()[static_cast<std::size_t>(index)].name;
    v["events"] = list;
    session.Print(v, text.str());
    return ExitCode::kOk;
  }
  if (action == "new" || action == "import") {
    // Both calls return the new macro's name, or an empty string on failure. The new macro ends up
    // last, so its index is size() - 1.
    const std::string name =
        action == "new" ? library.CreateMacro() : library.ImportMacro(call.args[1]);
    if (name.empty()) {
      std::string why =
          library.size() >= MacroLibrary::kMaxMacros
              ? "there are " + std::to_string(MacroLibrary::kMaxMacros) + " macros already"
              : (action == "import" ? "the file cannot be read, or the macro list cannot be written"
                                    : "the macro list cannot be written");
      return session.Fail(ExitCode::kFailed, "macro " + action + ": " + why);
    }
    v["index"] = static_cast<int>(library.size()) - 1;
    v["name"] = name;
    text << call.kindWord() << ": macro " << library.size() - 1 << " \"" << name << "\" added\n";
    session.Print(v, text.str());
    return ExitCode::kOk;
  }
  if (action == "rename") {
    // All four outcomes are handled, and only kRenamed goes on to the report.
    switch (library.RenameMacro(index, call.args[2])) {
      case RenameOutcome::kRenamed:
        break;
      case RenameOutcome::kBlank:
        return session.Fail(ExitCode::kFailed, "macro rename: the name is blank");
      case RenameOutcome::kDuplicate:
        return session.Fail(ExitCode::kFailed, "macro rename: a macro has that name already");
      case RenameOutcome::kFailed:
        return session.Fail(ExitCode::kFailed, "macro rename: the macro list cannot be written");
    }
    v["index"] = index;
    v["name"] = call.args[2];
    text << call.kindWord() << ": macro " << index << " renamed \"" << call.args[2] << "\"\n";
    session.Print(v, text.str());
    return ExitCode::kOk;
  }
  if (action == "export") {
    // A false result does not say which cause applied, so the message names both of them.
    if (!library.ExportMacro(index, call.args[2])) {
      return session.Fail(ExitCode::kFailed, "macro export: the macro has no events saved, or '" +
                                                 call.args[2] + "' cannot be written");
    }
    v["index"] = index;
    v["file"] = call.args[2];
    text << call.kindWord() << ": macro " << index << " exported to " << call.args[2] << '\n';
    session.Print(v, text.str());
    return ExitCode::kOk;
  }

  // delete: every profile's keys are repaired first, the current one through its file.
  std::string error;
  // Deletion needs the device layer running so that KindProfiles can give the kind's profile list.
  // standalone is a local fallback and lives until the function returns, so profiles stays valid
  // throughout.
  if (!session.StartDevices(error)) return session.Fail(ExitCode::kFailed, error);
  ProfileList standalone;
  ProfileList* profiles = &KindProfiles(session, call.kind, standalone);
  const std::string currentPath = profiles->CurrentProfilePath();
  // The current profile's keys are repaired through this file, so a delete without a current
  // profile stops here before any change is made.
  if (currentPath.empty())
    return session.Fail(ExitCode::kFailed, "macro delete: no current profile");
  // The inputs are the library, the macro's index, the current profile's file, the kind's factory
  // "<kind>.Json" path and all profiles. The last argument is a callback that answers whether to
  // go ahead when keys of the current profile play the macro; here it answers only with force.
  // Without force, such a macro gives kCancelled.
  const MacroDeletionResult result = DeleteMacroWithKeyRepair(
      library, index, currentPath, FactoryDataFolder() + KindName(call.kind) + ".Json", *profiles,
      [force] { return force; });
  if (result.outcome == MacroDeletion::kCancelled) {
    return session.Fail(ExitCode::kFailed,
                        "macro " + std::to_string(index) +
                            " is played by keys of the current profile; add 'force' to delete it "
                            "(those keys get their default function back)");
  }
  // Any outcome other than kDeleted or kCancelled is reported as a failure to write the macro
  // list.
  if (result.outcome != MacroDeletion::kDeleted) {
    return session.Fail(ExitCode::kFailed, "macro delete: the macro list cannot be written");
  }
  // The device's model follows its profile file, whose keys may have changed.
  if (const auto known = session.Known(call.kind)) known->device->LoadProfile();
  v["index"] = index;
  Json::Value unwritten(Json::arrayValue);
  // Profile files that could not be repaired are listed in the reply before the exit code reports
  // them.
  for (const std::string& path : result.unwrittenProfiles) unwritten.append(path);
  v["unwrittenProfiles"] = unwritten;
  text << call.kindWord() << ": macro " << index << " deleted";
  if (result.currentKeysChanged) text << "; keys of the current profile got their default back";
  text << '\n';
  session.Print(v, text.str());
  // The macro is already deleted and the reply already printed; the failure exit only flags the
  // profile files left unrepaired.
  if (!result.unwrittenProfiles.empty()) {
    return session.Fail(ExitCode::kFailed,
                        "macro delete: " + std::to_string(result.unwrittenProfiles.size()) +
                            " profile file(s) could not be repaired");
  }
  return ExitCode::kOk;
}

}  // namespace skarvel::cli
