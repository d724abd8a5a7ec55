// The update service client: asks the maker's update service, for one product row at a time,
// whether a newer version than the one installed exists.
//
// One query is one form-encoded POST to the base URL + "updates", answered by a JSON object:
//
//   POST <base>updates
//   Content-Length: N
//   Content-Type: application/x-www-form-urlencoded
//   Accept:application/prs.Dulvo.v1+json
//
//   app_key=<product key>&version=<current version>\0
//
// The body goes out with its terminating zero byte, which the service expects (N counts it). The
// reply is kept to kReplyCapacity bytes; what comes after is never stored. Certificates are always
// verified; proxies come from the standard environment variables (http_proxy, https_proxy,
// no_proxy). One attempt per query, no retry.
//
// UpdateClient::QueryUpdate blocks for the whole exchange (up to the time-outs); callers run it
// on a worker thread, one query after the other. Separate clients may run on separate threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devices/catalogue/Catalogue.h"

namespace skarvel::update {

// `name` of a result when the service could not be reached.
inline constexpr std::string_view kNoLinkServer = "NO_LINK_SERVER";
// The reply buffer: at most kReplyCapacity - 1 reply bytes are kept, then a terminating zero.
inline constexpr std::size_t kReplyCapacity = 102400;
// The path appended to the base URL.
inline constexpr std::string_view kUpdatesPath = "updates";

// `status` of a result.
namespace UpdateStatus {
constexpr int32_t kNone = 0;  // no usable answer: the caller decides (an empty name is up to date)
constexpr int32_t kNewer = 1;
constexpr int32_t kUpToDate = 7;
}  // namespace UpdateStatus

// The result of one query. Texts are UTF-8.
struct UpdateInfo {
  int32_t status = UpdateStatus::kNone;
  int32_t deviceId = 0;  // "device_id" of the reply
  // "name" of the reply; kNoLinkServer when the service was unreachable; empty when nothing
  // usable came back.
  std::string name;
  std::string currentVersionText;  // "V%04x" of a device row's version, "V%d" of the application's
  std::string versionName;         // "version_name" of the reply
  // Device rows: "V" + the reply's "version"; the application row: its "version_name".
  std::string newVersionText;
  std::string downloadPath;  // "path" of the reply
  std::string localFile;     // where a download would go; not filled by the client
};

// Device rows (updateKind not 0) write versions in hexadecimal, the application row in decimal.
constexpr bool HexVersions(const ProductVersionInfo& row) {
  return row.updateKind != 0;
}

// "NULL" for a row whose currentVersion is 0, else brand_updateKind_modelCode_modelName_updateFlag.
std::string ProductKey(const ProductVersionInfo& row);
// "app_key=KEY&version=V" (V in hexadecimal or decimal by the row), without the terminating zero.
std::string RequestBody(const ProductVersionInfo& row);
// The current version as the result shows it.
std::string CurrentVersionText(const ProductVersionInfo& row);

// The result of a reply body: its text up to the first zero byte, parsed as a JSON object. A
// body that is not one leaves `name` empty and `status` kNone.
UpdateInfo ReadReply(const ProductVersionInfo& row, std::string_view body);

// The decimal version number of a dotted version text: the dots removed, the leading digits of the
// rest read in decimal ("1.0.3" gives 103, "2.1.10" gives 2110); 0 when there are none or they do
// not fit 32 bits.
int32_t VersionNumberFromText(std::string_view text);
// The version of this build (the project version), as VersionNumberFromText reads it.
int32_t InstalledAppVersion();
// The version text of this build ("1.0.0").
std::string_view InstalledAppVersionText();

// The rows to query: the product table's rows with currentVersion filled in, leaving out those
// whose version is 0. `deviceVersions` holds a version per device kind, in DeviceKind order (0
// for a kind without a connected device); device row k is the product of kind k, so it takes
// `deviceVersions[k]` (the headset has no row). The application row takes `appVersion`.
// A row goes by kind, never by the order devices happened to appear in: a version sent under
// another product's key would be offered that product's firmware.
std::vector<ProductVersionInfo> RowsToQuery(std::span<const uint16_t> deviceVersions,
                                            int32_t appVersion);

// How long a query may wait. The defaults are the service's; tests shorten them.
struct UpdateTimeouts {
  std::chrono::milliseconds connect{60000};
  // The longest time without a byte moving while the request is sent or the reply received. It
  // is checked about once a second, so a stall ends within a second after it.
  std::chrono::milliseconds transfer{30000};
};

// What an exchange with the service came to.
struct HttpReply {
  bool reached = false;  // a whole HTTP response arrived (false: refused, timed out, cut off)
  long httpStatus = 0;
  std::string body;        // at most kReplyCapacity - 1 bytes
  bool truncated = false;  // the reply was longer than that; the rest was not read
  std::string error;       // why it was not reached, for diagnostics
};

class UpdateClient {
 public:
  // `baseUrl` normally ends with "/api/"; a missing final '/' is added.
  explicit UpdateClient(std::string baseUrl, UpdateTimeouts timeouts = {});

  // One query for `row` (algorithm in the file comment). Unreachable service, time-outs and
  // replies cut off give name kNoLinkServer; a reply that is not a JSON object, or an HTTP error
  // status, gives an empty name.
  UpdateInfo QueryUpdate(const ProductVersionInfo& row) const;

  // The POST itself, for any body; the body is sent exactly as given.
  HttpReply Post(std::string_view body) const;

  const std::string& requestUrl() const { return url_; }
  static std::string UserAgent();

 private:
  std::string url_;
  UpdateTimeouts timeouts_;
};

}  // namespace skarvel::update
