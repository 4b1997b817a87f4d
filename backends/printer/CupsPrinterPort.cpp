// The print-service port: queue look-up, state checks, and each job handed over as one Print-Job.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/printer/CupsPrinterPort.h"

#include <cups/cups.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backends/printer/QueueState.h"

namespace brugnafo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kWaitStepSeconds = 0.1;
constexpr const char* kJobName = "BRUGNAFO";

// The service may ask for a password; the reader never does, so such a request just fails.
const char* refusePassword(const char*, http_t*, const char*, const char*, void*) {
  return nullptr;
}

// libcups asks this while it waits on the service: go on waiting until the deadline.
int beforeDeadline(http_t*, void* data) {
  return Clock::now() < *static_cast<const Clock::time_point*>(data) ? 1 : 0;
}

// One connection to the service with a deadline for everything done over it.
class Connection {
 public:
  explicit Connection(double seconds)
      : deadline_(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(seconds))) {
    cupsSetPasswordCB2(refusePassword, nullptr);
    cupsSetServer(nullptr);  // the server as the settings name it now, not as first read
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    int cancel = 0;
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         milliseconds > 0 ? static_cast<int>(milliseconds) : 1, &cancel);
    if (http_ != nullptr) httpSetTimeout(http_, kWaitStepSeconds, beforeDeadline, &deadline_);
  }
  ~Connection() {
    if (http_ != nullptr) httpClose(http_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  http_t* get() const noexcept { return http_; }

 private:
  Clock::time_point deadline_;
  http_t* http_ = nullptr;
};

// Frees an IPP message when it goes out of scope.
struct IppMessage {
  ipp_t* message;
  explicit IppMessage(ipp_t* m) : message(m) {}
  ~IppMessage() { ippDelete(message); }
  IppMessage(const IppMessage&) = delete;
  IppMessage& operator=(const IppMessage&) = delete;
};

std::string printerUri(const std::string& queue) {
  std::array<char, HTTP_MAX_URI> uri{};
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri.data(), static_cast<int>(uri.size()), "ipp", nullptr,
                   "localhost", ippPort(), "/printers/%s", queue.c_str());
  return uri.data();
}

ipp_t* newPrinterRequest(ipp_op_t operation, const std::string& queue) {
  ipp_t* request = ippNewRequest(operation);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               printerUri(queue).c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  return request;
}

// The error number of a request that failed with the status: 68 for no such queue, else 57.
int codeFromStatus(ipp_status_t status) {
  return status == IPP_STATUS_ERROR_NOT_FOUND ? ErrorCode::DeviceUnavailable
                                              : ErrorCode::DeviceIoError;
}

// Reads the queue's state and answers its error number (0 when a job may print).
int readQueueState(const Connection& service, const std::string& queue) {
  if (service.get() == nullptr) return ErrorCode::DeviceIoError;
  ipp_t* request = newPrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, queue);
  static const char* const kWanted[] = {"printer-state", "printer-state-reasons",
                                        "printer-is-accepting-jobs"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr,
                kWanted);
  IppMessage response(cupsDoRequest(service.get(), request, "/"));
  if (response.message == nullptr) return codeFromStatus(cupsLastError());
  const ipp_status_t status = ippGetStatusCode(response.message);
  if (status > IPP_STATUS_OK_CONFLICTING) return codeFromStatus(status);

  ipp_attribute_t* state = ippFindAttribute(response.message, "printer-state", IPP_TAG_ENUM);
  ipp_attribute_t* accepting =
      ippFindAttribute(response.message, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  ipp_attribute_t* reasons =
      ippFindAttribute(response.message, "printer-state-reasons", IPP_TAG_KEYWORD);
  std::vector<std::string> reasonTexts;
  for (int i = 0; reasons != nullptr && i < ippGetCount(reasons); ++i) {
    if (const char* text = ippGetString(reasons, i, nullptr)) reasonTexts.emplace_back(text);
  }
  return printerCodeFromQueueState(
      state != nullptr ? ippGetInteger(state, 0) : QueueStateValue::Idle, reasonTexts,
      accepting == nullptr || ippGetBoolean(accepting, 0));
}

