// Runs a reader with no terminal anywhere and collects its exit status and output.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

namespace brugnafo::e2e {

struct Outcome {
  int status = -1;  // exit status, or -1 when ended by a signal
  std::string out;
  std::string err;
};

// Runs `program` with `arguments`, no terminal anywhere: standard input /dev/null, standard
// output a pipe (or `outputFile` when given), standard error a pipe, in a session of its own.
Outcome runWithoutTerminal(const std::string& program, const std::vector<std::string>& arguments,
                           const char* outputFile = nullptr);

}  // namespace brugnafo::e2e
