"""thermal-record --live over HTTP, against the simulated camera: the
program as a user runs it (natively, or the Windows build under Wine), asked
with raw sockets what a browser, a foreign page or a misbehaving client
would ask: who is refused and how (and the refusals told on standard error,
at most a line a second), requests that are malformed or not a plain GET,
the client and request bounds, a half request dropped, a waiting client that
leaves freeing its place at once, frames equal to the recording's frames at
their index (each stamped with the wall clock when the recorder read it),
the end of the stream told to a waiting client, and a recording that stays
whole whatever the clients did.

Usage: live_server_test.py WORK_DIRECTORY PROGRAM [WINE_RUN PREFIX DLL...]
With WINE_RUN, PROGRAM is a Windows build, run from WORK_DIRECTORY beside
the DLLs (the simulated SDK) under WINE_RUN PREFIX. Exit status 77 (skipped)
when NumPy is missing.
"""

import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest

try:
    import numpy as np
except ImportError:
    np = None

HEADER_VALUES = 8  # doubles before a frame's samples
SECONDS = 20       # the main run's length; every check below fits in it


def recorder_command(args):
    return [*Live.runner, Live.program, *args]


class Recorder:
    """thermal-record running in the work directory, its standard error read
    as it comes."""

    def __init__(self, args, sim="fps=100"):
        env = dict(os.environ, THERMAL_SIM=sim)
        self.process = subprocess.Popen(recorder_command(args), cwd=Live.work, env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.err_lines = []
        self.err_times = []  # when each line came
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stderr:
            self.err_times.append(time.monotonic())
            self.err_lines.append(line.decode(errors="replace").rstrip("\r\n"))

    def url(self, within=60):
        until = time.monotonic() + within
        while time.monotonic() < until:
            for line in self.err_lines:
                found = re.fullmatch(r"live     http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32})", line)
                if found:
                    return int(found.group(1)), found.group(2)
            if self.process.poll() is not None and not self.reader.is_alive():
                break
            time.sleep(0.05)
        raise AssertionError("no live line: %r" % self.err_lines)

    def finish(self, within=120):
        out = self.process.stdout.read().decode(errors="replace")
        status = self.process.wait(within)
        self.reader.join(10)
        self.process.stdout.close()
        self.process.stderr.close()
        return status, out.replace("\r\n", "\n"), "\n".join(self.err_lines)


def exchange(port, raw, read=True):
    """Sends `raw` on a fresh connection; the status, the headers (lowercase
    names) and the body of the answer, read to the connection's end."""
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        s.sendall(raw)
        if not read:
            return None
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    if not lines[0]:
        return None, {}, b""
    status = int(lines[0].split()[1])
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return status, headers, body


def get(port, target, host=None):
    host = "127.0.0.1:%d" % port if host is None else host
    lines = ["GET %s HTTP/1.1" % target] + (["Host: " + host] if host else [])
    return exchange(port, ("\r\n".join(lines + ["Connection: close", "", ""])).encode())


def status_once_free(port, target, within=30):
    """The status of `target` once a place is free: a client's place is
    given back as the server finishes with it, just after it closes its side."""
    until = time.monotonic() + within
    status = get(port, target)[0]
    while status == 503 and time.monotonic() < until:
        time.sleep(0.05)
        status = get(port, target)[0]
    return status


def frame_of(body):
    header = struct.unpack("<%dd" % HEADER_VALUES, body[:HEADER_VALUES * 8])
    return {"sequence": int(header[0]), "index": int(header[1]), "ms": header[2],
            "recorded": int(header[3]), "skipped": int(header[4]), "empty": int(header[5]),
            "ended": header[6] == 1, "stamp": header[7],
            "samples": np.frombuffer(body[HEADER_VALUES * 8:], "<i4")}


class Live(unittest.TestCase):
    program = work = None
    runner = []

    def test_an_address_it_cannot_listen_on_is_bad_use(self):
        holder = socket.socket()
        holder.bind(("127.0.0.1", 0))
        holder.listen()
        taken = holder.getsockname()[1]
        try:
            for args, message in (
                    (["--listen", "127.0.0.1:%d" % taken], "cannot listen on 127.0.0.1:%d: " % taken),
                    (["--listen", "192.0.2.1:0"], "cannot listen on 192.0.2.1:0: ")):
                with self.subTest(args=args):
                    run = subprocess.run(recorder_command(["--live", "x.npy", *args]),
                                         cwd=self.work, capture_output=True, text=True)
                    self.assertEqual(run.returncode, 2, run.stderr)
                    lines = run.stderr.strip().splitlines()
                    self.assertEqual(len(lines), 1, run.stderr)
                    self.assertIn("thermal-record: " + message, lines[0])
                    self.assertEqual(run.stdout, "", "the SDK is not loaded")
            self.assertFalse(os.path.exists(os.path.join(self.work, "x.npy")))
        finally:
            holder.close()

    def test_a_live_recording(self):
        for name in ("rec.npy", "rec.csv"):
            if os.path.exists(os.path.join(self.work, name)):
                os.remove(os.path.join(self.work, name))
        recorder = Recorder(["rec.npy", "--live", "--seconds", str(SECONDS)])
        port, token = recorder.url()
        t = "?token=" + token

        # A client that sends half a request is dropped after a few seconds,
        # while the others are served.
        half = {}

        def half_request():
            with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
                s.sendall(("GET /status%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % (t, port)).encode())
                started = time.monotonic()
                half["answer"] = s.recv(100)
                half["seconds"] = time.monotonic() - started
        waiting = threading.Thread(target=half_request)
        waiting.start()

        # Only the token and this address's Host are served; a refusal says
        # what is missing without repeating what was sent, and nothing ever
        # carries a CORS header.
        other = "0" * 32 if token != "0" * 32 else "1" * 32
        refused = 0
        for target, host, status in (
                ("/" + t, None, 200),
                ("/" + t, "localhost:%d" % port, 200),
                ("/" + t, "LOCALHOST:%d" % port, 200),
                ("/status" + t, None, 200),
                ("/", None, 403),
                ("/?token=" + other, None, 403),
                ("/?token=" + token[:-1], None, 403),
                ("/status?token=" + other, None, 403),
                ("/frame?token=&after=0", None, 403),
                ("/" + t, "attacker.example:%d" % port, 403),
                ("/" + t, "127.0.0.1:%d" % (port + 1), 403),
                ("/" + t, "127.0.0.1", 403),
                ("/" + t, "", 403),
                ("/nothing" + t, None, 404),
                ("/frame" + t, None, 400)):
            with self.subTest(target=target, host=host):
                answer, headers, body = get(port, target, host)
                self.assertEqual(answer, status)
                self.assertFalse([h for h in headers if h.startswith("access-control")])
                if status == 403:
                    refused += 1
                    self.assertIn(b"needs the token thermal-record printed", body)
                    self.assertEqual(headers.get("content-type"), "text/plain; charset=utf-8")
                    for secret in (token, other, token[:-1]):
                        self.assertNotIn(secret.encode(), body)
        # A burst of refusals: told on standard error with their count, at most
        # a line a second (read at the end).
        for _ in range(30):
            self.assertEqual(get(port, "/status?token=" + other)[0], 403)
            refused += 1

        # Requests it does not serve: malformed, another method, a body.
        host = "Host: 127.0.0.1:%d\r\n" % port
        for name, raw, status in (
                ("two Host headers", "GET /status%s HTTP/1.1\r\n%s%s" % (t, host, host), 400),
                ("two Host headers, the second foreign",
                 "GET /status%s HTTP/1.1\r\n%sHost: attacker.example:%d\r\n" % (t, host, port), 400),
                ("a POST", "POST /status%s HTTP/1.1\r\n%s" % (t, host), 405),
                ("a POST with a body",
                 "POST /status%s HTTP/1.1\r\n%sContent-Length: 5\r\n\r\nhello" % (t, host), 405),
                ("a POST announcing a large body",
                 "POST /status%s HTTP/1.1\r\n%sContent-Length: 100000000\r\n\r\nhello" % (t, host),
                 405),
                ("a chunked POST", "POST /status%s HTTP/1.1\r\n%sTransfer-Encoding: chunked\r\n"
                 "\r\n5\r\nhello\r\n0\r\n" % (t, host), 405),
                ("a DELETE", "DELETE /%s HTTP/1.1\r\n%s" % (t, host), 405),
                ("a GET with a body",
                 "GET /status%s HTTP/1.1\r\n%sContent-Length: 5\r\n\r\nhello" % (t, host), 400),
                ("a chunked GET", "GET /status%s HTTP/1.1\r\n%sTransfer-Encoding: chunked\r\n"
                 "\r\n5\r\nhello\r\n0\r\n" % (t, host), 400),
                ("a GET with an empty body",
                 "GET /status%s HTTP/1.1\r\n%sContent-Length: 0\r\n" % (t, host), 200)):
            with self.subTest(name):
                raw = raw.replace("\r\n", "\r\nConnection: close\r\n", 1)
                if "\r\n\r\n" not in raw:
                    raw += "\r\n"
                answer, headers, _ = exchange(port, raw.encode())
                self.assertEqual(answer, status)
                if status == 405:
                    self.assertEqual(headers.get("allow"), "GET")

        answer, headers, page = get(port, "/" + t)
        # The page without frames: whole, its script in, no size of its own
        # (its frames come later), no report, no extremes to mark.
        self.assertIn(b'id="live-status"', page)
        self.assertIn(b"<script>", page)
        self.assertTrue(page.endswith(b"</script>\n</body>\n</html>\n"))
        for absent in (b"This page is", b'id="report"', b"coldest (blue)"):
            self.assertNotIn(absent, page)

        # A request over 8 KiB is refused.
        long_request = ("GET /status%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nX-Padding: %s\r\n\r\n"
                        % (t, port, "x" * 8200)).encode()
        self.assertEqual(exchange(port, long_request)[0], 431)

        # Frames: the newest after the one asked after, with the recorder's
        # counters; their samples are compared with the recording at the end.
        frames, sequence = [], 0
        while len(frames) < 5:
            answer, headers, body = get(port, "/frame%s&after=%d" % (t, sequence))
            self.assertEqual((answer, headers.get("content-type")),
                             (200, "application/octet-stream"))
            frame = frame_of(body)
            self.assertGreater(frame["sequence"], sequence)
            self.assertEqual(frame["recorded"], frame["index"] + 1)
            self.assertEqual(frame["samples"].size, 160 * 120)
            self.assertLessEqual(frame["stamp"], time.time() * 1000 + 1, "read before it came")
            sequence = frame["sequence"]
            frames.append(frame)
        # Each frame's stamp is the wall clock when the recorder read it: the
        # same moment as its time since the start, by the other clock.
        since_start = [f["stamp"] - f["ms"] for f in frames]
        self.assertLess(max(since_start) - min(since_start), 5, since_start)

        waiting.join(30)
        self.assertEqual(half.get("answer"), b"", "dropped without an answer")
        self.assertTrue(3 <= half["seconds"] <= 10, half["seconds"])

        # Eight clients at once; the ninth is answered 503 while they stay.
        keep = "GET /status%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % (t, port)
        clients = []
        for _ in range(8):
            s = socket.create_connection(("127.0.0.1", port), timeout=30)
            s.sendall(keep.encode())
            self.assertTrue(s.recv(65536).startswith(b"HTTP/1.1 200"))
            clients.append(s)
        self.assertEqual(get(port, "/status" + t)[0], 503)
        # Each leaves: the server closes its side once it sees the end, and
        # its place is free by then.
        for s in clients:
            s.shutdown(socket.SHUT_WR)
            s.settimeout(30)
            self.assertEqual(s.recv(65536), b"", "closed once the client left")
            s.close()
        self.assertEqual(status_once_free(port, "/status" + t), 200, "a place again once they left")

        # Eight clients waiting for a frame that does not come hold every
        # place; each that leaves frees its place at once, not when its wait
        # is up: the server closes its side (seen here as the end of the
        # connection), and a page is served again.
        polls = []
        for _ in range(8):
            s = socket.create_connection(("127.0.0.1", port), timeout=30)
            s.sendall(("GET /frame%s&after=%d HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n"
                       % (t, 2 ** 53, port)).encode())
            polls.append(s)
        self.assertEqual(get(port, "/status" + t)[0], 503)
        for s in polls:
            s.shutdown(socket.SHUT_WR)
        for s in polls:
            s.settimeout(5)  # a wait is 10 s
            try:
                self.assertEqual(s.recv(1000), b"", "closed without an answer")
            except socket.timeout:
                self.fail("a poll whose client left holds its place")
            s.close()
        self.assertEqual(status_once_free(port, "/" + t), 200)

        # A client killed in the middle of a frame, and one that asks for
        # frames and never reads them.
        killed = socket.create_connection(("127.0.0.1", port), timeout=30)
        killed.sendall(("GET /frame%s&after=0 HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n"
                        % (t, port)).encode())
        killed.recv(1000)
        killed.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        killed.close()
        deaf = socket.create_connection(("127.0.0.1", port), timeout=30)
        deaf.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        deaf.sendall((("GET /frame%s&after=0 HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n"
                       % (t, port)) * 60).encode())

        # A client waiting for a frame when the stream ends gets the last one,
        # marked; then the server closes.
        last = None
        while True:
            try:
                answer, _, body = get(port, "/frame%s&after=%d" % (t, sequence))
            except OSError:
                break
            if answer == 200:
                last = frame_of(body)
                sequence = last["sequence"]
                if last["ended"]:
                    break
            elif answer != 204:
                break
        deaf.close()
        status, out, err = recorder.finish()
        self.assertEqual(status, 0, err)
        self.assertIsNotNone(last)
        self.assertTrue(last["ended"], "the end told")

        # Every refusal counted, in lines at least a second apart (less the
        # time they take to reach this test); the token only on the live
        # line, and no token a refused request tried.
        told = [(when, int(found.group(1))) for when, line in
                zip(recorder.err_times, recorder.err_lines)
                if (found := re.fullmatch(r"live     refused (\d+) requests? that lacked the token "
                                          r"or this address's Host", line))]
        self.assertEqual(sum(count for _, count in told), refused, err)
        self.assertGreaterEqual(len(told), 2, err)
        for (before, _), (after, _) in zip(told, told[1:]):
            self.assertGreater(after - before, 0.8, err)
        self.assertEqual([line for line in recorder.err_lines if token in line],
                         ["live     http://127.0.0.1:%d/?token=%s" % (port, token)])
        self.assertNotIn(other, err)

        # The recording is whole, and the frames sent were its frames.
        recording = np.load(os.path.join(self.work, "rec.npy"))
        recorded = int(re.search(r"^frames +(\d+) ", out, re.M).group(1))
        self.assertEqual(recording.shape, (recorded, 120, 160))
        self.assertEqual(last["index"], recorded - 1, "the last frame is the recording's last")
        with open(os.path.join(self.work, "rec.csv")) as table:
            rows = table.read().splitlines()
        self.assertEqual(len(rows), recorded + 1)
        for frame in frames + [last]:
            np.testing.assert_array_equal(frame["samples"].reshape(120, 160),
                                          recording[frame["index"]])

    def test_showing_only(self):
        before = set(os.listdir(self.work))
        recorder = Recorder(["--live", "--frames", "30", "--scale", "0.001", "--unit", "C"])
        port, token = recorder.url()
        answer, _, page = get(port, "/?token=" + token)
        self.assertEqual(answer, 200)
        self.assertIn(b'"unit":"C"', page)
        status, out, err = recorder.finish()
        self.assertEqual(status, 0, err)
        self.assertIn("frames    30 in", out)
        self.assertIn("saved     nothing", out)
        self.assertEqual(set(os.listdir(self.work)), before, "nothing written")


def main():
    if np is None:
        print("skipped: python3-numpy is needed")
        return 77
    work = os.path.abspath(sys.argv[1])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    program = os.path.abspath(sys.argv[2])
    if len(sys.argv) > 3:
        # The Windows build in a folder of its own, beside the simulated SDK.
        folder = os.path.join(work, "program")
        os.makedirs(folder)
        for f in [program] + sys.argv[5:]:
            shutil.copy(f, folder)
        program = os.path.join(folder, os.path.basename(program))
        Live.runner = [os.path.abspath(sys.argv[3]), os.path.abspath(sys.argv[4])]
    Live.program, Live.work = program, os.path.join(work, "run")
    os.makedirs(Live.work)
    result = unittest.main(argv=sys.argv[:1], exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
