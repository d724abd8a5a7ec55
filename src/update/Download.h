// Downloads of update files into the update folder.
//
// A download is written to FILE.part and renamed to FILE when it is whole; an earlier attempt's
// part is continued from where it stopped (a server that ignores the request for the rest sends
// the whole file again, and the part starts over). Only http and https are followed, certificates
// are verified, and a file larger than kMaxDownloadBytes is refused. It blocks for the whole
// transfer: callers run it on a worker thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "update/UpdateClient.h"

namespace skarvel::update {

inline constexpr int64_t kMaxDownloadBytes = int64_t{1} << 30;

struct DownloadResult {
  bool ok = false;
  std::string error;  // why not, for the diagnostics
};

// `progress` gets the percentage done (0 to 100) as it changes, on the calling thread. The
// folder of `file` is created when missing.
DownloadResult DownloadFile(const std::string& url, const std::string& file,
                            const std::function<void(int percent)>& progress,
                            UpdateTimeouts timeouts = {});

}  // namespace skarvel::update
