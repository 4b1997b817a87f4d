// The key scripts that lead the headless reader to each screen.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/screenshots/ScreenCapture.h"

#include <stdexcept>
#include <utility>

#include "apps/HeadlessReader.h"
#include "backends/disk/MemoryDisk.h"
#include "backends/headless/ScriptedPrinterPort.h"
#include "editions/Editions.h"
#include "platform/KeyText.h"
#include "printing/PrintJob.h"
#include "printing/PrinterChannel.h"

namespace brugnafo::screenshots {
namespace {

constexpr int kOutOfPaper = 27;
constexpr double kKeyInterval = 10;  // virtual seconds between keys: every tone has ended

// Keys from the title screen to the scene's key wait. The title's key and End each leave one
// screen whether the opening text is on the disk (viewer) or not (missing-file notice).
std::vector<KeyText> keysTo(Scene scene) {
  const KeyText down = extendedKey(ScanCode::Down);
  const KeyText end = extendedKey(ScanCode::End);
  switch (scene) {
    case Scene::Title:
      return {};
    case Scene::Viewer:
      return {" ", end, "a", down, down, down};
    case Scene::Menu:
      return {" ", end};
    case Scene::MissingFileNotice:
      return {" ", end, "v"};
    case Scene::PrinterPrompt:
      return {" ", end, "a", "p"};
  }
  return {};
}

}  // namespace

ScreenModel captureScene(const Edition& edition, Scene scene, const std::filesystem::path& disk) {
  DiskFiles files = folderFiles(disk);
  if (scene == Scene::MissingFileNotice)
    std::erase_if(
        files, [&](const DiskFile& file) { return file.name == edition.contents.back().fileName; });
  HeadlessReader reader(edition, memoryDisk(std::move(files)));

  ScriptedPrinterPort port;
  PrinterChannel channel(port);
  PrintJob printing(channel);
  if (scene == Scene::PrinterPrompt) {
    port.refuseAt(0, kOutOfPaper);
    reader.state->printing = &printing;
  }

  double at = 0;
  for (const KeyText& key : keysTo(scene)) reader.host.type(key, at += kKeyInterval);
  const int status = reader.run();
  const auto& waits = reader.host.keyWaitScreens();
  if (status != -1 || waits.empty())
    throw std::runtime_error(edition.name + " ended before the screen to capture");
  return waits.back();
}

std::vector<Shot> readmeShots() {
  const Edition& issue8 = issue8Edition();
  const Edition& issue10 = issue10Edition();
  return {
      {"title-issue8.png", &issue8, Scene::Title},
      {"title-issue10.png", &issue10, Scene::Title},
      {"menu-issue8.png", &issue8, Scene::Menu},
      {"menu-issue10.png", &issue10, Scene::Menu},
      {"viewer-issue8.png", &issue8, Scene::Viewer},
      {"viewer-issue10.png", &issue10, Scene::Viewer},
      {"notice-issue10.png", &issue10, Scene::MissingFileNotice},
      {"printer-prompt-issue8.png", &issue8, Scene::PrinterPrompt},
  };
}

}  // namespace brugnafo::screenshots
