// Building blocks of the title-screen step lists: readable steps, and the frame both editions
// share.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "platform/Cp437Text.h"
#include "state/Edition.h"

namespace brugnafo::title {

inline constexpr bool kLine = true;   // written with putLine
inline constexpr bool kText = false;  // written with putText

// `piece` written `count` times, as CP437 bytes.
std::string repeated(int count, Cp437Text piece);
// A step whose text is written readably in the source.
TitleStep step(int slot, int row, int column, Cp437Text text, bool endsLine);
// A step whose text is put together from pieces, as CP437 bytes.
TitleStep builtStep(int slot, int row, int column, std::string cp437, bool endsLine);
// Group 2: the double-line frame with the author's line, the same in both editions.
std::vector<TitleStep> frameSteps();
// The parts one after the other: the groups of one list.
std::vector<TitleStep> joined(std::initializer_list<std::vector<TitleStep>> parts);

}  // namespace brugnafo::title
