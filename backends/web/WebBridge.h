// The page's side of the web back end: the JavaScript functions the program calls into.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
// Gives the page the 16 colours (red, green, blue bytes) and the code point of each CP437 byte.
void brugnafo_web_set_tables(const std::uint8_t* palette, const std::uint32_t* codePoints);
// Gives the page, as UTF-8 lines of tab-separated fields, the names it needs to tell a disk
// apart: the edition and the other edition; the names read besides the texts; then the 22
// entries (file, title) of this edition and the 22 of the other.
void brugnafo_web_set_contents(const char* lines);
// Suspends the program (through Asyncify) until a key arrives, a restart is asked for or
// `milliseconds` have passed (negative: no time limit).
void brugnafo_web_wait(double milliseconds);
// The next key the page has queued: 0-255 for a character, 256 + scan code for an extended
// key, -1 when none is waiting.
int brugnafo_web_take_key();
// True once the page asks for the reader to start again (a new folder, or the restart button).
int brugnafo_web_restart_asked();
// Draws the 2000 cells (glyph, attribute), mirrors the rows' UTF-8 text for screen readers,
// names the file being read (UTF-8, empty before the first) and tells where the program is:
// the screen (a ScreenPlace::Screen: 0 title, 1 menu, 2 viewer, 3 notice, 4 the error report),
// the contents entry of the text (1-22, 23 the opening text, 0 none) and the viewer's top line.
void brugnafo_web_present(const std::uint8_t* cells, const char* rowsUtf8, const char* fileUtf8,
                          int screen, int entry, double topLine);
void brugnafo_web_tone(double hz, double seconds);
void brugnafo_web_bell();
// Tells the page how far a print job has come and suspends briefly so that it can paint.
void brugnafo_web_print_progress(double bytes);
// Offers a print job, as UTF-8 text, for download and printing.
void brugnafo_web_print(const char* utf8, std::size_t length);
// Writes the folder of the disk to read into `buffer` (loading a folder the user chose).
void brugnafo_web_disk_directory(char* buffer, std::size_t size);
// Shows that the program has ended and suspends until the page asks for a new start.
void brugnafo_web_wait_for_restart(int status);
}
