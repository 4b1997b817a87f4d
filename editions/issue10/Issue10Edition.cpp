// The issue-10 edition: its contents, title screen, help box and notice prompt.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "editions/Editions.h"
#include "editions/issue10/Issue10Data.h"
#include "platform/Cp437Text.h"

namespace brugnafo {

const Edition& issue10Edition() {
  static const Edition edition{
      .name = "issue10",
      .contents = issue10Contents(),
      .titleSteps = issue10TitleSteps(),
      .menuDoubleRules = false,
      .helpRow22A = Cp437Text("│Comandi Ammessi:Freccia ").str(),
      .helpRow22B = "=Avanti una riga |Freccia ",
      .helpRow22C = Cp437Text(" =Indietro una riga      │").str(),
      .helpRow23 = Cp437Text("│").str() + std::string(42, ' ') +
                   "|Tasto fine(END)=termina visualiz. " + Cp437Text("│").str(),
      .missingFilePrompt = "push any key (Batti un tasto)",
  };
  return edition;
}

}  // namespace brugnafo
