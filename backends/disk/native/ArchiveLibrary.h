// libarchive as the archive reader uses it, loaded when the first archive is opened.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

namespace brugnafo {

// The library's file name with its ABI version, as Debian installs it.
inline constexpr const char* kArchiveLibraryName = "libarchive.so.13";

// The reader is not linked with libarchive, so that a folder or an image disk never loads it
// and its eleven libraries. ArchiveLibrary.cpp defines the functions of <archive.h> and
// <archive_entry.h> that ArchiveFiles.cpp calls, with their own names and signatures (the
// compiler checks them against the headers); each calls the library's function through a table
// filled from the library loaded with dlopen at the first call. When the library cannot be
// loaded, or lacks a function, that first call throws DiskRefusal naming the Debian package.
// A call added in ArchiveFiles.cpp without its line in that table fails to link.

// Loads the library `name` (a fixed name of the program's own, never one from outside) unless
// it is the one loaded already; true when it is usable, else archiveLibraryFailure() says why.
// The archive functions load kArchiveLibraryName this way.
bool loadArchiveLibrary(const char* name = kArchiveLibraryName) noexcept;
// Why the library asked for last cannot be used, with the package that holds it; empty while
// none has failed.
const std::string& archiveLibraryFailure() noexcept;

}  // namespace brugnafo
