"""What the drivers of the real program under Xvfb share: starting it with a private home, waiting for
what it shows (read through the accessibility bus), keys and clicks through xdotool, and failing with the
program's error output. Every wait is for something to appear or change.

A driver calls setup() once, then uses the functions; the running program is `program` of this module."""
import os
import subprocess
import sys
import time

import pyatspi

BELFREY = CASE = WORK = DATA = None
PATIENCE = 20  # seconds a wait or the end of the program is given
SCALE = 1  # the accessibility bus gives places in the program's own pixels, the screen's divided by the scale
EXTRA_ENV = {}
program = None


def setup(belfrey, case, work, patience=20, scale=1, env=None):
    global BELFREY, CASE, WORK, DATA, PATIENCE, SCALE, EXTRA_ENV
    BELFREY, CASE, WORK = belfrey, case, work
    DATA = os.path.join(WORK, "config", "Varno")
    PATIENCE, SCALE, EXTRA_ENV = patience, scale, dict(env or {})


def fail(why):
    print("FAIL: %s: %s" % (CASE, why))
    if program and program.poll() is None:
        program.kill()
    try:
        print(open(os.path.join(WORK, "err")).read())
    except OSError:
        pass
    sys.exit(1)


def wait(what, test, seconds=None):
    end = time.time() + (seconds or PATIENCE)
    while time.time() < end:
        try:
            value = test()
        except Exception:  # a window that went away while it was read
            value = None
        if value:
            return value
        time.sleep(0.05)
    fail("waited in vain for " + what)


def start(*args):
    """Starts the program with a home, configuration and runtime folder of its own under WORK."""
    global program
    os.makedirs(DATA, exist_ok=True)
    os.makedirs(os.path.join(WORK, "runtime"), mode=0o700, exist_ok=True)
    env = dict(os.environ, HOME=WORK, XDG_CONFIG_HOME=os.path.join(WORK, "config"),
               XDG_RUNTIME_DIR=os.path.join(WORK, "runtime"), QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_QPA_PLATFORM="xcb")
    env.pop("WAYLAND_DISPLAY", None)
    env.update(EXTRA_ENV)
    program = subprocess.Popen([BELFREY] + list(args), env=env, stdout=open(os.path.join(WORK, "out"), "w"),
                               stderr=open(os.path.join(WORK, "err"), "w"))


def ended():
    try:
        return program.wait(PATIENCE)
    except subprocess.TimeoutExpired:
        fail("the program did not end")


def app():
    for a in pyatspi.Registry.getDesktop(0):
        if a is not None and a.name == "belfrey":
            return a
    return None


def find(root, role, name=None):
    return pyatspi.findDescendant(
        root, lambda a: a is not None and a.getRoleName() == role and (name is None or a.name == name))


def window(title, seconds=None):
    """The showing top-level window of the program with this title."""
    def look():
        a = app()
        if a is None:
            return None
        for w in a:
            if w is not None and w.name == title and w.getState().contains(pyatspi.STATE_SHOWING):
                return w
        return None
    return wait("the window " + repr(title), look, seconds)


def gone(title):
    def look():
        a = app()
        return a is None or all(w is None or w.name != title or not w.getState().contains(pyatspi.STATE_SHOWING)
                                for w in a)
    wait("the window %r to close" % title, look)


def extents(acc):
    """Where the widget is, in pixels of the screen."""
    return tuple(v * SCALE for v in acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))


def click(acc, button=1, repeat=1):
    x, y, w, h = extents(acc)
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "--repeat", str(repeat),
                    str(button)], check=True)


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(keys), check=True)
