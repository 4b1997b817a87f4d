// Building blocks of the title-screen step lists: readable steps, and the frame both editions
// share.
#pragma once

#include <string>
#include <vector>

#include "state/Edition.h"

namespace brugnafo::title {

inline constexpr bool kLine = true;   // written with putLine
inline constexpr bool kText = false;  // written with putText

// `piece` written `count` times.
std::string repeated(int count, const std::string& piece);
// A step whose text is given as readable UTF-8.
TitleStep step(int slot, int row, int column, const std::string& utf8, bool endsLine);
// Group 2: the double-line frame with the author's line, the same in both editions.
std::vector<TitleStep> frameSteps();
// The parts one after the other: the groups of one list.
std::vector<TitleStep> joined(std::initializer_list<std::vector<TitleStep>> parts);

}  // namespace brugnafo::title
