#!/usr/bin/env python3
# run.sh's refusals come first: a wrong argument, no terminal, no such disk, a bad or taken web
# port are refused at once, before any package check, install or build. The project's run.sh and
# tools are copied to a scratch folder whose PATH puts recording stand-ins for dpkg-query,
# apt-get, cmake, npm and emcmake first, so a test sees every such step that was tried.
# SPDX-License-Identifier: GPL-2.0-or-later
import glob
import os
import pty
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
STAND_INS = ["dpkg-query", "apt-get", "cmake", "npm", "emcmake", "sudo"]


class RefusalOrderTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.root = os.path.join(self.scratch, "project")
        os.makedirs(os.path.join(self.root, "tools"))
        shutil.copy2(os.path.join(SOURCE, "run.sh"), self.root)
        for tool in ["install-deps", "build-readers", "progress", "serve-web"]:
            shutil.copy2(os.path.join(SOURCE, "tools", tool), os.path.join(self.root, "tools"))
        shutil.copytree(os.path.join(SOURCE, "disks", "issue10"),
                        os.path.join(self.root, "disks", "issue10"))
        self.calls = os.path.join(self.scratch, "calls")
        bin_dir = os.path.join(self.scratch, "bin")
        os.makedirs(bin_dir)
        for name in STAND_INS:
            path = os.path.join(bin_dir, name)
            with open(path, "w") as script:
                # Says that every package is installed, and that every build fails.
                script.write(f'#!/bin/sh\necho "{name} $*" >>"{self.calls}"\n'
                             f'[ "{name}" = dpkg-query ] && printf "install ok installed"\n'
                             f'[ "{name}" = dpkg-query ] && exit 0\nexit 1\n')
            os.chmod(path, 0o755)
        self.env = dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"], CI="true",
                        BRUGNAFO_SOUND="off")
        for name in ["BRUGNAFO_WEB_PORT", "BRUGNAFO_SOUND_DEVICE", "BRUGNAFO_PRINTER"]:
            self.env.pop(name, None)

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def run_script(self, arguments, stdin_terminal=True, stdout_terminal=True, env=None):
        """run.sh's status, standard error and the stand-ins it called."""
        if os.path.exists(self.calls):
            os.remove(self.calls)
        controller, terminal = pty.openpty()
        try:
            result = subprocess.run(
                [os.path.join(self.root, "run.sh"), *arguments],
                stdin=terminal if stdin_terminal else subprocess.DEVNULL,
                stdout=terminal if stdout_terminal else subprocess.PIPE,
                stderr=subprocess.PIPE, env=dict(self.env, **(env or {})), timeout=60)
        finally:
            os.close(terminal)
            os.close(controller)
        calls = []
        if os.path.exists(self.calls):
            with open(self.calls) as log:
                calls = log.read().splitlines()
        return result.returncode, result.stderr.decode(), calls

    def test_refusals_come_before_any_install_or_build(self):
        run = os.path.join(self.root, "run.sh")
        cases = [
            (["issue10"], False, True, {}, 1,
             f"{run}: issue10 needs a terminal: standard input and output must both be a terminal\n"),
            (["issue8"], True, False, {}, 1,
             f"{run}: issue8 needs a terminal: standard input and output must both be a terminal\n"),
            (["issue10", "/no/such/disk"], True, True, {}, 2,
             f"{run}: /no/such/disk: no such folder, image or archive\n"),
            (["issue10", "a", "b"], True, True, {}, 2,
             f"usage: {run} [issue8|issue10 [DISK]] | {run} web\n"),
            (["issue9"], True, True, {}, 2, f"usage: {run} [issue8|issue10 [DISK]] | {run} web\n"),
            (["web", "x"], True, True, {}, 2, f"usage: {run} [issue8|issue10 [DISK]] | {run} web\n"),
            (["web"], True, True, {"BRUGNAFO_WEB_PORT": "--cgi"}, 1,
             "serve-web: BRUGNAFO_WEB_PORT='--cgi' is not a port: give a number from 1 to 65535\n"),
            (["web"], True, True, {"BRUGNAFO_WEB_PORT": "0"}, 1,
             "serve-web: BRUGNAFO_WEB_PORT='0' is not a port: give a number from 1 to 65535\n"),
        ]
        for arguments, stdin_terminal, stdout_terminal, env, status, message in cases:
            with self.subTest(arguments=arguments, stdin=stdin_terminal, stdout=stdout_terminal,
                              env=env):
                self.assertEqual(self.run_script(arguments, stdin_terminal, stdout_terminal, env),
                                 (status, message, []))

    def test_a_taken_web_port_is_refused_before_the_build(self):
        with socket.socket() as holder:
            holder.bind(("127.0.0.1", 0))
            holder.listen(1)
            port = holder.getsockname()[1]
            status, message, calls = self.run_script(["web"], env={"BRUGNAFO_WEB_PORT": str(port)})
        self.assertEqual((status, calls), (1, []))
        self.assertEqual(message, f"serve-web: port {port} is in use; set BRUGNAFO_WEB_PORT to "
                                  f"pick another (for example BRUGNAFO_WEB_PORT={port + 1})\n")

    def test_past_the_checks_it_installs_then_builds_and_shows_a_failed_build_log(self):
        status, message, calls = self.run_script(["issue10"])
        self.assertNotEqual(status, 0)
        self.assertTrue(calls[0].startswith("dpkg-query "), calls)
        self.assertNotIn("apt-get", " ".join(calls))  # every package is there
        self.assertIn("cmake -S", calls[-1])
        self.assertIn("Configuring the readers failed (status 1); its log, ", message)


    def test_a_note_says_when_issue8_would_print_through_a_print_service_that_is_not_there(self):
        note = (f"{os.path.join(self.root, 'run.sh')}: note: issue8 prints through the print service"
                " (CUPS), which is not running, so P cannot print; ")
        with socket.socket(socket.AF_UNIX) as service, socket.socket() as tcp_service:
            listening = os.path.join(self.scratch, "cups.sock")
            service.bind(listening)
            service.listen(1)
            tcp_service.bind(("127.0.0.1", 0))
            tcp_service.listen(1)
            tcp_port = tcp_service.getsockname()[1]
            with socket.socket() as closed:
                closed.bind(("127.0.0.1", 0))
                closed_port = closed.getsockname()[1]
            missing = os.path.join(self.scratch, "no-such.sock")
            cases = [
                ("issue8", {"CUPS_SERVER": missing, "BRUGNAFO_PRINTER": "cups"}, True),
                ("issue8", {"CUPS_SERVER": missing, "BRUGNAFO_PRINTER": "cups:PDF"}, True),
                ("issue8", {"CUPS_SERVER": f"127.0.0.1:{closed_port}", "BRUGNAFO_PRINTER": "cups"},
                 True),
                ("issue8", {"CUPS_SERVER": listening, "BRUGNAFO_PRINTER": "cups"}, False),
                ("issue8", {"CUPS_SERVER": f"127.0.0.1:{tcp_port}", "BRUGNAFO_PRINTER": "cups"},
                 False),
                ("issue8", {"CUPS_SERVER": missing,
                            "BRUGNAFO_PRINTER": os.path.join(self.scratch, "printout")}, False),
                ("issue10", {"CUPS_SERVER": missing, "BRUGNAFO_PRINTER": "cups"}, False),
            ]
            if not os.path.exists("/dev/lp0"):  # unset: the default queue, as there is no port
                cases.append(("issue8", {"CUPS_SERVER": missing, "BRUGNAFO_PRINTER": ""}, True))
            for edition, env, noted in cases:
                with self.subTest(edition=edition, env=env):
                    _, message, calls = self.run_script([edition], env=env)
                    first = message.splitlines()[0]
                    self.assertEqual(first.startswith(note), noted, message)
                    if noted:
                        self.assertIn("or set BRUGNAFO_PRINTER (README, \"Printing\"; man issue8)",
                                      first)
                    self.assertTrue(calls[0].startswith("dpkg-query "), calls)  # then it goes on
            # The commands of the note: as they are for root, through sudo for anyone else.
            for uid, command in [("0", r"(?<!sudo )service cups start"),
                                 ("1000", r"sudo service cups start")]:
                with self.subTest(uid=uid):
                    identity = os.path.join(self.scratch, "id-" + uid)
                    os.makedirs(identity)
                    with open(os.path.join(identity, "id"), "w") as script:
                        script.write(f'#!/bin/sh\n[ "$1" = -u ] && echo {uid} && exit 0\n'
                                     'echo reader\n')
                    os.chmod(os.path.join(identity, "id"), 0o755)
                    _, message, _ = self.run_script(["issue8"], env={
                        "CUPS_SERVER": missing, "BRUGNAFO_PRINTER": "cups",
                        "PATH": identity + ":" + self.env["PATH"]})
                    first = message.splitlines()[0]
                    self.assertRegex(first, command)
                    self.assertEqual("sudo" in first, uid != "0", first)


    def with_built_readers(self):
        """Stand-ins for the built readers that record their argument and what it holds, and a
        stamp that says nothing changed since they were built."""
        build = os.path.join(self.root, "build")
        os.makedirs(build)
        self.seen = os.path.join(self.scratch, "seen")
        for edition in ["issue8", "issue10"]:
            path = os.path.join(build, edition)
            with open(path, "w") as script:
                # The disk comes after "--", so a name that starts with "-" is no option.
                script.write('#!/bin/sh\n[ "$1" = -- ] || exit 99\nshift\n'
                             f'{{ echo "$1"; ls "$1/" 2>/dev/null | head -n 2; }} >"{self.seen}"\n'
                             "exit 7\n")
            os.chmod(path, 0o755)
        stamp = os.path.join(build, ".run-stamp")
        open(stamp, "w").close()
        later = os.path.getmtime(stamp) + 5
        os.utime(stamp, (later, later))
        return stamp

    def test_nothing_changed_starts_the_reader_at_once_on_the_disk_given(self):
        self.with_built_readers()
        folder = os.path.join(self.scratch, "mydisk")
        os.makedirs(folder)
        for name in ["00", "A"]:
            open(os.path.join(folder, name), "w").close()
        image = os.path.join(self.scratch, "disk.img")
        with open(image, "wb") as out:
            out.write(b"\xeb\x3c\x90" + bytes(509))
        cases = [
            # The sample disk and a folder: a scratch copy, removed after the run.
            ([], ["00", "ANNUNCI"]),
            ([folder], ["00", "A"]),
            # An image is passed as it is.
            ([image], None),
        ]
        for disk, listing in cases:
            with self.subTest(disk=disk):
                status, message, calls = self.run_script(["issue10", *disk])
                self.assertEqual((status, message, calls), (7, "", []))
                with open(self.seen) as seen:
                    argument, *held = seen.read().splitlines()
                if listing is None:
                    self.assertEqual((argument, held), (image, []))
                else:
                    self.assertTrue(os.path.basename(argument).startswith("brugnafo-issue10."))
                    self.assertEqual(held, listing)
                    self.assertFalse(os.path.exists(argument), "the scratch copy is removed")

    def test_a_changed_file_checks_the_packages_and_builds_again(self):
        stamp = self.with_built_readers()
        later = os.path.getmtime(stamp) + 5
        os.utime(os.path.join(self.root, "tools", "build-readers"), (later, later))
        status, _, calls = self.run_script(["issue10"])
        self.assertNotEqual(status, 7)  # the stand-in build fails, so the reader never starts
        self.assertTrue(calls[0].startswith("dpkg-query "), calls)
        self.assertIn("cmake -S", calls[-1])


    def test_a_note_says_when_no_sound_device_is_there(self):
        note = f"{os.path.join(self.root, 'run.sh')}: note: no sound device (no /dev/snd/pcm*)"
        runtime = tempfile.mkdtemp(dir=self.scratch)  # no sound server's socket in it
        no_device = not glob.glob("/dev/snd/pcm*")
        cases = [
            ({"BRUGNAFO_SOUND": ""}, no_device),
            ({"BRUGNAFO_SOUND": "off"}, False),
            ({"BRUGNAFO_SOUND": "", "BRUGNAFO_SOUND_DEVICE": "hw:1"}, False),
        ]
        for env, noted in cases:
            with self.subTest(env=env):
                _, message, _ = self.run_script(["issue10"], env=dict(env, XDG_RUNTIME_DIR=runtime))
                self.assertEqual(message.startswith(note), noted, message)
        with socket.socket(socket.AF_UNIX) as server:
            os.makedirs(os.path.join(runtime, "pulse"))
            server.bind(os.path.join(runtime, "pulse", "native"))
            _, message, _ = self.run_script(["issue10"], env={"BRUGNAFO_SOUND": "",
                                                             "XDG_RUNTIME_DIR": runtime})
            self.assertNotIn("note: ", message)  # a sound server takes the tones


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
