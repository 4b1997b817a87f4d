// libcups as the print-service port uses it, loaded when the service is first needed.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cups/cups.h>

#include <string>

namespace brugnafo {

// The functions of libcups that the port calls, found in the library loaded with dlopen, so a
// reader who never prints never loads the service's library and its dependencies.
struct CupsLibrary {
  decltype(&::cupsSetPasswordCB2) setPasswordCB2;
  decltype(&::cupsSetServer) setServer;
  decltype(&::cupsServer) server;
  decltype(&::cupsEncryption) encryption;
  decltype(&::cupsUser) user;
  decltype(&::ippPort) port;
  decltype(&::httpConnect2) connect;
  decltype(&::httpSetTimeout) setTimeout;
  decltype(&::httpClose) close;
  decltype(&::httpGetFd) fd;
  decltype(&::httpAssembleURIf) assembleUri;
  decltype(&::ippNewRequest) newRequest;
  decltype(&::ippDelete) deleteMessage;
  decltype(&::ippAddString) addString;
  decltype(&::ippAddStrings) addStrings;
  decltype(&::ippAddInteger) addInteger;
  decltype(&::ippAddBoolean) addBoolean;
  decltype(&::ippFindAttribute) findAttribute;
  decltype(&::ippGetCount) count;
  decltype(&::ippGetString) string;
  decltype(&::ippGetInteger) integer;
  decltype(&::ippGetBoolean) boolean;
  decltype(&::ippGetStatusCode) statusCode;
  decltype(&::cupsDoRequest) doRequest;
  decltype(&::cupsSendRequest) sendRequest;
  decltype(&::cupsWriteRequestData) writeRequestData;
  decltype(&::cupsGetResponse) getResponse;
  decltype(&::cupsLastError) lastError;
  decltype(&::cupsGetNamedDest) getNamedDest;
  decltype(&::cupsFreeDests) freeDests;
};

// The library's file name with its ABI version, as Debian's libcups2 installs it.
inline constexpr const char* kCupsLibraryName = "libcups.so.2";

// The library `name` (a fixed name of the program's own, never one from outside), loaded at the
// first call and kept for the rest of the run; null when it cannot be loaded or lacks a
// function, and then cupsLibraryFailure() says why.
const CupsLibrary* cupsLibrary(const char* name = kCupsLibraryName) noexcept;
// Why the library asked for last could not be loaded; empty while none has failed.
const std::string& cupsLibraryFailure() noexcept;

}  // namespace brugnafo
