// KIND profile ...: the kind's profile list, through the same ProfileList the device page uses.
// A new current profile is loaded into a connected device and sent (select-and-apply).
#include <ostream>
#include <sstream>

#include "cli/Verbs.h"

namespace skarvel::cli {
namespace {

// One action of 'profile ACTION ...'; words is the exact count including the action word.
struct ProfileForm {
  const char* action;
  std::size_t words;  // with the action
  bool needsDevice;   // the action is to apply a profile: without the device it is not done
};

// Only select and reset require a connected device; the other actions work on the profile files
// and use the device only if one happens to connect.
constexpr ProfileForm kForms[] = {
    {"list", 1, false},   {"select", 2, true},  {"add", 1, false},
    {"copy", 1, false},   {"delete", 1, false}, {"rename", 2, false},
    {"import", 2, false}, {"export", 2, false}, {"reset", 1, true},
};

// A reason carried in the result takes priority; otherwise each outcome has fixed text, and
// "failed" covers any value the switch does not match.
std::string OutcomeText(const ProfileResult& result) {
  if (!result.reason.empty()) return result.reason;
  switch (result.outcome) {
    case ProfileOutcome::kDone:
      return "done";
    case ProfileOutcome::kNothingDone:
      return "nothing to do";
    case ProfileOutcome::kLimitReached:
      return "the most profiles a kind can have by adding are there already";
    case ProfileOutcome::kDuplicateName:
      return "another profile has that name";
    case ProfileOutcome::kBlankName:
      return "the name is blank";
    case ProfileOutcome::kRefused:
      return "the file was refused";
    case ProfileOutcome::kWriteFailed:
      return "a file could not be written";
  }
  return "failed";
}

// index is always present; name and uuid appear only for an index in range, so an index of -1
// yields just the index.
Json::Value EntryJson(const ProfileList& list, int index) {
  Json::Value v(Json::objectValue);
  v["index"] = index;
  if (index >= 0 && static_cast<std::size_t>(index) < list.Entries().size()) {
    v["name"] = list.Entries()[static_cast<std::size_t>(index)].name;
    v["uuid"] = list.Entries()[static_cast<std::size_t>(index)].uuid;
  }
  return v;
}

}  // namespace

// Checks the action and its exact word count, starts the device layer, connects (required for
// select and reset, tried for the rest) and runs the action on the kind's ProfileList. When the
// current profile changes, a known device is pointed at the new profile file, and if it is
// connected it also loads and applies the whole profile.
int ProfileVerb(VerbCall& call) {
  if (call.args.empty()) return call.Usage("'profile' needs an action");
  const ProfileForm* form = nullptr;
  for (const ProfileForm& f : kForms) {
    if (call.args[0] == f.action) form = &f;
  }
  if (form == nullptr) return call.Usage("unknown profile action '" + call.args[0] + "'");
  // For example, a bare "profile rename" has 1 word where 2 are needed, so it gets "takes one
  // argument".
  if (call.args.size() != form->words) {
    return call.Usage(
        "'profile " + call.args[0] + "' takes " +
        (form->words == 1 ? std::string("no argument") : std::string("one argument")));
  }
  int selectIndex = 0;
  // The parsed index is only range-limited here; SelectProfile decides whether that profile
  // exists.
  if (call.args[0] == "select" && !ArgInt(call.args[1], 0, 1 << 20, selectIndex)) {
    return call.Usage("N must be a profile's index (see 'profile list')");
  }

  Session& session = call.session;
  std::string error;
  if (!session.StartDevices(error)) return session.Fail(ExitCode::kFailed, error);
  int code = 0;
  std::optional<ConnectedDevice> connected;
  // Connect fails the verb with its own exit code. TryConnect may leave connected empty, and then
  // the action still runs on the files.
  if (form->needsDevice) {
    connected = call.Connect(code);
    if (!connected) return code;
  } else {
    connected = session.TryConnect(call.kind);
  }
  // known is the device the session knows for this kind, whether or not it connected; it receives
  // the new profile file name below.
  const std::optional<ConnectedDevice> known = session.Known(call.kind);
  ProfileList standalone;
  ProfileList* list = &KindProfiles(session, call.kind, standalone);

  const std::string& action = call.args[0];
  ProfileResult result;
  if (action == "list") {
    // Only kWriteFailed stops the listing; any other outcome still lists the entries.
    result = list->LoadList();
    if (result.outcome == ProfileOutcome::kWriteFailed) {
      return session.Fail(ExitCode::kFailed, "profiles: " + OutcomeText(result));
    }
    const auto& entries = list->Entries();
    std::ostringstream text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const bool current = static_cast<int>(i) == list->SelectedIndex();
      if (session.json()) {
        Json::Value v = EntryJson(*list, static_cast<int>(i));
        v["current"] = current;
        session.out() << OneLineJson(v) << '\n';
      } else {
        text << i << (current ? " * " : "   ") << entries[i].name << " (" << entries[i].uuid
             << ")\n";
      }
    }
    if (!session.json()) session.out() << text.str();
    return ExitCode::kOk;
  }
  if (action == "select") {
    result = list->SelectProfile(selectIndex);
  } else if (action == "add") {
    result = list->AddProfile();
  } else if (action == "copy") {
    result = list->CopyProfile();
  } else if (action == "delete") {
    result = list->DeleteProfile();
  } else if (action == "rename") {
    result = list->RenameProfile(call.args[1]);
  } else if (action == "import") {
    result = list->ImportProfile(call.args[1]);
  } else if (action == "export") {
    result = list->ExportProfile(call.args[1]);
  } else {
    result = list->ResetProfile();
  }
  // On any result that is not ok, the reason from OutcomeText becomes the failure message.
  if (!result.ok())
    return session.Fail(ExitCode::kFailed, "profile " + action + ": " + OutcomeText(result));

  bool sent = false;
  // The file name changes on a known device even when it is not connected. Loading and applying
  // the whole profile happen only when the device is connected.
  if (result.currentChanged && known) {
    CTarvelUSBDevice& device = *known->device;
    device.SetProfileFileName(list->GetCurrentUuid());
    if (connected) {
      // Select-and-apply: the device takes the profile as its own and sends it.
      device.LoadProfile();
      const auto& options = session.options();
      const ProfileApplyResult applied =
          device.ApplyWholeProfile(options.screenWidth, options.screenHeight);
      // Apply counts as failed when its result is not 1 or when it sets a message key, and
      // ReportProfileApply reports it. The profile list change has already been made at this
      // point.
      if (applied.result != 1 || !applied.messageKey.empty()) {
        Json::Value fields(Json::objectValue);
        return ReportProfileApply(call, applied, fields, "profile " + action);
      }
      sent = true;
    }
  }
  Json::Value v(Json::objectValue);
  v["kind"] = call.kindWord();
  v["verb"] = "profile";
  v["action"] = action;
  v["current"] = EntryJson(*list, list->SelectedIndex());
  v["sent"] = sent;
  std::string text = std::string(call.kindWord()) + ": profile " + action + " done; current " +
                     std::to_string(list->SelectedIndex()) + " \"" +
                     v["current"].get("name", "").asString() + "\"";
  // The suffix is added only when the current profile changed: "(sent)", a not-connected note for
  // a known device, or nothing when no device is known.
  if (result.currentChanged) {
    text += sent ? " (sent)"
                 : (known ? " (not sent: the " + std::string(call.kindWord()) + " is not connected)"
                          : "");
  }
  session.Print(v, text + '\n');
  return ExitCode::kOk;
}

}  // namespace skarvel::cli
