// Text file access in one directory: the existence probe, and reading lines by the line rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brugnafo {

class FileStore {
 public:
  // Files are looked up by bare name in `directory`.
  explicit FileStore(const std::string& directory = ".");
  ~FileStore();
  FileStore(const FileStore&) = delete;
  FileStore& operator=(const FileStore&) = delete;

  // Opens the file for reading and writing (read-only if it is write-protected), creating it
  // empty when it does not exist, and returns its length. The file stays open until closeFile.
  std::int32_t probeLength(const std::string& name);
  // Opens an existing file for reading lines from its first byte.
  void openLines(const std::string& name);
  // True at the physical end and at the first Ctrl-Z.
  bool atEnd();
  // The next line without its line end.
  std::string readLine();
  // Closes the open file; does nothing when none is open.
  void closeFile() noexcept;

  static constexpr std::size_t kLongestLine = 32766;

 private:
  int openChecked(const std::string& name, int flags, const char* operation);
  int peekByte();  // next raw byte, or -1 at the physical end
  void fill();
  bool skipHole();

  int directoryFd_ = -1;
  int fd_ = -1;
  std::string name_;  // of the open file, for error reports
  std::vector<unsigned char> buffer_;
  std::size_t position_ = 0;
  std::size_t available_ = 0;
  bool physicalEnd_ = false;
};

}  // namespace brugnafo
