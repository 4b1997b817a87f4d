// Tests of the square-wave samples, the ALSA back end on ALSA's "null" device and the choice of
// sound back end.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backends/sound/AlsaLibrary.h"
#include "backends/sound/AlsaSound.h"
#include "backends/sound/SoundFactory.h"
#include "backends/sound/SoundOnDemand.h"
#include "backends/sound/ToneStream.h"

namespace brugnafo {
namespace {

using Clock = std::chrono::steady_clock;

// Checks the sound code from the bottom up: single samples from SquareWave, queued tones in
// ToneStream, a real AlsaSound on ALSA's null device, and last the back end that openSoundDevice
// picks. The first two layers are pure arithmetic, so their tests compare exact samples and run
// lengths. AlsaSound plays on after startTone has returned, so its tests poll toneSamplesWritten
// and compare it with toneSampleCount at the device's own rate. The tests that open a device by
// choice or by a wrong name also capture descriptor 2, to show that nothing is printed.
constexpr std::int16_t kAmplitude = 1000;
constexpr const char* kMissingDevice = "brugnafo-no-such-device";

std::vector<std::int16_t> takeSamples(SquareWave& wave, std::size_t count) {
  // The wave is taken by reference and moves on with each next(), so a second call would carry on
  // where this one stopped.
  std::vector<std::int16_t> samples(count);
  for (auto& sample : samples) sample = wave.next();
  return samples;
}

// Lengths of the runs of equal samples, the last (possibly cut short) run left out.
std::vector<std::size_t> completeRuns(const std::vector<std::int16_t>& samples) {
  std::vector<std::size_t> runs;
  // The first sample is counted here, before the loop compares each sample with the one before it.
  // For example 5 5 -5 -5 -5 5 gives the runs 2 and 3. Empty input gives no runs.
  std::size_t length = 1;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i] == samples[i - 1]) {
      ++length;
    } else {
      runs.push_back(length);
      length = 1;
    }
  }
  return runs;
}

// Redirects file descriptor 2 into a temporary file for as long as it lives.
class StderrCapture {
 public:
  StderrCapture() : file_(std::tmpfile()), saved_(dup(2)) {
    // Text already buffered belongs to the old destination, so it is flushed before descriptor 2
    // changes. Working on the descriptor also catches output that does not pass through this
    // program's own stream calls.
    std::fflush(stderr);
    dup2(fileno(file_), 2);
  }
  ~StderrCapture() { restore(); }

  // Ends the capture: restore() flushes the last text into the file and puts descriptor 2 back
  // before the file is read from its start. A second call reads the same text again.
  std::string text() {
    restore();
    std::string text;
    std::rewind(file_);
    for (int ch = std::fgetc(file_); ch != EOF; ch = std::fgetc(file_)) text += char(ch);
    return text;
  }

 private:
  void restore() {
    // Both text() and the destructor come here; -1 marks that the descriptor is already back, so
    // the second call does nothing.
    if (saved_ < 0) return;
    // Must come before dup2, or text still buffered would go to the real standard error instead of
    // the file.
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }

  std::FILE* file_;
  int saved_;
};

TEST(ToneSampleCount, RoundsTheDurationToTheNearestSample) {
  struct Case {
    double seconds;
    unsigned rate;
    std::size_t samples;
  };
  // At 48000 the 65536/1193182 s tone is 2636.42 samples and rounds down, while twice that is
  // 5272.84 and rounds up to 5273, one more than 2 * 2636. The two shortest durations are 0.48 and
  // 0.96 samples, on either side of the half. A negative duration gives 0 rather than wrapping to
  // a huge unsigned count.
  const Case cases[] = {
      {1.0, 48000, 48000},
      {0.5, 44100, 22050},
      {65536.0 / 1193182.0, 48000, 2636},
      {2 * 65536.0 / 1193182.0, 48000, 5273},
      {0.0, 48000, 0},
      {-1.0, 48000, 0},
      {0.00001, 48000, 0},
      {0.00002, 48000, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toneSampleCount(c.seconds, c.rate), c.samples) << c.seconds << " s at " << c.rate;
  }
}

struct WaveCase {
  double hz;
  unsigned rate;
  std::size_t shortestHalf;  // samples in a half period, rounded down and up
  std::size_t longestHalf;
};

