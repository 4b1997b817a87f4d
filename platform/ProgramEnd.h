// The end of a run before main returns, and the exit statuses the program ends with.
#pragma once

namespace brugnafo {

namespace ExitStatus {
inline constexpr int Success = 0;  // Esc in the menu, the printer's abort message
inline constexpr int Failure = 1;  // the error report, a lost terminal, an unexpected failure
inline constexpr int Usage = 2;    // a wrong command-line argument
}  // namespace ExitStatus

// The one way the procedures end the program: thrown where the program ends (endProgram, or the
// terminal gone so that nobody is left to read or type) and caught only by the program's
// outermost frame, which closes the files and returns `status` once the terminal is given back.
struct ProgramEnd {
  enum class Cause { Ended, TerminalLost };
  Cause cause;
  int status;

  static constexpr ProgramEnd ended() { return {Cause::Ended, ExitStatus::Success}; }
  static constexpr ProgramEnd terminalLost() { return {Cause::TerminalLost, ExitStatus::Failure}; }
};

}  // namespace brugnafo
