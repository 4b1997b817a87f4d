// The two deliverables under test, with the texts by which their screens are recognised.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <ostream>

namespace brugnafo::e2e {

struct EditionBinary {
  const char* name;
  const char* path;
  int promptColumn;  // the title screen's key prompt stands on row 25 from here
  const char* titlePrompt;
  const char* missingFilePrompt;  // row 15, column 30 of the missing-file notice
};

inline constexpr EditionBinary kEditionBinaries[] = {
    {"issue8", BRUGNAFO_ISSUE8, 60, "[Batti un tasto]", "     (Batti un tasto)"},
    {"issue10", BRUGNAFO_ISSUE10, 50, "PUSH ANY KEY(batti un tasto)",
     "push any key (Batti un tasto)"},
};

inline const EditionBinary& issue10() {
  return kEditionBinaries[1];
}

// Texts by which the screens both editions share are recognised.
inline constexpr const char* kViewerTopLine = "Funzione di visualizzazione testi ASCII";
inline constexpr const char* kMenuTopLine =
    "║ ║ BRUGNAFO  [ menù di visualizzazione testi ASCII ]  Esc=fine.";
inline constexpr const char* kQuitMessage = "Programma terminato regolarmente ";

inline void PrintTo(const EditionBinary& edition, std::ostream* os) {
  *os << edition.name;
}

}  // namespace brugnafo::e2e
