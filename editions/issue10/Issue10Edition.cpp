// The issue-10 edition: its contents, title screen, help box and notice prompt.
#include "editions/Editions.h"
#include "editions/issue10/Issue10Data.h"
#include "platform/Cp437.h"

namespace brugnafo {

const Edition& issue10Edition() {
  static const Edition edition{
      .name = "issue10",
      .contents = issue10Contents(),
      .titleSteps = issue10TitleSteps(),
      .menuDoubleRules = false,
      .helpRow22A = toCp437("│Comandi Ammessi:Freccia "),
      .helpRow22B = "=Avanti una riga |Freccia ",
      .helpRow22C = toCp437(" =Indietro una riga      │"),
      .helpRow23 = toCp437("│" + std::string(42, ' ') + "|Tasto fine(END)=termina visualiz. │"),
      .missingFilePrompt = "push any key (Batti un tasto)",
  };
  return edition;
}

}  // namespace brugnafo
