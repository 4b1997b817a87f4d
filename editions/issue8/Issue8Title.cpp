// The issue-8 title screen: banner in outline letters, frame, credits and small pictures.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <string>

#include "editions/common/TitleStepKit.h"
#include "editions/issue8/Issue8Data.h"

namespace brugnafo {
namespace {

using namespace title;

// The banner rows as drawn, each from its step's column to column 80 (a row that starts in
// column 2 is indented one more place, so the picture lines up).
// clang-format off
constexpr Cp437Text kBanner[] = {
     "                           │     │  ┌──────  ┌┐    │   ┌───┐   ┌────────       ",
    "        ┌─────┐   ┌────┐    │     │  │        │└┐   │  ┌┘   └┐  │      ┌─────┐  ",
    "              │   │    │    │     │  │   ──┐  │ └┐  │  │     │  ├────  │     │  ",
     "       ├─────┴┐  ├─█──┘    │     │  │     │  │  └┐ │  ├─────┤  │      │     │  ",
     "       │      │  │  █      │     │  │     │  │   └─┤  │     │  │      │     │  ",
     "                 │   █─────┴─────┴──┴─────┴──┴─────┴──┴─────┴──┴──────┴─────┘  ",
};
// clang-format on

}  // namespace

std::vector<TitleStep> issue8TitleSteps() {
  return joined(
      {{
           // Group 1: the banner, BRUGNAFO in outline letters standing on one rule.
           step(1, 2, 2, kBanner[0], kLine),
           step(1, 3, 1, kBanner[1], kLine),
           step(1, 4, 1, kBanner[2], kLine),
           step(1, 5, 2, kBanner[3], kLine),
           step(1, 6, 2, kBanner[4], kLine),
           step(1, 7, 2, kBanner[5], kLine),
           builtStep(1, 8, 1, repeated(80, " "), kLine),
           builtStep(1, 9, 1, repeated(83, " "), kLine),
       },
       frameSteps(),
       {
           // Group 3: the description.
           step(3, 10, 3, "Bimestrale di racconti", kText),
           step(3, 11, 3, "grafica e attualità", kText),
           step(3, 12, 3, "culturale.", kText),
           // Group 4: the editorial office and the three labels.
           step(4, 10, 30, "Via dei Glicini 14 - 00000 Borgo Fittizio.", kLine),
           step(4, 11, 30, "Proprietario e Direttore Responsabile:", kLine),
           step(4, 12, 30, "Consulenza e MAIL ART :", kLine),
           step(4, 13, 30, "Consulenza grafica    :", kLine),
           // Group 6: the three credit names.
           step(6, 12, 54, "Elvira Quadrio", kLine),
           step(6, 11, 68, "Aldo Varischi", kLine),
           step(6, 13, 54, "Nives Paltrani", kText),
           // Group 5: the rule of hyphens.
           builtStep(5, 14, 2, repeated(77, "-"), kLine),
           // Group 7: the small pictures.
           step(7, 15, 6, "┌───────┐", kLine),
           step(7, 16, 6, "│° --- °│", kText),
           step(7, 17, 6, "│° --- °│", kText),
           step(7, 18, 6, "│° --- °│", kText),
           step(7, 19, 6, "└───────┘", kText),
           step(7, 21, 5, "┌────⌂────┐", kText),
           step(7, 22, 5, "│    │    │", kText),
           step(7, 23, 3, "└─┴─┘  │  └─┴─┘", kText),
           step(7, 24, 8, "══╧══", kText),
           // Group 8: the issue, consultants, disk supplier and registration.
           step(8, 15, 16, "NUMERO 8 (PRIMO DELLA SERIE SOFT) DICEMBRE 89 - GENNAIO 90 ", kLine),
           step(8, 16, 16, "consulenze modem: Ugo Berlendis e Marta Scolvani         ", kLine),
           step(8, 17, 16, "Floppy Disk: NUVOLDISK di Tosco & Ferri, forniture uffici", kLine),
           step(8, 18, 16, "       [Borgo Fittizio (ZZ) Via Chimera 5 tel.0000/00000]", kLine),
           step(8, 21, 17, "Registrazione tribunale", kText),
           step(8, 22, 17, "Borgo Fittizio n.00 del 1.12.89", kLine),
           // Group 9: postal and modem distribution.
           step(9, 19, 50, "Sped.in Abbonamento postale", kLine),
           step(9, 20, 56, " gruppo IV 70%.", kLine),
           step(9, 21, 50, "Diff. via modem 20.30-08.30", kLine),
           step(9, 22, 67, "0000/00000", kLine),
           // Group 10: the key prompt.
           step(10, 25, 60, "[Batti un tasto]", kText),
       }});
}

}  // namespace brugnafo
