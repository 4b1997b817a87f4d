// Entries 1 to 22 of the issue-8 contents table: the titles shown in the menu and their files.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "editions/issue8/Issue8Data.h"
#include "platform/Cp437Text.h"

namespace brugnafo {

namespace {

ContentsEntry entry(Cp437Text title, Cp437Text fileName) {
  return {title.str(), fileName.str()};
}

}  // namespace

// File names are Italian number words cut to seven letters, then "1". Entries 15 to 21 carry
// one another's numbers: the texts were moved about on the disk after the files were named.
std::array<ContentsEntry, 22> issue8Contents() {
  return {{
      entry("POSTA DEI LETTORI", "UNO1"),
      entry("IL FARO SPENTO", "DUE1"),
      entry("MAIL ART", "TRE1"),
      entry("LA CORRIERA DELLE 7", "QUATTRO1"),
      entry("PIXEL & PENNELLI", "CINQUE1"),
      entry("IL GATTO ARCHIMEDE", "SEI1"),
      entry("RICETTE D'INVERNO", "SETTE1"),
      entry("DISCHETTI IN FIERA", "OTTO1"),
      entry("LA NEVE DEL 1956", "NOVE1"),
      entry("GUIDA AL MODEM", "DIECI1"),
      entry("LA VALLE DEI MULINI", "UNDICI1"),
      entry("IL PROF. ZIGOLINI", "DODICI1"),
      entry("VIAGGIO IN TRENO", "TREDICI1"),
      entry("ANGOLO DEL BASIC", "QUATTOR1"),
      entry("ORTO SUL BALCONE", "SEDICI1"),
      entry("IL CONCORSO", "QUINDIC1"),
      entry("L'ULTIMO TRAM", "DICIOTT1"),
      entry("SCACCHI & DAMA", "DICIASS1"),
      entry("LA SOFFITTA", "VENTI1"),
      entry("CALENDARIO 1990", "VENTUNO1"),
      entry("PICCOLI ANNUNCI", "DICIANN1"),
      entry("IL PROSSIMO NUMERO", "VENTIDU1"),
  }};
}

}  // namespace brugnafo
