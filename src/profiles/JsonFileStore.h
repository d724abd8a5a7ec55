// Whole-file JSON reading and writing for every file the program keeps, and safe accessors for
// values read from them.
//
// Reading accepts comments. Anything that is not a readable JSON document (missing, empty,
// unreadable, too large, not JSON, nested too deeply) reads as a null value: callers apply their
// fallback and never see an exception. Writing uses the indented style with three spaces and a
// final line end, and replaces the file atomically (a temporary file in the same folder, flushed
// to disk and renamed over the old one), so that a stop in the middle never leaves a half-written
// or empty file behind.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

namespace skarvel {

class JsonFileStore {
 public:
  // Files larger than this are not read: no file of ours comes anywhere near it.
  static constexpr std::uintmax_t kMaxFileSize = 32u * 1024u * 1024u;

  // The whole file as bytes; empty when it cannot be read whole.
  std::string ReadText(const std::string& path) const;
  // The parsed document, or a null value.
  Json::Value ReadJson(const std::string& path) const;
  // Parses text; a null value when it is not a JSON document.
  static Json::Value ParseJson(const std::string& text);
  // Writes the value; 0 on success, -1 when the file could not be written (the old file, if any,
  // is then unchanged).
  int WriteJson(const std::string& path, const Json::Value& value) const;
  // The text WriteJson puts into a file.
  static std::string StyledText(const Json::Value& value);

  // The whole of a regular file no larger than kMaxFileSize. Anything else (missing, a folder, a
  // FIFO or device that could block, a file that changes size while read) is refused.
  static bool ReadFileBytes(const std::string& path, std::string& bytes);
  // Replaces the file with `bytes` through a temporary file in the same folder that is flushed
  // to disk and renamed over it; on failure the old file is untouched.
  static bool ReplaceFileBytes(const std::string& path, const std::string& bytes);
};

// Accessors that never throw: a value of the wrong type gives the fallback.
namespace json {

// obj[key] when obj is an object holding key, else a null value.
const Json::Value& Member(const Json::Value& obj, const char* key);
// arr[index] when arr is an array of more than index elements, else a null value.
const Json::Value& Element(const Json::Value& arr, Json::ArrayIndex index);
// Array size, 0 for anything that is not an array.
Json::ArrayIndex Size(const Json::Value& arr);

// Integers: JSON integers, integral reals in range, and strings holding a decimal integer.
int64_t AsInt64(const Json::Value& v, int64_t fallback = 0);
int32_t AsInt(const Json::Value& v, int32_t fallback = 0);
double AsDouble(const Json::Value& v, double fallback = 0.0);
bool AsBool(const Json::Value& v, bool fallback = false);
std::string AsString(const Json::Value& v, const std::string& fallback = std::string());

}  // namespace json
}  // namespace skarvel
