"""Opens every window of the real program in turn, as a user reaches it, and checks what the desktop
sees of each: its icon and class (xprop), its geometry (xwininfo) and where its buttons are (the
accessibility bus). Every wait is for something to appear or change."""
import os
import re
import subprocess
import sys
import time

import pyatspi

import xvfb_drive as drive
from xvfb_drive import app, click, ended, extents, fail, find, gone, key, start, wait, window

BELFREY, LAUNCHER, CASE, WORK = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
SCREEN = (1920, 1080)
drive.setup(BELFREY, CASE, WORK, patience=30, scale=2 if CASE == "fit-2x" else 1,
            env={"QT_SCALE_FACTOR": "2", "QT_AUTO_SCREEN_SCALE_FACTOR": "0"} if CASE == "fit-2x" else None)
seen = []


def x_window(title):
    """The X window of the program's top-level window with this title."""
    pattern = "^" + re.sub(r"([][.*+?^$|(){}\\])", r"\\\1", title) + "$"

    def look():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern], capture_output=True,
                               text=True).stdout.split()
        return found[0] if found else None
    return wait("the X window of " + repr(title), look)


def launcher_class():
    for line in open(LAUNCHER):
        if line.startswith("StartupWMClass="):
            return line.split("=", 1)[1].strip()
    fail("the launcher names no StartupWMClass")


def check_icon(title, xid):
    icon = subprocess.run(["xprop", "-id", xid, "_NET_WM_ICON"], capture_output=True, text=True).stdout
    if "not found" in icon or "=" not in icon:
        fail("the window %r has no icon: %s" % (title, icon.strip()[:200]))
    if seen and icon != seen[0][1]:
        fail("the window %r has another icon than %r" % (title, seen[0][0]))
    seen.append((title, icon))
    wm_class = subprocess.run(["xprop", "-id", xid, "WM_CLASS"], capture_output=True, text=True).stdout
    classes = re.findall(r'"([^"]*)"', wm_class)
    if len(classes) != 2 or classes[1] != launcher_class():
        fail("the window %r has the class %s, the launcher names %r" % (title, wm_class.strip(), launcher_class()))


def geometry(xid):
    info = subprocess.run(["xwininfo", "-id", xid], capture_output=True, text=True).stdout
    value = {k: int(re.search(k + r":\s+(-?\d+)", info).group(1))
             for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}
    return (value["Absolute upper-left X"], value["Absolute upper-left Y"], value["Width"], value["Height"])


def check_fit(title, xid, win, buttons):
    x, y, w, h = geometry(xid)
    print("%s: %dx%d at %d,%d" % (title, w, h, x, y))
    if x < 0 or y < 0 or x + w > SCREEN[0] or y + h > SCREEN[1]:
        fail("the window %r (%dx%d at %d,%d) does not fit the %dx%d screen" % ((title, w, h, x, y) + SCREEN))
    for name in buttons:
        button = wait("the button %r of %r" % (name, title), lambda: find(win, "push button", name))
        bx, by, bw, bh = extents(button)
        if bw <= 0 or bh <= 0 or bx < x or by < y or bx + bw > x + w or by + bh > y + h:
            fail("the button %r (%dx%d at %d,%d) is not inside its window %r (%dx%d at %d,%d)"
                 % (name, bw, bh, bx, by, title, w, h, x, y))
        if not button.getState().contains(pyatspi.STATE_SHOWING):
            fail("the button %r of %r is not showing" % (name, title))


def visit(title, buttons):
    win = window(title)
    xid = x_window(title)
    print("seen: " + title)
    if CASE == "icons":
        check_icon(title, xid)
    else:
        check_fit(title, xid, win, buttons)
    return win


LIST_EDITOR = "belfrey - Command File Editor"
SCRIPT_EDITOR = "belfrey - Script Editor - job.bfScript"

if CASE not in ("icons", "fit-2x"):
    fail("no such case")

# The command list editor on a list of a few entries.
listfile = os.path.join(WORK, "list.cmdLst")
with open(listfile, "wb") as f:
    f.write(b"@MSG(one)\r\n@MSG(two)\r\n")
start(listfile, "edit")
win = visit(LIST_EDITOR, ["OK", "Cancel"])
click(find(win, "push button", "Cancel"))
ended()

# The script editor, its message box (About bfScript) and its question (New on changed text).
job = os.path.join(WORK, "job.bfScript")
with open(job, "wb") as f:
    f.write(b"@MSG(hello);\r\n")
start(job, "edit")
win = visit(SCRIPT_EDITOR, ["OK", "Cancel"])
text = find(win, "text")
wait("the text to have the focus", lambda: text.getState().contains(pyatspi.STATE_FOCUSED))
key("ctrl+F1")
box = visit("belfrey", ["OK"])
click(find(box, "push button", "OK"))
gone("belfrey")
key("End", "x")
wait("the typed text", lambda: "x" in text.queryText().getText(0, -1).replace("@MSG", ""))
key("ctrl+n")
question = visit("Question", ["Yes", "No"])
click(find(question, "push button", "No"))
gone("Question")
click(find(win, "push button", "Cancel"))

ended()

# The About window, from the tray's menu: a notification area only now, so that no window of the editors
# lies under it.
tray = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "200",
                         "--height", "32", "--transparent", "false", "--tint", "0xd8d8d8"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
start()


def tray_icon():
    for xid in subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "belfrey"], capture_output=True,
                              text=True).stdout.split():
        _, _, w, h = geometry(xid)
        if w <= 64 and h <= 64:
            return xid
    return None


icon = wait("the tray icon", tray_icon)
x, y, w, h = geometry(icon)


def menu():
    for xid in subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "belfrey"], capture_output=True,
                              text=True).stdout.split():
        _, _, w, h = geometry(xid)
        if w >= 100 and h >= 100:
            return xid
    return None


def about_showing():
    return any(w is not None and w.name == "About belfrey" and w.getState().contains(pyatspi.STATE_SHOWING)
               for w in app())


# A menu opened while the icon is still settling into the tray can miss the key: open it again then.
for attempt in range(5):
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "3"], check=True)
    wait("the tray's menu", menu)
    key("a")
    end = time.time() + 5
    while time.time() < end and not about_showing():
        time.sleep(0.05)
    if about_showing():
        break
    key("Escape")
about = visit("About belfrey", ["OK"])
click(find(about, "push button", "OK"))
gone("About belfrey")
drive.program.terminate()
ended()
tray.terminate()
tray.wait()
print("PASS")
