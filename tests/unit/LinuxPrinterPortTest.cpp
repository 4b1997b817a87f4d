// The Linux printer port on files, missing devices, a full disk and pipes, and its decoding of
// errno values and printer status registers into error numbers.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/lp.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "backends/printer/LinuxPrinterPort.h"

namespace brugnafo {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int writeAll(PrinterPort& port, const std::string& bytes) {
  for (char c : bytes) {
    const int code = port.writeByte(static_cast<std::uint8_t>(c));
    if (code != 0) return code;
  }
  return 0;
}

struct LinuxPrinterPortTest : ::testing::Test {
  fs::path folder;

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "printer-port-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override { fs::remove_all(folder); }
};

TEST_F(LinuxPrinterPortTest, AppendsToAFileAndCreatesAMissingOne) {
  const fs::path file = folder / "stampa.prn";
  {
    LinuxPrinterPort port(file.string());
    ASSERT_EQ(port.open(), 0);
    EXPECT_EQ(writeAll(port, std::string("uno\r\n\f\0\xFF", 8)), 0);
  }
  EXPECT_EQ(readAll(file), std::string("uno\r\n\f\0\xFF", 8));
  LinuxPrinterPort again(file.string());
  ASSERT_EQ(again.open(), 0);
  EXPECT_EQ(writeAll(again, "due"), 0);
  again.close();
  EXPECT_EQ(readAll(file), std::string("uno\r\n\f\0\xFF", 8) + "due");
}

TEST_F(LinuxPrinterPortTest, AFileGetsTheJobInLargeWritesAndWholeAtTheHandOver) {
  const fs::path file = folder / "stampa.prn";
  LinuxPrinterPort port(file.string());
  ASSERT_EQ(port.open(), 0);
  ASSERT_EQ(writeAll(port, "ab"), 0);
  ASSERT_EQ(port.finishJob(), 0);
  EXPECT_EQ(readAll(file), "ab");
  // A long job goes out as it is made, a large write at a time.
  const std::string job(3 * LinuxPrinterPort::kWriteSize + 5, 'x');
  ASSERT_EQ(writeAll(port, job), 0);
  EXPECT_GE(readAll(file).size(), 2 + 3 * LinuxPrinterPort::kWriteSize);
  ASSERT_EQ(port.finishJob(), 0);
  EXPECT_EQ(readAll(file), "ab" + job);
}

// A device keeps its byte-wise checks: each byte is written, and told, at once.
TEST_F(LinuxPrinterPortTest, ADeviceTakesEachByteAtOnce) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  LinuxPrinterPort port(ttyname(slave));
  ASSERT_EQ(port.open(), 0);
  ASSERT_EQ(port.writeByte('a'), 0);
  char byte = 0;
  EXPECT_EQ(::read(master, &byte, 1), 1);  // there before the job ends
  EXPECT_EQ(byte, 'a');
  port.close();
  ::close(slave);
  ::close(master);
}

TEST_F(LinuxPrinterPortTest, NoPrinterToOpenIsDeviceUnavailable) {
  const std::string missingDevice = "/dev/brugnafo-no-such-printer";
  ASSERT_FALSE(fs::exists(missingDevice));
  for (const std::string& path : {missingDevice, (folder / "no-folder" / "file").string()}) {
    LinuxPrinterPort port(path);
    EXPECT_EQ(port.open(), 68) << path;
    EXPECT_EQ(port.writeByte('x'), 68) << path;
    EXPECT_FALSE(fs::exists(path)) << path;
  }
}

TEST_F(LinuxPrinterPortTest, RelativePathIntoDevIsNotCreated) {
  const fs::path cwd = fs::current_path();
  fs::current_path(folder);
  const fs::path relative = fs::relative("/dev", folder) / "brugnafo-no-such-printer";
  LinuxPrinterPort port(relative.string());
  const int code = port.open();
  fs::current_path(cwd);
  EXPECT_EQ(code, 68);
  EXPECT_FALSE(fs::exists("/dev/brugnafo-no-such-printer"));
}

TEST_F(LinuxPrinterPortTest, FullDiskIsOutOfPaper) {
  LinuxPrinterPort port("/dev/full");
  ASSERT_EQ(port.open(), 0);
  EXPECT_EQ(port.writeByte('x'), 27);
}

TEST_F(LinuxPrinterPortTest, NullDeviceTakesEverything) {
  LinuxPrinterPort port("/dev/null");
  ASSERT_EQ(port.open(), 0);
  EXPECT_EQ(writeAll(port, "Stampa file [ 00]\r\n"), 0);
}

TEST_F(LinuxPrinterPortTest, PipeWithoutReaderIsNoPrinter) {
  const fs::path fifo = folder / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  LinuxPrinterPort port(fifo.string());
  EXPECT_EQ(port.open(), 68);
}

struct PipePrinter : LinuxPrinterPortTest {
  fs::path fifo;
  int reader = -1;

  void SetUp() override {
    LinuxPrinterPortTest::SetUp();
    fifo = folder / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    fcntl(reader, F_SETPIPE_SZ, 4096);  // a small pipe fills quickly
  }
  void TearDown() override {
    if (reader >= 0) ::close(reader);
    LinuxPrinterPortTest::TearDown();
  }
  std::string drain() {
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    return bytes;
  }
};