// The name of the service's default queue (the user's own choice first); empty when none.
std::string defaultQueue(const Connection& service, int& code) {
  cups_dest_t* dest = cupsGetNamedDest(service.get(), nullptr, nullptr);
  if (dest == nullptr) {
    const ipp_status_t status = cupsLastError();
    code = status <= IPP_STATUS_OK_CONFLICTING || status == IPP_STATUS_ERROR_NOT_FOUND
               ? ErrorCode::DeviceUnavailable
               : ErrorCode::DeviceIoError;
    return {};
  }
  std::string name = dest->name;
  cupsFreeDests(1, dest);
  code = 0;
  return name;
}

// The job's bytes in an anonymous memory file, read from its start; -1 when none can be made.
int jobFile(const std::string& bytes) {
  const int fd = ::memfd_create("brugnafo-job", MFD_CLOEXEC);
  if (fd < 0) return -1;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// Sends the whole job in one Print-Job request; the service makes a job of it only once every
// byte has arrived. Answers the job's number, or 0 when the job was not taken.
int sendPrintJob(const Connection& service, const std::string& queue, const std::string& bytes,
                 PrintoutEncoding encoding) {
  const int file = jobFile(bytes);
  if (file < 0) return 0;
  ipp_t* request = newPrinterRequest(IPP_OP_PRINT_JOB, queue);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, kJobName);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
               documentFormat(encoding));
  const std::string resource = "/printers/" + queue;
  IppMessage response(cupsDoIORequest(service.get(), request, resource.c_str(), file, -1));
  ::close(file);
  if (response.message == nullptr ||
      ippGetStatusCode(response.message) > IPP_STATUS_OK_CONFLICTING) {
    return 0;
  }
  ipp_attribute_t* id = ippFindAttribute(response.message, "job-id", IPP_TAG_INTEGER);
  return id != nullptr ? ippGetInteger(id, 0) : -1;
}

// A queue name as the service allows them: 1 to 127 printable characters without blanks,
// slashes, backslashes, "#", "?" or quotes. The name comes from the environment and ends up in a
// request line.
bool isQueueName(const std::string& name) {
  constexpr std::size_t kLongest = 127;
  constexpr std::string_view kForbidden = "/\\#?'\"";
  if (name.empty() || name.size() > kLongest) return false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == 127 || kForbidden.find(c) != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

CupsPrinterPort::CupsPrinterPort(Settings settings) : settings_(std::move(settings)) {}

CupsPrinterPort::~CupsPrinterPort() {
  close();
}

int CupsPrinterPort::open() {
  close();
  if (!settings_.queue.empty() && !isQueueName(settings_.queue)) {
    return ErrorCode::DeviceUnavailable;
  }
  Connection service(settings_.deadlineSeconds);
  if (service.get() == nullptr) return settings_.noServiceCode;
  std::string queue = settings_.queue;
  if (queue.empty()) {
    int code = 0;
    queue = defaultQueue(service, code);
    if (code != 0) return code;
  } else if (const int code = readQueueState(service, queue);
             code == ErrorCode::DeviceUnavailable || code == ErrorCode::DeviceIoError) {
    return code;  // no such queue, or no answer: faults of the queue wait for the job
  }
  queue_ = std::move(queue);
  open_ = true;
  return 0;
}

int CupsPrinterPort::writeByte(std::uint8_t byte) {
  if (!open_) return ErrorCode::DeviceUnavailable;
  if (!jobStarted_) {
    const int code = readQueueState(Connection(settings_.deadlineSeconds), queue_);
    if (code != 0) return code;
    jobStarted_ = true;
    job_.clear();
  }
  appendPrintoutByte(job_, byte, settings_.encoding);
  return 0;
}

int CupsPrinterPort::finishJob() {
  if (!open_ || !jobStarted_) return 0;
  const Connection service(settings_.deadlineSeconds);
  if (const int code = readQueueState(service, queue_); code != 0) return code;
  const int id = sendPrintJob(service, queue_, job_, settings_.encoding);
  if (id == 0) return ErrorCode::DeviceIoError;
  lastJobId_ = id;
  cancelJob();
  return 0;
}

void CupsPrinterPort::cancelJob() noexcept {
  job_.clear();
  jobStarted_ = false;
}

void CupsPrinterPort::close() noexcept {
  cancelJob();
  open_ = false;
}

}  // namespace brugnafo
