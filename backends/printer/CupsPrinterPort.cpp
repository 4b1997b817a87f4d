// The print-service port: queue look-up, state checks, and each job made first, then sent.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/printer/CupsPrinterPort.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backends/printer/CupsLibrary.h"
#include "backends/printer/QueueState.h"

namespace brugnafo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kWaitStepSeconds = 0.1;
constexpr const char* kJobName = "BRUGNAFO";
constexpr std::size_t kLongestJobName = 255;  // IPP's limit for a name, in bytes
constexpr int kCharactersPerInch = 12;
constexpr int kLinesPerInch = 7;
constexpr int kMarginPoints = 36;                         // half an inch
constexpr std::size_t kBlockSize = std::size_t{1} << 20;  // the job is held in blocks of 1 MiB
constexpr std::size_t kLongestByte = 4;                   // a byte as UTF-8 takes at most this
constexpr std::size_t kUploadStep = 16 * 1024;

// The IPP job-state values.
namespace JobStateValue {
constexpr int Canceled = 7;
constexpr int Aborted = 8;
}  // namespace JobStateValue

// What the service says of a job it was sent.
enum class JobFate {
  Printed,     // pending, held, processing or completed: the service has it whole
  NotPrinted,  // canceled, aborted, or unknown to the service
  Incomplete,  // the service has the job but not all of its document
  Unknown,     // no answer
};

// The service may ask for a password; the reader never does, so such a request just fails.
const char* refusePassword(const char*, http_t*, const char*, const char*, void*) {
  return nullptr;
}

// One connection to the service. Its deadline measures silence: the time since the connection
// was made, or since the last part of a request went out, whichever came last. An upload that
// keeps moving is never cut short, however long it takes.
class Connection {
 public:
  Connection(const CupsLibrary& cups, double seconds)
      : cups_(cups),
        silence_(
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds))),
        lastProgress_(Clock::now()) {
    cups.setPasswordCB2(refusePassword, nullptr);
    cups.setServer(nullptr);  // the server as the settings name it now, not as first read
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(silence_).count();
    int cancel = 0;
    http_ = cups.connect(cups.server(), cups.port(), nullptr, AF_UNSPEC, cups.encryption(), 1,
                         milliseconds > 0 ? static_cast<int>(milliseconds) : 1, &cancel);
    if (http_ != nullptr) cups.setTimeout(http_, kWaitStepSeconds, stillWaiting, this);
  }
  ~Connection() {
    if (http_ != nullptr) cups_.close(http_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  http_t* get() const noexcept { return http_; }
  const CupsLibrary& cups() const noexcept { return cups_; }
  // Something went out or came in: the silence starts again.
  void progressed() noexcept { lastProgress_ = Clock::now(); }

 private:
  // libcups asks this while it waits on the service: go on until the silence is too long.
  // Bytes already written but still on their way (in the socket's send queue) count as an
  // upload that moves for as long as that queue shrinks.
  static int stillWaiting(http_t* http, void* data) {
    auto* self = static_cast<Connection*>(data);
    int queued = 0;
    if (::ioctl(self->cups_.fd(http), SIOCOUTQ, &queued) == 0 && queued != self->lastQueued_) {
      self->lastQueued_ = queued;
      if (queued > 0) self->progressed();
    }
    return Clock::now() - self->lastProgress_ < self->silence_ ? 1 : 0;
  }

  const CupsLibrary& cups_;
  Clock::duration silence_;
  Clock::time_point lastProgress_;
  int lastQueued_ = 0;
  http_t* http_ = nullptr;
};

// Frees an IPP message when it goes out of scope.
class IppMessage {
 public:
  IppMessage(const CupsLibrary& cups, ipp_t* message) : cups_(cups), message_(message) {}
  ~IppMessage() { cups_.deleteMessage(message_); }
  IppMessage(const IppMessage&) = delete;
  IppMessage& operator=(const IppMessage&) = delete;
  ipp_t* get() const noexcept { return message_; }

 private:
  const CupsLibrary& cups_;
  ipp_t* message_;
};

std::string printerUri(const CupsLibrary& cups, const std::string& queue) {
  std::array<char, HTTP_MAX_URI> uri{};
  cups.assembleUri(HTTP_URI_CODING_ALL, uri.data(), static_cast<int>(uri.size()), "ipp", nullptr,
                   "localhost", cups.port(), "/printers/%s", queue.c_str());
  return uri.data();
}

ipp_t* newPrinterRequest(const CupsLibrary& cups, ipp_op_t operation, const std::string& queue) {
  ipp_t* request = cups.newRequest(operation);
  cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 printerUri(cups, queue).c_str());
  cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cups.user());
  return request;
}

