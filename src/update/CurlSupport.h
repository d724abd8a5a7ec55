// What the update client and the downloads share of libcurl: its one-time start, owning
// handles, and the stall watch that ends a transfer in which nothing moved for too long.
// Internal to the update library.
#pragma once

#include <curl/curl.h>

#include <chrono>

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

// CURLOPT_PREREQFUNCTION, with the watch as its data: the connection stands.
int MarkConnected(void* user, char*, char*, int, int);
// CURLOPT_XFERINFOFUNCTION, with the watch as its data: non-zero ends a stalled transfer.
int CheckStall(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent);

}  // namespace skarvel::update