class SquareWaveTest : public testing::TestWithParam<WaveCase> {};

TEST_P(SquareWaveTest, AlternatesHighAndLowHalfPeriodsStartingHigh) {
  const WaveCase c = GetParam();
  SquareWave wave(c.hz, c.rate, kAmplitude);
  // Room for 20 of the longest half periods, plus one sample that ends the last of them. With a
  // half period of 24 this is 481 samples and 20 complete runs.
  const auto samples = takeSamples(wave, 20 * c.longestHalf + 1);
  EXPECT_EQ(samples.front(), kAmplitude);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // A fatal check, so a wrong wave is reported once and not for thousands of samples.
    ASSERT_TRUE(samples[i] == kAmplitude || samples[i] == -kAmplitude) << "sample " << i;
  }
  // A half period that is not a whole number of samples has to alternate between two lengths: 440
  // Hz at 48000 needs 54.55 samples, so runs of 54 and 55 are both right.
  for (std::size_t run : completeRuns(samples)) {
    EXPECT_GE(run, c.shortestHalf);
    EXPECT_LE(run, c.longestHalf);
  }
}

TEST_P(SquareWaveTest, MakesAsManyPeriodsPerSecondAsTheFrequency) {
  const WaveCase c = GetParam();
  SquareWave wave(c.hz, c.rate, kAmplitude);
  // Exactly one second of samples, so the count of periods can be compared with the frequency
  // directly. The tolerance of 1 is needed because a count is whole and a frequency such as 3520.5
  // is not.
  const auto samples = takeSamples(wave, c.rate);
  std::size_t rises = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) rises += samples[i] > samples[i - 1];
  // Every period but the first begins with a rise.
  EXPECT_NEAR(static_cast<double>(rises + 1), c.hz, 1.0);
}

// Covers whole half periods, fractional ones, and 24000 Hz at 48000, the highest frequency the
// rate can carry, where the wave changes sign at every sample.
INSTANTIATE_TEST_SUITE_P(Frequencies, SquareWaveTest,
                         testing::Values(WaveCase{1000, 48000, 24, 24},
                                         WaveCase{440, 48000, 54, 55},
                                         WaveCase{37, 44100, 595, 596},
                                         WaveCase{12000, 48000, 2, 2}, WaveCase{24000, 48000, 1, 1},
                                         WaveCase{3520.5, 44100, 6, 7}));

TEST(SquareWave, IsSilentAboveHalfTheSampleRate) {
  // Half a period would last only 0.73 samples here, which no alternation of samples can show.
  SquareWave wave(32767, 48000, kAmplitude);
  for (std::int16_t sample : takeSamples(wave, 4800)) ASSERT_EQ(sample, 0);
}

class ToneStreamTest : public testing::Test {
 protected:
  static constexpr unsigned kRate = 48000;
  // Lies outside the wave's values of 1000 and -1000, so a slot that fill() did not touch can be
  // told from a sample.
  static constexpr std::int16_t kUnwritten = 12345;

  // Returns the whole buffer, not just the filled part, so that a test can also look at what lies
  // behind the last sample. The number of samples written goes to `filled`.
  std::vector<std::int16_t> fillAll(std::size_t room, std::size_t* filled) {
    std::vector<std::int16_t> out(room, kUnwritten);
    *filled = stream_.fill(out);
    return out;
  }

  ToneStream stream_{kRate, kAmplitude};
};

TEST_F(ToneStreamTest, PlaysQueuedTonesBackToBackAndStopsAtTheirEnd) {
  stream_.add(1000, 0.01);   // 480 samples, half period 24
  stream_.add(2000, 0.005);  // 240 samples, half period 12
  std::size_t filled = 0;
  const auto out = fillAll(1000, &filled);
  // Fatal, because the slices below rely on 720 samples being there.
  ASSERT_EQ(filled, 720u);
  const std::vector<std::int16_t> first(out.begin(), out.begin() + 480);
  const std::vector<std::int16_t> second(out.begin() + 480, out.begin() + 720);
  // 480 samples hold 20 half periods of 24, and completeRuns leaves out the last, so 19 remain.
  // The tones are cut apart first, so that each is measured on its own.
  EXPECT_EQ(completeRuns(first), std::vector<std::size_t>(19, 24));
  // A new tone starts high again, as a lone wave does.
  EXPECT_EQ(second.front(), kAmplitude);
  EXPECT_EQ(completeRuns(second), std::vector<std::size_t>(19, 12));
  for (std::size_t i = 720; i < out.size(); ++i) ASSERT_EQ(out[i], kUnwritten) << i;
  EXPECT_TRUE(stream_.empty());
}

