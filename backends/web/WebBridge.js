// The JavaScript side of WebBridge.h: each import forwards to the page (Module.brugnafoPage).
// SPDX-License-Identifier: GPL-2.0-or-later
// The waits and the print job's pause suspend the program through Asyncify and are listed in
// ASYNCIFY_IMPORTS.
mergeInto(LibraryManager.library, {
  brugnafo_web_set_tables: function (palette, codePoints) {
    Module.brugnafoPage.setTables(HEAPU8.slice(palette, palette + 48),
                                  HEAPU32.slice(codePoints >> 2, (codePoints >> 2) + 256));
  },
  // Also gives the page the program's disk choice (apps/WebDiskChoice.cpp): `wanted(staging,
  // label)` names the files of a chosen folder that the program opens, `open(staging, label,
  // disk)` reads the choice into the folder `disk` (or tells, with `unpack` set, a zip or an
  // image for the disk opener), `openUnpacked(staging, label, unpacked, disk)` reads what the
  // disk opener unpacked; each throws an Error in the page's words (with `other` set for the
  // other issue's disk).
  brugnafo_web_set_contents__deps: ['malloc', 'free'],
  brugnafo_web_set_contents: function (lines) {
    Module.brugnafoPage.setContents(UTF8ToString(lines));
    function call(step, strings) {
      var answerSize = 1 << 16;
      var answer = _malloc(answerSize);
      var pointers = strings.map(function (text) {
        var size = lengthBytesUTF8(text) + 1;
        var pointer = _malloc(size);
        stringToUTF8(text, pointer, size);
        return pointer;
      });
      try {
        HEAPU8[answer] = 0;
        var result = step.apply(null, pointers.concat([answer, answerSize]));
        var text = UTF8ToString(answer);
        if (result === -3) return { unpack: true };
        if (result < 0) throw Object.assign(new Error(text), { other: result === -2 });
        return { count: result, text: text };
      } finally {
        pointers.forEach(function (pointer) { _free(pointer); });
        _free(answer);
      }
    }
    Module.brugnafoDisk = {
      wanted: function (staging, label) {
        var told = call(_brugnafo_web_disk_wanted, [staging, label]);
        return told.text.split('\n').filter(function (path) { return path !== ''; });
      },
      open: function (staging, label, disk) {
        var told = call(_brugnafo_web_open_disk, [staging, label, disk]);
        return told.unpack ? told : { count: told.count, where: told.text };
      },
      openUnpacked: function (staging, label, unpacked, disk) {
        var told = call(_brugnafo_web_open_unpacked, [staging, label, unpacked, disk]);
        return { count: told.count, where: told.text };
      },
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
