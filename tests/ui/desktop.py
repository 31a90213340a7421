#!/usr/bin/python3
# The real program on a real desktop: its own Xvfb with the openbox window
# manager, GTK's default settings (animations on), the local stand-in of the
# service, and a person's mouse and keyboard through xdotool. AT-SPI is only
# used to find the controls and read what they show.
#
# Covers: the window's size and its minimum; the calendars driven by the
# keyboard (and double-click, Escape, a click outside), opened from the field
# with Alt+Down and from the focused button with Space and Enter, and a date
# typed into the field; the results box and
# the status log ending on their last line after a run; every click on
# "Realizar Consulta" starting a run, also right after a run ends and after
# each way of closing the calendar, the Arquivo menu and the About window;
# Escape closing the About window; "Gráficos" opened from the menu after a
# run, its view and locality switched, its description read, its place
# clear of the main window's menu, its minimum size, Escape, Ctrl+W and
# Alt+F4 closing it; one normal
# click on "Sair" ending the program. Every wait is a bounded poll.
#
# Usage (inside dbus-run-session): desktop.py <consulta-solmara> <demo-service>
import atexit
import ctypes
import datetime
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from accessible import TITLE, find, frame, named, showing

program_path, service_path = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

work = tempfile.mkdtemp(prefix="solmara-desktop-")
children = []
failures = []


def die_with_this_script():
    # The child gets SIGTERM when this script ends, however it ends.
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def spawn(args, **kw):
    p = subprocess.Popen(args, preexec_fn=die_with_this_script, **kw)
    children.append(p)
    return p


def stop_all():
    for p in reversed(children):
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
    children.clear()
    shutil.rmtree(work, ignore_errors=True)


# Whatever ends this script, its processes go with it.
atexit.register(stop_all)


def die(message):
    stop_all()
    sys.exit("desktop: " + message)


def read_line(pipe, what, seconds=10):
    ready, _, _ = select.select([pipe], [], [], seconds)
    if not ready:
        die(what + " did not start")
    return pipe.readline().strip()


def poll(what, fn, seconds=10.0, step=0.05):
    deadline = time.monotonic() + seconds
    while True:
        hit = fn()
        if hit:
            return hit
        if time.monotonic() > deadline:
            return None
        time.sleep(step)


def note(step):
    print("desktop: " + step, flush=True)


def check(ok, message):
    if not ok:
        failures.append(message)
        print("desktop: FAILED: " + message, flush=True)
    return ok


# A private display, so that the window manager and the input of this test
# touch nothing else; -noreset, so that it never resets between clients.
read_fd, write_fd = os.pipe()
spawn(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-noreset",
       "-nolisten", "tcp"], pass_fds=[write_fd], stderr=subprocess.DEVNULL)
os.close(write_fd)
display = read_line(os.fdopen(read_fd), "Xvfb")
env = {k: v for k, v in os.environ.items() if not k.startswith(("GTK_", "GDK_", "NO_AT_BRIDGE"))}
env.update(DISPLAY=":" + display, XDG_CONFIG_HOME=os.path.join(work, "config"),
           XDG_CACHE_HOME=os.path.join(work, "cache"), HOME=work, LANG="C.UTF-8")
# The accessibility bus of this session, and AT-SPI here, belong to the
# private display: AT-SPI finds its bus through the display's root window, and
# other tests may run their own on the display this script was started on.
os.environ["DISPLAY"] = env["DISPLAY"]
subprocess.run(["dbus-update-activation-environment", "DISPLAY=" + env["DISPLAY"]], check=True,
               timeout=20)


def x(*args, timeout=20):
    return subprocess.run(list(args), env=env, check=True, capture_output=True, text=True,
                          timeout=timeout).stdout


