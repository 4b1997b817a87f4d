// Loads libarchive with dlopen at the first archive, and gives the archive reader its functions.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/disk/native/ArchiveLibrary.h"

#include <archive.h>
#include <archive_entry.h>

#include "backends/disk/DiskRefusal.h"
#include "backends/loading/LoadedLibrary.h"

namespace brugnafo {
namespace {

// The library's functions that the archive reader calls, by their own names.
struct ArchiveFunctions {
  // Each member's type is taken from the library's own header, and decltype does not evaluate its
  // operand, so naming a function here calls for no link with the library. A member needs two
  // partners below: its line in fill and its extern "C" definition. The table starts zeroed, and a
  // member left out of fill stays null without being reported, as foundAll() knows just the names
  // that were looked up.
  decltype(&::archive_error_string) archive_error_string;
  decltype(&::archive_read_new) archive_read_new;
  decltype(&::archive_read_free) archive_read_free;
  decltype(&::archive_read_support_format_zip) archive_read_support_format_zip;
  decltype(&::archive_read_support_format_7zip) archive_read_support_format_7zip;
  decltype(&::archive_read_support_format_lha) archive_read_support_format_lha;
  decltype(&::archive_read_support_format_rar) archive_read_support_format_rar;
  decltype(&::archive_read_support_format_rar5) archive_read_support_format_rar5;
  decltype(&::archive_read_support_format_tar) archive_read_support_format_tar;
  decltype(&::archive_read_support_format_cab) archive_read_support_format_cab;
  decltype(&::archive_read_support_format_iso9660) archive_read_support_format_iso9660;
  decltype(&::archive_read_support_format_cpio) archive_read_support_format_cpio;
  decltype(&::archive_read_support_format_ar) archive_read_support_format_ar;
  decltype(&::archive_read_support_format_xar) archive_read_support_format_xar;
  // Filters undo the compression around an archive, while formats read its entries: a .tar.gz
  // needs the gzip filter and the tar format together.
  decltype(&::archive_read_support_filter_gzip) archive_read_support_filter_gzip;
  decltype(&::archive_read_support_filter_bzip2) archive_read_support_filter_bzip2;
  decltype(&::archive_read_support_filter_xz) archive_read_support_filter_xz;
  decltype(&::archive_read_support_filter_lzma) archive_read_support_filter_lzma;
  decltype(&::archive_read_support_filter_zstd) archive_read_support_filter_zstd;
  decltype(&::archive_read_support_filter_compress) archive_read_support_filter_compress;
  decltype(&::archive_read_support_filter_lzip) archive_read_support_filter_lzip;
  decltype(&::archive_read_open_memory) archive_read_open_memory;
  decltype(&::archive_read_next_header) archive_read_next_header;
  decltype(&::archive_read_data_block) archive_read_data_block;
  decltype(&::archive_entry_pathname) archive_entry_pathname;
  decltype(&::archive_entry_pathname_utf8) archive_entry_pathname_utf8;
  decltype(&::archive_entry_filetype) archive_entry_filetype;
  decltype(&::archive_entry_hardlink) archive_entry_hardlink;
  decltype(&::archive_entry_is_encrypted) archive_entry_is_encrypted;
  decltype(&::archive_entry_size) archive_entry_size;
  decltype(&::archive_entry_size_is_set) archive_entry_size_is_set;
};

// The static is built at the first call and loads nothing by itself. The functions below share
// this one object, so an outcome found through loadArchiveLibrary() also holds for the archive
// calls.
LoadedLibrary<ArchiveFunctions>& library() {
  // The package macro has to expand to a string literal, since it is joined to its neighbours by
  // literal concatenation. The object keeps just the pointers to both texts.
  static LoadedLibrary<ArchiveFunctions> loaded(
      "the archive library", " (Debian's package " BRUGNAFO_ARCHIVE_PACKAGE
                             " holds it: apt-get install " BRUGNAFO_ARCHIVE_PACKAGE ")");
  return loaded;
}

// Runs inside LoadedLibrary::open, after dlopen has succeeded. The finder casts the address to the
// type of the member it is given, so the compiler cannot tell whether the quoted name belongs to
// that member: both must be changed together. No version is passed, so the library's default one
// is bound.
void fill(SymbolFinder& find, ArchiveFunctions& f) {
  find("archive_error_string", f.archive_error_string);
  find("archive_read_new", f.archive_read_new);
  find("archive_read_free", f.archive_read_free);
  find("archive_read_support_format_zip", f.archive_read_support_format_zip);
  find("archive_read_support_format_7zip", f.archive_read_support_format_7zip);
  find("archive_read_support_format_lha", f.archive_read_support_format_lha);
  find("archive_read_support_format_rar", f.archive_read_support_format_rar);
  // The functions are all required: a library without this one is refused as a whole, even for an
  // archive in another format. The lookups go on after a miss, but the failure text keeps the
  // first missing name.
  find("archive_read_support_format_rar5", f.archive_read_support_format_rar5);
  find("archive_read_support_format_tar", f.archive_read_support_format_tar);
  find("archive_read_support_format_cab", f.archive_read_support_format_cab);
  find("archive_read_support_format_iso9660", f.archive_read_support_format_iso9660);
  find("archive_read_support_format_cpio", f.archive_read_support_format_cpio);
  find("archive_read_support_format_ar", f.archive_read_support_format_ar);
  find("archive_read_support_format_xar", f.archive_read_support_format_xar);
  find("archive_read_support_filter_gzip", f.archive_read_support_filter_gzip);
  find("archive_read_support_filter_bzip2", f.archive_read_support_filter_bzip2);
  find("archive_read_support_filter_xz", f.archive_read_support_filter_xz);
  find("archive_read_support_filter_lzma", f.archive_read_support_filter_lzma);
  find("archive_read_support_filter_zstd", f.archive_read_support_filter_zstd);
  find("archive_read_support_filter_compress", f.archive_read_support_filter_compress);
  find("archive_read_support_filter_lzip", f.archive_read_support_filter_lzip);
  find("archive_read_open_memory", f.archive_read_open_memory);
  find("archive_read_next_header", f.archive_read_next_header);
  find("archive_read_data_block", f.archive_read_data_block);
  find("archive_entry_pathname", f.archive_entry_pathname);
  find("archive_entry_pathname_utf8", f.archive_entry_pathname_utf8);
  find("archive_entry_filetype", f.archive_entry_filetype);
  find("archive_entry_hardlink", f.archive_entry_hardlink);
  find("archive_entry_is_encrypted", f.archive_entry_is_encrypted);
  find("archive_entry_size", f.archive_entry_size);
  find("archive_entry_size_is_set", f.archive_entry_size_is_set);
}

// The loaded library's function `member`; DiskRefusal when the library cannot be used.
template <typename Function>
Function libraryFunction(Function ArchiveFunctions::*member) {
  // Asks for the default name at each call. Once that name has been tried, this costs a string
  // comparison, and a failed load is answered from the kept result without another dlopen. The
  // check must precede the table, whose entries may be null after a failure.
  if (!loadArchiveLibrary()) throw DiskRefusal(archiveLibraryFailure());
  // The member pointer chooses the entry, and Function is deduced from it, so the caller gets a
  // pointer with the exact signature.
  return library().table().*member;
}

}  // namespace

// Only the last name tried is remembered. Asking for "a", then "b", then "a" makes three attempts,
// each refilling the same table if its library opens.
bool loadArchiveLibrary(const char* name) noexcept {
  return library().load(name, fill);
}

// The reference stays valid for the run, but the text behind it is cleared when a different name
// is loaded; copy it to keep it.
const std::string& archiveLibraryFailure() noexcept {
  return library().failure();
}

}  // namespace brugnafo

