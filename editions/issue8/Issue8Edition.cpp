// The issue-8 edition: its contents, title screen, help box and notice prompt.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "editions/Editions.h"
#include "editions/issue8/Issue8Data.h"
#include "platform/Cp437Text.h"

namespace brugnafo {

// The edition is built on the first call, and later calls return a reference to that same object,
// which lives until the program exits.
const Edition& issue8Edition() {
  // Designated initialisers must follow the member order of `Edition`. Help row 23 totals 79
  // columns: 1 + 18 + 15 + 14 + 30 + 1.
  static const Edition edition{
      .name = "issue8",
      .contents = issue8Contents(),
      .titleSteps = issue8TitleSteps(),
      .menuDoubleRules = true,
      .helpRow22A = Cp437Text("│ Comandi Ammessi: Freccia ").str(),
      .helpRow22B = " = Avanti una riga  | Freccia ",
      .helpRow22C = Cp437Text(" =Indietro una riga│").str(),
      .helpRow23 = Cp437Text("│").str() + std::string(18, ' ') + "Tasto 'P'=print" +
                   std::string(14, ' ') + "| Tasto fine=termina visualiz." + Cp437Text("│").str(),
      .missingFilePrompt = "     (Batti un tasto)",
  };
  return edition;
}

}  // namespace brugnafo
