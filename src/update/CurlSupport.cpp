/*
 * Starts libcurl once per process and gives every transfer the same options and the same stall
 * check. SetCommonOptions wires MarkConnected and CheckStall (or the caller's progress callback)
 * to one StallWatch. MarkConnected starts the watch's clock when the connection stands. Each
 * progress call to CheckStall then compares the byte total with the last one, and ends the
 * transfer once it has not changed for the watch's limit.
 */
#include "update/CurlSupport.h"

#include <mutex>

namespace skarvel::update {

// call_once keeps curl_global_init to a single run even when clients on several threads start at
// the same moment.
void InitialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void SetCommonOptions(CURL* h, const std::string& url, const std::string& agent,
                      std::chrono::milliseconds connectTimeout, StallWatch& watch,
                      char* errorText, curl_xferinfo_callback progress, void* progressData) {
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Only the web: a settings file or a reply naming file:// or another scheme reaches nothing.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout.count()));
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, MarkConnected);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &watch);
  // When a caller's callback replaces CheckStall, stalled transfers end only if that callback
  // calls CheckStall with the watch, as Download's Progress does.
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progress != nullptr ? progress : CheckStall);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, progress != nullptr ? progressData : &watch);
  // With 0 libcurl calls the progress callback at all; left at its default, the stall watch would
  // never run.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  // What comes from there decides what gets installed: the server must prove who it is.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for its time-outs, since transfers run on worker threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
}

int MarkConnected(void* user, char*, char*, int, int) {
  auto& watch = *static_cast<StallWatch*>(user);
  watch.connected = true;
  // The stall clock starts only here, so the time spent connecting falls under the connect
  // time-out alone.
  watch.lastMove = StallWatch::Clock::now();
  return CURL_PREREQFUNC_OK;
}

int CheckStall(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto& watch = *static_cast<StallWatch*>(user);
  if (!watch.connected) return 0;
  const auto now = StallWatch::Clock::now();
  // The body counts leave out the reply's headers.
  long headerBytes = 0;
  curl_easy_getinfo(watch.handle, CURLINFO_HEADER_SIZE, &headerBytes);
  // Movement in either direction counts. With a 30000 ms limit, a total of 5000 seen again and
  // again for 30 s sets stalled.
  const curl_off_t moved = received + sent + headerBytes;
  if (moved != watch.moved) {
    watch.moved = moved;
    watch.lastMove = now;
    return 0;
  }
  // stalled stays set after the transfer, so callers can tell a stall from other failures.
  // Returning 1 makes libcurl abort the transfer.
  watch.stalled = now - watch.lastMove >= watch.limit;
  return watch.stalled ? 1 : 0;
}

}  // namespace skarvel::update