TEST_F(ToneStreamTest, GivesTheSameSamplesWhateverTheChunkSize) {
  ToneStream chunked(kRate, kAmplitude);
  for (ToneStream* stream : {&stream_, &chunked}) {
    stream->add(440, 0.02);
    stream->add(37, 0.03);
  }
  std::size_t filled = 0;
  const auto whole = fillAll(4000, &filled);
  std::vector<std::int16_t> pieces;
  // The tones make 960 and 1440 samples. Since 960 is 137 * 7 + 1, one chunk holds the last sample
  // of the first tone and six of the second, and the final chunk is only partly filled with 6.
  // Both edges are thus crossed.
  std::int16_t chunk[7];
  // A fill of 0 samples means that the queue has run out, and ends the loop.
  for (std::size_t n = chunked.fill(chunk); n > 0; n = chunked.fill(chunk)) {
    pieces.insert(pieces.end(), chunk, chunk + n);
  }
  EXPECT_EQ(pieces, std::vector<std::int16_t>(whole.begin(), whole.begin() + filled));
}

TEST_F(ToneStreamTest, DropsTonesTooShortForOneSample) {
  stream_.add(440, 0);
  // 0.048 samples at 48000, which rounds to none. Such a tone must not stay queued, or the stream
  // would not count as empty.
  stream_.add(440, 0.000001);
  EXPECT_TRUE(stream_.empty());
  stream_.add(440, 0.001);
  EXPECT_FALSE(stream_.empty());
  std::size_t filled = 0;
  fillAll(100, &filled);
  EXPECT_EQ(filled, 48u);
  EXPECT_TRUE(stream_.empty());
}

