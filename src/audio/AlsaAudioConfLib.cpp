/*
 * Gives the headset's ALSA sound card the audio library's interface. CreateDeviceList finds the
 * USB card with the headset's vendor and product ids and lists one output and one input descriptor
 * for the halves the card has. Each property call checks that the descriptor is listed and that
 * its card number still belongs to the headset, then routes the property name to a mixer
 * operation. It opens the card's mixer, picks an element by role, and reads or writes it through
 * the playback or capture function table. One mutex guards the list and serialises property calls.
 */
#include "audio/AlsaAudioConfLib.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "devices/catalogue/Catalogue.h"
#include "platform/Diagnostics.h"

namespace skarvel::audio {
namespace {

// A listed descriptor is four words: card number, type (1 output, 2 input), direction, and this
// flag.
constexpr uint32_t kOutputType = 1;
constexpr uint32_t kInputType = 2;
constexpr uint32_t kListedFlag = 1;
constexpr std::size_t kCardWord = 0;
constexpr std::size_t kFlowWord = 2;
// Word 2 holds the direction, so that a property call knows which half of the mixer it is for.
constexpr uint32_t kOutputWord2 = static_cast<uint32_t>(DataFlow::Output);
constexpr uint32_t kInputWord2 = static_cast<uint32_t>(DataFlow::Input);

// alsa-lib writes its complaints to stderr unless told otherwise; they belong in the
// diagnostics sink like every other line of this program.
void ForwardAlsaError(const char* /*file*/, int /*line*/, const char* function, int err,
                      const char* format, ...) {
  // Without diagnostics the message is dropped before it is formatted.
  if (!DiagEnabled()) return;
  char text[256];
  va_list args;
  va_start(args, format);
  // A message longer than 255 bytes is cut short rather than overrunning the buffer.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::string line = std::string("ALSA ") + (function ? function : "") + ": " + text;
  if (err != 0) line += std::string(" (") + std::strerror(err) + ")";
  DiagLine(line);
}

void InstallAlsaErrorHandler() {
  static std::once_flag once;
  // alsa-lib's error handler is process-wide, so it is set once however many objects are built.
  std::call_once(once, [] { snd_lib_error_set_handler(&ForwardAlsaError); });
}

// The playback and capture halves of the simple-mixer API have the same shape; one table per
// half keeps the operations below written once.
struct MixerHalf {
  int (*volumeRange)(snd_mixer_elem_t*, long*, long*);
  int (*dbRange)(snd_mixer_elem_t*, long*, long*);
  int (*getVolume)(snd_mixer_elem_t*, snd_mixer_selem_channel_id_t, long*);
  int (*setVolume)(snd_mixer_elem_t*, snd_mixer_selem_channel_id_t, long);
  int (*setVolumeAll)(snd_mixer_elem_t*, long);
  int (*getDb)(snd_mixer_elem_t*, snd_mixer_selem_channel_id_t, long*);
  int (*askVolDb)(snd_mixer_elem_t*, long, long*);
  int (*askDbVol)(snd_mixer_elem_t*, long, int, long*);
  int (*hasChannel)(snd_mixer_elem_t*, snd_mixer_selem_channel_id_t);
  int (*hasSwitch)(snd_mixer_elem_t*);
  int (*getSwitch)(snd_mixer_elem_t*, snd_mixer_selem_channel_id_t, int*);
  int (*setSwitchAll)(snd_mixer_elem_t*, int);
};

// The entries follow MixerHalf's field order; several fields share a signature (volumeRange and
// dbRange, getVolume and getDb), so swapping two would still compile but call the wrong function.
constexpr MixerHalf kPlayback = {
    snd_mixer_selem_get_playback_volume_range, snd_mixer_selem_get_playback_dB_range,
    snd_mixer_selem_get_playback_volume,       snd_mixer_selem_set_playback_volume,
    snd_mixer_selem_set_playback_volume_all,   snd_mixer_selem_get_playback_dB,
    snd_mixer_selem_ask_playback_vol_dB,       snd_mixer_selem_ask_playback_dB_vol,
    snd_mixer_selem_has_playback_channel,      snd_mixer_selem_has_playback_switch,
    snd_mixer_selem_get_playback_switch,       snd_mixer_selem_set_playback_switch_all,
};

constexpr MixerHalf kCapture = {
    snd_mixer_selem_get_capture_volume_range, snd_mixer_selem_get_capture_dB_range,
    snd_mixer_selem_get_capture_volume,       snd_mixer_selem_set_capture_volume,
    snd_mixer_selem_set_capture_volume_all,   snd_mixer_selem_get_capture_dB,
    snd_mixer_selem_ask_capture_vol_dB,       snd_mixer_selem_ask_capture_dB_vol,
    snd_mixer_selem_has_capture_channel,      snd_mixer_selem_has_capture_switch,
    snd_mixer_selem_get_capture_switch,       snd_mixer_selem_set_capture_switch_all,
};

// The card's mixer, open for one property call.
class Mixer {
 public:
  Mixer() = default;
  ~Mixer() {
    if (handle_ != nullptr) snd_mixer_close(handle_);
  }
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // On a failed attach, register or load the handle stays set, so the destructor still closes it.
  bool Open(uint32_t card) {
    if (snd_mixer_open(&handle_, 0) < 0) {
      handle_ = nullptr;
      return false;
    }
    const std::string name = "hw:" + std::to_string(card);
    // The card is attached by name, so card 2 is opened as "hw:2".
    return snd_mixer_attach(handle_, name.c_str()) >= 0 &&
           snd_mixer_selem_register(handle_, nullptr, nullptr) >= 0 && snd_mixer_load(handle_) >= 0;
  }