TEST_F(PipePrinter, BytesReachTheReader) {
  LinuxPrinterPort port(fifo.string(), 0);
  ASSERT_EQ(port.open(), 0);
  EXPECT_EQ(writeAll(port, "Stampo\r\n"), 0);
  EXPECT_EQ(port.finishJob(), 0);
  EXPECT_EQ(drain(), "Stampo\r\n");
}

// A pipe that takes nothing by the deadline is off line; the bytes it did not take wait, and
// once it is read again every byte taken reaches it once, in order.
TEST_F(PipePrinter, BytesNotTakenByTheDeadlineAreOffLineAndGoOutOnceAtTheRetry) {
  LinuxPrinterPort port(fifo.string(), 0);
  ASSERT_EQ(port.open(), 0);
  int code = 0;
  std::string taken;
  while ((code = port.writeByte(static_cast<std::uint8_t>('a' + taken.size() % 26))) == 0) {
    taken += static_cast<char>('a' + taken.size() % 26);  // until the pipe is full
  }
  EXPECT_EQ(code, 24);
  std::string received = drain();
  EXPECT_LT(received.size(), taken.size());
  for (int attempt = 0; attempt < 1000 && port.finishJob() != 0; ++attempt) received += drain();
  received += drain();
  EXPECT_EQ(received, taken);
}

TEST_F(PipePrinter, AReaderThatHasGoneIsAnIoErrorAndDoesNotEndTheProgram) {
  LinuxPrinterPort port(fifo.string(), 0);
  ASSERT_EQ(port.open(), 0);
  ::close(reader);
  reader = -1;
  EXPECT_EQ(port.writeByte('x'), 0);
  EXPECT_EQ(port.finishJob(), 57);
  EXPECT_EQ(port.finishJob(), 57);
}

TEST_F(LinuxPrinterPortTest, ALinkIsFollowedToItsEndBeforeAnythingIsCreated) {
  const std::string device = "/dev/brugnafo-no-such-printer-" + std::to_string(::getpid());
  ASSERT_FALSE(fs::exists(device));
  fs::create_symlink(device, folder / "into-dev");
  fs::create_symlink(folder / "into-dev", folder / "chain-into-dev");
  fs::create_symlink("loop-b", folder / "loop-a");
  fs::create_symlink("loop-a", folder / "loop-b");
  fs::create_symlink(folder / "missing-folder" / "file", folder / "into-nowhere");
  struct Case {
    const char* name;
    int code;
  };
  for (const Case c : {Case{"into-dev", 68}, Case{"chain-into-dev", 68}, Case{"into-nowhere", 68},
                       Case{"loop-a", 57}}) {  // a loop is the I/O error ELOOP
    LinuxPrinterPort port((folder / c.name).string());
    EXPECT_EQ(port.open(), c.code) << c.name;
    EXPECT_FALSE(fs::exists(device)) << c.name;
  }
  EXPECT_FALSE(fs::exists(folder / "missing-folder"));

  // A dangling link to a file elsewhere creates that file, a regular one, through no link.
  fs::create_directory(folder / "prints");
  fs::create_symlink("prints/today.prn", folder / "printer");
  LinuxPrinterPort port((folder / "printer").string());
  ASSERT_EQ(port.open(), 0);
  ASSERT_EQ(writeAll(port, "ok"), 0);
  ASSERT_EQ(port.finishJob(), 0);
  EXPECT_TRUE(fs::is_symlink(folder / "printer"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "prints/today.prn")));
  EXPECT_EQ(readAll(folder / "prints/today.prn"), "ok");
}

// Relative settings and links are taken from the working folder and from the link's own folder,
// and ".." after a linked folder climbs out of where that link leads, as the kernel does.
TEST_F(LinuxPrinterPortTest, AMissingFileIsCreatedWhereTheKernelResolvesItsName) {
  fs::create_directories(folder / "deep" / "er");
  fs::create_directory(folder / "links");
  fs::create_directory_symlink("deep/er", folder / "to-er");
  fs::create_symlink("../to-er/../from-link.prn", folder / "links" / "up-and-over");
  struct Case {
    const char* setting;  // relative to `folder`, the working folder
    const char* created;  // where the file appears, relative to `folder`; empty for none
    int code;
  };
  const fs::path cwd = fs::current_path();
  fs::current_path(folder);
  for (const Case c :
       {Case{"bare.prn", "bare.prn", 0}, Case{"to-er/../climbed.prn", "deep/climbed.prn", 0},
        Case{"links/up-and-over", "deep/from-link.prn", 0}, Case{"no-such-folder/", "", 68}}) {
    LinuxPrinterPort port(c.setting);
    EXPECT_EQ(port.open(), c.code) << c.setting;
    port.close();
    if (*c.created != '\0') {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / c.created))) << c.setting;
    }
  }
  fs::current_path(cwd);
  EXPECT_FALSE(fs::exists(folder / "climbed.prn"));  // not by the letters alone
  EXPECT_FALSE(fs::exists(folder / "from-link.prn"));
  EXPECT_FALSE(fs::exists(folder / "no-such-folder"));
}

