#!/usr/bin/python3
"""A loopback HTTPS server for tests, on Python's own ssl module.

Makes, in FOLDER and unless they are there, a certificate authority (ca.pem)
and three server certificates it signed: "address" for IP 127.0.0.1,
"other-name" for DNS outro.example only, "expired" for 127.0.0.1 but
valid only until before it was made, and "not-yet" for 127.0.0.1 valid only
from 2099. Then serves the one chosen on
127.0.0.1, on a free port it prints as "PORT <n>".

One connection at a time: the TLS handshake, the request head (up to the
empty line), which it records, then ANSWER (hex) and the close: with TLS's
close_notify first, or, with --cut, a plain TCP close without it (a cut that
an answer read to its close cannot tell from its end but by the alert), or,
with --reset, a TCP reset. Each
connection gives one line on standard output: "REQUEST <hex of the bytes
received inside TLS>", or "FAILED <why>" when no request head arrived (a
handshake the client refused, a close). "SYNC" on standard input is answered
with "SYNCED" once every connection already made has been served, so the
lines before it are all there is. The end of standard input ends the server:
it never outlives the test that started it.
"""

import argparse
import fcntl
import os
import select
import selectors
import socket
import ssl
import struct
import subprocess
import sys
import termios

WAIT_SECONDS = 20  # the longest the server waits on one client
MOST_REQUEST = 1 << 20


def make_certificates(openssl, folder):
    if os.path.exists(os.path.join(folder, "ca.pem")):
        return

    def run(*args):
        subprocess.run([openssl, *args], cwd=folder, check=True, timeout=120,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.tmp", "-days", "2",
        "-subj", "/CN=Autoridade de teste")
    leaves = [("address", "IP:127.0.0.1", "2"), ("other-name", "DNS:outro.example", "2"),
              ("expired", "IP:127.0.0.1", "-1")]
    for serial, (name, alt, days) in enumerate(leaves, start=1):
        with open(os.path.join(folder, name + ".ext"), "w") as ext:
            ext.write("subjectAltName=" + alt + "\nbasicConstraints=CA:FALSE\n")
        run("req", "-new", *ec, "-keyout", name + ".key", "-out", name + ".csr",
            "-subj", "/CN=" + alt.split(":", 1)[1])
        run("x509", "-req", "-in", name + ".csr", "-CA", "ca.tmp", "-CAkey", "ca.key",
            "-set_serial", str(serial), "-days", days, "-extfile", name + ".ext",
            "-out", name + ".pem")
    # One valid only from 2099: x509 cannot set a start, "ca" can.
    with open(os.path.join(folder, "not-yet.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    with open(os.path.join(folder, "ca.cnf"), "w") as cnf:
        cnf.write("[ca]\ndefault_ca=d\n[d]\ndatabase=index.txt\nnew_certs_dir=.\n"
                  "serial=serial\ndefault_md=sha256\npolicy=p\n[p]\ncommonName=supplied\n")
    open(os.path.join(folder, "index.txt"), "w").close()
    with open(os.path.join(folder, "serial"), "w") as serial:
        serial.write("%02X\n" % (len(leaves) + 1))
    run("req", "-new", *ec, "-keyout", "not-yet.key", "-out", "not-yet.csr",
        "-subj", "/CN=127.0.0.1")
    run("ca", "-batch", "-config", "ca.cnf", "-cert", "ca.tmp", "-keyfile", "ca.key",
        "-in", "not-yet.csr", "-out", "not-yet.pem", "-startdate", "20990101000000Z",
        "-enddate", "20990201000000Z", "-extfile", "not-yet.ext", "-notext")
    # Last, so that a folder with ca.pem holds everything.
    os.replace(os.path.join(folder, "ca.tmp"), os.path.join(folder, "ca.pem"))


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def serve_one(context, listener, answer, cut):
    try:
        raw, _ = listener.accept()
    except BlockingIOError:
        return False
    raw.setblocking(True)
    raw.settimeout(WAIT_SECONDS)
    try:
        with context.wrap_socket(raw, server_side=True) as tls:
            head = b""
            while b"\r\n\r\n" not in head and len(head) < MOST_REQUEST:
                piece = tls.recv(65536)
                if not piece:
                    break
                head += piece
            if b"\r\n\r\n" not in head:
                say("FAILED closed before a request (%d bytes)" % len(head))
                return True
            say("REQUEST " + head.hex())
            tls.sendall(answer)
            if cut == "reset":
                # A TCP reset once the client's side has acknowledged every
                # byte sent (a reset drops those it has not), bounded.
                for _ in range(250):
                    if struct.unpack("i", fcntl.ioctl(tls.fileno(), termios.TIOCOUTQ,
                                                      b"\0\0\0\0"))[0] == 0:
                        break
                    select.select([], [], [], 0.02)
                tls.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            elif cut:
                # Drops the TLS layer without a word and ends the TCP stream.
                tls.shutdown(socket.SHUT_RDWR)
            else:
                # Sends close_notify, then waits a while for the client's.
                tls.settimeout(5)
                tls.unwrap()
    except (ssl.SSLError, OSError) as e:
        say("FAILED " + " ".join(str(e).split()))
    finally:
        raw.close()
    return True


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--openssl", required=True)
    p.add_argument("--folder", required=True)
    p.add_argument("--certificate", choices=["address", "other-name", "expired", "not-yet"],
                   required=True)
    p.add_argument("--answer", required=True, help="the answer's bytes, in hex")
    p.add_argument("--cut", action="store_true", help="close without close_notify")
    p.add_argument("--reset", action="store_true", help="end with a TCP reset")
    a = p.parse_args()
    make_certificates(a.openssl, a.folder)
    answer = bytes.fromhex(a.answer)

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(a.folder, a.certificate + ".pem"),
                            os.path.join(a.folder, a.certificate + ".key"))
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    listener.setblocking(False)
    say("PORT %d" % listener.getsockname()[1])

    events = selectors.DefaultSelector()
    events.register(listener, selectors.EVENT_READ, "listener")
    events.register(sys.stdin, selectors.EVENT_READ, "stdin")
    while True:
        for key, _ in events.select():
            if key.data == "listener":
                serve_one(context, listener, answer, "reset" if a.reset else a.cut)
                continue
            line = sys.stdin.readline()
            if not line:
                return
            if line.strip() == "SYNC":
                while serve_one(context, listener, answer, "reset" if a.reset else a.cut):
                    pass
                say("SYNCED")


if __name__ == "__main__":
    main()
