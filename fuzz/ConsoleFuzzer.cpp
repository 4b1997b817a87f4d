// Fuzzes the Console's text operations and the terminal renderer behind them.
// SPDX-License-Identifier: GPL-2.0-or-later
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
#include <span>
#include <string>
#include <string_view>

#include "backends/terminal/TerminalRenderer.h"
#include "fuzz/FuzzScript.h"
#include "platform/Console.h"
#include "platform/ConsoleHost.h"
#include "platform/PlatformError.h"
#include "tests/screens/RenderedScreenCheck.h"
#include "tests/screens/TerminalOutputGrammar.h"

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

// A host that renders every screen shown as the terminal back end does, checks the frame's bytes
// and feeds them to the emulated terminal, which must then show the screen model.
class RenderingHost final : public brugnafo::ConsoleHost {
 public:
  double now() override { return now_; }
  void collectKeys(brugnafo::KeyQueue&) override {}
  void present(const brugnafo::ScreenModel& screen,
               std::span<const brugnafo::RowShift> shifts) override {
    static const brugnafo::testing::TerminalOutputGrammar grammar;
    const std::string frame = renderer_.render(screen, shifts);
    if (grammar.firstForeign(frame)) std::abort();
    terminal_.feed(frame);
    if (terminal_.firstDifference(screen)) std::abort();
  }
  void wait(double deadline, brugnafo::KeyQueue&) override {
    if (deadline == brugnafo::kForever) std::abort();  // nothing here waits for a key
    now_ = deadline > now_ ? deadline : now_;
  }
  void ringBell() override {}
  void finish(const brugnafo::ScreenModel& screen, std::span<const brugnafo::RowShift> shifts,
              int) noexcept override {
    present(screen, shifts);
  }

 private:
  double now_ = 0;
  brugnafo::TerminalRenderer renderer_{brugnafo::ColourMode::TrueColour, true, true};
  brugnafo::testing::EmulatedScreen terminal_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RenderingHost host;
  brugnafo::SilentSound sound;
  Console console(host, sound);
  Script script(data, size);
  for (int step = 0; !script.done(); ++step) {
    try {
      runOperation(console, script);
    } catch (const brugnafo::PlatformError& e) {
      if (e.code() != brugnafo::ErrorCode::IllegalFunctionCall) std::abort();
    }
    checkPosition(console);
    if (step % 4 == 3) console.flush();
  }
  console.flush();
  return 0;
}
