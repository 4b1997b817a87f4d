// Tones as square waves through an ALSA playback device, written by a background thread.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/sound/AlsaSound.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "backends/sound/AlsaLibrary.h"

namespace brugnafo {
namespace {

constexpr unsigned kWantedRate = 48000;
constexpr unsigned kPeriodsPerSecond = 100;  // 10 ms periods
constexpr snd_pcm_uframes_t kPeriodsPerBuffer = 6;
constexpr std::int16_t kAmplitude = 8192;  // a quarter of full scale
constexpr int kWaitMilliseconds = 10;
constexpr int kMaxStalls = 100;  // about a second without progress means the device is stuck

void dropAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void silenceAlsaErrors() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(dropAlsaError); });
}

// One opened playback PCM: 16-bit samples at the rate the device takes, mono samples copied to
// every channel. It tracks how much audio is queued by its own clock as well, because some
// devices ("null") take any amount at once and never report a fill.
class AlsaPcm {
 public:
  static std::unique_ptr<AlsaPcm> open(const std::string& deviceName);
  explicit AlsaPcm(snd_pcm_t* pcm) : pcm_(pcm) {}
  ~AlsaPcm() {
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
  }
  AlsaPcm(const AlsaPcm&) = delete;
  AlsaPcm& operator=(const AlsaPcm&) = delete;

  unsigned rate() const { return rate_; }
  long periodFrames() const { return period_; }
  long bufferFrames() const { return buffer_; }

  // Makes a stopped device ready to play again.
  bool prepare();
  // Stops at once, dropping what is queued.
  void stop() { snd_pcm_drop(pcm_); }
  // Frames queued and not yet played; negative when the device has failed.
  long queuedFrames();
  // Writes `frames` mono samples, waiting for room as needed; false when the device has failed.
  // Returns early, true, once `cancel` is set.
  bool write(const std::int16_t* samples, long frames, const std::atomic<bool>& cancel);

 private:
  bool configureHardware();
  bool configureSoftware();
  const std::int16_t* toChannels(const std::int16_t* samples, long frames);
  void noteWritten(long frames);
  void resetEstimate();

  snd_pcm_t* pcm_;
  unsigned rate_ = kWantedRate;
  unsigned channels_ = 1;
  long period_ = 0;
  long buffer_ = 0;
  double estimate_ = 0;  // queued frames by the clock at estimateTime_
  std::chrono::steady_clock::time_point estimateTime_ = std::chrono::steady_clock::now();
  std::vector<std::int16_t> interleaved_;
};

