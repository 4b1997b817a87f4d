// Loads libcups with dlopen and finds the functions the print-service port calls.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/printer/CupsLibrary.h"

#include "backends/loading/LoadedLibrary.h"

namespace brugnafo {
namespace {

// Keeps one process-wide table of libcups function pointers, filled at run time. cupsLibrary()
// passes fill() to the shared loader and hands out the table only if loading succeeds;
// cupsLibraryFailure() reads the reason from that same loader. The loader is a function-local
// static, so it is built on first use.
LoadedLibrary<CupsLibrary>& library() {
  static LoadedLibrary<CupsLibrary> loaded("the print service's library");
  return loaded;
}

// The compiler cannot check a name in quotes against its member's type, so each pair must match
// the decltype in CupsLibrary; a new member needs a line here too.
void fill(SymbolFinder& find, CupsLibrary& f) {
  find("cupsSetPasswordCB2", f.setPasswordCB2);
  find("cupsSetServer", f.setServer);
  find("cupsServer", f.server);
  find("cupsEncryption", f.encryption);
  find("cupsUser", f.user);
  find("ippPort", f.port);
  find("httpConnect2", f.connect);
  find("httpSetTimeout", f.setTimeout);
  find("httpClose", f.close);
  find("httpGetFd", f.fd);
  find("httpAssembleURIf", f.assembleUri);
  find("ippNewRequest", f.newRequest);
  find("ippDelete", f.deleteMessage);
  find("ippAddString", f.addString);
  find("ippAddStrings", f.addStrings);
  find("ippAddInteger", f.addInteger);
  find("ippAddBoolean", f.addBoolean);
  find("ippFindAttribute", f.findAttribute);
  find("ippGetCount", f.count);
  find("ippGetString", f.string);
  find("ippGetInteger", f.integer);
  find("ippGetBoolean", f.boolean);
  find("ippGetStatusCode", f.statusCode);
  find("cupsDoRequest", f.doRequest);
  find("cupsSendRequest", f.sendRequest);
  find("cupsWriteRequestData", f.writeRequestData);
  find("cupsGetResponse", f.getResponse);
  find("cupsLastError", f.lastError);
  find("cupsGetNamedDest", f.getNamedDest);
  find("cupsFreeDests", f.freeDests);
}

}  // namespace

const CupsLibrary* cupsLibrary(const char* name) noexcept {
  // The table belongs to the static loader, so callers may keep the pointer but must not free it.
  return library().load(name, fill) ? &library().table() : nullptr;
}

const std::string& cupsLibraryFailure() noexcept {
  return library().failure();
}

}  // namespace brugnafo
