// Text file access in one directory: the existence probe, and reading lines by the line rule.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/LineScanner.h"
#include "platform/TextFile.h"

namespace brugnafo {

class FileStore {
 public:
  // Files are looked up by bare name in `directory`.
  explicit FileStore(const std::string& directory = ".");
  ~FileStore();
  FileStore(const FileStore&) = delete;
  FileStore& operator=(const FileStore&) = delete;

  // Opens the file for reading and writing (read-only if it is write-protected or a running
  // program), creating it empty in the directory itself when it does not exist, and returns its
  // length. A name that is a link to nothing gives 0 and creates nothing. Only regular files are
  // opened. The file stays open until closeFile.
  std::int32_t probeLength(const std::string& name);
  // Opens an existing regular file for reading lines from its first byte.
  void openLines(const std::string& name);
  // True at the physical end and at the first Ctrl-Z.
  bool atEnd();
  // The next line without its line end.
  std::string readLine();
  // Closes the open file; does nothing when none is open.
  void closeFile() noexcept;

  // Opens an existing regular file for reading by offset, apart from the file channel.
  std::unique_ptr<TextFile> openText(const std::string& name);

  static constexpr std::size_t kLongestLine = LineScanner::kLongestLine;

 private:
  int openExisting(const std::string& name, int access, const char* operation);
  int openRegular(const std::string& name, const char* operation);
  void adopt(int fd, const std::string& name);

  int directoryFd_ = -1;
  std::unique_ptr<TextFile> file_;
  std::unique_ptr<LineScanner> lines_;
};

}  // namespace brugnafo
