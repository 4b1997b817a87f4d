#!/usr/bin/env python3
# tools/check-install-sets on a small dpkg database of the test's own: a file read is covered by
# a package of the set, by what the set depends on or recommends (alternatives and virtual
# packages too), or by the base system; anything else is named with the file that needs it.
# SPDX-License-Identifier: GPL-2.0-or-later
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                     "check-install-sets")

STATUS = """\
Package: base-tools
Status: install ok installed
Essential: yes

Package: tool
Status: install ok installed
Depends: libtool (>= 1.2) | other-lib, virt-user:any
Recommends: helper

Package: helper
Status: install ok installed

Package: libtool
Status: install ok installed
Multi-Arch: same

Package: virt-user
Status: install ok installed
Pre-Depends: virt

Package: provider
Status: install ok installed
Provides: virt (= 2)

Package: fonts
Status: install ok installed

Package: linker-plugin
Status: install ok installed
Depends: plugin-runtime

Package: plugin-runtime
Status: install ok installed

Package: removed
Status: deinstall ok config-files
"""

FILES = {
    "base-tools": ["/bin/basecmd"],
    "tool": ["/usr/bin/tool"],
    "helper": ["/usr/lib/helper/helper.so"],
    "libtool:amd64": ["/usr/lib/x86_64-linux-gnu/libtool.so.1"],
    "provider": ["/usr/lib/provider.so"],
    "fonts": ["/usr/share/fonts-of-test/font.psf"],
    "linker-plugin": ["/usr/lib/bfd-plugins/plugin.so"],
    "plugin-runtime": ["/usr/lib/libplugin-runtime.so.1"],
    "removed": ["/usr/share/removed/file"],
}

TRACE = textwrap.dedent("""\
    100 execve("/usr/bin/tool", ["tool"], 0x7ffc /* 3 vars */) = 0
    100 openat(AT_FDCWD, "/usr/lib/x86_64-linux-gnu/libtool.so.1", O_RDONLY|O_CLOEXEC) = 3
    100 open("/usr/bin/basecmd", O_RDONLY) = 3
    101 openat(AT_FDCWD, "/usr/lib/provider.so", O_RDONLY|O_CLOEXEC) = 4
    101 openat(AT_FDCWD, "/usr/lib/helper/helper.so", O_RDONLY|O_CLOEXEC) = 4
    101 openat(3<{project}>, "relative/file", O_RDONLY) = 5
    101 openat(AT_FDCWD, "/usr/share/fonts-of-test/../fonts-of-test/font.psf", O_RDONLY) = 5
    102 openat(AT_FDCWD, "/usr/lib/bfd-plugins/plugin.so", O_RDONLY) = 6
    102 openat(AT_FDCWD, "/usr/lib/libplugin-runtime.so.1", O_RDONLY) = 6
    102 openat(AT_FDCWD, "{project}/CMakeLists.txt", O_RDONLY) = 7
    102 openat(AT_FDCWD, "/proc/self/status", O_RDONLY) = 7
    102 openat(AT_FDCWD, "/etc/ld.so.conf.d/x86_64-linux-gnu.conf", O_RDONLY) = 7
    """)


class InstallSetsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp()
        cls.dpkg = os.path.join(cls.scratch, "dpkg")
        os.makedirs(os.path.join(cls.dpkg, "info"))
        with open(os.path.join(cls.dpkg, "status"), "w") as status:
            status.write(STATUS)
        for package, files in FILES.items():
            with open(os.path.join(cls.dpkg, "info", package + ".list"), "w") as listing:
                listing.write("/.\n/usr\n" + "".join(f + "\n" for f in files))
        cls.project = os.path.join(cls.scratch, "project")
        cls.trace = os.path.join(cls.scratch, "build.trace")
        with open(cls.trace, "w") as trace:
            trace.write(TRACE.format(project=cls.project))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def check(self, packages):
        result = subprocess.run([CHECK, "--trace", self.trace, "--packages", " ".join(packages),
                                 "--dpkg-dir", self.dpkg, "--ignore", self.project],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.stderr, "")
        return result.returncode, result.stdout.splitlines()

    def test_what_a_set_lacks_is_named_with_the_file_that_needs_it(self):
        cases = [
            # The set's own packages, their alternatives, virtual packages and recommendations
            # (apt-get installs them), and the base system cover everything.
            (["tool", "virt-user", "fonts"], 0, []),
            # One package short: named with the file read from it.
            (["tool", "virt-user"], 1,
             ["check-install-sets: lacks fonts (read: /usr/share/fonts-of-test/font.psf)"]),
            # Without the tool, neither it nor what only it brings is there.
            (["fonts"], 1,
             ["check-install-sets: lacks helper (read: /usr/lib/helper/helper.so)",
              "check-install-sets: lacks libtool (read: /usr/lib/x86_64-linux-gnu/libtool.so.1)",
              "check-install-sets: lacks provider (read: /usr/lib/provider.so)",
              "check-install-sets: lacks tool (read: /usr/bin/tool)"]),
        ]
        for packages, status, lines in cases:
            with self.subTest(packages=packages):
                self.assertEqual(self.check(packages), (status, lines))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
