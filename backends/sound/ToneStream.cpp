// Square-wave samples of the tones, as the PC speaker sounds them, in one gap-free stream.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/sound/ToneStream.h"

#include <cmath>

namespace brugnafo {

std::size_t toneSampleCount(double seconds, unsigned sampleRate) {
  if (!(seconds > 0)) return 0;
  return static_cast<std::size_t>(std::llround(seconds * sampleRate));
}

SquareWave::SquareWave(double hz, unsigned sampleRate, std::int16_t amplitude)
    : hz_(hz),
      sampleRate_(sampleRate),
      amplitude_(hz * 2 <= sampleRate ? amplitude : std::int16_t{0}) {}

// The phase comes from the sample's index rather than a running sum, so it stays exact for whole
// frequencies and never drifts however long the tone.
std::int16_t SquareWave::next() {
  const double phase = std::fmod(static_cast<double>(index_++) * hz_, sampleRate_);
  return phase * 2 < sampleRate_ ? amplitude_ : static_cast<std::int16_t>(-amplitude_);
}

ToneStream::ToneStream(unsigned sampleRate, std::int16_t amplitude)
    : sampleRate_(sampleRate), amplitude_(amplitude) {}

void ToneStream::add(double hz, double seconds) {
  const std::size_t samples = toneSampleCount(seconds, sampleRate_);
  if (samples > 0) waiting_.push_back(Tone{hz, samples});
}

void ToneStream::startNextTone() {
  const Tone tone = waiting_.front();
  waiting_.pop_front();
  wave_.emplace(tone.hz, sampleRate_, amplitude_);
  left_ = tone.samples;
}

std::size_t ToneStream::fill(std::span<std::int16_t> out) {
  std::size_t written = 0;
  while (written < out.size()) {
    if (left_ == 0) {
      if (waiting_.empty()) break;
      startNextTone();
    }
    out[written++] = wave_->next();
    --left_;
  }
  return written;
}

}  // namespace brugnafo
