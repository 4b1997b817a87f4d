#!/usr/bin/env python3
# The static server tools/serve-web as a client meets it: the port rules, what it serves and
# what it refuses, precompressed twins, cache lifetimes, the security headers, and its end on
# SIGTERM or Ctrl-C whatever its connections are doing.
# SPDX-License-Identifier: GPL-2.0-or-later
import gzip
import http.client
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "serve-web")
SCRIPT = b"console.log('lettura');\n" * 200
# A bound on the waits for the server (its address line, its end): far above what these take on
# a loaded machine, so that only a server that never comes or never ends reaches it.
WAIT_SECONDS = 60
MAX_CONNECTIONS = 32  # the server's bound on the connections it holds


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def run_server(port_text, *arguments):
    env = dict(os.environ, BRUGNAFO_WEB_PORT=port_text)
    return subprocess.run([SERVER, *arguments], env=env, capture_output=True, text=True,
                          timeout=20)


def start_server(site, port):
    """serve-web serving site on port, and the line it printed once it listens."""
    server = subprocess.Popen([SERVER, site], stdout=subprocess.PIPE, text=True,
                              env=dict(os.environ, BRUGNAFO_WEB_PORT=str(port)))
    if not select.select([server.stdout], [], [], WAIT_SECONDS)[0]:
        end_server(server)
        raise AssertionError(f"serve-web printed no address within {WAIT_SECONDS} s")
    return server, server.stdout.readline()


def end_server(server, signal_number=signal.SIGTERM):
    """Ends server by signal_number and gives its status. One that does not end is killed, and
    that is a failure: a server left behind would hold the test's output open."""
    try:
        if server.poll() is None:
            server.send_signal(signal_number)
        try:
            return server.wait(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
            raise AssertionError(f"serve-web did not end within {WAIT_SECONDS} s of "
                                 f"{signal.Signals(signal_number).name}; it was killed") from None
    finally:
        server.stdout.close()


class PortTest(unittest.TestCase):
    def setUp(self):
        self.site = tempfile.mkdtemp()
        with open(os.path.join(self.site, "index.html"), "w") as page:
            page.write("<!doctype html><title>t</title>\n")

    def tearDown(self):
        shutil.rmtree(self.site)

    def test_a_port_is_a_number_from_1_to_65535(self):
        for text in ["--cgi", "0", "65536", "99999", "-1", "8000x", " 8000", "80.0", "0x50",
                     "८०००", "8000\n"]:
            with self.subTest(port=text):
                for arguments in [[self.site], ["--check-port"]]:
                    result = run_server(text, *arguments)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stdout, "")
                    self.assertIn("BRUGNAFO_WEB_PORT=", result.stderr)
                    self.assertIn("is not a port: give a number from 1 to 65535", result.stderr)
                    self.assertNotIn("Traceback", result.stderr)

    def test_a_port_in_use_is_refused_before_any_address_is_printed(self):
        with socket.socket() as holder:
            holder.bind(("127.0.0.1", 0))
            holder.listen(1)
            port = holder.getsockname()[1]
            for arguments in [[self.site], ["--check-port"]]:
                with self.subTest(arguments=arguments):
                    result = run_server(str(port), *arguments)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stdout, "")
                    self.assertEqual(
                        result.stderr,
                        f"serve-web: port {port} is in use; set BRUGNAFO_WEB_PORT to pick another"
                        f" (for example BRUGNAFO_WEB_PORT={port + 1})\n")

    def test_a_free_port_passes_the_check(self):
        result = run_server(str(free_port()), "--check-port")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))

    def test_a_folder_without_a_page_is_refused(self):
        os.remove(os.path.join(self.site, "index.html"))
        result = run_server(str(free_port()), self.site)
        self.assertEqual(result.returncode, 1)
        self.assertIn("holds no index.html", result.stderr)


class ServingTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp()
        site = cls.site = os.path.join(cls.scratch, "site")
        os.makedirs(os.path.join(site, "issue8"))
        os.makedirs(os.path.join(site, "empty"))
        os.makedirs(os.path.join(site, "pagefind", "fragment"))
        with open(os.path.join(cls.scratch, "secret.txt"), "w") as secret:
            secret.write("not for the web\n")
        files = {
            "index.html": b"<!doctype html><title>casa</title>\n",
            "issue8/index.html": b"<!doctype html><title>issue8</title>\n",
            "reader.js": SCRIPT,
            "stale.js": SCRIPT,
            "reader.3f2a9c1b.js": SCRIPT,
            "pagefind/fragment/it_4e2d2d6.pf_fragment": b"frammento",
            "deadbeefcafe.css": b"body{}",
            "font.wasm": b"\0asm\1\0\0\0",
        }
        for name, data in files.items():
            with open(os.path.join(site, name), "wb") as out:
                out.write(data)
        # The twins as a build makes them: brotli's own tool, and gzip.
        subprocess.run(["brotli", "-k", "-q", "11", os.path.join(site, "reader.js")], check=True)
        for name in ["reader.js", "stale.js"]:
            with open(os.path.join(site, name + ".gz"), "wb") as out:
                out.write(gzip.compress(SCRIPT))
        # A twin older than its file holds a former build: it is not sent.
        old = time.time() - 3600
        os.utime(os.path.join(site, "stale.js.gz"), (old, old))
        os.symlink("/etc", os.path.join(site, "etc"))
        os.symlink(os.path.join(cls.scratch, "secret.txt"), os.path.join(site, "secret.txt"))
        os.symlink("../secret.txt", os.path.join(site, "issue8", "relative.txt"))
        os.symlink("reader.js", os.path.join(site, "alias.js"))
        cls.port = free_port()
        try:
            cls.server, cls.address_line = start_server(site, cls.port)
        except BaseException:
            shutil.rmtree(cls.scratch)
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            end_server(cls.server)
        finally:
            shutil.rmtree(cls.scratch)

    def get(self, path, headers=None, method="GET"):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=WAIT_SECONDS)
        try:
            connection.request(method, path, headers=headers or {})
            response = connection.getresponse()
            return response, response.read()
        finally:
            connection.close()

    def test_the_address_is_printed_once_the_server_listens(self):
        self.assertEqual(self.address_line,
                         f"Serving the web edition at http://127.0.0.1:{self.port}/ (Ctrl-C stops)\n")
        with socket.create_connection(("127.0.0.1", self.port), timeout=5):
            pass

    def test_every_answer_carries_the_security_headers(self):
        for path in ["/", "/reader.js", "/nothing-here", "/etc/hostname"]:
            with self.subTest(path=path):
                response, _ = self.get(path)
                policy = response.getheader("Content-Security-Policy")
                self.assertIn("default-src 'self'", policy)
                self.assertIn("script-src 'self' 'wasm-unsafe-eval'", policy)
                self.assertIn("object-src 'none'", policy)
                self.assertIn("frame-ancestors 'none'", policy)
                self.assertEqual(response.getheader("X-Content-Type-Options"), "nosniff")
                self.assertEqual(response.getheader("Referrer-Policy"), "no-referrer")

    def test_only_files_under_the_site_are_served(self):
        cases = [
            ("/", 200, b"<!doctype html><title>casa</title>\n"),
            ("/issue8/", 200, b"<!doctype html><title>issue8</title>\n"),
            ("/alias.js", 200, SCRIPT),  # a link that stays inside
            ("/etc/hostname", 404, b"Not found\n"),  # a linked folder outside
            ("/secret.txt", 404, b"Not found\n"),  # a linked file outside
            ("/issue8/relative.txt", 404, b"Not found\n"),
            ("/../secret.txt", 404, b"Not found\n"),
            ("/%2e%2e/secret.txt", 404, b"Not found\n"),
            ("/issue8/%2e%2e%2f%2e%2e%2fsecret.txt", 404, b"Not found\n"),
            ("/reader.js%00.html", 404, b"Not found\n"),
            ("/%ff", 404, b"Not found\n"),
            ("/empty/", 404, b"Not found\n"),  # a folder lists nothing
            ("/issue8\\..\\reader.js", 404, b"Not found\n"),
            ("reader.js", 404, b"Not found\n"),
        ]
        for path, status, body in cases:
            with self.subTest(path=path):
                response, data = self.get(path)
                self.assertEqual((response.status, data), (status, body))

    def test_a_folder_without_its_slash_is_redirected(self):
        response, _ = self.get("/issue8?x=1")
        self.assertEqual(response.status, 301)
        self.assertEqual(response.getheader("Location"), "/issue8/?x=1")

    def test_only_get_and_head_are_answered(self):
        response, data = self.get("/", method="HEAD")
        self.assertEqual((response.status, data), (200, b""))
        self.assertEqual(response.getheader("Content-Length"), "35")
        response, _ = self.get("/", method="POST")
        self.assertEqual((response.status, response.getheader("Allow")), (405, "GET, HEAD"))

    def test_a_twin_is_chosen_by_accept_encoding(self):
        brotli = subprocess.run(["brotli", "-c", os.path.join(self.site, "reader.js")],
                                capture_output=True, check=True).stdout
        cases = [
            ("gzip, deflate, br", "br"),
            ("br;q=1.0, gzip;q=0.8", "br"),
            ("gzip", "gzip"),
            ("br;q=0, gzip", "gzip"),
            ("*", "br"),
            ("*, br;q=0", "gzip"),
            ("identity", None),
            ("", None),
            ("compress", None),
        ]
        for accepted, encoding in cases:
            with self.subTest(accept_encoding=accepted):
                response, data = self.get("/reader.js", {"Accept-Encoding": accepted})
                self.assertEqual(response.status, 200)
                self.assertEqual(response.getheader("Content-Encoding"), encoding)
                self.assertEqual(response.getheader("Vary"), "Accept-Encoding")
                self.assertEqual(response.getheader("Content-Type"),
                                 "text/javascript; charset=utf-8")
                self.assertEqual(int(response.getheader("Content-Length")), len(data))
                if encoding == "br":
                    self.assertEqual(data, brotli)
                    self.assertLess(len(data), len(SCRIPT) // 10)
                elif encoding == "gzip":
                    self.assertEqual(gzip.decompress(data), SCRIPT)
                else:
                    self.assertEqual(data, SCRIPT)

    def test_a_twin_older_than_its_file_is_not_sent(self):
        response, data = self.get("/stale.js", {"Accept-Encoding": "gzip"})
        self.assertEqual(response.getheader("Content-Encoding"), None)
        self.assertEqual(data, SCRIPT)

    def test_hashed_names_are_kept_long_and_the_rest_revalidated(self):
        cases = [
            ("/reader.3f2a9c1b.js", "public, max-age=31536000, immutable"),
            ("/pagefind/fragment/it_4e2d2d6.pf_fragment", "public, max-age=31536000, immutable"),
            ("/reader.js", "no-cache"),
            ("/", "no-cache"),
            ("/issue8/", "no-cache"),
            ("/deadbeefcafe.css", "no-cache"),  # no digit: a word, not a hash
        ]
        for path, cache in cases:
            with self.subTest(path=path):
                response, _ = self.get(path)
                self.assertEqual((response.status, response.getheader("Cache-Control")),
                                 (200, cache))

    def test_an_unchanged_file_is_answered_304_by_its_etag(self):
        for accepted in ["br", ""]:
            with self.subTest(accept_encoding=accepted):
                first, _ = self.get("/reader.js", {"Accept-Encoding": accepted})
                tag = first.getheader("ETag")
                again, data = self.get("/reader.js", {"Accept-Encoding": accepted,
                                                      "If-None-Match": tag})
                self.assertEqual((again.status, data), (304, b""))
                other = "" if accepted else "br"
                changed, data = self.get("/reader.js", {"Accept-Encoding": other,
                                                        "If-None-Match": tag})
                self.assertEqual(changed.status, 200)

    def raw(self, data, wait=WAIT_SECONDS):
        """Everything the server sends back for the bytes `data`, up to its closing the connection."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=wait) as sock:
            sock.sendall(data)
            received = b""
            while block := sock.recv(65536):
                received += block
            return received

    def test_its_own_answers_carry_the_security_headers_and_close(self):
        cases = [
            (b"BREW / HTTP/1.1\r\nHost: x\r\n\r\n", 501),
            (b"GET / HTTP/1.1 x\r\n\r\n", 400),
            (b"GET / HTTP/9.9\r\n\r\n", 505),
            (b"GET /" + b"a" * 70000 + b" HTTP/1.1\r\n\r\n", 414),
            (b"GET / HTTP/1.1\r\nX-Lungo: " + b"a" * 70000 + b"\r\n\r\n", 431),
            (b"GET / HTTP/1.1\r\n" + b"X-Molti: a\r\n" * 120 + b"\r\n", 431),
        ]
        for request, status in cases:
            with self.subTest(request=request[:40], status=status):
                head = self.raw(request).partition(b"\r\n\r\n")[0].decode("latin-1")
                lines = head.split("\r\n")
                self.assertTrue(lines[0].startswith(f"HTTP/1.1 {status} "), lines[0])
                headers = {line.partition(":")[0].lower(): line.partition(":")[2].strip()
                           for line in lines[1:]}
                self.assertIn("frame-ancestors 'none'", headers.get("content-security-policy", ""))
                self.assertEqual(headers.get("x-content-type-options"), "nosniff")
                self.assertEqual(headers.get("referrer-policy"), "no-referrer")
                self.assertEqual(headers.get("connection"), "close")

    def test_a_body_is_never_read_as_the_next_request(self):
        hidden = b"GET /reader.js HTTP/1.1\r\nHost: x\r\n\r\n"
        for method, body_headers in [
                (b"GET", b"Content-Length: %d\r\n" % len(hidden)),
                (b"HEAD", b"Content-Length: %d\r\n" % len(hidden)),
                (b"GET", b"Transfer-Encoding: chunked\r\n"),
                (b"POST", b"Content-Length: %d\r\n" % len(hidden))]:
            with self.subTest(method=method, body=body_headers):
                received = self.raw(method + b" / HTTP/1.1\r\nHost: x\r\n" + body_headers +
                                    b"\r\n" + hidden)
                self.assertEqual(received.count(b"HTTP/1.1 "), 1, received[:300])
                self.assertNotIn(b"lettura", received)

    def test_a_client_that_stops_halfway_is_let_go(self):
        # Silent after half a request line, and sending its head a byte a second: both are let
        # go (in 5 and 10 s), long before the wait's bound.
        with socket.create_connection(("127.0.0.1", self.port), timeout=WAIT_SECONDS) as sock:
            sock.sendall(b"GET / HT")
            self.assertEqual(sock.recv(100), b"")
        with socket.create_connection(("127.0.0.1", self.port), timeout=WAIT_SECONDS) as sock:
            began = time.monotonic()
            ended = False
            for byte in (b"GET / HTTP/1.1\r\nX-Lento: " + b"a" * 1000):
                try:
                    sock.sendall(bytes([byte]))
                except OSError:
                    ended = True
                    break
                sock.settimeout(1)
                try:
                    if sock.recv(100) == b"":
                        ended = True
                        break
                except TimeoutError:
                    pass
                if time.monotonic() - began > WAIT_SECONDS:
                    break
            self.assertTrue(ended, "the server still waits on a head sent a byte a second")

    def test_connections_held_at_once_are_bounded(self):
        idle = []
        try:
            for _ in range(120):
                sock = socket.create_connection(("127.0.0.1", self.port), timeout=WAIT_SECONDS)
                sock.sendall(b"GET / HT")
                idle.append(sock)
            time.sleep(1)
            with open(f"/proc/{self.server.pid}/status") as status:
                threads = next(int(line.split()[1]) for line in status
                               if line.startswith("Threads:"))
            self.assertLessEqual(threads, MAX_CONNECTIONS + 4)
        finally:
            for sock in idle:
                sock.close()
        response, data = self.get("/")
        self.assertEqual((response.status, data), (200, b"<!doctype html><title>casa</title>\n"))

    def test_content_types(self):
        cases = [("/", "text/html; charset=utf-8"), ("/font.wasm", "application/wasm"),
                 ("/deadbeefcafe.css", "text/css; charset=utf-8"),
                 ("/pagefind/fragment/it_4e2d2d6.pf_fragment", "application/octet-stream")]
        for path, content_type in cases:
            with self.subTest(path=path):
                response, _ = self.get(path)
                self.assertEqual(response.getheader("Content-Type"), content_type)


class NotFoundPageTest(unittest.TestCase):
    """A site with its own 404.html gets it for every address that names nothing."""

    PAGE = b"<!doctype html><title>Pagina non trovata</title>\n"

    def setUp(self):
        self.site = tempfile.mkdtemp()
        for name, data in [("index.html", b"<!doctype html><title>t</title>\n"), ("404.html", self.PAGE)]:
            with open(os.path.join(self.site, name), "wb") as out:
                out.write(data)
        self.port = free_port()
        self.addCleanup(shutil.rmtree, self.site)
        self.server = start_server(self.site, self.port)[0]
        self.addCleanup(end_server, self.server)

    def test_the_sites_page_is_sent_with_status_404(self):
        for path, method in [("/numero8/Z.html", "GET"), ("/%2e%2e/x", "GET"), ("/nothing", "HEAD")]:
            with self.subTest(path=path, method=method):
                connection = http.client.HTTPConnection("127.0.0.1", self.port,
                                                        timeout=WAIT_SECONDS)
                try:
                    connection.request(method, path)
                    response = connection.getresponse()
                    data = response.read()
                finally:
                    connection.close()
                self.assertEqual(response.status, 404)
                self.assertEqual(response.getheader("Content-Type"), "text/html; charset=utf-8")
                self.assertEqual(response.getheader("Content-Length"), str(len(self.PAGE)))
                self.assertEqual(data, b"" if method == "HEAD" else self.PAGE)
                self.assertIn("frame-ancestors 'none'", response.getheader("Content-Security-Policy"))


class EndTest(unittest.TestCase):
    """SIGTERM and Ctrl-C end the server at once, whatever its connections are doing, and close
    them all and its port."""

    def setUp(self):
        self.site = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.site)
        with open(os.path.join(self.site, "index.html"), "w") as page:
            page.write("<!doctype html><title>t</title>\n")
        with open(os.path.join(self.site, "big.bin"), "wb") as big:
            big.truncate(1 << 30)  # far more than the sockets' buffers hold, and sparse

    def request_big_file(self, port):
        sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT_SECONDS)
        sock.sendall(b"GET /big.bin HTTP/1.1\r\nHost: x\r\n\r\n")
        return sock

    def hold_every_slot(self, port, stop):
        """Every connection the server holds at once busy with the big file, read on and on so
        that none ends, and more waiting in the queue."""
        busy = []
        for _ in range(MAX_CONNECTIONS):
            sock = self.request_big_file(port)
            self.assertTrue(sock.recv(100).startswith(b"HTTP/1.1 200 "))
            busy.append(sock)

        def read_on(sock):
            while not stop.is_set():
                try:
                    if not sock.recv(1 << 16):
                        return
                except OSError:
                    return
                time.sleep(0.05)

        for sock in busy:
            threading.Thread(target=read_on, args=(sock,), daemon=True).start()
        queued = []
        for _ in range(8):
            sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT_SECONDS)
            sock.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n\r\n")
            queued.append(sock)
        return busy + queued

    def half_a_head(self, port, stop):
        sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT_SECONDS)
        sock.sendall(b"GET /index.html HTTP/1.1\r\nHost: x\r\nX-Lento: a")
        return [sock]

    def a_big_file_unread(self, port, stop):
        sock = self.request_big_file(port)
        self.assertTrue(sock.recv(100).startswith(b"HTTP/1.1 200 "))
        return [sock]  # and nothing more is read: the server's sending is held

    def test_a_signal_ends_it_whatever_its_connections_do(self):
        cases = [self.hold_every_slot, self.half_a_head, self.a_big_file_unread]
        for make_connections in cases:
            for signal_number, status in [(signal.SIGTERM, 0), (signal.SIGINT, 130)]:
                with self.subTest(connections=make_connections.__name__,
                                  signal=signal_number.name):
                    port = free_port()
                    server = start_server(self.site, port)[0]
                    stop = threading.Event()
                    clients = []
                    try:
                        clients = make_connections(port, stop)
                        self.assertEqual(end_server(server, signal_number), status)
                        for sock in clients:  # each ends: what was sent, then the close
                            sock.settimeout(WAIT_SECONDS)
                            try:
                                while sock.recv(1 << 20):
                                    pass
                            except ConnectionResetError:
                                pass
                        with socket.socket() as probe:
                            probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                            probe.bind(("127.0.0.1", port))
                            probe.listen(1)
                    finally:
                        stop.set()
                        end_server(server, signal.SIGKILL)
                        for sock in clients:
                            sock.close()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