std::unique_ptr<AlsaPcm> AlsaPcm::open(const std::string& deviceName) {
  silenceAlsaErrors();
  snd_pcm_t* pcm = nullptr;
  // Non-blocking: a device held by another program answers "busy" at once instead of hanging.
  if (snd_pcm_open(&pcm, deviceName.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
    return nullptr;
  }
  auto opened = std::make_unique<AlsaPcm>(pcm);
  if (!opened->configureHardware() || !opened->configureSoftware()) return nullptr;
  return opened;
}

bool AlsaPcm::configureHardware() {
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  snd_pcm_uframes_t period = kWantedRate / kPeriodsPerSecond;
  snd_pcm_uframes_t buffer = period * kPeriodsPerBuffer;
  if (snd_pcm_hw_params_any(pcm_, hw) < 0 ||
      snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
      snd_pcm_hw_params_set_format(pcm_, hw, SND_PCM_FORMAT_S16) < 0 ||
      snd_pcm_hw_params_set_channels_near(pcm_, hw, &channels_) < 0 ||
      snd_pcm_hw_params_set_rate_near(pcm_, hw, &rate_, nullptr) < 0 ||
      snd_pcm_hw_params_set_period_size_near(pcm_, hw, &period, nullptr) < 0 ||
      snd_pcm_hw_params_set_buffer_size_near(pcm_, hw, &buffer) < 0 ||
      snd_pcm_hw_params(pcm_, hw) < 0 ||
      snd_pcm_hw_params_get_period_size(hw, &period, nullptr) < 0 ||
      snd_pcm_hw_params_get_buffer_size(hw, &buffer) < 0) {
    return false;
  }
  period_ = static_cast<long>(period);
  buffer_ = static_cast<long>(buffer);
  return rate_ > 0 && channels_ > 0 && period_ > 0 && buffer_ >= 2 * period_;
}

bool AlsaPcm::configureSoftware() {
  snd_pcm_sw_params_t* sw = nullptr;
  snd_pcm_sw_params_alloca(&sw);
  // Playback starts with the first frame written: the writer always leads with a little silence.
  return snd_pcm_sw_params_current(pcm_, sw) >= 0 &&
         snd_pcm_sw_params_set_start_threshold(pcm_, sw, 1) >= 0 &&
         snd_pcm_sw_params_set_avail_min(pcm_, sw, period_) >= 0 &&
         snd_pcm_sw_params(pcm_, sw) >= 0;
}

bool AlsaPcm::prepare() {
  resetEstimate();
  return snd_pcm_prepare(pcm_) >= 0;
}

void AlsaPcm::resetEstimate() {
  estimate_ = 0;
  estimateTime_ = std::chrono::steady_clock::now();
}

long AlsaPcm::queuedFrames() {
  const auto now = std::chrono::steady_clock::now();
  const double elapsed = std::chrono::duration<double>(now - estimateTime_).count();
  estimate_ = std::max(0.0, estimate_ - elapsed * rate_);
  estimateTime_ = now;
  snd_pcm_sframes_t avail = snd_pcm_avail(pcm_);
  if (avail < 0) {
    if (snd_pcm_recover(pcm_, static_cast<int>(avail), 1) < 0) return -1;
    resetEstimate();
    return 0;
  }
  // A device that reports a fill is believed; an empty report may be a device that never fills.
  const long filled = buffer_ - std::min<long>(avail, buffer_);
  if (filled > 0) estimate_ = static_cast<double>(filled);
  return std::lround(estimate_);
}

void AlsaPcm::noteWritten(long frames) {
  queuedFrames();
  estimate_ += static_cast<double>(frames);
}

const std::int16_t* AlsaPcm::toChannels(const std::int16_t* samples, long frames) {
  if (channels_ == 1) return samples;
  interleaved_.resize(static_cast<std::size_t>(frames) * channels_);
  for (long frame = 0; frame < frames; ++frame) {
    std::fill_n(interleaved_.begin() + frame * channels_, channels_, samples[frame]);
  }
  return interleaved_.data();
}

bool AlsaPcm::write(const std::int16_t* samples, long frames, const std::atomic<bool>& cancel) {
  const std::int16_t* data = toChannels(samples, frames);
  long done = 0;
  int stalls = 0;
  while (done < frames && !cancel) {
    const snd_pcm_sframes_t written = snd_pcm_writei(pcm_, data + done * channels_,
                                                     static_cast<snd_pcm_uframes_t>(frames - done));
    if (written == -EAGAIN) {
      if (++stalls > kMaxStalls) return false;
      const int waited = snd_pcm_wait(pcm_, kWaitMilliseconds);
      if (waited < 0 && snd_pcm_recover(pcm_, waited, 1) < 0) return false;
    } else if (written < 0) {
      // Underrun, suspend or interrupt: recover silently and go on writing.
      if (snd_pcm_recover(pcm_, static_cast<int>(written), 1) < 0) return false;
      resetEstimate();
    } else {
      done += written;
      stalls = 0;
      noteWritten(written);
    }
  }
  return true;
}

std::unique_ptr<AlsaSound> AlsaSound::open(const std::string& deviceName) {
  if (!loadAlsaLibrary()) return nullptr;  // no sound library, no sound
  auto pcm = AlsaPcm::open(deviceName);
  if (!pcm) return nullptr;
  return std::unique_ptr<AlsaSound>(new AlsaSound(std::move(pcm)));
}

AlsaSound::AlsaSound(std::unique_ptr<AlsaPcm> pcm)
    : pcm_(std::move(pcm)), tones_(pcm_->rate(), kAmplitude) {
  const long period = pcm_->periodFrames();
  lead_ = std::min(3 * period, pcm_->bufferFrames() - period);
  lowWater_ = std::min(period, lead_ / 2);
  idleLimit_ = static_cast<long>(pcm_->rate() / 4);
  writer_ = std::thread([this] { run(); });
}

AlsaSound::~AlsaSound() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  writer_.join();
}

