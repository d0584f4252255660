#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program as a screen reader reads it: over AT-SPI, through pyatspi.

Starts a private X server, a private session bus (whose launcher starts the accessibility bus),
and the program with Qt's accessibility always on; reads its window from outside and drives it
with keys (xdotool) and accessible actions. Every process is stopped by its id.

    atspi_test.py <program> <folder with QxRtgCfg.zip>

Prints what it reads, then one line "N passed, N failed".
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PROGRAM, DATA = sys.argv[1], sys.argv[2]
TIMEOUT = 20.0
checks = {"passed": 0, "failed": 0}


def check(ok, what):
    checks["passed" if ok else "failed"] += 1
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    return ok


def wait_for(fn, timeout=TIMEOUT, step=0.05):
    end = time.monotonic() + timeout
    while True:
        try:
            value = fn()
        except Exception:  # the tree changes under the reader: ask again
            value = None
        if value or time.monotonic() > end:
            return value
        time.sleep(step)


def gone(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def stop(pid):
    """Ends one process by its id, politely first."""
    if not pid or pid <= 0 or gone(pid):
        return
    os.kill(pid, signal.SIGTERM)
    for _ in range(300):
        try:
            if os.waitpid(pid, os.WNOHANG)[0] == pid:
                return
        except ChildProcessError:
            pass
        if gone(pid):
            return
        time.sleep(0.01)
    os.kill(pid, signal.SIGKILL)


def owner_pid(address, name):
    """The process id of the connection that owns name on the bus at address, or None."""
    r = subprocess.run(["dbus-send", f"--bus={address}", "--print-reply=literal", "--dest=org.freedesktop.DBus",
                        "/", "org.freedesktop.DBus.GetConnectionUnixProcessID", f"string:{name}"],
                       capture_output=True, text=True, timeout=10)
    m = re.search(r"(\d+)\s*$", r.stdout)
    return int(m.group(1)) if r.returncode == 0 and m else None


# ---------------------------------------------------------------------------------------------
# The layout's visible rows and columns, worked out from the layout file itself

def read_ini(path):
    sections, cur = {}, None
    with open(path, encoding="utf-8-sig", errors="replace") as f:
        for line in f:
            line = line.strip()
            if line.startswith("[") and line.endswith("]"):
                cur = sections.setdefault(line[1:-1].lower(), {})
            elif cur is not None and "=" in line:
                k, v = line.split("=", 1)
                cur.setdefault(k.strip().lower(), v.strip())
    return sections


def visible_titles(ini, section):
    """The titles of the visible nodes of a header, in order, for a fresh view: the first branch
    open, every other group closed."""
    out = []

    def chns(s):
        a, _, b = s.partition("-")
        return int(a), int(b or a)

    def title(info, first, last):
        n = str(first) if first == last else f"{first}-{last}"
        info = info.strip()
        if not info:
            return n
        if info.lower() == n.lower() or info.lower().endswith(" " + n.lower()):
            return info
        return f"{info} {n}"

    def walk(path, info, first_branch):
        i = 0
        while (path + f"\\{i}").lower() in ini:
            sec = ini[(path + f"\\{i}").lower()]
            first, last = chns(sec["chns"])
            name = sec.get("name", sec["chns"]).strip()
            ginfo = info + " " + name if name != sec["chns"].strip() else info
            open_ = first_branch and i == 0
            has_subs = (path + f"\\{i}\\0").lower() in ini
            if not open_:
                out.append(title(ginfo, first, last))
            elif has_subs:
                walk(path + f"\\{i}", ginfo, True)
            else:
                out.extend(title(f"{ginfo} {c}", c, c) for c in range(first, last + 1))
            i += 1

    walk("matrix\\" + section, "", True)
    return out


# ---------------------------------------------------------------------------------------------
# Reading the program

def find(acc, pred, depth=0, max_depth=12):
    """The first accessible below acc (acc included) for which pred holds; the grid's cells are
    not walked."""
    import pyatspi
    if acc is None or depth > max_depth:
        return None
    try:
        if pred(acc):
            return acc
        if acc.getRole() == pyatspi.ROLE_TABLE:
            return None
        for i in range(acc.childCount):
            r = find(acc.getChildAtIndex(i), pred, depth + 1, max_depth)
            if r is not None:
                return r
    except Exception:
        return None
    return None


def app_of(pid):
    import pyatspi
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        try:
            if a is not None and a.get_process_id() == pid:
                return a
        except Exception:
            pass
    return None


def state_names(acc):
    import pyatspi
    st = acc.getState()
    return sorted(pyatspi.stateToString(s) for s in st.getStates())


def text_of(acc):
    try:
        t = acc.queryText()
        return t.getText(0, t.characterCount)
    except NotImplementedError:
        return None


def action_names(acc):
    a = acc.queryAction()
    return [a.getName(i) for i in range(a.nActions)]


def do_action(acc, name):
    a = acc.queryAction()
    for i in range(a.nActions):
        if a.getName(i) == name:
            return a.doAction(i)
    return False


class Session:
    """X server, session bus, accessibility bus; stopped by their ids."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="tarvo-atspi-")
        self.pids = []
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-nolisten", "tcp", "-screen", "0",
                                      "1280x800x24"], pass_fds=(w,), stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            self.display = ":" + f.readline().strip()
        run = os.path.join(self.dir, "run")
        os.mkdir(run, 0o700)
        env = {k: v for k, v in os.environ.items() if k not in ("DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM")}
        env.update(HOME=self.dir, XDG_RUNTIME_DIR=run, DISPLAY=self.display, GSETTINGS_BACKEND="memory")
        self.env = env
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
        self.address = self.bus.stdout.readline().strip()
        env["DBUS_SESSION_BUS_ADDRESS"] = self.address
        os.environ.update(DBUS_SESSION_BUS_ADDRESS=self.address, DISPLAY=self.display)
        # Asking for the accessibility bus lets the session bus start its launcher.
        r = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                            "/org/a11y/bus", "org.a11y.Bus.GetAddress"], capture_output=True, text=True,
                           timeout=20, env=env)
        self.a11y = r.stdout.strip()
        self.launcher = owner_pid(self.address, "org.a11y.Bus")
        self.a11y_daemon = owner_pid(self.a11y, "org.freedesktop.DBus") if self.a11y else None

    def close(self):
        if self.a11y:
            stop(owner_pid(self.a11y, "org.a11y.atspi.Registry"))
        stop(self.a11y_daemon)
        stop(self.launcher)
        stop(self.bus.pid)
        stop(self.xvfb.pid)
        shutil.rmtree(self.dir, ignore_errors=True)


def start_program(s, home, args):
    env = dict(s.env, HOME=home, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    return subprocess.Popen([PROGRAM] + args, cwd=DATA, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def end_program(p):
    stop(p.pid)
    try:
        p.wait(timeout=10)
    except subprocess.TimeoutExpired:
        pass


def xdotool(s, *args):
    return subprocess.run(["xdotool", *args], env=s.env, capture_output=True, text=True, timeout=20).returncode == 0


# ---------------------------------------------------------------------------------------------

def test_grid(s):
    import pyatspi
    home = os.path.join(s.dir, "home1")
    os.mkdir(home)
    prog = start_program(s, home, ["1: Tarvo", "/Emu:48000"])
    try:
        app = wait_for(lambda: app_of(prog.pid))
        if not check(app is not None, "the program is on the accessibility bus"):
            return
        grid = wait_for(lambda: find(app, lambda a: a.getRole() == pyatspi.ROLE_TABLE))
        if not check(grid is not None, "the grid is a table"):
            return
        print(f"  grid: name {grid.name!r}, description {grid.description!r}")
        layout = read_ini(os.path.join(home, "QUORIX", "Tarvo Routing Matrix", "matrix_48k~.wcf"))
        src_h = layout.get("matrix\\sources", {}).get("dimension", "").strip().lower() != "vertical"
        dests, srcs = visible_titles(layout, "Destinations"), visible_titles(layout, "Sources")
        rows, cols = (dests, srcs) if src_h else (srcs, dests)
        table = grid.queryTable()
        check(table.nRows == len(rows) and table.nColumns == len(cols),
              f"table {table.nRows} x {table.nColumns}, visible channels {len(rows)} x {len(cols)}")

        def cell_name(r, c):
            return table.getAccessibleAt(r, c).name

        for r, c in [(0, 0), (1, 2), (len(rows) - 1, len(cols) - 1)]:
            name = cell_name(r, c)
            d, src = (rows[r], cols[c]) if src_h else (cols[c], rows[r])
            check(name.startswith(f"{d} from {src}: "), f"cell ({r}, {c}) reads {name!r}")

        # The keys: the window gets the keyboard; Tab goes menu button, View button, grid, and
        # every stop has a name.
        wid = wait_for(lambda: subprocess.run(["xdotool", "search", "--name", "Routing Matrix"], env=s.env,
                                              capture_output=True, text=True).stdout.split())
        check(bool(wid) and xdotool(s, "windowfocus", "--sync", wid[0]), "the window has the keyboard")
        menu = find(app, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.name == "Menu")
        if check(menu is not None, "the menu button is named"):
            print(f"  menu button: {menu.name!r}, {menu.description!r}, actions {action_names(menu)}")
            menu.queryComponent().grabFocus()
            check(wait_for(lambda: "focused" in state_names(menu)), "the menu button has the focus")

            def focused():
                return find(app, lambda a: "focused" in state_names(a) and a.getRole() != pyatspi.ROLE_FRAME)

            stops = []
            for _ in range(2):
                before = focused()
                xdotool(s, "key", "Tab")
                now = wait_for(lambda: (lambda f: f if f is not None and f != before else None)(focused()))
                stops.append((now.getRoleName(), now.name) if now is not None else None)
            print(f"  Tab stops after the menu button: {stops}")
            check(stops == [("push button", "View"), ("table", "Routing matrix")],
                  "Tab goes menu button, View button, grid")
        for role, what in [(pyatspi.ROLE_STATUS_BAR, "status bar"), (pyatspi.ROLE_PUSH_BUTTON, "View")]:
            a = find(app, lambda x: x.getRole() == role and x.name)
            print(f"  {what}: {a.name!r}" if a is not None else f"  {what}: none named")
        corner = find(app, lambda a: a.name == "Corner")
        check(corner is not None, "the corner is named")
        grid.queryComponent().grabFocus()
        check(wait_for(lambda: "focused" in state_names(grid)), "the grid has the focus")
        xdotool(s, "key", "Home")
        xdotool(s, "key", "Delete")
        check(wait_for(lambda: cell_name(0, 0).endswith(": not routed")), f"after Delete: {cell_name(0, 0)!r}")
        cell = table.getAccessibleAt(0, 0)
        print(f"  current cell states: {state_names(cell)}")
        xdotool(s, "key", "space")
        check(wait_for(lambda: cell_name(0, 0).endswith(": routed")), f"after Space: {cell_name(0, 0)!r}")
        check("checked" in state_names(table.getAccessibleAt(0, 0)), "a routed cell is checked")
        print(f"  cell (0, 0) actions: {action_names(table.getAccessibleAt(0, 0))}")

        # Collapsing the group of the first row through its title button's action.
        label = table.getRowHeader(0)
        print(f"  row 0 header: {label.name!r}, {label.getRoleName()!r}")
        grp = label.parent.getChildAtIndex(0) if label and label.parent else None
        if check(grp is not None and grp.getRole() == pyatspi.ROLE_PUSH_BUTTON, "the first row's group has a button"):
            before, name = table.nRows, grp.name
            print(f"  button {name!r}: {grp.description!r}, {state_names(grp)}, actions {action_names(grp)}")
            do_action(grp, "Collapse")
            check(wait_for(lambda: table.nRows < before), f"Collapse on {name!r}: rows {before} -> {table.nRows}")
            check(wait_for(lambda: "collapsed" in state_names(grp)), f"{name!r} reads {state_names(grp)}")
            print(f"  cell (0, 0) now: {cell_name(0, 0)!r}")
            do_action(grp, "Expand")
            check(wait_for(lambda: table.nRows == before), f"Expand on {name!r}: rows {table.nRows}")
    finally:
        end_program(prog)


def test_status(s):
    import pyatspi
    home = os.path.join(s.dir, "home2")
    os.mkdir(home)
    # An audio graph whose server is not running: the window waits for it and says so.
    prog = start_program(s, home, ["1: Tarvo", f"/Jack:tarvo-absent-{os.getpid()}"])
    try:
        app = wait_for(lambda: app_of(prog.pid))
        if not check(app is not None, "the program is on the accessibility bus"):
            return
        status = wait_for(lambda: find(app, lambda a: (text_of(a) or "").startswith("Error:")))
        if check(status is not None, "the status line's error is there as text"):
            print(f"  status line: role {status.getRoleName()!r}, name {status.name!r}")
            print(f"  status text: {text_of(status)!r}, actions {action_names(status)}")
            do_action(status, "Press")
            check(wait_for(lambda: text_of(status) == "Ready."), f"its Press action removes it: {text_of(status)!r}")
    finally:
        end_program(prog)


def main():
    s = Session()
    try:
        if not check(bool(s.a11y) and s.launcher is not None, "the accessibility bus runs"):
            return 1
        import pyatspi  # noqa: F401 (after the buses: it connects to them)
        # The registry starts on first use; a program that comes up before it is never listed.
        pyatspi.Registry.getDesktop(0)
        if not check(wait_for(lambda: owner_pid(s.a11y, "org.a11y.atspi.Registry")) is not None,
                     "the accessibility registry runs"):
            return 1
        test_grid(s)
        test_status(s)
    finally:
        s.close()
    print(f"{checks['passed']} passed, {checks['failed']} failed")
    return 1 if checks["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
