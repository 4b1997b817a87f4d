// SGR for DOS attributes: colour numbers mapped per mode, brightness, blink.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/terminal/TerminalPen.h"

#include <array>
#include <string_view>

#include "backends/palette/VgaPalette.h"
#include "platform/ScreenModel.h"

namespace brugnafo {
namespace {

constexpr std::array<int, 8> kAnsiIndex = {0, 4, 2, 6, 1, 5, 3, 7};  // DOS colour -> ANSI

void addParameter(std::string& params, std::string_view p) {
  if (!params.empty()) params.push_back(';');
  params += p;
}

void addParameter(std::string& params, int p) {
  addParameter(params, std::to_string(p));
}

void addRgb(std::string& params, int selector, int dosColour) {
  const Rgb& c = kVgaPalette[dosColour];
  addParameter(params, std::to_string(selector) + ";2;" + std::to_string(c.red) + ';' +
                           std::to_string(c.green) + ';' + std::to_string(c.blue));
}

}  // namespace

void appendPenChange(ColourMode mode, std::optional<std::uint8_t> from, std::uint8_t to,
                     std::string& out) {
  if (from && *from == to) return;
  const bool all = !from;
  const std::uint8_t old = from.value_or(0);
  const int fg = attrForeground(to);
  const int bg = attrBackground(to);
  const bool fgChanged = all || fg != attrForeground(old);
  const bool bgChanged = all || bg != attrBackground(old);
  std::string params;
  if (all) params = "0";
  switch (mode) {
    case ColourMode::TrueColour:
      if (fgChanged) addRgb(params, 38, fg);
      if (bgChanged) addRgb(params, 48, bg);
      break;
    case ColourMode::Ansi16:
      if (fgChanged) addParameter(params, (fg < 8 ? 30 : 90) + kAnsiIndex[fg & 7]);
      if (bgChanged) addParameter(params, 40 + kAnsiIndex[bg]);
      break;
    case ColourMode::Ansi8: {
      const bool bright = fg >= 8;
      if (all ? bright : bright != (attrForeground(old) >= 8)) {
        addParameter(params, bright ? 1 : 22);
      }
      // The colour goes again with every change of brightness: some terminals brighten the
      // colour when bold is set and keep it bright after bold is reset.
      if (all || fg != attrForeground(old)) {
        addParameter(params, 30 + kAnsiIndex[fg & 7]);
      }
      if (bgChanged) addParameter(params, 40 + kAnsiIndex[bg]);
      break;
    }
  }
  const bool blink = attrBlink(to);
  if (all ? blink : blink != attrBlink(old)) addParameter(params, blink ? 5 : 25);
  out += "\x1b[";
  out += params;
  out += 'm';
}

}  // namespace brugnafo
