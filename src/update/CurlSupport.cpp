#include "update/CurlSupport.h"

#include <mutex>

namespace skarvel::update {

void InitialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

int MarkConnected(void* user, char*, char*, int, int) {
  auto& watch = *static_cast<StallWatch*>(user);
  watch.connected = true;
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
  const curl_off_t moved = received + sent + headerBytes;
  if (moved != watch.moved) {
    watch.moved = moved;
    watch.lastMove = now;
    return 0;
  }
  watch.stalled = now - watch.lastMove >= watch.limit;
  return watch.stalled ? 1 : 0;
}

}  // namespace skarvel::update
