// libasound as the sound back end uses it, loaded when the first tone is due.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

namespace brugnafo {

// The library's file name with its ABI version, as Debian's libasound2 installs it.
inline constexpr const char* kAlsaLibraryName = "libasound.so.2";

// The reader is not linked with libasound, so that a start maps no sound library before a tone
// is due. AlsaLibrary.cpp defines the functions of <alsa/asoundlib.h> that AlsaSound.cpp calls,
// with their own names and signatures (the compiler checks them against the header); each calls
// the library's function, in the version the header describes, through a table filled from the
// library loaded with dlopen. A call added in AlsaSound.cpp without its line in that table fails
// to link.

// Loads the library `name` (a fixed name of the program's own, never one from outside) unless
// it is the one loaded already; true when it is usable, else alsaLibraryFailure() says why.
bool loadAlsaLibrary(const char* name = kAlsaLibraryName) noexcept;
// Why the library asked for last cannot be used; empty while none has failed.
const std::string& alsaLibraryFailure() noexcept;

}  // namespace brugnafo
