// Headless console host: scripted keys arrive by virtual time; waiting advances the clock.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/headless/HeadlessHost.h"

#include <algorithm>

namespace brugnafo {
namespace {

// Rows and columns count from 1 to the bound inclusive. Only cells are compared.
bool sameCells(const ScreenModel& a, const ScreenModel& b) {
  for (int row = 1; row <= ScreenModel::Rows; ++row) {
    for (int column = 1; column <= ScreenModel::Columns; ++column) {
      if (!(a.at(row, column) == b.at(row, column))) return false;
    }
  }
  return true;
}

}  // namespace

void HeadlessHost::type(const KeyText& key, double at) {
  script_.push_back({key, at});
}

void HeadlessHost::typeText(const std::string& text, double at) {
  for (char c : text) type(KeyText(1, c), at);
}

void HeadlessHost::collectKeys(KeyQueue& keys) {
  // Looks at the front alone: keys keep their queueing order, so one due at 1 behind one due at 5
  // arrives at 5.
  while (!script_.empty() && script_.front().at <= now_) {
    keys.push_back(script_.front().key);
    script_.pop_front();
  }
}

void HeadlessHost::present(const ScreenModel& screen, std::span<const RowShift> shifts) {
  // Comes before the early return, so shifts are kept even when the screen is unchanged.
  shifts_.insert(shifts_.end(), shifts.begin(), shifts.end());
  // The second test lets the first screen be recorded even if it equals the default one.
  if (sameCells(screen, lastPresented_) && !presented_.empty()) return;  // nothing new shown
  lastPresented_ = screen;
  if (presented_.size() < 4096) presented_.emplace_back(now_, screen);
}

void HeadlessHost::finish(const ScreenModel& screen, std::span<const RowShift> shifts,
                          int cursorRow) noexcept {
  present(screen, shifts);
  finishedRow_ = cursorRow;
}

void HeadlessHost::wait(double deadline, KeyQueue& keys) {
  // Taken before the script is consulted, so the last wait is recorded even when it ends in
  // ScriptExhausted.
  if (deadline == kForever && keys.empty()) keyWaitScreens_.push_back(lastPresented_);
  if (!script_.empty() && script_.front().at <= deadline) {
    // The clock cannot run backwards: a key due at 0 while now_ is 3 leaves it at 3.
    now_ = std::max(now_, script_.front().at);
    collectKeys(keys);
    return;
  }
  if (deadline == kForever) throw ScriptExhausted{};
  now_ = std::max(now_, deadline);
}

}  // namespace brugnafo
