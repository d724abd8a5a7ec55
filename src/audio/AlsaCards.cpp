/*
 * Finds the headset's card by scanning the cardN folders of a /proc/asound-style root, reading
 * each card's usbid file and pcm stream entries, and maps property names to mixer routes and
 * elements. The helpers hold no state: RouteProperty turns a name and direction into a role and
 * operation, ChooseMixerElement picks the element for that role, and RawOfScalar and ScalarOfRaw
 * convert between 0..1 levels and raw mixer volumes.
 */
#include "audio/AlsaCards.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>

#include "audio/AudioProperties.h"
#include "platform/Hex.h"

namespace skarvel::audio::alsa {
namespace {

namespace fs = std::filesystem;

// An id line is nine characters; anything much longer is not an id.
constexpr std::size_t kUsbIdReadLimit = 32;
// Card numbers have at most this many digits; longer names are not cards of this system.
constexpr std::size_t kMaxCardDigits = 4;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case folding is ASCII only, through Lower; the search returns at the first offset where all of
// `part` matches, and an empty `part` matches at offset 0.
bool ContainsNoCase(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
    bool same = true;
    for (std::size_t j = 0; j < part.size() && same; ++j) {
      same = Lower(text[i + j]) == Lower(part[j]);
    }
    if (same) return true;
  }
  return false;
}

fs::path CardFolder(const fs::path& procRoot, int number) {
  return procRoot / ("card" + std::to_string(number));
}

// The streams of a card from its "pcm<N>p" and "pcm<N>c" entries.
void ReadStreams(const fs::path& folder, SoundCard& card) {
  std::error_code ec;
  // Iteration stops quietly at the first error, so an unreadable folder leaves both flags false.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // A name needs "pcm", at least one digit and a final letter, so five characters at least:
    // "pcm0p" marks playback and "pcm12c" marks capture, while a final letter other than 'p' or
    // 'c' sets neither flag.
    if (name.size() < 5 || name.compare(0, 3, "pcm") != 0) continue;
    if (!AllDigits(std::string_view(name).substr(3, name.size() - 4))) continue;
    if (name.back() == 'p') card.playback = true;
    if (name.back() == 'c') card.capture = true;
  }
}

// Used both to pick the monitor element and to keep it out of the speaker choice, so an element
// whose name has "mic" or "sidetone" can serve only monitoring.
bool IsMonitorName(std::string_view name) {
  return ContainsNoCase(name, "mic") || ContainsNoCase(name, "sidetone");
}

// The properties the mixer serves, and how. The "AA" ones exist on the input device only.
struct RouteRow {
  std::string_view name;
  MixerOp op;
  bool monitoring;
};

// Lookup is by exact name; a name absent here gets no route.
constexpr RouteRow kRoutes[] = {
    {prop::kMaxVol, MixerOp::MaxLevel, false},
    {prop::kMinVol, MixerOp::MinLevel, false},
    {prop::kVolStep, MixerOp::LevelStep, false},
    {prop::kAAMaxVol, MixerOp::MaxLevel, true},
    {prop::kAAMinVol, MixerOp::MinLevel, true},
    {prop::kAAVolStep, MixerOp::LevelStep, true},
    {prop::kVolumeControl, MixerOp::Level, false},
    {prop::kVolumeScalarControl, MixerOp::Scalar, false},
    {prop::kMuteControl, MixerOp::Mute, false},
    {prop::kAAVolumeControl, MixerOp::Level, true},
    {prop::kAAVolumeScalarControl, MixerOp::Scalar, true},
    {prop::kAAMuteControl, MixerOp::Mute, true},
};

}  // namespace

std::optional<UsbId> ParseUsbId(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.size() != 9 || text[4] != ':') return std::nullopt;
  const auto vendor = hex::Parse(text.substr(0, 4));
  const auto product = hex::Parse(text.substr(5, 4));
  if (!vendor || !product) return std::nullopt;
  return UsbId{static_cast<uint16_t>(*vendor), static_cast<uint16_t>(*product)};
}

