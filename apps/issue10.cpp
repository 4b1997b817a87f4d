// The issue-10 reader: its edition, without printing.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "apps/ReaderMain.h"
#include "editions/Editions.h"
#include "platform/MemoryReserve.h"

int main(int argc, char** argv) {
  if (brugnafo::outOfMemoryAtStart("issue10")) return 1;
  return brugnafo::readerMain(brugnafo::issue10Edition(), argc, argv, nullptr);
}
