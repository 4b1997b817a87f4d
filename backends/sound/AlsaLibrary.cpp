// Loads libasound with dlopen at the first tone, and gives the sound back end its functions.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/sound/AlsaLibrary.h"

#include <alsa/asoundlib.h>

#include <cstdlib>

#include "backends/loading/LoadedLibrary.h"

namespace brugnafo {
namespace {

// The library's functions that AlsaSound.cpp calls, by their own names.
struct AlsaFunctions {
  // Each type is taken from the header's own declaration, so a table entry cannot drift from the
  // signature that callers compile against. The leading :: names the global function, not the
  // member of the same name. A new function needs a member here, a line in fill and a forwarding
  // definition in the extern "C" block.
  decltype(&::snd_lib_error_set_handler) snd_lib_error_set_handler;
  decltype(&::snd_pcm_open) snd_pcm_open;
  decltype(&::snd_pcm_close) snd_pcm_close;
  decltype(&::snd_pcm_drop) snd_pcm_drop;
  decltype(&::snd_pcm_hw_params_sizeof) snd_pcm_hw_params_sizeof;
  decltype(&::snd_pcm_hw_params_any) snd_pcm_hw_params_any;
  decltype(&::snd_pcm_hw_params_set_access) snd_pcm_hw_params_set_access;
  decltype(&::snd_pcm_hw_params_set_format) snd_pcm_hw_params_set_format;
  decltype(&::snd_pcm_hw_params_set_channels_near) snd_pcm_hw_params_set_channels_near;
  decltype(&::snd_pcm_hw_params_set_rate_near) snd_pcm_hw_params_set_rate_near;
  decltype(&::snd_pcm_hw_params_set_period_size_near) snd_pcm_hw_params_set_period_size_near;
  decltype(&::snd_pcm_hw_params_set_buffer_size_near) snd_pcm_hw_params_set_buffer_size_near;
  decltype(&::snd_pcm_hw_params) snd_pcm_hw_params;
  decltype(&::snd_pcm_hw_params_get_period_size) snd_pcm_hw_params_get_period_size;
  decltype(&::snd_pcm_hw_params_get_buffer_size) snd_pcm_hw_params_get_buffer_size;
  decltype(&::snd_pcm_sw_params_sizeof) snd_pcm_sw_params_sizeof;
  decltype(&::snd_pcm_sw_params_current) snd_pcm_sw_params_current;
  decltype(&::snd_pcm_sw_params_set_start_threshold) snd_pcm_sw_params_set_start_threshold;
  decltype(&::snd_pcm_sw_params_set_avail_min) snd_pcm_sw_params_set_avail_min;
  decltype(&::snd_pcm_sw_params) snd_pcm_sw_params;
  decltype(&::snd_pcm_prepare) snd_pcm_prepare;
  decltype(&::snd_pcm_avail) snd_pcm_avail;
  decltype(&::snd_pcm_recover) snd_pcm_recover;
  decltype(&::snd_pcm_writei) snd_pcm_writei;
  decltype(&::snd_pcm_wait) snd_pcm_wait;
};

// The forwarding functions, loadAlsaLibrary and alsaLibraryFailure share this one object. It is
// constructed at the first call, not at program start, and the language makes that construction
// thread-safe.
LoadedLibrary<AlsaFunctions>& library() {
  static LoadedLibrary<AlsaFunctions> loaded("the sound library");
  return loaded;
}

// Each function in the version the headers describe, the one a link with the library binds:
// some hardware-parameter functions keep an older form beside it.
void fill(SymbolFinder& find, AlsaFunctions& f) {
  find("snd_lib_error_set_handler", f.snd_lib_error_set_handler, "ALSA_0.9");
  find("snd_pcm_open", f.snd_pcm_open, "ALSA_0.9");
  find("snd_pcm_close", f.snd_pcm_close, "ALSA_0.9");
  find("snd_pcm_drop", f.snd_pcm_drop, "ALSA_0.9");
  find("snd_pcm_hw_params_sizeof", f.snd_pcm_hw_params_sizeof, "ALSA_0.9");
  find("snd_pcm_hw_params_any", f.snd_pcm_hw_params_any, "ALSA_0.9");
  find("snd_pcm_hw_params_set_access", f.snd_pcm_hw_params_set_access, "ALSA_0.9");
  find("snd_pcm_hw_params_set_format", f.snd_pcm_hw_params_set_format, "ALSA_0.9");
  // The label must match the signature. Under ALSA_0.9 this name is the older form, which takes
  // the wanted value itself where the header's form takes a pointer to it; bound to that one, a
  // call would pass an address as a channel count.
  find("snd_pcm_hw_params_set_channels_near", f.snd_pcm_hw_params_set_channels_near,
       "ALSA_0.9.0rc4");
  find("snd_pcm_hw_params_set_rate_near", f.snd_pcm_hw_params_set_rate_near, "ALSA_0.9.0rc4");
  find("snd_pcm_hw_params_set_period_size_near", f.snd_pcm_hw_params_set_period_size_near,
       "ALSA_0.9.0rc4");
  find("snd_pcm_hw_params_set_buffer_size_near", f.snd_pcm_hw_params_set_buffer_size_near,
       "ALSA_0.9.0rc4");
  // The label goes with the function, not with its prefix: this one and the access and format
  // setters stay at ALSA_0.9 among neighbours that do not.
  find("snd_pcm_hw_params", f.snd_pcm_hw_params, "ALSA_0.9");
  // The older form of this getter returns the size itself; the header's form returns a status and
  // stores the size through a pointer, as the next one does too.
  find("snd_pcm_hw_params_get_period_size", f.snd_pcm_hw_params_get_period_size, "ALSA_0.9.0rc4");
  find("snd_pcm_hw_params_get_buffer_size", f.snd_pcm_hw_params_get_buffer_size, "ALSA_0.9.0rc4");
  find("snd_pcm_sw_params_sizeof", f.snd_pcm_sw_params_sizeof, "ALSA_0.9");
  find("snd_pcm_sw_params_current", f.snd_pcm_sw_params_current, "ALSA_0.9");
  find("snd_pcm_sw_params_set_start_threshold", f.snd_pcm_sw_params_set_start_threshold,
       "ALSA_0.9");
  find("snd_pcm_sw_params_set_avail_min", f.snd_pcm_sw_params_set_avail_min, "ALSA_0.9");
  find("snd_pcm_sw_params", f.snd_pcm_sw_params, "ALSA_0.9");
  find("snd_pcm_prepare", f.snd_pcm_prepare, "ALSA_0.9");
  find("snd_pcm_avail", f.snd_pcm_avail, "ALSA_0.9");
  find("snd_pcm_recover", f.snd_pcm_recover, "ALSA_0.9");
  find("snd_pcm_writei", f.snd_pcm_writei, "ALSA_0.9");
  find("snd_pcm_wait", f.snd_pcm_wait, "ALSA_0.9");
}

// The loaded library's function `member`. AlsaSound::open loads the library before any other
// call and never opens a device without it, and the library is never unloaded: a call here
// without it is a fault of the program's own.
template <typename Function>
Function alsaFunction(Function AlsaFunctions::*member) {
  // Every forwarded call passes here first. Some of the functions return a size_t, which has no
  // negative value to report a missing library with, so the process ends instead of a null or
  // stale pointer being called.
  if (!loadAlsaLibrary()) std::abort();
  // The caller hands over a pointer to member, which is only a position in the table, so the
  // function pointer itself is read here, after loading has succeeded. The caller then applies its
  // own arguments to it.
  return library().table().*member;
}

}  // namespace

bool loadAlsaLibrary(const char* name) noexcept {
  // fill is handed over, not called here: load decides whether the table has to be filled.
  return library().load(name, fill);
}

// Asks library() directly and not through alsaFunction, so that a caller can learn why loading
// failed without reaching the abort there.
const std::string& alsaLibraryFailure() noexcept {
  return library().failure();
}

}  // namespace brugnafo