std::optional<UsbId> ReadCardUsbId(const fs::path& procRoot, int number) {
  const fs::path path = CardFolder(procRoot, number) / "usbid";
  // Non-blocking, so that opening a pipe planted in the tree returns at once; it is then
  // refused as not a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  char buffer[kUsbIdReadLimit];
  ssize_t length = -1;
  // Only a regular file is read; for anything else length stays -1 and the result is nullopt.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    // One read of at most kUsbIdReadLimit bytes, repeated only when a signal interrupts it; a
    // longer file is cut at 32 bytes and then fails ParseUsbId's nine-character check.
    do {
      length = ::read(fd, buffer, sizeof buffer);
    } while (length < 0 && errno == EINTR);
  }
  ::close(fd);
  // Covers a failed open or read (-1) and an empty file (0).
  if (length <= 0) return std::nullopt;
  return ParseUsbId(std::string_view(buffer, static_cast<std::size_t>(length)));
}

std::optional<SoundCard> FindUsbCard(const fs::path& procRoot, UsbId id) {
  std::vector<int> numbers;
  std::error_code ec;
  for (fs::directory_iterator it(procRoot, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // "card" alone is skipped, and the four-digit cap keeps std::stoi within int range.
    if (name.size() <= 4 || name.compare(0, 4, "card") != 0) continue;
    const std::string_view digits = std::string_view(name).substr(4);
    if (digits.size() > kMaxCardDigits || !AllDigits(digits)) continue;
    numbers.push_back(std::stoi(std::string(digits)));
  }
  // Directory order is unspecified, so numbers are sorted numerically: card2 is tried before
  // card10, which a name sort would reverse.
  std::sort(numbers.begin(), numbers.end());
  for (int number : numbers) {
    // A nullopt id compares unequal to `id`, so a card whose usbid cannot be read is passed over.
    if (ReadCardUsbId(procRoot, number) != id) continue;
    SoundCard card;
    card.number = number;
    ReadStreams(CardFolder(procRoot, number), card);
    return card;
  }
  return std::nullopt;
}

std::optional<MixerRoute> RouteProperty(DataFlow flow, std::string_view name) {
  for (const RouteRow& row : kRoutes) {
    if (row.name != name) continue;
    if (row.monitoring) {
      if (flow != DataFlow::Input) return std::nullopt;
      return MixerRoute{MixerRole::Monitor, row.op};
    }
    // kMuteControl on the output device routes to Speaker/Mute and on the input device to
    // Microphone/Mute, while kAAMuteControl on output already returned nullopt above.
    return MixerRoute{flow == DataFlow::Output ? MixerRole::Speaker : MixerRole::Microphone,
                      row.op};
  }
  return std::nullopt;
}

int ChooseMixerElement(const std::vector<MixerElementInfo>& elements, MixerRole role) {
  const int count = static_cast<int>(elements.size());
  // Only Microphone has a fallback, to any capture element; Monitor and Speaker give -1 when no
  // element fits.
  switch (role) {
    case MixerRole::Microphone:
      for (int i = 0; i < count; ++i) {
        if (elements[i].captureVolume && ContainsNoCase(elements[i].name, "mic")) return i;
      }
      for (int i = 0; i < count; ++i) {
        if (elements[i].captureVolume) return i;
      }
      return -1;
    case MixerRole::Monitor:
      for (int i = 0; i < count; ++i) {
        if (elements[i].playbackVolume && IsMonitorName(elements[i].name)) return i;
      }
      return -1;
    case MixerRole::Speaker:
      for (int i = 0; i < count; ++i) {
        if (elements[i].playbackVolume && !IsMonitorName(elements[i].name)) return i;
      }
      return -1;
  }
  // Reached only for a role value outside the enumeration.
  return -1;
}

long RawOfScalar(float scalar, long min, long max) {
  // An empty or inverted range, and a NaN or infinite scalar, both give min.
  if (max <= min || !std::isfinite(scalar)) return min;
  const double clamped = std::clamp(static_cast<double>(scalar), 0.0, 1.0);
  // Example: range -20..10 and scalar 0.333 give 0.333 * 30 = 9.99, rounded to 10, so raw -10.
  return min + std::lround(clamped * static_cast<double>(max - min));
}

float ScalarOfRaw(long raw, long min, long max) {
  if (max <= min) return 0.0F;
  // raw is clamped into the range first, so a raw below min reads as 0 and one above max as 1;
  // with range -20..10, raw -10 gives 10 / 30 ≈ 0.333.
  const double clamped = std::clamp(raw, min, max);
  return static_cast<float>((clamped - static_cast<double>(min)) / static_cast<double>(max - min));
}

}  // namespace skarvel::audio::alsa
