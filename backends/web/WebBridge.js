// The JavaScript side of WebBridge.h: each import forwards to the page (Module.brugnafoPage).
// SPDX-License-Identifier: GPL-2.0-or-later
// The waits and the print job's pause suspend the program through Asyncify and are listed in
// ASYNCIFY_IMPORTS.
mergeInto(LibraryManager.library, {
  brugnafo_web_set_tables: function (palette, codePoints) {
    Module.brugnafoPage.setTables(HEAPU8.slice(palette, palette + 48),
                                  HEAPU32.slice(codePoints >> 2, (codePoints >> 2) + 256));
  },
  // Also gives the page its reader of floppy images: [{ name, data }] of the image's magazine
  // folder, or an Error saying what is wrong with it.
  brugnafo_web_set_contents__deps: ['$FS', 'malloc', 'free'],
  brugnafo_web_set_contents: function (lines) {
    Module.brugnafoPage.setContents(UTF8ToString(lines));
    Module.brugnafoReadImage = function (bytes) {
      var folder = '/image-scratch';
      var image = _malloc(bytes.length);
      var errorSize = 512;
      var error = _malloc(errorSize + folder.length + 1);
      var name = error + errorSize;
      try {
        HEAPU8.set(bytes, image);
        stringToUTF8(folder, name, folder.length + 1);
        HEAPU8[error] = 0;
        var count = _brugnafo_web_read_image(image, bytes.length, name, error, errorSize);
        if (count < 0) throw new Error(UTF8ToString(error));
        var files = [];
        FS.readdir(folder).forEach(function (file) {
          if (file === '.' || file === '..') return;
          files.push({ name: file, data: FS.readFile(folder + '/' + file) });
          FS.unlink(folder + '/' + file);
        });
        FS.rmdir(folder);
        return files;
      } finally {
        _free(image);
        _free(error);
      }
    };
  },
  brugnafo_web_wait: function (milliseconds) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.brugnafoPage.sleep(milliseconds, wakeUp);
    });
  },
  brugnafo_web_take_key: function () {
    return Module.brugnafoPage.takeKey();
  },
  brugnafo_web_restart_asked: function () {
    return Module.brugnafoPage.restartAsked() ? 1 : 0;
  },
  brugnafo_web_present: function (cells, rows, file, screen, entry, topLine) {
    Module.brugnafoPage.present(HEAPU8.subarray(cells, cells + 4000), UTF8ToString(rows),
                                UTF8ToString(file), { screen: screen, entry: entry, top: topLine });
  },
  brugnafo_web_tone: function (hz, seconds) {
    Module.brugnafoPage.tone(hz, seconds);
  },
  brugnafo_web_bell: function () {
    Module.brugnafoPage.bell();
  },
  brugnafo_web_print_progress: function (bytes) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.brugnafoPage.printProgress(bytes, wakeUp);
    });
  },
  brugnafo_web_print: function (text, length) {
    Module.brugnafoPage.print(UTF8ToString(text, length));
  },
  brugnafo_web_disk_directory__deps: ['$FS'],
  brugnafo_web_disk_directory: function (buffer, size) {
    stringToUTF8(Module.brugnafoPage.diskDirectory(FS), buffer, size);
  },
  brugnafo_web_wait_for_restart: function (status) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.brugnafoPage.ended(status, wakeUp);
    });
  },
});
