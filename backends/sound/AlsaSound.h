// Tones as square waves through an ALSA playback device, written by a background thread.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backends/sound/ToneStream.h"
#include "platform/SoundDevice.h"

namespace brugnafo {

class AlsaPcm;

// Keeps a short lead of audio queued on the device so that a tone started the moment the previous
// one ends by the clock follows it without a gap. Between tones it writes silence for a while, then
// stops the device until the next tone. Nothing of ALSA's ever reaches stderr.
class AlsaSound final : public SoundDevice {
 public:
  // Loads the sound library, then opens and sets up the ALSA playback device `deviceName`
  // ("default", "null", "hw:0"...); nullptr when the library cannot be loaded, or the device
  // does not exist, is busy or refuses every usable format.
  static std::unique_ptr<AlsaSound> open(const std::string& deviceName);
  ~AlsaSound() override;
  AlsaSound(const AlsaSound&) = delete;
  AlsaSound& operator=(const AlsaSound&) = delete;

  void startTone(double hz, double seconds) override;

  unsigned sampleRate() const;
  // Tone samples handed to the device so far, silence not counted.
  std::uint64_t toneSamplesWritten() const { return toneSamplesWritten_; }

 private:
  enum class Phase { Stopped, Silent, Sounding };

  explicit AlsaSound(std::unique_ptr<AlsaPcm> pcm);
  void run();
  void step();
  bool haveTone();
  void writeTone(long queued);
  void writeSilenceOrWait(long queued);
  void writeSilence(long frames);
  void writeFrames(const std::int16_t* samples, long frames);
  bool waitForTone();
  void pause(long frames, bool wakeOnTone);

  std::unique_ptr<AlsaPcm> pcm_;
  long lead_ = 0;       // silence queued ahead of a tone that follows a pause
  long lowWater_ = 0;   // reserve kept queued between tones
  long idleLimit_ = 0;  // silence written before the device is stopped
  std::mutex mutex_;
  std::condition_variable wake_;
  ToneStream tones_;  // guarded by mutex_
  std::atomic<bool> stopping_ = false;
  std::atomic<bool> failed_ = false;
  std::atomic<std::uint64_t> toneSamplesWritten_ = 0;
  // Owned by the writer thread:
  Phase phase_ = Phase::Stopped;
  long silentFrames_ = 0;  // silence written since the last tone
  std::vector<std::int16_t> chunk_;
  std::thread writer_;
};

// Routes ALSA's error messages to a handler that drops them. Safe to call more than once.
void silenceAlsaErrors();

}  // namespace brugnafo
