// Square-wave samples of the tones, as the PC speaker sounds them, in one gap-free stream.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

namespace brugnafo {

// The number of samples that last `seconds` at `sampleRate`, to the nearest sample.
std::size_t toneSampleCount(double seconds, unsigned sampleRate);

// One tone's square wave: +amplitude for the first half of each period, -amplitude for the second.
// A frequency above half the sample rate cannot be sampled and gives silence instead of aliases.
class SquareWave {
 public:
  SquareWave(double hz, unsigned sampleRate, std::int16_t amplitude);

  std::int16_t next();

 private:
  double hz_;
  double sampleRate_;
  std::int16_t amplitude_;
  std::uint64_t index_ = 0;  // of the next sample since the tone began
};

// The tones waiting to sound, turned into samples one after another: each tone starts on the sample
// right after the previous one's last.
class ToneStream {
 public:
  ToneStream(unsigned sampleRate, std::int16_t amplitude);

  // Queues a tone; one that rounds to no samples is dropped.
  void add(double hz, double seconds);
  // True when no tone samples are left.
  bool empty() const { return left_ == 0 && waiting_.empty(); }
  // Fills `out` with the next tone samples until it is full or the tones run out; returns how
  // many samples were written.
  std::size_t fill(std::span<std::int16_t> out);

 private:
  struct Tone {
    double hz;
    std::size_t samples;
  };

  void startNextTone();

  unsigned sampleRate_;
  std::int16_t amplitude_;
  std::deque<Tone> waiting_;
  std::optional<SquareWave> wave_;
  std::size_t left_ = 0;  // samples left of the sounding tone
};

}  // namespace brugnafo
