#!/usr/bin/python3
# Starts the real program as a person would meet it: finds its main window by
# title through AT-SPI and its controls by name, opens the About window from
# the keyboard and closes it, then ends the program with "Sair" and expects
# exit status 0. Every wait is a bounded poll.
# Usage (inside dbus-run-session): smoke.py <consulta-solmara> <version>
import atexit
import os
import select
import subprocess
import sys
import tempfile
import time

from accessible import TITLE, frame, named, showing


def poll(what, fn, tries=300):
    for _ in range(tries):
        hit = fn()
        if hit:
            return hit
        time.sleep(0.1)
    sys.exit("smoke: not found: " + what)


def act(accessible):
    accessible.queryAction().doAction(0)


# A display of this test's own. AT-SPI announces the accessibility bus on the
# display's root window, and every GTK program on that display joins it: on
# the display the whole suite shares, the window tests running beside this
# one (each answering slowly while a test holds its main loop, then gone)
# joined this session's bus, its registry served them all, and under load the
# program then missed 20 s to end after "Sair", the walks of the desktop
# meeting programs already gone ("dbind: Unable to open bus connection").
read_fd, write_fd = os.pipe()
xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
                         "-noreset", "-nolisten", "tcp"], pass_fds=[write_fd],
                        stderr=subprocess.DEVNULL)


def stop_xvfb():
    if xvfb.poll() is None:
        xvfb.terminate()
        xvfb.wait()


atexit.register(stop_xvfb)
os.close(write_fd)
with os.fdopen(read_fd) as announced:
    if not select.select([announced], [], [], 60)[0]:
        sys.exit("smoke: Xvfb did not start")
    os.environ["DISPLAY"] = ":" + announced.readline().strip()
# The accessibility bus, started by this session's D-Bus on demand, belongs
# to this display too.
subprocess.run(["dbus-update-activation-environment", "DISPLAY=" + os.environ["DISPLAY"]],
               check=True, timeout=60)

# Arguments are not the program's: it starts as without them.
# Its archive of answers in a folder of this test's own.
cache = tempfile.TemporaryDirectory(prefix="solmara-smoke-cache-")
env = {k: v for k, v in os.environ.items() if k != "NO_AT_BRIDGE"}
program = subprocess.Popen([sys.argv[1], "--help", "api_solmara.txt"],
                           env=dict(env, XDG_CACHE_HOME=cache.name))
# Started first: loading the AT-SPI module changes what a child process
# inherits, and the program then fails to open the display.
import pyatspi  # noqa: E402
# A call waits up to 20 s for the program's answer, not AT-SPI's 0.8 s: on a
# loaded machine the program, busy with a run or a layout, answered later and
# the call failed ("timeout from dbind"). The waits stay bounded.
pyatspi.setTimeout(20000, 60000)
try:
    main = poll("main window", lambda: frame(TITLE))
    for role, name in [("text", "Resultado da solicitação"), ("text", "Status da solicitação"),
                       ("text", "Localidade / FIR / Num Sinótico"), ("push button", "Realizar Consulta"),
                       ("check box", "METAR"), ("radio button", "Solicitação Internet"),
                       ("menu item", "Abrir…"), ("menu item", "Exportar CSV…")]:
        # The window is looked up afresh each time: a busy machine may answer
        # the first questions before the program has built its controls.
        poll(role + " " + name, lambda: named(frame(TITLE), role, name))

    # "Sobre" through the menu's mnemonics, as from the keyboard: Alt+A, O.
    # On a busy machine the first keys can arrive before the window takes
    # the keyboard, so Alt+A is pressed again while the menu stays closed.
    alt = 64  # Alt_L in the X server's default keymap

    def open_menu():
        if showing(named(frame(TITLE), "menu item", "Sobre")):
            return True
        pyatspi.Registry.generateKeyboardEvent(alt, None, pyatspi.KEY_PRESS)
        pyatspi.Registry.generateKeyboardEvent(ord("a"), None, pyatspi.KEY_SYM)
        pyatspi.Registry.generateKeyboardEvent(alt, None, pyatspi.KEY_RELEASE)
        for _ in range(30):
            time.sleep(0.1)
            if showing(named(frame(TITLE), "menu item", "Sobre")):
                return True
        return False

    poll("menu open", open_menu, tries=20)
    pyatspi.Registry.generateKeyboardEvent(ord("o"), None, pyatspi.KEY_SYM)
    about = poll("About window", lambda: frame("Sobre"))
    poll("version", lambda: named(about, "label", sys.argv[2]))
    act(poll("Fechar", lambda: named(about, "push button", "Fechar")))
    poll("About closed", lambda: frame("Sobre") is None or not showing(frame("Sobre")))

    act(poll("menu Sair", lambda: named(frame(TITLE), "menu item", "Sair")))
    # As in the desktop test: the bridge's last calls wait on a busy registry.
    status = program.wait(timeout=90)
finally:
    if program.poll() is None:
        program.kill()
        program.wait()
if status != 0:
    sys.exit("smoke: exit status %d" % status)
print("smoke: ok")