ipp_t* newJobRequest(const CupsLibrary& cups, ipp_op_t operation, const std::string& queue,
                     int id) {
  ipp_t* request = newPrinterRequest(cups, operation, queue);
  cups.addInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
  return request;
}

bool succeeded(const CupsLibrary& cups, const IppMessage& response) {
  return response.get() != nullptr && cups.statusCode(response.get()) <= IPP_STATUS_OK_CONFLICTING;
}

// The error number of a request that failed with the status: 68 for no such queue, else 57.
int codeFromStatus(ipp_status_t status) {
  return status == IPP_STATUS_ERROR_NOT_FOUND ? ErrorCode::DeviceUnavailable
                                              : ErrorCode::DeviceIoError;
}

// Reads the queue's state and answers its error number (0 when a job may print).
int readQueueState(const Connection& service, const std::string& queue) {
  if (service.get() == nullptr) return ErrorCode::DeviceIoError;
  const CupsLibrary& cups = service.cups();
  ipp_t* request = newPrinterRequest(cups, IPP_OP_GET_PRINTER_ATTRIBUTES, queue);
  static const char* const kWanted[] = {"printer-state", "printer-state-reasons",
                                        "printer-is-accepting-jobs"};
  cups.addStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr,
                  kWanted);
  const IppMessage response(cups, cups.doRequest(service.get(), request, "/"));
  if (response.get() == nullptr) return codeFromStatus(cups.lastError());
  const ipp_status_t status = cups.statusCode(response.get());
  if (status > IPP_STATUS_OK_CONFLICTING) return codeFromStatus(status);

  ipp_attribute_t* state = cups.findAttribute(response.get(), "printer-state", IPP_TAG_ENUM);
  ipp_attribute_t* accepting =
      cups.findAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  ipp_attribute_t* reasons =
      cups.findAttribute(response.get(), "printer-state-reasons", IPP_TAG_KEYWORD);
  std::vector<std::string> reasonTexts;
  for (int i = 0; reasons != nullptr && i < cups.count(reasons); ++i) {
    if (const char* text = cups.string(reasons, i, nullptr)) reasonTexts.emplace_back(text);
  }
  return printerCodeFromQueueState(
      state != nullptr ? cups.integer(state, 0) : QueueStateValue::Idle, reasonTexts,
      accepting == nullptr || cups.boolean(accepting, 0));
}

// The name of the service's default queue (the user's own choice first); empty when none.
std::string defaultQueue(const Connection& service, int& code) {
  const CupsLibrary& cups = service.cups();
  cups_dest_t* dest = cups.getNamedDest(service.get(), nullptr, nullptr);
  if (dest == nullptr) {
    const ipp_status_t status = cups.lastError();
    code = status <= IPP_STATUS_OK_CONFLICTING || status == IPP_STATUS_ERROR_NOT_FOUND
               ? ErrorCode::DeviceUnavailable
               : ErrorCode::DeviceIoError;
    return {};
  }
  std::string name = dest->name;
  cups.freeDests(1, dest);
  code = 0;
  return name;
}

// Makes an empty job named `name` on the queue; its number, or 0 when the service made none.
// The text filter's options give a page of the printout room on a sheet whatever margins the
// queue's printer has: half an inch all round, 12 characters to the inch (80 columns are 6.7
// inches, within a Letter or A4 sheet's 7.5 or 7.3) and 7 lines to the inch (a page of 65
// lines within Letter's 70 or A4's 74). The bytes themselves are not touched.
int createJob(Connection& service, const std::string& queue, const std::string& name) {
  const CupsLibrary& cups = service.cups();
  service.progressed();
  ipp_t* request = newPrinterRequest(cups, IPP_OP_CREATE_JOB, queue);
  cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, name.c_str());
  cups.addInteger(request, IPP_TAG_JOB, IPP_TAG_INTEGER, "cpi", kCharactersPerInch);
  cups.addInteger(request, IPP_TAG_JOB, IPP_TAG_INTEGER, "lpi", kLinesPerInch);
  for (const char* margin : {"page-left", "page-right", "page-top", "page-bottom"}) {
    cups.addInteger(request, IPP_TAG_JOB, IPP_TAG_INTEGER, margin, kMarginPoints);
  }
  cups.addBoolean(request, IPP_TAG_JOB, "prettyprint", 0);
  const IppMessage response(cups, cups.doRequest(service.get(), request, "/"));
  if (!succeeded(cups, response)) return 0;
  ipp_attribute_t* id = cups.findAttribute(response.get(), "job-id", IPP_TAG_INTEGER);
  return id != nullptr ? cups.integer(id, 0) : 0;
}

