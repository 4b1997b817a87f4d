// An open text file read by offset: its length is fixed when it is opened and only ever lowered.
#pragma once

#include <cstdint>
#include <string>

#include "platform/TextBytes.h"

namespace brugnafo {

class TextFile : public TextBytes {
 public:
  // Takes over `fd`, the open regular file `name`.
  TextFile(int fd, std::string name);
  ~TextFile() override;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  int fd() const { return fd_; }
  // The file's length when it was opened.
  std::uint64_t openedLength() const { return openedLength_; }

  std::size_t readAt(std::uint64_t offset, unsigned char* into, std::size_t size) override;
  std::uint64_t dataFrom(std::uint64_t offset) override;
  std::uint64_t end() const override { return end_; }
  void refreshEnd() override;
  std::string subject() const override { return name_; }

 private:
  int fd_;
  std::string name_;
  std::uint64_t openedLength_ = 0;
  std::uint64_t end_ = 0;
};

}  // namespace brugnafo
