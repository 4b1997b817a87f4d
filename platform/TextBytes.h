// Random access to the bytes of one text, as the line scanner reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace brugnafo {

class TextBytes {
 public:
  virtual ~TextBytes() = default;
  // Copies up to `size` bytes from `offset` on into `into` and returns how many; 0 at the end.
  virtual std::size_t readAt(std::uint64_t offset, unsigned char* into, std::size_t size) = 0;
  // The first offset at or after `offset` that may hold a byte other than NUL; the bytes
  // before it are a hole that reads as NULs. `offset` itself when nothing is known.
  virtual std::uint64_t dataFrom(std::uint64_t offset) { return offset; }
  // Where the text ends: fixed when it was opened, lower once it is found shorter.
  virtual std::uint64_t end() const = 0;
  // Looks again at how long the text is now, so a text cut short is noticed before reading.
  virtual void refreshEnd() {}
  // What error reports name as the text's place (a file name), or nothing.
  virtual std::string subject() const { return {}; }
};

// A text held in memory.
class MemoryTextBytes : public TextBytes {
 public:
  explicit MemoryTextBytes(std::string bytes, std::string subject = {})
      : bytes_(std::move(bytes)), subject_(std::move(subject)) {}
  std::size_t readAt(std::uint64_t offset, unsigned char* into, std::size_t size) override;
  std::uint64_t end() const override { return bytes_.size(); }
  std::string subject() const override { return subject_; }

 private:
  std::string bytes_;
  std::string subject_;
};

}  // namespace brugnafo
