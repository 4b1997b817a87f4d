// Loads libcups with dlopen and finds the functions the print-service port calls.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/printer/CupsLibrary.h"

#include <dlfcn.h>

namespace brugnafo {
namespace {

// Fills a table of function pointers from a shared library opened at run time and remembers the
// outcome. One static record holds the table, the name last tried and the failure text. A request
// with a new name goes through the loader, which looks up each symbol in turn; a repeat of the
// same name gets the remembered answer, good or bad, without touching the library again.
struct Loaded {
  CupsLibrary library{};
  std::string name;  // the library tried; empty before the first call
  bool tried = false;
  bool usable = false;
  std::string failure;
};

Loaded& loaded() {
  static Loaded state;
  return state;
}

// The field passed in fixes the pointer type for the cast. Only the first missing symbol is
// reported: if httpGetFd and ippDelete are both absent, the text names httpGetFd.
template <typename Function>
bool find(void* handle, const char* symbol, Function& function, std::string& failure) {
  function = reinterpret_cast<Function>(dlsym(handle, symbol));
  if (function == nullptr && failure.empty()) {
    failure = std::string("the print service's library has no ") + symbol;
  }
  return function != nullptr;
}

bool load(const char* name, CupsLibrary& l, std::string& failure) {
  // RTLD_NOW resolves the library's own undefined functions here, so a broken dependency fails the
  // load and not a later call.
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // Reading dlerror also clears it, so the text is taken once and kept.
    const char* why = dlerror();
    failure = std::string("cannot load the print service's library ") + name +
              (why != nullptr ? std::string(" (") + why + ")" : std::string());
    return false;
  }
  // &= does not short-circuit: after a miss the remaining look-ups still run, leaving no pointer
  // from an earlier library in the table.
  bool all = true;
  all &= find(handle, "cupsSetPasswordCB2", l.setPasswordCB2, failure);
  all &= find(handle, "cupsSetServer", l.setServer, failure);
  all &= find(handle, "cupsServer", l.server, failure);
  all &= find(handle, "cupsEncryption", l.encryption, failure);
  all &= find(handle, "cupsUser", l.user, failure);
  all &= find(handle, "ippPort", l.port, failure);
  all &= find(handle, "httpConnect2", l.connect, failure);
  all &= find(handle, "httpSetTimeout", l.setTimeout, failure);
  all &= find(handle, "httpClose", l.close, failure);
  all &= find(handle, "httpGetFd", l.fd, failure);
  all &= find(handle, "httpAssembleURIf", l.assembleUri, failure);
  all &= find(handle, "ippNewRequest", l.newRequest, failure);
  all &= find(handle, "ippDelete", l.deleteMessage, failure);
  all &= find(handle, "ippAddString", l.addString, failure);
  all &= find(handle, "ippAddStrings", l.addStrings, failure);
  all &= find(handle, "ippAddInteger", l.addInteger, failure);
  all &= find(handle, "ippAddBoolean", l.addBoolean, failure);
  all &= find(handle, "ippFindAttribute", l.findAttribute, failure);
  all &= find(handle, "ippGetCount", l.count, failure);
  all &= find(handle, "ippGetString", l.string, failure);
  all &= find(handle, "ippGetInteger", l.integer, failure);
  all &= find(handle, "ippGetBoolean", l.boolean, failure);
  all &= find(handle, "ippGetStatusCode", l.statusCode, failure);
  all &= find(handle, "cupsDoRequest", l.doRequest, failure);
  all &= find(handle, "cupsSendRequest", l.sendRequest, failure);
  all &= find(handle, "cupsWriteRequestData", l.writeRequestData, failure);
  all &= find(handle, "cupsGetResponse", l.getResponse, failure);
  all &= find(handle, "cupsLastError", l.lastError, failure);
  all &= find(handle, "cupsGetNamedDest", l.getNamedDest, failure);
  all &= find(handle, "cupsFreeDests", l.freeDests, failure);
  return all;  // the library stays loaded for the rest of the run either way
}

}  // namespace

const CupsLibrary* cupsLibrary(const char* name) noexcept {
  Loaded& state = loaded();
  // Asking for A, B, then A loads three times, since only the last name is remembered; each load
  // refills the same table.
  if (!state.tried || state.name != name) {
    state.tried = true;
    // Must come before the load, as find keeps a text that is already there.
    state.failure.clear();
    try {
      state.name = name;
      state.usable = load(name, state.library, state.failure);
    } catch (...) {
      state.usable = false;  // out of memory for the message: the service stays out of reach
    }
  }
  return state.usable ? &state.library : nullptr;
}

const std::string& cupsLibraryFailure() noexcept {
  return loaded().failure;
}

}  // namespace brugnafo