unsigned AlsaSound::sampleRate() const {
  return pcm_->rate();
}

void AlsaSound::startTone(double hz, double seconds) {
  if (failed_) return;
  {
    std::lock_guard lock(mutex_);
    tones_.add(hz, seconds);
  }
  wake_.notify_all();
}

void AlsaSound::run() {
  chunk_.resize(static_cast<std::size_t>(pcm_->periodFrames()));
  while (!stopping_ && !failed_) step();
}

void AlsaSound::step() {
  if (phase_ == Phase::Stopped) {
    if (!waitForTone()) return;
    if (!pcm_->prepare()) {
      failed_ = true;
      return;
    }
    phase_ = Phase::Silent;
  }
  const long queued = pcm_->queuedFrames();
  if (queued < 0) {
    failed_ = true;
    return;
  }
  if (haveTone()) {
    writeTone(queued);
  } else {
    writeSilenceOrWait(queued);
  }
}

bool AlsaSound::haveTone() {
  std::lock_guard lock(mutex_);
  return !tones_.empty();
}

// After a pause the tone gets a lead of silence, so that the next tone, started when this one ends
// by the clock, arrives while this one is still queued and follows it seamlessly.
void AlsaSound::writeTone(long queued) {
  if (phase_ != Phase::Sounding && queued < lead_) {
    writeSilence(lead_ - queued);
    queued = lead_;
  }
  const long room = pcm_->bufferFrames() - queued;
  if (room < pcm_->periodFrames()) {
    pause(pcm_->periodFrames() - room, false);
    return;
  }
  std::size_t samples = 0;
  {
    std::lock_guard lock(mutex_);
    samples = tones_.fill(chunk_);
  }
  phase_ = Phase::Sounding;
  silentFrames_ = 0;
  writeFrames(chunk_.data(), static_cast<long>(samples));
  toneSamplesWritten_ += samples;
}

// Without a tone the queue is left to run down to a short reserve before silence is written, so a
// tone that comes meanwhile joins the previous one; after a while of silence the device stops.
void AlsaSound::writeSilenceOrWait(long queued) {
  if (queued > lowWater_) {
    pause(queued - lowWater_, true);
  } else if (silentFrames_ >= idleLimit_) {
    pcm_->stop();
    phase_ = Phase::Stopped;
    silentFrames_ = 0;
  } else {
    writeSilence(pcm_->periodFrames());
  }
}

void AlsaSound::writeSilence(long frames) {
  const std::vector<std::int16_t> silence(static_cast<std::size_t>(frames), 0);
  phase_ = Phase::Silent;
  silentFrames_ += frames;
  writeFrames(silence.data(), frames);
}

void AlsaSound::writeFrames(const std::int16_t* samples, long frames) {
  if (!pcm_->write(samples, frames, stopping_)) failed_ = true;
}

bool AlsaSound::waitForTone() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return stopping_ || !tones_.empty(); });
  return !stopping_;
}

void AlsaSound::pause(long frames, bool wakeOnTone) {
  const std::chrono::duration<double> length(static_cast<double>(frames) / pcm_->rate());
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, length, [&] { return stopping_ || (wakeOnTone && !tones_.empty()); });
}

}  // namespace brugnafo