enum class SendResult { Accepted, Refused, NoAnswer };

// Sends the job's bytes as its one and last document, a part at a time.
SendResult sendDocument(Connection& service, const std::string& queue, int id,
                        const std::vector<std::string>& blocks, PrintoutEncoding encoding) {
  const CupsLibrary& cups = service.cups();
  ipp_t* request = newJobRequest(cups, IPP_OP_SEND_DOCUMENT, queue, id);
  cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 documentFormat(encoding));
  cups.addBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
  const std::string resource = "/printers/" + queue;
  service.progressed();
  const http_status_t started =
      cups.sendRequest(service.get(), request, resource.c_str(), CUPS_LENGTH_VARIABLE);
  cups.deleteMessage(request);
  if (started != HTTP_STATUS_CONTINUE) return SendResult::NoAnswer;
  for (const std::string& block : blocks) {
    for (std::size_t done = 0; done < block.size(); done += kUploadStep) {
      const std::size_t part = std::min(kUploadStep, block.size() - done);
      if (cups.writeRequestData(service.get(), block.data() + done, part) != HTTP_STATUS_CONTINUE) {
        return SendResult::NoAnswer;
      }
      service.progressed();
    }
  }
  const IppMessage response(cups, cups.getResponse(service.get(), resource.c_str()));
  if (response.get() == nullptr) return SendResult::NoAnswer;
  return succeeded(cups, response) ? SendResult::Accepted : SendResult::Refused;
}

// Asks the service what became of job `id`.
JobFate askJobFate(Connection& service, const std::string& queue, int id) {
  if (service.get() == nullptr) return JobFate::Unknown;
  const CupsLibrary& cups = service.cups();
  ipp_t* request = newJobRequest(cups, IPP_OP_GET_JOB_ATTRIBUTES, queue, id);
  static const char* const kWanted[] = {"job-state", "job-state-reasons"};
  cups.addStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                  kWanted);
  const IppMessage response(cups, cups.doRequest(service.get(), request, "/"));
  if (response.get() == nullptr) {
    return cups.lastError() == IPP_STATUS_ERROR_NOT_FOUND ? JobFate::NotPrinted : JobFate::Unknown;
  }
  const ipp_status_t status = cups.statusCode(response.get());
  if (status == IPP_STATUS_ERROR_NOT_FOUND) return JobFate::NotPrinted;
  if (status > IPP_STATUS_OK_CONFLICTING) return JobFate::Unknown;
  ipp_attribute_t* state = cups.findAttribute(response.get(), "job-state", IPP_TAG_ENUM);
  if (state == nullptr) return JobFate::Unknown;
  const int value = cups.integer(state, 0);
  if (value == JobStateValue::Canceled || value == JobStateValue::Aborted) {
    return JobFate::NotPrinted;
  }
  // A job still waiting for its document is "job-incoming"; the document never arrived whole.
  ipp_attribute_t* reasons =
      cups.findAttribute(response.get(), "job-state-reasons", IPP_TAG_KEYWORD);
  for (int i = 0; reasons != nullptr && i < cups.count(reasons); ++i) {
    const char* text = cups.string(reasons, i, nullptr);
    if (text != nullptr && std::string_view(text) == "job-incoming") return JobFate::Incomplete;
  }
  return JobFate::Printed;
}