// The functions ArchiveFiles.cpp calls, as <archive.h> and <archive_entry.h> declare them.
using brugnafo::ArchiveFunctions;
using brugnafo::libraryFunction;

extern "C" {

// C linkage gives this definition the plain name that the header's callers refer to. There is no
// recursion, because dlsym searches the opened library's handle and so finds the library's
// function instead of this one.
const char* archive_error_string(struct archive* a) {
  return libraryFunction(&ArchiveFunctions::archive_error_string)(a);
}

// Reading starts with this call, so an unusable library normally shows itself here by a
// DiskRefusal, before there is a handle to free.
struct archive* archive_read_new() {
  return libraryFunction(&ArchiveFunctions::archive_read_new)();
}

// After a successful archive_read_new the library is already loaded, so this throws no DiskRefusal
// unless another library name was asked for in between.
int archive_read_free(struct archive* a) {
  return libraryFunction(&ArchiveFunctions::archive_read_free)(a);
}

// Formats and filters must be enabled on the handle before the archive is opened. The library's
// status is handed back unchanged for the caller to judge.
int archive_read_support_format_zip(struct archive* a) {
  return libraryFunction(&ArchiveFunctions::archive_read_support_format_zip)(a);
}

int archive_read_support_format_7zip(struct archive* a) {
  return libraryFunction(&ArchiveFunctions::archive_read_support_format_7zip)(a);
}

int archive_read_support_format_lha(struct archive* a) {
  return libraryFunction(&ArchiveFunctions::archive_read_support_format_lha)(a);
}

int archive_read_support_format_rar(struct archive* a) {
  return libraryFunction(&ArchiveFunctions::archive_read_support_format_rar)(a);
}

int archive_read_support_format_rar5(struct archive* a) {
  return libraryFunction(&ArchiveFunctions::archive_read_support_format_rar5)(a);
}

int archive_read_support_format_tar(struct archive* a) {
  return libraryFunction(&ArchiveFunctions::archive_read_support_format_tar)(a);
}

int archive_read_support_format_cab(struct archive* a) {
  return libraryFunction(&ArchiveFunctions::archive_read_support_format_cab)(a);
}

int archive_read_support_format_iso9660(struct archive* a) {
  return libraryFunction(&ArchiveFunctions::archive_read_support_format_iso9660)(a);
}

int archive_read_support_format_cpio(struct archive* a) {
  return libraryFunction(&ArchiveFunctions::archive_read_support_format_cpio)(a);
}

int archive_read_support_format_ar(struct archive* a) {
  return libraryFunction(&ArchiveFunctions::archive_read_support_format_ar)(a);
}

int archive_read_support_format_xar(struct archive* a) {
  return libraryFunction(&ArchiveFunctions::archive_read_support_format_xar)(a);
}

int archive_read_support_filter_gzip(struct archive* a) {
  return libraryFunction(&ArchiveFunctions::archive_read_support_filter_gzip)(a);
}

int archive_read_support_filter_bzip2(struct archive* a) {
  return libraryFunction(&ArchiveFunctions::archive_read_support_filter_bzip2)(a);
}

int archive_read_support_filter_xz(struct archive* a) {
  return libraryFunction(&ArchiveFunctions::archive_read_support_filter_xz)(a);
}

int archive_read_support_filter_lzma(struct archive* a) {
  return libraryFunction(&ArchiveFunctions::archive_read_support_filter_lzma)(a);
}

int archive_read_support_filter_zstd(struct archive* a) {
  return libraryFunction(&ArchiveFunctions::archive_read_support_filter_zstd)(a);
}

int archive_read_support_filter_compress(struct archive* a) {
  return libraryFunction(&ArchiveFunctions::archive_read_support_filter_compress)(a);
}

int archive_read_support_filter_lzip(struct archive* a) {
  return libraryFunction(&ArchiveFunctions::archive_read_support_filter_lzip)(a);
}

// The library reads from the caller's buffer without copying it first, so the bytes must outlive
// the reading.
int archive_read_open_memory(struct archive* a, const void* bytes, size_t size) {
  return libraryFunction(&ArchiveFunctions::archive_read_open_memory)(a, bytes, size);
}

// The entry belongs to the archive handle and is reused for the next header, so its strings must
// be copied before moving on.
int archive_read_next_header(struct archive* a, struct archive_entry** entry) {
  return libraryFunction(&ArchiveFunctions::archive_read_next_header)(a, entry);
}

// A block carries its offset within the entry because sparse files have holes: 512 bytes at offset
// 0 followed by a block at 4096 leave a gap of 3584 zero bytes. The piece points into library
// memory and lasts until the next read.
int archive_read_data_block(struct archive* a, const void** piece, size_t* size,
                            la_int64_t* offset) {
  return libraryFunction(&ArchiveFunctions::archive_read_data_block)(a, piece, size, offset);
}

const char* archive_entry_pathname(struct archive_entry* e) {
  return libraryFunction(&ArchiveFunctions::archive_entry_pathname)(e);
}

// Gives null when the stored name cannot be converted to UTF-8.
const char* archive_entry_pathname_utf8(struct archive_entry* e) {
  return libraryFunction(&ArchiveFunctions::archive_entry_pathname_utf8)(e);
}

// The return type is the header's own macro, so this definition agrees with the declaration it is
// compiled against.
__LA_MODE_T archive_entry_filetype(struct archive_entry* e) {
  return libraryFunction(&ArchiveFunctions::archive_entry_filetype)(e);
}

// Null means that the entry is not a hard link.
const char* archive_entry_hardlink(struct archive_entry* e) {
  return libraryFunction(&ArchiveFunctions::archive_entry_hardlink)(e);
}

int archive_entry_is_encrypted(struct archive_entry* e) {
  return libraryFunction(&ArchiveFunctions::archive_entry_is_encrypted)(e);
}

la_int64_t archive_entry_size(struct archive_entry* e) {
  return libraryFunction(&ArchiveFunctions::archive_entry_size)(e);
}

// Tells an unknown size from a real zero, since archive_entry_size gives 0 for both.
int archive_entry_size_is_set(struct archive_entry* e) {
  return libraryFunction(&ArchiveFunctions::archive_entry_size_is_set)(e);
}

}  // extern "C"
