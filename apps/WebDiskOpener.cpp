// The browser's disk opener: a zip or a floppy image of any kind the reader takes, unpacked into
// a folder of the in-memory file system by the core's disk code. The page loads it only when a
// reader opens such a file, so that the reader itself starts without the archive and image
// decoders. What the files are for (the magazine's folder, the texts) the reader tells.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <emscripten.h>
#include <sys/stat.h>

#include <cstdio>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "apps/WebDiskWords.h"
#include "backends/disk/DiskBudget.h"
#include "backends/disk/DiskContent.h"
#include "backends/disk/FloppyImage.h"
#include "backends/disk/ZipFiles.h"
#include "platform/Cp437.h"
#include "platform/Utf8.h"

namespace brugnafo {
namespace {

// A refusal already in the page's words.
struct Refusal {
  std::string message;
};

// A name of an image or a zip as UTF-8: a zip's name marked UTF-8 that CP437 could not spell
// stays as it is (valid UTF-8 with letters past ASCII); any other is CP437.
std::string shownName(const std::string& name) {
  bool beyondAscii = false;
  for (std::size_t at = 0; at < name.size();) {
    const Utf8Char c = decodeUtf8(name, at);
    if (c.length == 0) return cp437ToUtf8(name);
    beyondAscii = beyondAscii || c.codePoint >= 0x80;
    at += c.length;
  }
  return beyondAscii ? name : cp437ToUtf8(name);
}

std::string zipWords(const ZipRefusal& refusal) {
  switch (refusal.fault) {
    case ZipFault::NoEnd:
      return "non è uno zip leggibile (manca la sua fine: è troncato?).";
    case ZipFault::Cut:
      return "lo zip è troncato.";
    case ZipFault::BadDirectory:
      return "l\u2019indice dello zip è rovinato.";
    case ZipFault::Encrypted:
      return refusal.entry + " è cifrato: questa pagina non apre voci con la password.";
    case ZipFault::Method:
      return refusal.entry + " è compresso in un modo che questa pagina non legge.";
    case ZipFault::Damaged:
      return refusal.entry + " è rovinato.";
    case ZipFault::TooLong:
      return refusal.entry + " si spacchetta in più byte di quanti ne dichiara.";
  }
  return "lo zip è rovinato.";
}

std::string readWhole(const char* path) {
  std::string bytes;
  std::FILE* in = std::fopen(path, "rb");
  if (in == nullptr) return bytes;
  char buffer[1 << 16];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
    bytes.append(buffer, got);
  std::fclose(in);
  return bytes;
}

// Writes `bytes` as `path` under `root`, making its folders; the zip reader has cleaned the path.
void writeFile(const std::string& root, const std::string& path, const std::string& bytes) {
  for (std::size_t slash = path.find('/'); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    ::mkdir((root + '/' + path.substr(0, slash)).c_str(), 0700);
  std::FILE* to = std::fopen((root + '/' + path).c_str(), "wb");
  if (to == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), to);
  std::fclose(to);
}

void writeImageFiles(const DiskFiles& files, const std::string& out) {
  std::set<std::string> written;
  for (const DiskFile& file : files) {
    const std::string name = shownName(file.name);
    if (written.insert(name).second) writeFile(out, name, file.bytes);
  }
}

// Unpacks `bytes`, the file called `label`, into `out`: "image\nWHERE" for a floppy image's
// files (WHERE the image inside a zip, or nothing), "folder" for a zip's other files by their
// paths.
std::string unpack(const std::string& bytes, const std::string& label, const std::string& out) {
  ::mkdir(out.c_str(), 0700);
  const DiskKind kind = diskKindOf(bytes);
  if (kind == DiskKind::Archive && !looksLikeZip(bytes))
    throw Refusal{notADisk(label, "è un archivio che questa pagina non legge (solo gli zip)")};
  if (kind != DiskKind::Archive) {
    writeImageFiles(readFloppyImage(bytes), out);
    return "image\n";
  }
  DiskBudget budget;
  const std::vector<DiskEntry> entries = readZipEntries(bytes, budget);
  std::vector<const DiskEntry*> images;
  for (const DiskEntry& entry : entries) {
    if (isImage(entry.bytes)) images.push_back(&entry);
  }
  if (images.size() == 1) {
    writeImageFiles(readFloppyImage(images.front()->bytes), out);
    return "image\n" + shownName(images.front()->path);
  }
  // Of two entries spelt alike the first stands, as on every disk.
  std::set<std::string> written;
  for (const DiskEntry& entry : entries) {
    const std::string path = shownName(entry.path);
    if (!isImage(entry.bytes) && written.insert(path).second) writeFile(out, path, entry.bytes);
  }
  return "folder";
}

}  // namespace

// The file at `file`, called `label`, unpacked into the folder `out`: 0 with what it held in
// `answerText` (see unpack), or -1 with a refusal in the page's words.
extern "C" EMSCRIPTEN_KEEPALIVE int brugnafo_web_unpack(const char* file, const char* label,
                                                        const char* out, char* answerText,
                                                        std::size_t size) {
  const std::string name = label;
  try {
    answer(answerText, size, unpack(readWhole(file), name, out));
    return 0;
  } catch (const Refusal& refusal) {
    answer(answerText, size, refusal.message);
  } catch (const ZipRefusal& refusal) {
    answer(answerText, size, name + ": " + zipWords(refusal));
  } catch (const DiskRefusal& refusal) {
    answer(answerText, size, notADisk(name, refusal.what()));
  } catch (const std::bad_alloc&) {
    answer(answerText, size, outOfMemory(name));
  }
  return -1;
}

}  // namespace brugnafo