TEST_F(LinuxPrinterPortTest, AFileDeletedBetweenJobsIsMadeAfreshAtItsPath) {
  const fs::path file = folder / "stampa.prn";
  LinuxPrinterPort port(file.string());
  ASSERT_EQ(port.open(), 0);
  ASSERT_EQ(writeAll(port, "uno"), 0);
  ASSERT_EQ(port.finishJob(), 0);
  fs::remove(file);
  ASSERT_EQ(writeAll(port, "due"), 0);
  ASSERT_EQ(port.finishJob(), 0);
  EXPECT_EQ(readAll(file), "due");

  // Replaced by another file between jobs: the job goes to the file now at the path.
  fs::rename(file, folder / "old.prn");
  std::ofstream(file) << "new:";
  ASSERT_EQ(writeAll(port, "tre"), 0);
  ASSERT_EQ(port.finishJob(), 0);
  EXPECT_EQ(readAll(file), "new:tre");
  EXPECT_EQ(readAll(folder / "old.prn"), "due");
}

TEST_F(LinuxPrinterPortTest, AFileLostWithinAJobIsReportedAndTheRetryWritesAtItsPath) {
  const fs::path sub = folder / "sub";
  fs::create_directory(sub);
  const fs::path file = sub / "stampa.prn";
  LinuxPrinterPort port(file.string());
  ASSERT_EQ(port.open(), 0);
  ASSERT_EQ(writeAll(port, "uno"), 0);
  fs::remove_all(sub);              // the file and its folder go
  EXPECT_EQ(port.finishJob(), 57);  // the prompt tells it
  EXPECT_EQ(port.finishJob(), 57);  // and again while the folder is missing
  EXPECT_FALSE(fs::exists(sub));
  fs::create_directory(sub);
  EXPECT_EQ(port.finishJob(), 0);  // the retry after the folder is back: nothing taken is lost
  EXPECT_EQ(readAll(file), "uno");
}

TEST_F(LinuxPrinterPortTest, TheReadersOwnTerminalIsNoPrinter) {
  LinuxPrinterPort tty("/dev/tty");
  EXPECT_EQ(tty.open(), 68);

  // A terminal on standard output, by its own name and through a link, in a child process.
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string name = ttyname(slave);
  fs::create_symlink(name, folder / "looks-like-a-file");
  const pid_t child = fork();
  if (child == 0) {
    dup2(slave, STDOUT_FILENO);
    int codes = 0;
    for (const std::string& path :
         {name, (folder / "looks-like-a-file").string(), std::string("/proc/self/fd/1")}) {
      LinuxPrinterPort port(path);
      codes = codes * 100 + port.open();
    }
    _exit(codes == 686868 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  char buffer[16];
  fcntl(master, F_SETFL, O_NONBLOCK);
  EXPECT_EQ(::read(master, buffer, sizeof buffer), -1);  // nothing was written to it
  ::close(slave);
  ::close(master);

  // Another terminal, not the reader's, is a printer like any device.
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  LinuxPrinterPort other(ttyname(slave));
  EXPECT_EQ(other.open(), 0);
  other.close();
  ::close(slave);
  ::close(master);
}

TEST_F(LinuxPrinterPortTest, AFileAtTheSizeLimitIsAnIoErrorAndDoesNotEndTheProgram) {
  const fs::path file = folder / "stampa.prn";
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  LinuxPrinterPort port(file.string());
  const int opened = port.open();
  const int taken = writeAll(port, "abcde");
  const int refused = port.finishJob();
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(taken, 0);
  EXPECT_EQ(refused, 57);
  EXPECT_EQ(readAll(file), "abcd");
}

TEST(PrinterCodes, FromErrno) {
  struct Case {
    int error;
    int code;
  };
  for (const Case c : {Case{ENOSPC, 27}, Case{ENOENT, 68}, Case{ENXIO, 68}, Case{ENODEV, 68},
                       Case{EIO, 57}, Case{EACCES, 57}, Case{EBUSY, 57}, Case{EPIPE, 57}}) {
    EXPECT_EQ(printerCodeFromErrno(c.error), c.code) << c.error;
  }
}

TEST(PrinterCodes, FromStatusRegister) {
  constexpr int ready = LP_PSELECD | LP_PERRORP;  // selected, no error (active low)
  struct Case {
    int status;
    int fallback;
    int code;
  };
  for (const Case c : {
           Case{ready | LP_POUTPA, 57, 27},
           Case{LP_POUTPA, 24, 27},   // paper out wins over the other conditions
           Case{LP_PERRORP, 57, 24},  // not selected
           Case{0, 57, 24},
           Case{LP_PSELECD, 24, 25},  // error line active
           Case{ready, 57, 57},
           Case{ready, 24, 24},
           Case{ready | LP_PBUSY | LP_PACK, 57, 57},
       }) {
    EXPECT_EQ(printerCodeFromStatus(c.status, c.fallback), c.code) << c.status;
  }
}

}  // namespace
}  // namespace brugnafo
