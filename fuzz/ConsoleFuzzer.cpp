// Fuzzes the Console's text operations and the terminal renderer behind them.
//
// The input is a script of console operations (colours, cursor moves, putText, putLine,
// putTextField, putNumberField, band scrolls, clears) over the headless host. After every
// operation the output position stays on the screen, and the only error is Illegal function call
// (5) for an argument out of range. Every few operations the screen is rendered as the terminal
// back end does and replayed in libvterm: the output must keep to the renderer's own sequences
// (no text byte becomes a control sequence) and the emulated terminal must show exactly the
// screen model's glyphs and colours.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/FuzzScript.h"
#include "platform/Console.h"
#include "platform/PlatformError.h"
#include "backends/terminal/TerminalRenderer.h"
#include "tests/screens/RenderedScreenCheck.h"
#include "tests/screens/TerminalOutputGrammar.h"
#include "tests/support/HeadlessHost.h"

namespace {

using brugnafo::BandDirection;
using brugnafo::Console;

using Script = brugnafo::fuzzing::FuzzScript;

// A value of the kind the viewer's status shows, sometimes fractional or far out of the field.
double numberFrom(Script& script) {
  const auto whole = static_cast<std::int16_t>(script.byte() | (script.byte() << 8));
  const int scale = script.byte() % 4;
  const double fraction = (script.byte() % 5) * 0.25;
  const double value = whole + fraction;
  return scale == 3 ? value * 1e9 : value;
}

void runOperation(Console& console, Script& script) {
  switch (script.byte() % 10) {
    case 0:
      console.setColour(script.byte() % 36 - 2, script.byte() % 18 - 1);
      break;
    case 1:
      console.moveCursor(script.byte() % 27, script.byte() % 82);
      break;
    case 2:
      console.putText(script.text(100));
      break;
    case 3:
      console.putLine(script.text(100));
      break;
    case 4:
      console.putTextField(script.text(120));
      break;
    case 5:
      console.putNumberField(numberFrom(script));
      break;
    case 6:
      console.scrollRows(script.byte() & 1 ? BandDirection::Up : BandDirection::Down);
      break;
    case 7:
      console.clearScreen();
      break;
    case 8:
      console.playTone(37 + script.byte() * 100, script.byte() % 4 * 0.5);
      break;
    default:
      console.moveCursor(1 + script.byte() % 25, 1 + script.byte() % 80);
      break;
  }
}

void checkPosition(const Console& console) {
  if (console.row() < 1 || console.row() > 25) std::abort();
  if (console.column() < 1 || console.column() > 81) std::abort();
}

// Renders the screen as a frame, checks its bytes and feeds them to the emulated terminal.
void showFrame(brugnafo::TerminalRenderer& renderer, Console& console,
               brugnafo::testing::EmulatedScreen& terminal) {
  static const brugnafo::testing::TerminalOutputGrammar grammar;
  const brugnafo::ScreenModel& screen = console.screen();
  const std::string frame = renderer.render(screen, console.unshownShifts());
  console.show();  // the headless host takes the frame, and the Console its shifts
  if (grammar.firstForeign(frame)) std::abort();
  terminal.feed(frame);
  if (terminal.firstDifference(screen)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brugnafo::testing::HeadlessHost host;
  brugnafo::SilentSound sound;
  Console console(host, sound);
  brugnafo::TerminalRenderer renderer(brugnafo::ColourMode::TrueColour, true, true);
  brugnafo::testing::EmulatedScreen terminal;
  Script script(data, size);
  for (int step = 0; !script.done(); ++step) {
    try {
      runOperation(console, script);
    } catch (const brugnafo::PlatformError& e) {
      if (e.code() != brugnafo::ErrorCode::IllegalFunctionCall) std::abort();
    }
    checkPosition(console);
    if (step % 4 == 3) showFrame(renderer, console, terminal);
  }
  showFrame(renderer, console, terminal);
  return 0;
}
