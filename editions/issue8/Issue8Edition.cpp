// The issue-8 edition: its contents, title screen, help box and notice prompt.
#include "editions/Editions.h"
#include "editions/issue8/Issue8Data.h"
#include "platform/Cp437.h"

namespace brugnafo {

const Edition& issue8Edition() {
  static const Edition edition{
      .name = "issue8",
      .contents = issue8Contents(),
      .titleSteps = issue8TitleSteps(),
      .menuDoubleRules = true,
      .helpRow22A = toCp437("│ Comandi Ammessi: Freccia "),
      .helpRow22B = " = Avanti una riga  | Freccia ",
      .helpRow22C = toCp437(" =Indietro una riga│"),
      .helpRow23 = toCp437("│" + std::string(18, ' ') + "Tasto 'P'=print" + std::string(14, ' ') +
                           "| Tasto fine=termina visualiz.│"),
      .missingFilePrompt = "     (Batti un tasto)",
  };
  return edition;
}

}  // namespace brugnafo
