// update-check: asks the update service about each connected product and about the program
// itself, one query after the other, as the settings window does when it opens.
#include <ostream>

#include "cli/Verbs.h"
#include "update/UpdateClient.h"
#include "update/UpdateSettings.h"

namespace skarvel::cli {
namespace {

// The cases are checked in order: an unreachable service, then an empty name, then any status
// other than newer. A newer version adds its version name only when it differs from the version
// text, e.g. text "2.1" with name "Summer" gives "newer version 2.1 (Summer)"; a download path is
// added when present.
std::string Verdict(const update::UpdateInfo& info) {
  if (info.name == update::kNoLinkServer) return "the update service cannot be reached";
  if (info.name.empty()) return "no usable answer from the update service (counted as up to date)";
  if (info.status != update::UpdateStatus::kNewer) return "up to date";
  std::string verdict = "newer version " + info.newVersionText;
  if (!info.versionName.empty() && info.versionName != info.newVersionText) {
    verdict += " (" + info.versionName + ")";
  }
  if (!info.downloadPath.empty()) verdict += " at " + info.downloadPath;
  return verdict;
}

}  // namespace

// A device start that fails does not end the verb: versions stays empty, so RowsToQuery gets only
// the installed program's version. Each row is printed as soon as its answer comes; the exit code
// is decided only after all rows are done.
int UpdateCheckVerb(Session& session, const std::vector<std::string>& words) {
  if (words.size() != 1) {
    return session.Fail(ExitCode::kUsage, "'update-check' takes no arguments");
  }
  std::vector<uint16_t> versions;
  std::string error;
  if (session.StartDevices(error)) {
    versions = session.devices().WiredVersions();
  } else {
    // The program itself can still be checked.
    session.err() << ErrorLine(error + " (only the program is checked)");
  }
  const std::string url = update::UpdateServiceUrl(session.options().updateUrl);
  const update::UpdateClient client(url);
  bool unreachable = false;
  for (const ProductVersionInfo& row :
       update::RowsToQuery(versions, update::InstalledAppVersion())) {
    const update::UpdateInfo info = client.QueryUpdate(row);
    // One unreachable row is enough to fail the whole verb, but the loop still queries and prints
    // the rows after it.
    unreachable = unreachable || info.name == update::kNoLinkServer;
    Json::Value v(Json::objectValue);
    v["product"] = std::string(row.displayName);
    v["productKey"] = update::ProductKey(row);
    v["status"] = info.status;
    v["deviceId"] = info.deviceId;
    v["name"] = info.name;
    v["currentVersionText"] = info.currentVersionText;
    v["versionName"] = info.versionName;
    v["newVersionText"] = info.newVersionText;
    v["downloadPath"] = info.downloadPath;
    v["localFile"] = info.localFile;
    session.Print(v, std::string(row.displayName) + ' ' + update::CurrentVersionText(row) + ": " +
                         Verdict(info) + '\n');
  }
  // The failure names the URL the client actually requested, and the two ways to change it.
  if (unreachable) {
    return session.Fail(ExitCode::kFailed, "the update service at " + client.requestUrl() +
                                               " cannot be reached (set " +
                                               update::kUpdateServiceUrlMember +
                                               " in the settings file, or --update-url)");
  }
  return ExitCode::kOk;
}

}  // namespace skarvel::cli
