// The program-wide state: contents table, colour slots, line table and the current file.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/Console.h"
#include "platform/FileStore.h"
#include "state/Edition.h"
#include "state/TextPrinting.h"

namespace brugnafo {

// Titles and file names of entries 1 to 23, held as two tables indexed 0 to 23; index 0 unused.
struct ContentsTable {
  std::array<std::string, 24> titles;
  std::array<std::string, 24> fileNames;
};

// Display lines of the text being viewed: slots 0 to 600; slot 0 is never filled.
class LineTable {
 public:
  static constexpr int kLastSlot = 600;
  // Slots outside 1..600 read as empty.
  const std::string& slot(int index) const {
    static const std::string empty;
    return index >= 1 && index <= kLastSlot ? slots_[index] : empty;
  }
  void set(int index, std::string text) {
    if (index >= 1 && index <= kLastSlot) slots_[index] = std::move(text);
  }

 private:
  std::array<std::string, kLastSlot + 1> slots_;
};

using ColourSlots = std::array<float, 21>;

struct ProgramState {
  ProgramState(const Edition& edition, Console& console, FileStore& files,
               TextPrinting* printing = nullptr)
      : edition(edition), console(console), files(files), printing(printing) {}

  const Edition& edition;
  Console& console;
  FileStore& files;
  TextPrinting* printing;  // null in an edition without printing

  ContentsTable contents;
  ColourSlots colourSlots{};
  LineTable lineTable;
  std::int16_t lineCount = 0;
  std::string currentFile;
};

}  // namespace brugnafo
