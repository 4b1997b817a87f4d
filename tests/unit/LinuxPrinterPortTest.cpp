// The Linux printer port on files, missing devices, a full disk and pipes, and its decoding of
// errno values and printer status registers into error numbers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/lp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/printer/LinuxPrinterPort.h"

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

TEST_F(LinuxPrinterPortTest, EachTakenByteIsInTheFileAtOnce) {
  const fs::path file = folder / "stampa.prn";
  LinuxPrinterPort port(file.string());
  ASSERT_EQ(port.open(), 0);
  ASSERT_EQ(port.writeByte('a'), 0);
  EXPECT_EQ(readAll(file), "a");  // nothing waits in a buffer
  ASSERT_EQ(port.writeByte('b'), 0);
  EXPECT_EQ(readAll(file), "ab");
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
  EXPECT_EQ(drain(), "Stampo\r\n");
}

TEST_F(PipePrinter, AByteNotTakenByTheDeadlineIsOffLine) {
  LinuxPrinterPort port(fifo.string(), 0);
  ASSERT_EQ(port.open(), 0);
  int code = 0;
  std::size_t taken = 0;
  while ((code = port.writeByte('x')) == 0) ++taken;  // until the pipe is full
  EXPECT_EQ(code, 24);
  EXPECT_EQ(drain().size(), taken);
  EXPECT_EQ(port.writeByte('y'), 0);  // the printer takes bytes again
  EXPECT_EQ(drain(), "y");
}

TEST_F(PipePrinter, AReaderThatHasGoneIsAnIoErrorAndDoesNotEndTheProgram) {
  LinuxPrinterPort port(fifo.string(), 0);
  ASSERT_EQ(port.open(), 0);
  ::close(reader);
  reader = -1;
  EXPECT_EQ(port.writeByte('x'), 57);
  EXPECT_EQ(port.writeByte('x'), 57);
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