// Cancels job `id` if the service still has it; what the service answers changes nothing.
void cancelServiceJob(Connection& service, const std::string& queue, int id) {
  if (service.get() == nullptr) return;
  const CupsLibrary& cups = service.cups();
  service.progressed();
  const IppMessage response(
      cups, cups.doRequest(service.get(), newJobRequest(cups, IPP_OP_CANCEL_JOB, queue, id), "/"));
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
  cups_ = cupsLibrary(settings_.libraryName);
  if (cups_ == nullptr) return ErrorCode::DeviceUnavailable;  // no service to reach at all
  Connection service(*cups_, settings_.deadlineSeconds);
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
    const int code = readQueueState(Connection(*cups_, settings_.deadlineSeconds), queue_);
    if (code != 0) return code;
    jobStarted_ = true;
  }
  if (blocks_.empty() || blocks_.back().size() + kLongestByte > kBlockSize) {
    blocks_.emplace_back().reserve(kBlockSize);
  }
  appendPrintoutByte(blocks_.back(), byte, settings_.encoding);
  return 0;
}

int CupsPrinterPort::finishJob() {
  if (!open_ || !jobStarted_) return 0;
  if (jobId_ != 0) {
    // An earlier hand-over whose answer never came: print it only if the service lacks it.
    Connection asking(*cups_, settings_.deadlineSeconds);
    switch (askJobFate(asking, queue_, jobId_)) {
      case JobFate::Printed:
        return handedOver();
      case JobFate::Unknown:
        return ErrorCode::DeviceIoError;
      case JobFate::Incomplete:
        cancelServiceJob(asking, queue_, jobId_);
        break;
      case JobFate::NotPrinted:
        break;
    }
    jobId_ = 0;
  }
  {
    Connection service(*cups_, settings_.deadlineSeconds);
    if (const int code = readQueueState(service, queue_); code != 0) return code;
    // The job's number comes back before a byte of it is sent, so its fate can be asked.
    jobId_ = createJob(service, queue_, jobName_.empty() ? std::string(kJobName) : jobName_);
    if (jobId_ == 0) return ErrorCode::DeviceIoError;
    switch (sendDocument(service, queue_, jobId_, blocks_, settings_.encoding)) {
      case SendResult::Accepted:
        return handedOver();
      case SendResult::Refused:
        cancelServiceJob(service, queue_, jobId_);
        jobId_ = 0;
        return ErrorCode::DeviceIoError;
      case SendResult::NoAnswer:
        break;
    }
  }
  // The answer was late or lost: the service knows whether it has the job.
  Connection asking(*cups_, settings_.deadlineSeconds);
  switch (askJobFate(asking, queue_, jobId_)) {
    case JobFate::Printed:
      return handedOver();
    case JobFate::Incomplete:
      cancelServiceJob(asking, queue_, jobId_);
      jobId_ = 0;
      break;
    case JobFate::NotPrinted:
      jobId_ = 0;
      break;
    case JobFate::Unknown:
      break;  // asked again before anything is sent again
  }
  return ErrorCode::DeviceIoError;
}

void CupsPrinterPort::cancelJob() noexcept {
  if (jobId_ != 0 && cups_ != nullptr) {
    try {
      Connection service(*cups_, settings_.deadlineSeconds);
      cancelServiceJob(service, queue_, jobId_);
    } catch (...) {
      // Out of memory for the request: the job's fate stays the service's.
    }
  }
  jobId_ = 0;
  dropJob();
}

void CupsPrinterPort::close() noexcept {
  cancelJob();
  open_ = false;
}

int CupsPrinterPort::handedOver() noexcept {
  lastJobId_ = jobId_;
  jobId_ = 0;
  dropJob();
  return 0;
}

void CupsPrinterPort::nameJob(const std::string& name) {
  std::string kept;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= ' ' && byte != 127) kept += c;
  }
  if (kept.size() > kLongestJobName) {
    std::size_t end = kLongestJobName;
    // Cut before a character, never inside one (UTF-8 continuation bytes are 10xxxxxx).
    while (end > 0 && (static_cast<unsigned char>(kept[end]) & 0xC0) == 0x80) --end;
    kept.resize(end);
  }
  jobName_ = std::move(kept);
}

std::size_t CupsPrinterPort::heldBytes() const noexcept {
  std::size_t bytes = blocks_.capacity() * sizeof(std::string);
  for (const std::string& block : blocks_) bytes += block.capacity();
  return bytes;
}

// The job's memory is given back, not only emptied.
void CupsPrinterPort::dropJob() noexcept {
  std::vector<std::string>().swap(blocks_);
  jobStarted_ = false;
}

}  // namespace brugnafo
