/*
 * Builds the form body for one product row, posts it with libcurl, and turns the JSON reply into
 * an UpdateInfo. In QueryUpdate, RequestBody makes the app_key and version pair and a zero byte is
 * appended. Post sends it with the shared options and keeps at most kReplyCapacity - 1 reply bytes
 * through AppendReply, and ReadReply parses them. RowsToQuery chooses which product rows are
 * asked, and the version helpers turn dotted texts and row versions into the numbers and texts
 * sent and shown.
 */
#include "update/UpdateClient.h"

#include <curl/curl.h>
#include <json/json.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/Diagnostics.h"
#include "update/CurlSupport.h"
#include "profiles/JsonFileStore.h"

namespace skarvel::update {
namespace {

constexpr const char* kContentType = "Content-Type: application/x-www-form-urlencoded";
// Written without a blank after the colon, as the service has always received it.
constexpr const char* kAccept = "Accept:application/prs.Dulvo.v1+json";

// The reply buffer of one exchange: filled up to its capacity less the terminating zero.
struct ReplySink {
  std::string body;
  bool truncated = false;
};

size_t AppendReply(char* data, size_t size, size_t count, void* user) {
  auto& sink = *static_cast<ReplySink*>(user);
  const size_t length = size * count;
  // body never grows past kReplyCapacity - 1, so this cannot wrap: with 102399 bytes stored, room
  // is 0 and the next chunk ends the transfer.
  const size_t room = kReplyCapacity - 1 - sink.body.size();
  if (length > room) {
    sink.body.append(data, room);
    sink.truncated = true;
    // Anything but the length ends the transfer: the rest of the reply is not wanted.
    return CURL_WRITEFUNC_ERROR;
  }
  sink.body.append(data, length);
  return length;
}

// jsoncpp's own text conversion for scalars (so a number is accepted as text); nothing for arrays
// and objects, which it refuses.
std::string TextOf(const Json::Value& value) {
  // Returning empty here means a reply field holding an array or object gives empty text rather
  // than a jsoncpp exception.
  if (value.isArray() || value.isObject()) return {};
  return value.asString();
}

std::string HexText(int32_t value) {
  char text[16];
  // The cast lets "%x" print a negative version as its 32-bit pattern: -1 gives "ffffffff".
  std::snprintf(text, sizeof text, "%x", static_cast<uint32_t>(value));
  return text;
}

}  // namespace

std::string ProductKey(const ProductVersionInfo& row) {
  if (row.currentVersion == 0) return "NULL";
  std::string key;
  // Brand "B", kind 2, model code "C1", name "N" and flag 0 give "B_2_C1_N_0".
  key.append(row.brand).append("_").append(std::to_string(row.updateKind)).append("_");
  key.append(row.modelCode).append("_").append(row.modelName).append("_");
  key.append(std::to_string(row.updateFlag));
  return key;
}

std::string RequestBody(const ProductVersionInfo& row) {
  const std::string version =
      HexVersions(row) ? HexText(row.currentVersion) : std::to_string(row.currentVersion);
  return "app_key=" + ProductKey(row) + "&version=" + version;
}

std::string CurrentVersionText(const ProductVersionInfo& row) {
  if (!HexVersions(row)) return "V" + std::to_string(row.currentVersion);
  char text[16];
  // Padding to four hex digits: 0x105 shows as "V0105", while the decimal row stays unpadded.
  std::snprintf(text, sizeof text, "V%04x", static_cast<uint32_t>(row.currentVersion));
  return text;
}

UpdateInfo ReadReply(const ProductVersionInfo& row, std::string_view body) {
  UpdateInfo info;
  // A reply without a zero byte is parsed whole.
  const std::string text(body.substr(0, body.find('\0')));
  const Json::Value reply = JsonFileStore::ParseJson(text);
  if (!reply.isObject()) return info;

  info.downloadPath = TextOf(json::Member(reply, "path"));
  info.name = TextOf(json::Member(reply, "name"));
  info.versionName = TextOf(json::Member(reply, "version_name"));
  info.deviceId = json::AsInt(json::Member(reply, "device_id"));
  info.currentVersionText = CurrentVersionText(row);
  const std::string version = TextOf(json::Member(reply, "version"));
  // Device rows show the reply's "version" text as given, behind a "V".
  info.newVersionText = HexVersions(row) ? "V" + version : info.versionName;
  // Read as far as the digits go, as the service's numbers have always been read.
  const long long offered = std::strtoll(version.c_str(), nullptr, HexVersions(row) ? 16 : 10);
  info.status = row.currentVersion < offered ? UpdateStatus::kNewer : UpdateStatus::kUpToDate;
  return info;
}

int32_t VersionNumberFromText(std::string_view text) {
  std::string digits;
  for (char c : text) {
    // Only dots are removed, and from_chars stops at the first other character: "1.0.3-beta"
    // becomes "103-beta" and reads 103.
    if (c != '.') digits += c;
  }
  int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  (void)end;
  // No leading digit, or a number too big for int32_t, gives 0.
  return error == std::errc() ? value : 0;
}

std::string_view InstalledAppVersionText() {
  return SKARVEL_APP_VERSION;
}

int32_t InstalledAppVersion() {
  return VersionNumberFromText(InstalledAppVersionText());
}

std::vector<ProductVersionInfo> RowsToQuery(std::span<const uint16_t> deviceVersions,
                                            int32_t appVersion) {
  const auto& table = ProductVersionTable();
  std::vector<ProductVersionInfo> rows;
  for (std::size_t k = 0; k < table.size(); ++k) {
    ProductVersionInfo row = table[k];
    // The table's last row is taken as the application row, whatever the length of deviceVersions.
    if (k + 1 == table.size()) {
      row.currentVersion = appVersion;
    } else {
      // A kind beyond deviceVersions counts as version 0, and its row is dropped below.
      row.currentVersion = k < deviceVersions.size() ? deviceVersions[k] : 0;
    }
    if (row.currentVersion != 0) rows.push_back(row);
  }
  return rows;
}

UpdateClient::UpdateClient(std::string baseUrl, UpdateTimeouts timeouts)
    : url_(std::move(baseUrl)), timeouts_(timeouts) {
  // An empty base stays empty: a query then fails as unreachable.
  if (!url_.empty()) {
    if (url_.back() != '/') url_ += '/';
    url_ += kUpdatesPath;
  }
  InitialiseCurlOnce();
}

std::string UpdateClient::UserAgent() {
  return "Skarvel QX400-RGB/" + std::string(InstalledAppVersionText());
}

HttpReply UpdateClient::Post(std::string_view body) const {
  HttpReply reply;
  const std::unique_ptr<CURL, CurlHandle> curl(curl_easy_init());
  if (!curl) {
    reply.error = "the HTTP client could not be started";
    return reply;
  }
  // The length is that of the body as given, so the zero byte QueryUpdate appends is counted.
  const std::string contentLength = "Content-Length: " + std::to_string(body.size());
  curl_slist* lines = nullptr;
  // A failed append stops the list, and the request goes out with the header lines added so far.
  for (const char* line : {contentLength.c_str(), kContentType, kAccept}) {
    curl_slist* longer = curl_slist_append(lines, line);
    if (longer == nullptr) break;
    lines = longer;
  }
  const std::unique_ptr<curl_slist, CurlHeaders> headers(lines);
  const std::string agent = UserAgent();
  StallWatch watch{curl.get(), timeouts_.transfer};
  ReplySink sink;
  char errorText[CURL_ERROR_SIZE] = {};

  CURL* h = curl.get();
  SetCommonOptions(h, url_, agent, timeouts_.connect, watch, errorText);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  // The explicit size makes the zero byte and anything after it go out; without it libcurl would
  // measure the body with strlen.
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  // A reply trickling in cannot hold the check longer than the time-outs together.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                   static_cast<long>((timeouts_.connect + 2 * timeouts_.transfer).count()));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AppendReply);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);

  const CURLcode result = curl_easy_perform(h);
  // With no response the status stays 0.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.httpStatus);
  reply.body = std::move(sink.body);
  reply.truncated = sink.truncated;
  // A reply stopped at the buffer's end is a reply all the same.
  reply.reached = result == CURLE_OK || (result == CURLE_WRITE_ERROR && reply.truncated);
  // A stall also leaves reached false, so it is checked first to give the clearer reason.
  if (watch.stalled) {
    reply.error = "nothing moved for " + std::to_string(timeouts_.transfer.count()) + " ms";
  } else if (!reply.reached) {
    reply.error = errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
  }
  return reply;
}

UpdateInfo UpdateClient::QueryUpdate(const ProductVersionInfo& row) const {
  std::string body = RequestBody(row);
  // The zero byte is added here, so Post sends and counts it like any other body byte.
  body.push_back('\0');
  const HttpReply reply = Post(body);
  if (!reply.reached) {
    DiagLine("update service unreachable: " + reply.error);
    UpdateInfo info;
    // kNoLinkServer tells an unreachable service apart from a reply with nothing usable, whose
    // name is empty.
    info.name = kNoLinkServer;
    return info;
  }
  // A cut-off reply is still parsed; ReadReply leaves the name empty if what remains is not a JSON
  // object.
  if (reply.truncated) DiagLine("update reply longer than the buffer: the rest was dropped");
  if (reply.httpStatus < 200 || reply.httpStatus > 299) {
    DiagLine("update service answered HTTP " + std::to_string(reply.httpStatus));
    return {};
  }
  return ReadReply(row, reply.body);
}

}  // namespace skarvel::update