// The functions AlsaSound.cpp calls, as <alsa/asoundlib.h> declares them.
using brugnafo::alsaFunction;
using brugnafo::AlsaFunctions;

extern "C" {

// From here on the definitions take the place of the library's at link time. Each body must go
// through the table: the plain name inside it would mean the function itself and recurse without
// end.
int snd_lib_error_set_handler(snd_lib_error_handler_t handler) {
  return alsaFunction(&AlsaFunctions::snd_lib_error_set_handler)(handler);
}

// The handle stored in *pcm belongs to the loaded library, and the other calls take it back
// through the same table.
int snd_pcm_open(snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream, int mode) {
  return alsaFunction(&AlsaFunctions::snd_pcm_open)(pcm, name, stream, mode);
}

int snd_pcm_close(snd_pcm_t* pcm) {
  return alsaFunction(&AlsaFunctions::snd_pcm_close)(pcm);
}

// Stops at once and discards the frames still queued; the device needs snd_pcm_prepare before it
// can play again.
int snd_pcm_drop(snd_pcm_t* pcm) {
  return alsaFunction(&AlsaFunctions::snd_pcm_drop)(pcm);
}

// The parameter structure is opaque, so only the loaded library knows its size. The header's
// snd_pcm_hw_params_alloca macro calls this function, so it can be needed where no source line
// names it.
size_t snd_pcm_hw_params_sizeof() {
  return alsaFunction(&AlsaFunctions::snd_pcm_hw_params_sizeof)();
}

int snd_pcm_hw_params_any(snd_pcm_t* pcm, snd_pcm_hw_params_t* params) {
  return alsaFunction(&AlsaFunctions::snd_pcm_hw_params_any)(pcm, params);
}

int snd_pcm_hw_params_set_access(snd_pcm_t* pcm, snd_pcm_hw_params_t* params,
                                 snd_pcm_access_t access) {
  return alsaFunction(&AlsaFunctions::snd_pcm_hw_params_set_access)(pcm, params, access);
}

int snd_pcm_hw_params_set_format(snd_pcm_t* pcm, snd_pcm_hw_params_t* params,
                                 snd_pcm_format_t val) {
  return alsaFunction(&AlsaFunctions::snd_pcm_hw_params_set_format)(pcm, params, val);
}

// val goes both ways: where 1 channel is asked for and the device offers only 2, *val comes back
// as 2. The caller must go on with the value returned.
int snd_pcm_hw_params_set_channels_near(snd_pcm_t* pcm, snd_pcm_hw_params_t* params,
                                        unsigned int* val) {
  return alsaFunction(&AlsaFunctions::snd_pcm_hw_params_set_channels_near)(pcm, params, val);
}

int snd_pcm_hw_params_set_rate_near(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, unsigned int* val,
                                    int* dir) {
  return alsaFunction(&AlsaFunctions::snd_pcm_hw_params_set_rate_near)(pcm, params, val, dir);
}

int snd_pcm_hw_params_set_period_size_near(snd_pcm_t* pcm, snd_pcm_hw_params_t* params,
                                           snd_pcm_uframes_t* val, int* dir) {
  return alsaFunction(&AlsaFunctions::snd_pcm_hw_params_set_period_size_near)(pcm, params, val,
                                                                              dir);
}

int snd_pcm_hw_params_set_buffer_size_near(snd_pcm_t* pcm, snd_pcm_hw_params_t* params,
                                           snd_pcm_uframes_t* val) {
  return alsaFunction(&AlsaFunctions::snd_pcm_hw_params_set_buffer_size_near)(pcm, params, val);
}

int snd_pcm_hw_params(snd_pcm_t* pcm, snd_pcm_hw_params_t* params) {
  return alsaFunction(&AlsaFunctions::snd_pcm_hw_params)(pcm, params);
}

int snd_pcm_hw_params_get_period_size(const snd_pcm_hw_params_t* params, snd_pcm_uframes_t* frames,
                                      int* dir) {
  return alsaFunction(&AlsaFunctions::snd_pcm_hw_params_get_period_size)(params, frames, dir);
}

int snd_pcm_hw_params_get_buffer_size(const snd_pcm_hw_params_t* params, snd_pcm_uframes_t* val) {
  return alsaFunction(&AlsaFunctions::snd_pcm_hw_params_get_buffer_size)(params, val);
}

size_t snd_pcm_sw_params_sizeof() {
  return alsaFunction(&AlsaFunctions::snd_pcm_sw_params_sizeof)();
}

int snd_pcm_sw_params_current(snd_pcm_t* pcm, snd_pcm_sw_params_t* params) {
  return alsaFunction(&AlsaFunctions::snd_pcm_sw_params_current)(pcm, params);
}

// Counted in frames: playback starts by itself once this many are queued.
int snd_pcm_sw_params_set_start_threshold(snd_pcm_t* pcm, snd_pcm_sw_params_t* params,
                                          snd_pcm_uframes_t val) {
  return alsaFunction(&AlsaFunctions::snd_pcm_sw_params_set_start_threshold)(pcm, params, val);
}

int snd_pcm_sw_params_set_avail_min(snd_pcm_t* pcm, snd_pcm_sw_params_t* params,
                                    snd_pcm_uframes_t val) {
  return alsaFunction(&AlsaFunctions::snd_pcm_sw_params_set_avail_min)(pcm, params, val);
}

int snd_pcm_sw_params(snd_pcm_t* pcm, snd_pcm_sw_params_t* params) {
  return alsaFunction(&AlsaFunctions::snd_pcm_sw_params)(pcm, params);
}

int snd_pcm_prepare(snd_pcm_t* pcm) {
  return alsaFunction(&AlsaFunctions::snd_pcm_prepare)(pcm);
}

// The result is signed because a negative value is an error code, not a count of frames.
snd_pcm_sframes_t snd_pcm_avail(snd_pcm_t* pcm) {
  return alsaFunction(&AlsaFunctions::snd_pcm_avail)(pcm);
}

int snd_pcm_recover(snd_pcm_t* pcm, int err, int silent) {
  return alsaFunction(&AlsaFunctions::snd_pcm_recover)(pcm, err, silent);
}

// size counts frames, not bytes: with 16-bit stereo a frame is 4 bytes, so a size of 100 reads 400
// bytes from buffer. The result may be smaller than size, or a negative error code that
// snd_pcm_recover can take.
snd_pcm_sframes_t snd_pcm_writei(snd_pcm_t* pcm, const void* buffer, snd_pcm_uframes_t size) {
  return alsaFunction(&AlsaFunctions::snd_pcm_writei)(pcm, buffer, size);
}

// timeout is in milliseconds; a result of 0 means that it ran out before the device was ready.
int snd_pcm_wait(snd_pcm_t* pcm, int timeout) {
  return alsaFunction(&AlsaFunctions::snd_pcm_wait)(pcm, timeout);
}

}  // extern "C"
