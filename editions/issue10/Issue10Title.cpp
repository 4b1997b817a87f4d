// The issue-10 title screen: banner of the name repeated and outline letters, frame, credits.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <string>

#include "editions/common/TitleStepKit.h"
#include "editions/issue10/Issue10Data.h"

namespace brugnafo {
namespace {

using namespace title;

// The banner rows as drawn, each from its step's column to column 80 (a row that starts in
// column 2 is indented one more place, so the picture lines up).
// clang-format off
constexpr Cp437Text kBanner[] = {
    " BRUGNAFO BRUGNAFO BRUGNAFO █        ┌──────  ┌─┐   │   ┌───┐   ┌─────────────  ",
    "  BRUGNAFO BRUGNAFO BRUGNAFO █       │        │ █   │  ┌┘   └┐  │      ┌─────┐  ",
    "   BRUGNAFO BRUGNAFO BRUGNAFO █      │   ──┐  │  █  │  │     │  ├────  │     │  ",
    "    BRUGNAFO BRUGNAFO BRUGNAFO █     │     │  │   █ │  ├─────█  │      │     │  ",
    "     BRUGNAFO BRUGNAFO BRUGNAFO BRUGNAFO BRUGNAFO BRUGNAFO BRUGNAFO BRUGNAFO │  ",
    "      BRUGNAFO BRUGNAFO BRUGNAFO █   └─────┴──┴─────┴──┴─────┴──┴──────┴─────┘  ",
    "       BRUGNAFO BRUGNAFO BRUGNAFO                     brugnafo                  ",
};
// clang-format on

}  // namespace

std::vector<TitleStep> issue10TitleSteps() {
  return joined(
      {{
           // Group 1: the banner, the name repeated in a slanted block, then GNAFO in outline
           // letters.
           step(1, 2, 1, kBanner[0], kLine),
           step(1, 3, 1, kBanner[1], kLine),
           step(1, 4, 1, kBanner[2], kLine),
           step(1, 5, 1, kBanner[3], kLine),
           step(1, 6, 1, kBanner[4], kLine),
           step(1, 7, 1, kBanner[5], kLine),
           step(1, 8, 1, kBanner[6], kLine),
           builtStep(1, 9, 1, repeated(83, " "), kLine),
       },
       frameSteps(),
       {
           // Group 3: the description and the fax line.
           step(3, 10, 3, "Bimestrale  ARTIGINALE  di", kText),
           step(3, 11, 3, "racconti e MAIL-by soft-ART", kText),
           step(3, 12, 3, "(.TIF files)fax 0000-000000.", kText),
           // Group 4: the editorial office and the three labels.
           step(4, 10, 30, "Vicolo Ortiche 7 - 00000 Borgo Fittizio ZZ.", kLine),
           step(4, 11, 30, "Prop. e Direttore Responsabile:", kLine),
           step(4, 12, 30, "Consulenza e MAIL ART :", kLine),
           step(4, 13, 30, "Consulenza grafica    :", kLine),
           // Group 6: the three credit names.
           step(6, 12, 54, "ELVIRA QUADRIO", kLine),
           step(6, 11, 63, "ALDO VARISCHI", kLine),
           step(6, 13, 54, "NIVES PALTRANI", kText),
           // Group 5: the rule of hyphens.
           builtStep(5, 14, 2, repeated(77, "-"), kLine),
           // Group 8: the issue, consultants, disk supplier and registration.
           step(8, 15, 16, "NUMERO 10(  3' DELLA SERIE SOFT ) marzo - settembre 1990", kLine),
           step(8, 16, 16, "consulenze modem: UGO BERLENDIS (sysop BBS) e MARA SCOLVANI", kLine),
           step(8, 17, 16, "Floppy Disk: TOSCO & FERRI, FORNITURE PER L'UFFICIO      ", kLine),
           step(8, 18, 16, "ingrosso dischetti - Via Pioppi 3, Borgo Fittizio 0000/00000", kLine),
           step(8, 21, 17, "Registrazione tribunale", kText),
           step(8, 22, 17, "Borgo Fittizio n.00 del 1.12.89", kLine),
           // Group 9: postal and modem distribution; the local time does not fit on row 22 and
           // goes to row 23.
           step(9, 19, 50, "Sped.in Abbonamento postale", kLine),
           step(9, 20, 56, " gruppo IV 70%.", kLine),
           step(9, 21, 50, "Diff.MODEM ( BBS ) 0000/00000", kLine),
           step(9, 22, 67, "ITALIAN LOCAL TIME 21pm-9.0am", kLine),
           // Group 10: the key prompt.
           step(10, 25, 50, "PUSH ANY KEY(batti un tasto)", kText),
       }});
}

}  // namespace brugnafo
