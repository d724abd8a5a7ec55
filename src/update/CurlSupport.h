// What the update client and the downloads share of libcurl: its one-time start, owning
// handles, and the stall watch that ends a transfer in which nothing moved for too long.
// Internal to the update library.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <string>

namespace skarvel::update {

void InitialiseCurlOnce();

struct CurlHandle {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlHeaders {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The transfer time-out: from the moment the connection stands, the longest time that no byte
// may move in either direction. libcurl's low-speed check averages over several seconds, too
// coarse for short limits; its progress callback comes at least once a second and is checked
// against a clock here.
struct StallWatch {
  using Clock = std::chrono::steady_clock;
  CURL* handle;
  std::chrono::milliseconds limit;
  bool connected = false;
  curl_off_t moved = 0;
  Clock::time_point lastMove{};
  bool stalled = false;
};

// The options every exchange with the service or its file servers has: the address (http and
// https only), the user agent, the connect time-out and the stall watch (whose progress callback
// is `progress`, with `progressData`; CheckStall with the watch when none), verified certificates,
// no signals, and the error text into `errorText` (CURL_ERROR_SIZE bytes). `url` and `agent`
// must outlive the transfer.
void SetCommonOptions(CURL* handle, const std::string& url, const std::string& agent,
                      std::chrono::milliseconds connectTimeout, StallWatch& watch,
                      char* errorText, curl_xferinfo_callback progress = nullptr,
                      void* progressData = nullptr);

// CURLOPT_PREREQFUNCTION, with the watch as its data: the connection stands.
int MarkConnected(void* user, char*, char*, int, int);
// CURLOPT_XFERINFOFUNCTION, with the watch as its data: non-zero ends a stalled transfer.
int CheckStall(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent);

}  // namespace skarvel::update