// Polls until the device has been given `count` tone samples; gives up after a generous while.
std::uint64_t waitForToneSamples(const AlsaSound& sound, std::uint64_t count) {
  // The steady clock keeps the limit right even if the system time is changed. After the limit the
  // count reached so far is returned, so the caller's comparison fails and shows how far the
  // device got.
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (sound.toneSamplesWritten() < count && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return sound.toneSamplesWritten();
}

class AlsaSoundOnNull : public testing::Test {
 protected:
  void SetUp() override {
    sound_ = AlsaSound::open("null");
    // A fatal failure here keeps the test body from running with a null pointer.
    ASSERT_NE(sound_, nullptr) << "ALSA's null device does not open";
  }

  // Asks the device for its rate, as the one it opened with need not be 48000.
  std::uint64_t samplesOf(double seconds) const {
    return toneSampleCount(seconds, sound_->sampleRate());
  }

  std::unique_ptr<AlsaSound> sound_;
};

TEST_F(AlsaSoundOnNull, StartToneReturnsWhileTheToneSounds) {
  const auto start = Clock::now();
  sound_->startTone(440, 4.0);
  // Returning before half the tone has sounded shows it does not wait for the tone to end,
  // with room for a loaded machine.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

TEST_F(AlsaSoundOnNull, WritesEveryToneQueuedBackToBack) {
  std::uint64_t expected = 0;
  for (int i = 0; i < 18; ++i) {
    // Alternates tones of about 27.5 and 54.9 ms.
    const double seconds = (i % 2 == 0 ? 0.5 : 1.0) * 65536.0 / 1193182.0;
    sound_->startTone(i % 2 == 0 ? 800 : 1200, seconds);
    // Each tone is rounded by itself before it is added. At 48000 the pairs give 9 * (1318 + 2636)
    // = 35586 samples, while rounding the whole duration once would give 35592.
    expected += samplesOf(seconds);
  }
  EXPECT_EQ(waitForToneSamples(*sound_, expected), expected);
}

TEST_F(AlsaSoundOnNull, PlaysAgainAfterStoppingBetweenTones) {
  sound_->startTone(1000, 0.05);
  ASSERT_EQ(waitForToneSamples(*sound_, samplesOf(0.05)), samplesOf(0.05));
  // Long enough a pause for the device to be stopped and prepared again for the next tone.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  sound_->startTone(500, 0.05);
  // The count runs on over the life of the device, so both tones are expected in it.
  EXPECT_EQ(waitForToneSamples(*sound_, 2 * samplesOf(0.05)), 2 * samplesOf(0.05));
}

TEST_F(AlsaSoundOnNull, ClosesPromptlyWhileAToneSounds) {
  sound_->startTone(440, 30.0);
  // Waits for the first samples, so that the device is destroyed in the middle of the tone and not
  // before it began.
  ASSERT_GT(waitForToneSamples(*sound_, 1), 0u);
  const auto start = Clock::now();
  sound_.reset();
  // Far less than the 30 seconds of the tone, so a destructor that let it play out would fail.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

TEST(AlsaSound, MissingDeviceDoesNotOpenAndPrintsNothing) {
  // In place before the device is opened, since ALSA's library reports errors on standard error by
  // default.
  StderrCapture capture;
  EXPECT_EQ(AlsaSound::open(kMissingDevice), nullptr);
  EXPECT_EQ(capture.text(), "");
}

// Sets the two sound settings for one test and puts the old values back afterwards.
class SoundSettings : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // An unset variable is kept apart from one set to empty text. The value is copied, because
      // the pointer from getenv may not outlive a later setenv.
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    // saved_ was filled in the order of kNames, so the same index pairs each name with its old
    // value.
    for (std::size_t i = 0; i < std::size(kNames); ++i) set(kNames[i], saved_[i]);
  }

  static void set(const char* name, std::optional<std::string> value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  static constexpr const char* kNames[] = {"BRUGNAFO_SOUND", "BRUGNAFO_SOUND_DEVICE"};
  std::vector<std::optional<std::string>> saved_;
};

// Sound off is silence from the start; else the device named is opened at the first tone, and
// silence stands in when it does not open. Only "off", in any case, turns sound off.
TEST_F(SoundSettings, ChooseAlsaOnlyWhenOnAndTheDeviceOpensAtTheFirstTone) {
  struct Case {
    std::optional<std::string> sound;
    std::optional<std::string> device;
    bool onDemand;  // false: silent from the start
    bool alsa;      // after the first tone
  };
  const Case cases[] = {
      {std::nullopt, "null", true, true}, {"on", "null", true, true},
      {"off", "null", false, false},      {"OFF", "null", false, false},
      {"oFf", "null", false, false},      {"of", "null", true, true},
      {"offf", "null", true, true},       {std::nullopt, kMissingDevice, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sound.value_or("(unset)") + ", " + *c.device);
    set("BRUGNAFO_SOUND", c.sound);
    set("BRUGNAFO_SOUND_DEVICE", c.device);
    StderrCapture capture;
    const auto device = openSoundDevice();
    ASSERT_NE(device, nullptr);
    auto* onDemand = dynamic_cast<SoundOnDemand*>(device.get());
    EXPECT_EQ(onDemand != nullptr, c.onDemand);
    EXPECT_EQ(dynamic_cast<SilentSound*>(device.get()) != nullptr, !c.onDemand);
    if (onDemand != nullptr) {
      EXPECT_EQ(onDemand->device(), nullptr);  // nothing opened before a tone is due
      device->startTone(440, 0.01);
      EXPECT_EQ(dynamic_cast<AlsaSound*>(onDemand->device()) != nullptr, c.alsa);
      EXPECT_EQ(dynamic_cast<SilentSound*>(onDemand->device()) != nullptr, !c.alsa);
    }
    EXPECT_EQ(capture.text(), "");
  }
}

// Without its library the sound back end opens no device, says why, and prints nothing.
TEST(AlsaLibrary, AMissingLibraryIsSilence) {
  StderrCapture capture;
  EXPECT_FALSE(loadAlsaLibrary("libbrugnafo-no-such-library.so.2"));
  EXPECT_NE(alsaLibraryFailure().find("libbrugnafo-no-such-library.so.2"), std::string::npos)
      << alsaLibraryFailure();
  EXPECT_TRUE(loadAlsaLibrary());
  EXPECT_EQ(alsaLibraryFailure(), "");
  EXPECT_EQ(capture.text(), "");
}

}  // namespace
}  // namespace brugnafo