  snd_mixer_elem_t* Find(alsa::MixerRole role) {
    std::vector<alsa::MixerElementInfo> infos;
    std::vector<snd_mixer_elem_t*> elements;
    // Inactive elements are skipped in both vectors together, so an index into infos is also the
    // index of its element.
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(handle_); e != nullptr;
         e = snd_mixer_elem_next(e)) {
      if (!snd_mixer_selem_is_active(e)) continue;
      const char* name = snd_mixer_selem_get_name(e);
      infos.push_back({name ? name : "", snd_mixer_selem_has_playback_volume(e) != 0,
                       snd_mixer_selem_has_playback_switch(e) != 0,
                       snd_mixer_selem_has_capture_volume(e) != 0,
                       snd_mixer_selem_has_capture_switch(e) != 0});
      elements.push_back(e);
    }
    const int index = alsa::ChooseMixerElement(infos, role);
    // A negative index from ChooseMixerElement means no element fits the role.
    return index < 0 ? nullptr : elements[static_cast<std::size_t>(index)];
  }

 private:
  snd_mixer_t* handle_ = nullptr;
};

// The channels a call addresses: all for -1 or none (a read then answers the first channel),
// else the one given when the element has it.
bool PickChannel(snd_mixer_elem_t* e, const MixerHalf& half, std::optional<int32_t> second,
                 bool& all, snd_mixer_selem_channel_id_t& channel) {
  // A missing selector counts as -1, the whole-element case.
  const int32_t selector = second.value_or(-1);
  all = selector == -1;
  if (all) {
    channel = SND_MIXER_SCHN_FRONT_LEFT;
    return true;
  }
  // A selector outside alsa's channel ids, or a channel the element lacks, fails the call.
  if (selector < 0 || selector > SND_MIXER_SCHN_LAST) return false;
  channel = static_cast<snd_mixer_selem_channel_id_t>(selector);
  return half.hasChannel(e, channel) != 0;
}

// The raw volume whose dB level is nearest to `centiDb` (alsa-lib rounds only up or down).
bool NearestRaw(snd_mixer_elem_t* e, const MixerHalf& half, long centiDb, long& raw) {
  long below = 0;
  long above = 0;
  // alsa answers the raw value at or below (-1) and at or above (1) the asked level; either may be
  // missing at the ends of the range.
  const bool hasBelow = half.askDbVol(e, centiDb, -1, &below) >= 0;
  const bool hasAbove = half.askDbVol(e, centiDb, 1, &above) >= 0;
  if (!hasBelow && !hasAbove) return false;
  if (!hasBelow || !hasAbove) {
    raw = hasBelow ? below : above;
    return true;
  }
  long dbBelow = 0;
  long dbAbove = 0;
  // When the dB of either candidate cannot be read, the lower one is kept.
  if (half.askVolDb(e, below, &dbBelow) < 0 || half.askVolDb(e, above, &dbAbove) < 0) {
    raw = below;
    return true;
  }
  // For example, asking for -1234 centi-dB between candidates at -1250 and -1200 gives distances
  // 16 and 34, so the lower raw value wins; a tie also goes to the lower.
  raw = centiDb - dbBelow <= dbAbove - centiDb ? below : above;
  return true;
}

int ReadLimit(snd_mixer_elem_t* e, const MixerHalf& half, alsa::MixerOp op, PropertyValue& value) {
  long dbMin = 0;
  long dbMax = 0;
  // Limits are only known for elements that report a dB range.
  if (half.dbRange(e, &dbMin, &dbMax) < 0) return AudioResult::kUnsupported;
  if (op == alsa::MixerOp::MaxLevel) {
    value = PropertyValue::Level(static_cast<float>(dbMax / 100.0));
  } else if (op == alsa::MixerOp::MinLevel) {
    value = PropertyValue::Level(static_cast<float>(dbMin / 100.0));
  } else {
    long rawMin = 0;
    long rawMax = 0;
    // A raw range with rawMax <= rawMin would give a zero or negative divisor, so it fails
    // instead.
    if (half.volumeRange(e, &rawMin, &rawMax) < 0 || rawMax <= rawMin) return AudioResult::kFailed;
    // LevelStep is the average dB per raw step: -60.00 to 0 dB over raw 0..100 gives 0.6 dB.
    value = PropertyValue::Level(
        static_cast<float>((dbMax - dbMin) / 100.0 / static_cast<double>(rawMax - rawMin)));
  }
  return AudioResult::kOk;
}

int LevelCall(snd_mixer_elem_t* e, const MixerHalf& half, PropertyValue& value,
              std::optional<int32_t> second, bool write) {
  bool all = false;
  snd_mixer_selem_channel_id_t channel = SND_MIXER_SCHN_FRONT_LEFT;
  if (!PickChannel(e, half, second, all, channel)) return AudioResult::kInvalidValue;
  if (!write) {
    long centiDb = 0;
    if (half.getDb(e, channel, &centiDb) < 0) return AudioResult::kFailed;
    // alsa reports hundredths of a dB and the level is in dB, so -1234 reads as -12.34.
    value = PropertyValue::Level(static_cast<float>(centiDb / 100.0));
    return AudioResult::kOk;
  }
  float level = 0.0F;
  long dbMin = 0;
  long dbMax = 0;
  if (!value.ToFloat(level)) return AudioResult::kInvalidValue;
  if (half.dbRange(e, &dbMin, &dbMax) < 0) return AudioResult::kUnsupported;
  // The level is rounded to hundredths, and halves round away from zero (-12.345 dB becomes
  // -1235); the result must lie inside the element's dB range.
  const double centiDb = std::round(static_cast<double>(level) * 100.0);
  if (centiDb < static_cast<double>(dbMin) || centiDb > static_cast<double>(dbMax)) {
    return AudioResult::kInvalidValue;
  }
  long raw = 0;
  if (!NearestRaw(e, half, static_cast<long>(centiDb), raw)) return AudioResult::kFailed;
  // Without a channel, every channel gets the same raw value.
  const int err = all ? half.setVolumeAll(e, raw) : half.setVolume(e, channel, raw);
  return err < 0 ? AudioResult::kFailed : AudioResult::kOk;
}

int ScalarCall(snd_mixer_elem_t* e, const MixerHalf& half, PropertyValue& value,
               std::optional<int32_t> second, bool write) {
  bool all = false;
  snd_mixer_selem_channel_id_t channel = SND_MIXER_SCHN_FRONT_LEFT;
  if (!PickChannel(e, half, second, all, channel)) return AudioResult::kInvalidValue;
  long rawMin = 0;
  long rawMax = 0;
  if (half.volumeRange(e, &rawMin, &rawMax) < 0) return AudioResult::kFailed;
  if (!write) {
    long raw = 0;
    if (half.getVolume(e, channel, &raw) < 0) return AudioResult::kFailed;
    // The raw value maps to a 0..1 scalar through ScalarOfRaw over the element's raw range.
    value = PropertyValue::Level(alsa::ScalarOfRaw(raw, rawMin, rawMax));
    return AudioResult::kOk;
  }
  float scalar = 0.0F;
  // Only scalars from 0 to 1 are accepted before conversion.
  if (!value.ToFloat(scalar) || scalar < 0.0F || scalar > 1.0F) return AudioResult::kInvalidValue;
  const long raw = alsa::RawOfScalar(scalar, rawMin, rawMax);
  const int err = all ? half.setVolumeAll(e, raw) : half.setVolume(e, channel, raw);
  return err < 0 ? AudioResult::kFailed : AudioResult::kOk;
}

int MuteCall(snd_mixer_elem_t* e, const MixerHalf& half, PropertyValue& value, bool write) {
  if (!half.hasSwitch(e)) return AudioResult::kUnsupported;
  if (!write) {
    int on = 0;
    // A read takes the switch of the front-left channel only.
    if (half.getSwitch(e, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0) return AudioResult::kFailed;
    // The switch means sound on, so the property answers the opposite: 1 when muted, 0 when
    // playing.
    value = PropertyValue::Number(on ? 0 : 1);
    return AudioResult::kOk;
  }
  int32_t muted = 0;
  if (!value.ToInt(muted) || (muted != 0 && muted != 1)) return AudioResult::kInvalidValue;
  // A write sets every channel's switch to the inverse of the muted value.
  return half.setSwitchAll(e, muted ? 0 : 1) < 0 ? AudioResult::kFailed : AudioResult::kOk;
}

int RunOnMixer(uint32_t card, alsa::MixerRoute route, PropertyValue& value,
               std::optional<int32_t> second, PropertyAccess access) {
  const bool write = access == PropertyAccess::Write;
  // The three limit operations are read-only, so a write is refused before the mixer is opened.
  const bool limit = route.op == alsa::MixerOp::MaxLevel || route.op == alsa::MixerOp::MinLevel ||
                     route.op == alsa::MixerOp::LevelStep;
  if (limit && write) return AudioResult::kReadOnly;
  // The mixer is opened for this call alone and closed when mixer leaves scope.
  Mixer mixer;
  if (!mixer.Open(card)) {
    DiagLine("audio: the mixer of card " + std::to_string(card) + " cannot be opened");
    return AudioResult::kFailed;
  }
  snd_mixer_elem_t* e = mixer.Find(route.role);
  if (e == nullptr) return AudioResult::kUnsupported;
  // Only the microphone role uses the capture half; every other role uses playback.
  const MixerHalf& half = route.role == alsa::MixerRole::Microphone ? kCapture : kPlayback;
  switch (route.op) {
    case alsa::MixerOp::MaxLevel:
    case alsa::MixerOp::MinLevel:
    case alsa::MixerOp::LevelStep:
      return ReadLimit(e, half, route.op, value);
    case alsa::MixerOp::Level:
      return LevelCall(e, half, value, second, write);
    case alsa::MixerOp::Scalar:
      return ScalarCall(e, half, value, second, write);
    case alsa::MixerOp::Mute:
      return MuteCall(e, half, value, write);
  }
  // Reached only for an op value outside the listed cases.
  return AudioResult::kUnsupported;
}

}  // namespace

AlsaOptions::AlsaOptions() {
  // The headset's ids come from its entry in the device table, indexed by the DeviceKind value.
  const DeviceKindInfo& headset = DeviceKindTable()[static_cast<std::size_t>(DeviceKind::Headset)];
  this->headset.vendor = static_cast<uint16_t>(headset.vendorId);
  this->headset.product = static_cast<uint16_t>(headset.productId);
}

AlsaAudioConfLib::AlsaAudioConfLib() : AlsaAudioConfLib(AlsaOptions()) {}

AlsaAudioConfLib::AlsaAudioConfLib(AlsaOptions options) : options_(std::move(options)) {
  InstallAlsaErrorHandler();
}

int AlsaAudioConfLib::Load() {
  // alsa-lib is linked in: there is nothing to load.
  return 1;
}

int AlsaAudioConfLib::ConfLibInit() {
  return AudioResult::kOk;
}

void AlsaAudioConfLib::CreateDeviceList() {
  // The card is searched for before the lock is taken, so the lock is held only while the list is
  // replaced.
  const std::optional<alsa::SoundCard> card =
      alsa::FindUsbCard(options_.procRoot, options_.headset);
  std::lock_guard<std::mutex> lock(mutex_);
  // The old list is cleared first, so when no card is found nothing stays listed.
  listed_.Clear();
  if (!card) {
    DiagLine("audio: no sound card of the headset");
    return;
  }
  const auto number = static_cast<uint32_t>(card->number);
  // A card with only playback or only capture gets only that descriptor.
  if (card->playback)
    listed_.Add(DataFlow::Output, {number, kOutputType, kOutputWord2, kListedFlag});
  if (card->capture) listed_.Add(DataFlow::Input, {number, kInputType, kInputWord2, kListedFlag});
  DiagLine("audio: the headset is sound card " + std::to_string(number));
}

int AlsaAudioConfLib::GetDeviceCount(DataFlow flow, uint32_t& count) {
  std::lock_guard<std::mutex> lock(mutex_);
  count = listed_.Count(flow);
  return AudioResult::kOk;
}

int AlsaAudioConfLib::GetDeviceById(DataFlow flow, uint32_t index, DeviceDescriptor& descriptor) {
  std::lock_guard<std::mutex> lock(mutex_);
  return listed_.Get(flow, index, descriptor);
}

int AlsaAudioConfLib::PropertyControl(const DeviceDescriptor& descriptor, std::string_view name,
                                      PropertyValue& value, std::optional<int32_t> second,
                                      PropertyAccess access) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!listed_.Contains(descriptor)) return AudioResult::kNoDevice;
  // Word 2 tells the flow; any value other than the input value counts as output.
  const DataFlow flow = descriptor[kFlowWord] == kInputWord2 ? DataFlow::Input : DataFlow::Output;
  const std::optional<alsa::MixerRoute> route = alsa::RouteProperty(flow, name);
  if (!route) return AudioResult::kUnsupported;
  // The number may have gone to another card since the list was taken.
  const uint32_t card = descriptor[kCardWord];
  // A card number now held by another device is answered as no device.
  if (alsa::ReadCardUsbId(options_.procRoot, static_cast<int>(card)) != options_.headset) {
    return AudioResult::kNoDevice;
  }
  // A write passes value straight through; a read fills a separate value, so the caller's value
  // stays as it was when the call fails.
  if (access == PropertyAccess::Write) return RunOnMixer(card, *route, value, second, access);
  PropertyValue answer;
  const int result = RunOnMixer(card, *route, answer, second, access);
  if (result == AudioResult::kOk) value = answer;
  return result;
}

}  // namespace skarvel::audio
