// A console host with no terminal: virtual time, scripted keys, and the screens and tones it saw.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/ConsoleHost.h"
#include "platform/SoundDevice.h"

namespace brugnafo {

// Thrown when the program waits for a key and the script has none left.
struct ScriptExhausted {};

struct ToneRecord {
  double start;  // virtual seconds
  double hz;
  double seconds;
  friend bool operator==(const ToneRecord&, const ToneRecord&) = default;
};

class HeadlessHost final : public ConsoleHost {
 public:
  // Queues a key that arrives at virtual time `at` (0: typed ahead, there from the start).
  void type(const KeyText& key, double at = 0);
  // Queues each character of `text` as a one-character key.
  void typeText(const std::string& text, double at = 0);

  double now() override { return now_; }
  void collectKeys(KeyQueue& keys) override;
  void present(const ScreenModel& screen, std::span<const RowShift> shifts) override;
  void wait(double deadline, KeyQueue& keys) override;
  void ringBell() override { bells_.push_back(now_); }
  void finish(const ScreenModel& screen, std::span<const RowShift> shifts,
              int cursorRow) noexcept override;

  // The screen as it was each time the program waited for a key with none queued.
  const std::vector<ScreenModel>& keyWaitScreens() const { return keyWaitScreens_; }
  const std::vector<double>& bells() const { return bells_; }
  // Every screen shown that differs from the one shown before it, with the virtual time it was
  // shown at (the first 4096).
  const std::vector<std::pair<double, ScreenModel>>& presented() const { return presented_; }
  // Every band shift handed over with a screen, oldest first.
  const std::vector<RowShift>& shifts() const { return shifts_; }
  // The console's row when the run was finished; 0 before.
  int finishedRow() const { return finishedRow_; }

 private:
  struct ScriptedKey {
    KeyText key;
    double at;
  };
  std::deque<ScriptedKey> script_;
  double now_ = 0;
  ScreenModel lastPresented_;
  std::vector<ScreenModel> keyWaitScreens_;
  std::vector<double> bells_;
  std::vector<std::pair<double, ScreenModel>> presented_;
  std::vector<RowShift> shifts_;
  int finishedRow_ = 0;
};

// Records every tone with its virtual start time.
class RecordingSound final : public SoundDevice {
 public:
  explicit RecordingSound(HeadlessHost& host) : host_(host) {}
  void startTone(double hz, double seconds) override {
    tones_.push_back({host_.now(), hz, seconds});
  }
  const std::vector<ToneRecord>& tones() const { return tones_; }

 private:
  HeadlessHost& host_;
  std::vector<ToneRecord> tones_;
};

}  // namespace brugnafo
