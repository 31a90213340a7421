#!/usr/bin/python3
# The progress line on a real terminal that reflows: tmux, narrowed from 100
# to 40 columns while the line stands. tmux wraps the old line into rows of
# the new width; the program must erase them all, not only the last, so that
# no fragment of the old line stays above the new one. The service is a
# local stand-in that holds its first answer until the test has looked.
#
# Usage: tmux_resize.py <tmux> <consulta-solmara-cli>
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

tmux_path, cli_path = sys.argv[1], os.path.abspath(sys.argv[2])
work = tempfile.mkdtemp(prefix="solmara-tmux-")
socket = os.path.join(work, "tmux.sock")
release = threading.Event()
failures = []


class Service(http.server.BaseHTTPRequestHandler):
    answered = 0

    def do_GET(self):
        if Service.answered == 0:
            release.wait(30)
        Service.answered += 1
        body = b"METAR SBGR 011200Z 33005KT CAVOK 27/18 Q1015="
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Service)
threading.Thread(target=server.serve_forever, daemon=True).start()


def tmux(*args):
    return subprocess.run([tmux_path, "-S", socket, *args], check=True, capture_output=True,
                          text=True, timeout=20).stdout


def rows():
    return [r.rstrip() for r in tmux("capture-pane", "-p", "-t", "run").splitlines()]


def poll(fn, seconds=20.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        hit = fn()
        if hit:
            return hit
        time.sleep(0.05)
    return None


def check(ok, message):
    if not ok:
        failures.append(message)
        print("tmux: FAILED: " + message, flush=True)


try:
    conf = os.path.join(work, "tmux.conf")
    with open(conf, "w") as f:
        f.write("set -g remain-on-exit on\nset -g status off\n")
    env = "env XDG_CONFIG_HOME=%s XDG_CACHE_HOME=%s LANG=C.UTF-8" % (work, work)
    command = ("%s %s --mensagens metar --localidades SBGR --inicio 2015-03-01 --fim 2015-03-03 "
               "--sem-arquivo --host 127.0.0.1:%d -o /dev/null" %
               (env, cli_path, server.server_address[1]))
    subprocess.run([tmux_path, "-S", socket, "-f", conf, "new-session", "-d", "-s", "run", "-x",
                    "100", "-y", "12", command], check=True, timeout=20)
    wide = "[1/3] Obtendo dados de 2015030100 até 2015030200 · 0 mensagens até agora"
    check(poll(lambda: wide in rows()), "the line stands at 100 columns: %r" % rows())
    tmux("resize-window", "-t", "run", "-x", "40", "-y", "12")
    narrow = "[1/3] Obtendo… · 0 mensagens até agora"
    check(poll(lambda: narrow in rows()), "the line is drawn again at 40 columns: %r" % rows())
    shown = [r for r in rows() if r]
    check(shown == [narrow], "nothing of the old line stays: %r" % shown)
    release.set()
    summary = "Janelas: 3 de 3 obtidas (0 com nova tentativa); mensagens: 3; saída: /dev/null."
    # Wrapped at 40 columns: compared without the spaces the rows cut at.
    check(poll(lambda: summary.replace(" ", "") in "".join(rows()).replace(" ", "")),
          "the summary ends the run: %r" % rows())
    check(not any(r.startswith("[1/3] Obtendo dados") for r in rows()),
          "no fragment after the run: %r" % rows())
finally:
    subprocess.run([tmux_path, "-S", socket, "kill-server"], capture_output=True, timeout=20)
    server.shutdown()
    shutil.rmtree(work, ignore_errors=True)

if failures:
    sys.exit("tmux: %d check(s) failed" % len(failures))
print("tmux: ok")
