// Writes the packed ("td") form of a plain Teledisk file, for the fuzzers' seeds and the browser
// tests: brugnafo-pack-teledisk PLAIN PACKED.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <fstream>
#include <sstream>

#include "tests/support/TelediskPacker.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream plain;
  plain << in.rdbuf();
  std::ofstream out(argv[2], std::ios::binary);
  out << brugnafo::testing::packedTeledisk(plain.str());
  return out.good() ? 0 : 1;
}
