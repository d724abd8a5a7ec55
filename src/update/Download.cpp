/*
 * Downloads one URL through a part file beside the target. The part is opened for appending, and
 * its present length becomes the resume offset. WriteBytes appends what arrives, and Progress runs
 * the shared stall check and reports percentages. If the server refuses the range, the part is
 * truncated and the transfer repeated from zero on the same handle. The part is renamed to the
 * final name only after a whole transfer, a successful close and no failed write; otherwise it
 * stays for the next call.
 */
#include "update/Download.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "update/CurlSupport.h"

namespace skarvel::update {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Where the bytes go, and how far the file has come.
struct Sink {
  CURL* handle = nullptr;
  std::FILE* file = nullptr;
  std::string partPath;
  curl_off_t resumedFrom = 0;  // bytes kept from an earlier attempt
  // Set by a short fwrite, so the download fails even when the transfer itself ended well.
  bool failed = false;
  StallWatch* watch = nullptr;
  const std::function<void(int)>* progress = nullptr;
  // Starts at -1 so that the first percentage computed, even 0, is reported.
  int lastPercent = -1;
};

size_t WriteBytes(char* data, size_t size, size_t count, void* user) {
  auto& sink = *static_cast<Sink*>(user);
  const size_t length = size * count;
  if (std::fwrite(data, 1, length, sink.file) != length) {
    sink.failed = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

int Progress(void* user, curl_off_t total, curl_off_t received, curl_off_t upTotal,
             curl_off_t sent) {
  auto& sink = *static_cast<Sink*>(user);
  // The stall check runs before any percentage is reported, so a stall ends the transfer at once.
  if (CheckStall(sink.watch, upTotal, received, upTotal, sent) != 0) return 1;
  if (total > 0 && sink.progress != nullptr && *sink.progress) {
    // total counts only what this transfer brings, so the kept bytes are added back: 400 kept, 600
    // to come and 300 received give (400+300)*100/1000 = 70.
    const curl_off_t whole = sink.resumedFrom + total;
    const int percent = static_cast<int>((sink.resumedFrom + received) * 100 / whole);
    if (percent != sink.lastPercent) {
      sink.lastPercent = percent;
      (*sink.progress)(percent);
    }
  }
  return 0;
}

}  // namespace

DownloadResult DownloadFile(const std::string& url, const std::string& file,
                            const std::function<void(int percent)>& progress,
                            UpdateTimeouts timeouts) {
  DownloadResult result;
  namespace fs = std::filesystem;
  std::error_code error;
  // The error is not checked here: a folder that cannot be made shows up as the fopen failure
  // below.
  fs::create_directories(fs::path(file).parent_path(), error);
  const std::string partPath = file + ".part";
  // Append mode keeps an earlier attempt's bytes and writes the new ones after them.
  std::unique_ptr<std::FILE, FileCloser> part(std::fopen(partPath.c_str(), "ab"));
  if (!part) {
    result.error = "cannot write " + partPath;
    return result;
  }
  // An unreadable size sets error, and the resume offset below then falls back to 0.
  const curl_off_t kept = static_cast<curl_off_t>(fs::file_size(partPath, error));
  InitialiseCurlOnce();
  const std::unique_ptr<CURL, CurlHandle> curl(curl_easy_init());
  if (!curl) {
    result.error = "the HTTP client could not be started";
    return result;
  }
  CURL* h = curl.get();
  StallWatch watch{h, timeouts.transfer};
  Sink sink;
  sink.handle = h;
  // From here the sink holds the stream, and it is closed explicitly with fclose further down.
  sink.file = part.release();
  sink.partPath = partPath;
  sink.resumedFrom = error ? 0 : kept;
  sink.watch = &watch;
  sink.progress = &progress;
  const std::string agent = UpdateClient::UserAgent();
  char errorText[CURL_ERROR_SIZE] = {};
  SetCommonOptions(h, url, agent, timeouts.connect, watch, errorText, Progress, &sink);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  // An HTTP status of 400 or more fails the transfer instead of writing an error page into the
  // part.
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, sink.resumedFrom);
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxDownloadBytes));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBytes);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  CURLcode code = curl_easy_perform(h);
  if (code == CURLE_RANGE_ERROR && sink.resumedFrom > 0) {
    // The server sends only whole files: the part starts over, in the same transfer's place.
    sink.file = std::freopen(partPath.c_str(), "wb", sink.file);
    sink.resumedFrom = 0;
    // The watch is assigned in place, so the pointers that libcurl and the sink hold stay valid
    // for the second attempt.
    watch = StallWatch{h, timeouts.transfer};
    if (sink.file != nullptr) {
      curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, curl_off_t{0});
      code = curl_easy_perform(h);
    }
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  const bool closed = sink.file != nullptr && std::fclose(sink.file) == 0;
  // 416: nothing is left to send, the part was whole already.
  const bool whole = code == CURLE_OK || (sink.resumedFrom > 0 && status == 416);
  if (!whole || !closed || sink.failed) {
    // A stall shows only as an aborted transfer, so the watch is asked before libcurl's own text.
    if (watch.stalled) {
      result.error = "nothing moved for " + std::to_string(timeouts.transfer.count()) + " ms";
    } else {
      result.error = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
    }
    return result;  // the part is kept for the next attempt
  }
  fs::rename(partPath, file, error);
  if (error) {
    result.error = "cannot rename " + partPath + ": " + error.message();
    return result;
  }
  // 100 is reported even when the whole file came from an earlier attempt and no percentage was
  // sent before.
  if (progress) progress(100);
  result.ok = true;
  return result;
}

}  // namespace skarvel::update
