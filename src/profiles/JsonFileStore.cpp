/*
 * Reads and writes JSON files through POSIX calls. A read takes only a regular file up to
 * kMaxFileSize and yields empty text on any failure, which parses to null. A write goes to a
 * temporary file in the same folder, which is synced and then renamed over the target, so the
 * target holds either the old or the new content. The json helpers read members, elements and
 * scalars without throwing, turning a missing or mistyped value into null or the caller's
 * fallback.
 */
#include "profiles/JsonFileStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/Diagnostics.h"

namespace skarvel {
namespace {

const Json::Value& Null() {
  static const Json::Value null;
  return null;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // Loops because write may store fewer bytes than asked; a call interrupted by a signal (EINTR)
    // is retried.
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  // "a/b.json" gives "a", "/b.json" gives "/", and "b.json" gives ".".
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The process's umask as the kernel reports it. Asking umask(2) would mean setting it for a
// moment, which races with every other thread creating a file.
mode_t ProcessUmask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Umask:", 0) == 0) {
      try {
        // stoul skips the whitespace after the label and parses the field in base 8.
        return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8)) & 0777;
      } catch (const std::exception&) {
        break;
      }
    }
  }
  return 022;
}

}  // namespace

bool JsonFileStore::ReadFileBytes(const std::string& path, std::string& bytes) {
  bytes.clear();
  // O_NONBLOCK keeps the open from hanging on a FIFO, which the S_ISREG check then refuses.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            static_cast<std::uintmax_t>(info.st_size) <= kMaxFileSize;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    // An end of file before st_size bytes, as with a file truncated meanwhile, leaves got short
    // and fails the read.
    ok = got == bytes.size();
  }
  ::close(fd);
  if (!ok) bytes.clear();
  return ok;
}

bool JsonFileStore::ReplaceFileBytes(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".tmp-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  // mkstemp makes the file 0600: give it the mode of the file it replaces, or the one an ordinary
  // new file would get.
  struct stat existing {};
  ::fchmod(fd, ::stat(path.c_str(), &existing) == 0 ? existing.st_mode & 07777
                                                      : 0666 & ~ProcessUmask());
  // The fsync before the rename keeps the new name from pointing at unwritten data after a crash.
  const bool ok = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  // Syncing the folder makes the rename itself durable; a failure here still returns true, because
  // the file is already replaced.
  const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::string JsonFileStore::ReadText(const std::string& path) const {
  std::string text;
  const bool ok = ReadFileBytes(path, text);
  char line[96];
  std::snprintf(line, sizeof line, "readjsonFile 错误吗：：%d", ok ? 0 : errno);
  DiagLine(line);
  return text;
}

Json::Value JsonFileStore::ParseJson(const std::string& text) {
  if (text.empty()) return Json::Value();
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  builder["collectComments"] = false;
  // Bounds nesting depth, so a deeply nested file fails to parse and does not exhaust the stack.
  builder["stackLimit"] = 200;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  try {
    // A parse error or an exception yields null, the same as a missing file.
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors))
      return Json::Value();
  } catch (const std::exception&) {
    return Json::Value();
  }
  return root;
}

Json::Value JsonFileStore::ReadJson(const std::string& path) const {
  const std::string text = ReadText(path);
  if (text.empty()) {
    DiagLine(path);
    return Json::Value();
  }
  return ParseJson(text);
}

std::string JsonFileStore::StyledText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "   ";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value) + "\n";
}

int JsonFileStore::WriteJson(const std::string& path, const Json::Value& value) const {
  return ReplaceFileBytes(path, StyledText(value)) ? 0 : -1;
}

namespace json {

const Json::Value& Member(const Json::Value& obj, const char* key) {
  if (!obj.isObject()) return Null();
  // find does not create the key, unlike the non-const operator[].
  const Json::Value* found = obj.find(key, key + std::char_traits<char>::length(key));
  return found != nullptr ? *found : Null();
}

const Json::Value& Element(const Json::Value& arr, Json::ArrayIndex index) {
  if (!arr.isArray() || index >= arr.size()) return Null();
  return arr[index];
}

Json::ArrayIndex Size(const Json::Value& arr) {
  return arr.isArray() ? arr.size() : 0;
}

int64_t AsInt64(const Json::Value& v, int64_t fallback) {
  if (v.isInt64()) return v.asInt64();
  if (v.isUInt64()) return static_cast<int64_t>(v.asUInt64());
  if (v.isDouble()) {
    const double d = v.asDouble();
    // Only whole numbers within ±9.2e18, just inside the int64 range, convert: 3.0 gives 3, while
    // 3.5 and 1e19 give the fallback.
    if (std::isfinite(d) && d >= -9.2e18 && d <= 9.2e18 && std::trunc(d) == d) {
      return static_cast<int64_t>(d);
    }
    return fallback;
  }
  if (v.isBool()) return v.asBool() ? 1 : 0;
  if (v.isString()) {
    const std::string s = v.asString();
    if (s.empty()) return fallback;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(s.c_str(), &end, 10);
    // The whole string must be a decimal integer in range: "42" gives 42, while "42x" and
    // "99999999999999999999" (ERANGE) give the fallback.
    if (errno == 0 && end != nullptr && *end == '\0') return parsed;
  }
  return fallback;
}

int32_t AsInt(const Json::Value& v, int32_t fallback) {
  const int64_t wide = AsInt64(v, fallback);
  // 3000000000 fits int64 but not int32, so it gives the fallback rather than wrapping.
  if (wide < INT32_MIN || wide > INT32_MAX) return fallback;
  return static_cast<int32_t>(wide);
}

double AsDouble(const Json::Value& v, double fallback) {
  if (v.isNumeric()) return v.asDouble();
  if (v.isString()) {
    const std::string s = v.asString();
    char* end = nullptr;
    const double parsed = std::strtod(s.c_str(), &end);
    // strtod must consume the whole string: "2.5" gives 2.5, "2.5kg" gives the fallback.
    if (!s.empty() && end != nullptr && *end == '\0') return parsed;
  }
  return fallback;
}

bool AsBool(const Json::Value& v, bool fallback) {
  if (v.isBool()) return v.asBool();
  if (v.isNumeric()) return v.asDouble() != 0.0;
  return fallback;
}

std::string AsString(const Json::Value& v, const std::string& fallback) {
  if (v.isString()) return v.asString();
  // Integral numbers become decimal text, so 7 gives "7"; bools, fractional numbers and containers
  // give the fallback.
  if (v.isIntegral() && !v.isBool())
    return v.isUInt64() ? std::to_string(v.asUInt64()) : std::to_string(v.asInt64());
  return fallback;
}

}  // namespace json
}  // namespace skarvel
