#!/usr/bin/python3
# Starts the real program as a person would meet it: finds its main window by
# title through AT-SPI and its controls by name, opens the About window from
# the keyboard and closes it, then ends the program with "Sair" and expects
# exit status 0. Every wait is a bounded poll.
# Usage (inside dbus-run-session, with a display): smoke.py <consulta-solmara>
import os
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


# Arguments are not the program's: it starts as without them.
# Its archive of answers in a folder of this test's own.
cache = tempfile.TemporaryDirectory(prefix="solmara-smoke-cache-")
program = subprocess.Popen([sys.argv[1], "--help", "api_solmara.txt"],
                           env=dict(os.environ, XDG_CACHE_HOME=cache.name))
# Started first: loading the AT-SPI module changes what a child process
# inherits, and the program then fails to open the display.
import pyatspi  # noqa: E402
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
    status = program.wait(timeout=20)
finally:
    if program.poll() is None:
        program.kill()
        program.wait()
if status != 0:
    sys.exit("smoke: exit status %d" % status)
print("smoke: ok")
