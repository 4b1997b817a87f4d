// A printer port with no printer: takes bytes and job ends, and refuses them as scripted.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/PrinterPort.h"

namespace brugnafo {

class ScriptedPrinterPort final : public PrinterPort {
 public:
  // The next `times` offers of the byte at `position` (counting the bytes taken so far, from 0)
  // are refused with `code`.
  void refuseAt(std::size_t position, int code, int times = 1) {
    refusals_[position] = Refusal{code, times};
  }
  // The next `times` openings answer `code`.
  void refuseOpen(int code, int times = 1) { openRefusal_ = Refusal{code, times}; }
  // The next `times` job hand-overs answer `code`.
  void refuseFinish(int code, int times = 1) { finishRefusal_ = Refusal{code, times}; }
  // Called at every offered byte with the position it would take, before it is answered.
  void onOffer(std::function<void(std::size_t)> hook) { onOffer_ = std::move(hook); }

  int open() override {
    ++openings_;
    if (openRefusal_.times > 0) {
      --openRefusal_.times;
      return openRefusal_.code;
    }
    open_ = true;
    return 0;
  }

  int writeByte(std::uint8_t byte) override {
    if (!open_) return 68;
    const std::size_t position = taken_.size();
    if (onOffer_) onOffer_(position);
    auto found = refusals_.find(position);
    if (found != refusals_.end() && found->second.times > 0) {
      --found->second.times;
      ++refused_;
      return found->second.code;
    }
    taken_.push_back(static_cast<char>(byte));
    return 0;
  }

  int finishJob() override {
    ++finishAttempts_;
    if (finishRefusal_.times > 0) {
      --finishRefusal_.times;
      return finishRefusal_.code;
    }
    finished_ = taken_;
    return 0;
  }

  void cancelJob() noexcept override { ++cancels_; }
  void nameJob(const std::string& name) override { jobNames_.push_back(name); }

  void close() noexcept override {
    if (open_) ++closings_;
    open_ = false;
  }

  const std::string& taken() const { return taken_; }
  // The bytes taken up to the last job handed over.
  const std::string& finished() const { return finished_; }
  int finishAttempts() const { return finishAttempts_; }
  int cancels() const { return cancels_; }
  bool isOpen() const { return open_; }
  int openings() const { return openings_; }
  int closings() const { return closings_; }
  int refused() const { return refused_; }
  // The names given to jobs, in order.
  const std::vector<std::string>& jobNames() const { return jobNames_; }

 private:
  struct Refusal {
    int code = 0;
    int times = 0;
  };
  std::map<std::size_t, Refusal> refusals_;
  Refusal openRefusal_;
  Refusal finishRefusal_;
  std::function<void(std::size_t)> onOffer_;
  std::string taken_;
  std::string finished_;
  int finishAttempts_ = 0;
  int cancels_ = 0;
  std::vector<std::string> jobNames_;
  bool open_ = false;
  int openings_ = 0;
  int closings_ = 0;
  int refused_ = 0;
};

}  // namespace brugnafo
