// Entries 1 to 22 of the issue-10 contents table: the titles shown in the menu and their files.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "editions/issue10/Issue10Data.h"
#include "platform/Cp437Text.h"

namespace brugnafo {

namespace {

ContentsEntry entry(Cp437Text title, Cp437Text fileName) {
  return {title.str(), fileName.str()};
}

}  // namespace

// A file is named after its title: the title itself when it is one short word, else its first
// word, or a contraction of the title when the first word is too short to name a file.
std::array<ContentsEntry, 22> issue10Contents() {
  return {{
      entry("LETTERE", "LETTERE"),
      entry("L'ISOLA DI SALE", "L'ISOLA"),
      entry("CRONACHE D'ESTATE", "CRONACHE"),
      entry("FANTASCIENZA", "FANTASCI"),
      entry("SUL LAGO GHIACCIATO", "SULLAGO"),
      entry("GIOCHI & ENIGMI", "GIOCHI"),
      entry("IL BAR DI ROSETTA", "ILBAR"),
      entry("MODEM", "MODEM"),
      entry("MAIL ART IN MOSTRA", "MAIL"),
      entry("LA GRANDE PIENA", "LAPIENA"),
      entry("RICETTE", "RICETTE"),
      entry("MISTERI DEL FARO", "MISTERI"),
      entry("INDICE GENERALE", "INDICE"),
      entry("BASIC PER TUTTI", "BASIC"),
      entry("LE API DEL NONNO", "LEAPI"),
      entry("CARTOLINE", "CARTOLIN"),
      entry("LA BICICLETTA ROSSA", "LABICI"),
      entry("STELLE & PIANETI", "STELLE"),
      entry("DIARIO DI BORDO", "DIARIO"),
      entry("ANNUNCI", "ANNUNCI"),
      entry("I MULINI. PUNTATA 3", "IMULINI3"),
      entry("ARRIVEDERCI", "ARRIVEDE"),
  }};
}

}  // namespace brugnafo