spawn(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
if not poll("openbox", lambda: "window id" in x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")):
    die("openbox did not start")

service = spawn([service_path, "--porta", "0", "--registro", os.path.join(work, "service.log")],
                stdout=subprocess.PIPE, text=True)
port = read_line(service.stdout, "demo-service").removeprefix("porta ")
os.makedirs(os.path.join(work, "config", "consulta-solmara"))
with open(os.path.join(work, "config", "consulta-solmara", "consulta-solmara.conf"), "w") as f:
    f.write("[hosts]\ninternet=127.0.0.1:%s\n" % port)


def requests():
    with open(os.path.join(work, "service.log")) as log:
        return sum(1 for line in log if line.startswith("GET "))


# Started before AT-SPI is loaded here, as in the smoke test.
program = spawn([program_path], env=env, cwd=work)
import pyatspi  # noqa: E402
# A call waits up to 20 s for the program's answer, not AT-SPI's 0.8 s: on a
# loaded machine the program, busy with a run or a layout, answered later and
# the call failed ("timeout from dbind"). The waits stay bounded.
pyatspi.setTimeout(20000, 60000)

# --- finding and reading controls -------------------------------------------


def text_of(a):
    t = a.queryText()
    return t.getText(0, t.characterCount)


def centre(a):
    e = a.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x + e.width // 2, e.y + e.height // 2


# --- a person's hands ---------------------------------------------------------


def click_at(px, py, count=1):
    # A normal click: the button held for 150 ms.
    args = ["xdotool", "mousemove", str(px), str(py)]
    for i in range(count):
        args += ["mousedown", "1", "sleep", "0.15" if count == 1 else "0.03", "mouseup", "1"]
        if i + 1 < count:
            args += ["sleep", "0.05"]
    x(*args)


def click(a, count=1):
    click_at(*centre(a), count=count)


def settled(a, seconds=5.0):
    # A menu slides into place (GTK's animations are on): the item is clicked
    # once two readings of its place, 50 ms apart, agree.
    last = [None]

    def same():
        now = centre(a)
        hit = now == last[0]
        last[0] = now
        return hit
    return poll("settled", same, seconds=seconds)


def keys(*names):
    x("xdotool", "key", "--delay", "80", *names)


def type_text(text):
    x("xdotool", "type", "--delay", "60", text)


main = poll("main window", lambda: frame(TITLE), seconds=60)
if not main:
    die("the main window did not appear (program %s)" %
        ("running" if program.poll() is None else "ended with %d" % program.returncode))
ctl = {}
for key, role, name in [
        ("results", "text", "Resultado da solicitação"), ("status", "text", "Status da solicitação"),
        ("localities", "text", "Localidade / FIR / Num Sinótico"),
        ("consultar", "push button", "Realizar Consulta"), ("metar", "check box", "METAR"),
        ("taf", "check box", "TAF"), ("start", "text", "Início do Período: Data"),
        ("end", "text", "Fim do Período: Data"),
        ("startButton", "push button", "Calendário: Início do Período"),
        ("endButton", "push button", "Calendário: Fim do Período"),
        ("endHour", "combo box", "Fim do Período: Hora"), ("arquivo", "menu", "Arquivo"),
        ("sobre", "menu item", "Sobre"), ("sair", "menu item", "Sair"),
        ("heading", "label", "Resultado da solicitação")]:
    ctl[key] = poll(role + " " + name, lambda: named(main, role, name), seconds=20)
    if ctl[key] is None:
        die("not found: %s %s" % (role, name))
calendars = [c for c in [find(main.getChildAtIndex(i), lambda a: a.getRoleName() == "calendar")
                         for i in range(main.childCount)] if c is not None]
check(len(calendars) == 2, "two calendars, found %d" % len(calendars))
window_id = poll("X window", lambda: x("xdotool", "search", "--name", "API da SOLMARA").split())
if not window_id:
    die("no X window with the title")
window_id = window_id[0]

# --- the window's size --------------------------------------------------------


def geometry():
    info = x("xwininfo", "-id", window_id)
    fields = dict(line.strip().split(": ", 1) for line in info.splitlines() if ": " in line)
    return int(fields["Width"]), int(fields["Height"])


check(geometry() == (691, 743), "opens at 691 × 743, not %s" % (geometry(),))
x("xdotool", "windowsize", window_id, "300", "200")
smallest = poll("resized", lambda: geometry() if geometry() != (691, 743) else None, seconds=5)
check(smallest == (647, 559), "the smallest window is 647 × 559, not %s" % (smallest,))
x("xdotool", "windowsize", window_id, "691", "743")
check(poll("restored", lambda: geometry() == (691, 743), seconds=5),
      "back to 691 × 743, not %s" % (geometry(),))
x("xdotool", "windowactivate", "--sync", window_id)

# --- the calendars, from the keyboard and the mouse -------------------------


def shown_date(field):
    return datetime.datetime.strptime(text_of(field), "%d-%m-%Y").date()


def open_calendar(button):
    note("open " + button.name)
    click(button)
    cal = poll("calendar", lambda: next((c for c in calendars if showing(c)), None), seconds=5)
    check(cal is not None, "the calendar opens")
    return cal


def calendar_closed():
    return poll("calendar closed", lambda: not any(showing(c) for c in calendars), seconds=5)


today = datetime.date.today()
start_day = today - datetime.timedelta(days=2)

open_calendar(ctl["startButton"])
keys("Left", "Left", "Return")
check(calendar_closed(), "Enter closes the calendar")
check(shown_date(ctl["start"]) == start_day,
      "Left, Left, Enter from %s gives %s, shown %s" % (today, start_day, text_of(ctl["start"])))

open_calendar(ctl["endButton"])
keys("Up", "Right", "Down", "Left", "Left", "Right", "space")
check(calendar_closed(), "Space closes the calendar")
check(shown_date(ctl["end"]) == today,
      "Up, Right, Down, Left, Left, Right, Space keeps %s, shown %s" % (today, text_of(ctl["end"])))

# The keyboard alone: Alt+Down in the field opens its calendar, Tab goes from
# the field to its button, where Space and Enter open it; a date typed in the
# field counts.
def focused(a):
    return a.getState().contains(pyatspi.STATE_FOCUSED)


note("the dates from the keyboard")
click(ctl["start"])
check(poll("field focused", lambda: focused(ctl["start"]), seconds=5), "a click focuses the field")
keys("alt+Down")
check(poll("calendar", lambda: any(showing(c) for c in calendars), seconds=5),
      "Alt+Down in the field opens the calendar")
keys("Escape")
check(calendar_closed(), "Escape closes the calendar opened by Alt+Down")
check(poll("field focused again", lambda: focused(ctl["start"]), seconds=5),
      "the field has the focus back")
keys("Tab")
check(poll("button focused", lambda: focused(ctl["startButton"]), seconds=5),
      "Tab goes from the field to its calendar button")
for key in ["space", "Return"]:
    keys(key)
    check(poll("calendar", lambda: any(showing(c) for c in calendars), seconds=5),
          "%s on the button opens the calendar" % key)
    keys("Escape")
    check(calendar_closed(), "Escape closes the calendar opened by %s" % key)
for typed in ["05-01-2015", start_day.strftime("%d-%m-%Y")]:
    click(ctl["start"])
    keys("ctrl+a")
    type_text(typed)
    check(poll("typed", lambda: text_of(ctl["start"]) == typed, seconds=5),
          "the field takes %s typed, shows %r" % (typed, text_of(ctl["start"])))

# The end hour typed as 23: a three-day period, as in the README's run.
click(ctl["endHour"].getChildAtIndex(1))
keys("ctrl+a")
type_text("23")
click(ctl["metar"])
click(ctl["taf"])
click(ctl["localities"])
type_text("SBGR,SBSP")
check(text_of(ctl["localities"]) == "SBGR,SBSP", "localities typed: %r" % text_of(ctl["localities"]))

# --- a run, and the boxes' ends -----------------------------------------------


def vertical_bar(box):
    pane = box.parent
    for i in range(pane.childCount):
        bar = pane.getChildAtIndex(i)
        if bar.getRoleName() == "scroll bar" and bar.getState().contains(pyatspi.STATE_VERTICAL):
            return bar.queryValue()
    return None


def at_end(box):
    bar = vertical_bar(box)
    return bar is not None and bar.maximumValue > 0 and bar.currentValue >= bar.maximumValue - 1


def run_by_click(why):
    """Clicks "Realizar Consulta" once and expects a whole run from it."""
    note("click on Realizar Consulta " + why)
    before = requests()
    click(ctl["consultar"])
    started = poll("run", lambda: requests() > before, seconds=10)
    done = started and poll("run done", lambda: text_of(ctl["status"]).endswith(
        "Processo concluído!\n") and ctl["consultar"].name == "Realizar Consulta", seconds=20)
    return check(bool(done), "a click on Realizar Consulta %s started %s" %
                 (why, "a run that did not end" if started else "nothing"))


run_by_click("for the first run")
windows = requests()
check(windows == 3, "three windows fetched, not %d" % windows)
results = text_of(ctl["results"])
check("TAF SBSP" in results and "METAR SBGR" in results, "results hold METAR and TAF")
for name in ["results", "status"]:
    check(poll(name + " at end", lambda: at_end(ctl[name]), seconds=20),
          "the %s box ends on its last line after the run" % name)

# --- "Gráficos" after the run ---------------------------------------------------
note("Gráficos")
click(ctl["arquivo"])
charts_item = poll("Gráficos…", lambda: (lambda i: i if i is not None and showing(i) else None)(
    named(main, "menu item", "Gráficos…")), seconds=5)
if check(charts_item is not None and settled(charts_item), "Arquivo has Gráficos…"):
    click(charts_item)
charts = poll("Gráficos", lambda: (lambda f: f if showing(f) else None)(frame("Gráficos")),
              seconds=10)


def drawing(root):
    return find(root, lambda a: a.getRoleName() == "drawing area")


def described(root, starts):
    d = drawing(root)
    return d.description if d is not None and d.description.startswith(starts) else None


if check(charts is not None, "Gráficos opens from the menu"):
    series = poll("series", lambda: described(charts, "Série de "), seconds=10)
    check(series is not None and "horas sem METAR" in series and "abaixo de VFR" in series,
          "the series' description tells its gist: %r" % series)
    check(drawing(charts).name.startswith("Gráfico: série de "),
          "the drawing's name: %r" % drawing(charts).name)
    first = series.split(",")[0].removeprefix("Série de ") if series else ""
    click(named(charts, "radio button", "Climatologia"))
    grid = poll("climatology", lambda: described(charts, "Climatologia de " + first), seconds=10)
    check(grid is not None and "células com informe" in grid,
          "Climatologia's description: %r" % grid)
    combo = named(charts, "combo box", "Localidade")
    click(combo)
    other = poll("localities", lambda: find(
        charts.getApplication(), lambda a: a.getRoleName() == "menu item" and showing(a) and
        len(a.name) == 4 and a.name.isupper() and a.name != first), seconds=5)
    if check(other is not None and settled(other), "the selector lists a second locality"):
        picked = other.name
        click(other)
        check(poll("locality", lambda: described(charts, "Climatologia de " + picked),
                   seconds=10), "choosing %s describes its climatology" % picked)
    # Beside the main window, or at least clear of its menu bar.
    charts_id = poll("Gráficos X window",
                     lambda: x("xdotool", "search", "--name", "^Gráficos$").split())
    if check(bool(charts_id), "Gráficos has an X window"):
        charts_id = charts_id[0]
        ce = charts.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        me = main.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        menu = ctl["arquivo"].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        beside = ce.x >= me.x + me.width or ce.x + ce.width <= me.x
        check(beside or ce.y >= menu.y + menu.height,
              "Gráficos (%d,%d %dx%d) is not over the main window's menu (%d,%d %dx%d)" %
              (ce.x, ce.y, ce.width, ce.height, menu.x, menu.y, menu.width, menu.height))
        # Its minimum keeps the panels readable.
        x("xdotool", "windowsize", charts_id, "300", "200")
        shrunk = poll("shrunk", lambda: (lambda e: (e.width, e.height) if
                                              (e.width, e.height) != (ce.width, ce.height)
                                              else None)(
            charts.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)), seconds=5)
        check(shrunk is not None and shrunk[0] >= 760 and shrunk[1] >= 440,
              "Gráficos is no smaller than 760 × 440: %s" % (shrunk,))
    for how in ["Escape", "ctrl+w", "alt+F4"]:
        if how != "Escape":
            click(ctl["arquivo"])
            item = poll("Gráficos…", lambda: (lambda i: i if i is not None and showing(i)
                                               else None)(named(main, "menu item", "Gráficos…")),
                        seconds=5)
            if not check(item is not None and settled(item), "Gráficos… again before " + how):
                continue
            click(item)
            charts = poll("Gráficos", lambda: (lambda f: f if showing(f) else None)(
                frame("Gráficos")), seconds=10)
            if not check(charts is not None, "Gráficos opens again before " + how):
                continue
        poll("Gráficos has the keyboard",
             lambda: charts.getState().contains(pyatspi.STATE_ACTIVE), seconds=5)
        keys(how)
        check(poll("Gráficos closed", lambda: not showing(frame("Gráficos")), seconds=5),
              how + " closes Gráficos")

# --- every click counts -------------------------------------------------------


def clicks_count(why, times=2):
    for _ in range(times):
        run_by_click(why)


def nothing_runs(why):
    before = requests()
    time.sleep(1.0)
    check(requests() == before and ctl["consultar"].name == "Realizar Consulta", why)


clicks_count("right after a run ended", times=3)

day_before = start_day
cal = open_calendar(ctl["startButton"])
keys("Left", "Escape")
check(calendar_closed(), "Escape closes the calendar")
check(shown_date(ctl["start"]) == day_before, "Escape keeps %s" % day_before)
clicks_count("after Escape closed the calendar")

open_calendar(ctl["startButton"])
keys("Left")
click(ctl["consultar"])
check(calendar_closed(), "a click outside closes the calendar")
nothing_runs("the click that closes the calendar starts no run")
check(shown_date(ctl["start"]) == day_before, "a click outside keeps %s" % day_before)
clicks_count("after a click outside closed the calendar")

cal = open_calendar(ctl["endButton"])
time.sleep(0.5)  # a person sees the calendar before aiming at a day
e = cal.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
click_at(e.x + e.width // 2, e.y + e.height * 3 // 5, count=2)
check(calendar_closed(), "a double-click closes the calendar")
picked = shown_date(ctl["end"])
check(abs((picked - today).days) <= 42, "a double-click puts a day of the month shown: %s" % picked)
clicks_count("after a double-click closed the calendar")
# Back to today from the picked day, by the keyboard.
open_calendar(ctl["endButton"])
step = "Right" if picked < today else "Left"
keys(*([step] * abs((today - picked).days)), "Return")
check(calendar_closed() and shown_date(ctl["end"]) == today,
      "the calendar opened on %s and walked back to %s" % (picked, text_of(ctl["end"])))
clicks_count("after Enter closed the calendar")

# The Arquivo menu, closed without choosing.
for how in ["Escape", "a click outside", "a second click on Arquivo", "Alt+A then Escape"]:
    note("Arquivo menu, closed by " + how)
    if how == "Alt+A then Escape":
        keys("alt+a")
    else:
        click(ctl["arquivo"])
    opened = poll("menu", lambda: showing(ctl["sobre"]), seconds=5)
    check(opened, "the Arquivo menu opens before " + how)
    # GTK takes a release within half a second of the press that opened the
    # menu as the end of a press-and-drag and keeps the menu open; a person
    # looks at the menu before clicking away.
    time.sleep(0.6)
    if how == "a click outside":
        click(ctl["consultar"])
    elif how == "a second click on Arquivo":
        click(ctl["arquivo"])
    else:
        keys("Escape")
    check(poll("menu closed", lambda: not showing(ctl["sobre"]), seconds=5),
          how + " closes the menu")
    if how == "a click outside":
        nothing_runs("the click that closes the menu starts no run")
    clicks_count("after %s closed the Arquivo menu" % how)

# The About window: Fechar, Escape and the window manager's close.
for how in ["Fechar", "Escape", "Alt+F4"]:
    note("About window, closed by " + how)
    click(ctl["arquivo"])
    poll("menu", lambda: showing(ctl["sobre"]), seconds=5)
    click(ctl["sobre"])
    about = poll("About", lambda: (lambda f: f if showing(f) else None)(frame("Sobre")),
                 seconds=10)
    if not check(about is not None, "the About window opens before " + how):
        continue
    if how == "Fechar":
        click(named(about, "push button", "Fechar"))
    else:
        poll("About has the keyboard", lambda: about.getState().contains(pyatspi.STATE_ACTIVE),
             seconds=5)
        keys("Escape" if how == "Escape" else "alt+F4")
    check(poll("About closed", lambda: not showing(frame("Sobre")), seconds=5),
          how + " closes the About window")
    clicks_count("after %s closed the About window" % how)

# --- Sair, one normal click ---------------------------------------------------
note("Sair")
click(ctl["sair"])
try:
    # The accessibility bridge's last D-Bus calls wait on a registry that a
    # loaded machine keeps busy (it failed at 10 s beside a full CI run); the
    # program then ends.
    status = program.wait(timeout=90)
    check(status == 0, "Sair ends the program with status 0, not %d" % status)
except subprocess.TimeoutExpired:
    check(False, "one normal click on Sair ends the program")

stop_all()
if failures:
    sys.exit("desktop: %d check(s) failed" % len(failures))
print("desktop: ok")
