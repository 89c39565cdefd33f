"""Drives the real program's editors like a user: keys and clicks through xdotool, what the windows show
read through the accessibility bus (pyatspi). Every wait is for something to appear or change."""
import os
import subprocess
import sys

import pyatspi

import xvfb_drive as drive
from xvfb_drive import app, click, ended, fail, find, gone, key, start, wait, window

BELFREY, CASE, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
drive.setup(BELFREY, CASE, WORK)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)


def focused(acc):
    return acc.getState().contains(pyatspi.STATE_FOCUSED)


def focus_holder(win):
    """The role and name of the widget of win that has the focus; None while none has. A list's current item
    keeps its focused mark after the list has lost the focus, so items are not counted."""
    acc = pyatspi.findDescendant(win, lambda a: a is not None and a.getRoleName() != "list item" and focused(a))
    return (acc.getRoleName(), acc.name) if acc is not None else None


def editor_text(win):
    t = find(win, "text")
    return t.queryText().getText(0, -1)


def message_text(win):
    """The text a message box or the question shows."""
    for role in ("label", "text"):
        acc = pyatspi.findDescendant(win, lambda a: a is not None and a.getRoleName() == role and
                                     (a.name or (role == "text" and a.queryText().getText(0, -1))))
        if acc is not None:
            return acc.name if role == "label" else acc.queryText().getText(0, -1)
    return ""


def answer(title, button, expect=None):
    box = window(title)
    if expect is not None:
        wait("the text %r in %r" % (expect, title), lambda: expect in message_text(box))
    click(wait("the button " + button, lambda: find(box, "push button", button)))
    gone(title)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def items(win):
    lst = find(win, "list")
    return [lst.getChildAtIndex(i).name for i in range(lst.childCount)]


SCRIPT_EDITOR = "belfrey - Script Editor"
LIST_EDITOR = "belfrey - Command File Editor"


def script_editor(name):
    return window(SCRIPT_EDITOR + " - " + name)


if CASE == "latin1-list":
    # A list in Latin-1: a script file whose name is not UTF-8 and an inline script with Latin-1 text.
    script = os.path.join(WORK, "caf\xe9 job.bfScript").encode("latin-1")
    marker = os.path.join(WORK, "ran.txt")
    with open(script, "wb") as f:
        f.write(b"@LISTADD(0, ran);\r\n@LISTSAVE(0, " + marker.encode() + b");\r\n")
    entries = [script, b"@MSG(d\xe9j\xe0 vu)"]
    listfile = os.path.join(WORK, "list.cmdLst")
    with open(listfile, "wb") as f:
        f.write(b"".join(e + b"\r\n" for e in entries))
    start(listfile, "edit")
    win = window(LIST_EDITOR)
    lst = wait("two entries", lambda: find(win, "list") if find(win, "list").childCount == 2 else None)
    if "\ufffd" not in items(win)[0]:
        fail("the entry is not shown with a replacement character: %r" % items(win))
    click(lst.getChildAtIndex(0))
    click(find(win, "push button", "Run the selected entries now"))
    answer("Question", "Yes", "This will execute all selected, are you sure?")
    answer("belfrey", "OK", "1 items executed.")
    if not os.path.exists(marker):
        fail("the script of the selected entry did not run")
    click(find(win, "push button", "Remove entries whose file is missing"))
    answer("Question", "Yes", "This will delete any missing files, are you sure?")
    if len(items(win)) != 2:
        fail("Check Files removed an entry whose file exists: %r" % items(win))
    # Move the script down and keep the change: the list is written with the entries' own bytes.
    click(lst.getChildAtIndex(0))
    click(find(win, "push button", "Move down"))
    click(find(win, "push button", "OK"))
    answer("Question", "Yes", "Save your changes to list.cmdLst?")
    ended()
    if read(listfile) != entries[1] + b"\r\n" + entries[0] + b"\r\n":
        fail("the list was written with other bytes: %r" % read(listfile))

elif CASE == "escape-ctrl-tab":
    job = os.path.join(WORK, "job.bfScript")
    with open(job, "wb") as f:
        f.write(b"@MSG(hello);\r\n")
    start(job, "edit")
    win = script_editor("job.bfScript")
    text = find(win, "text")
    wait("the text to have the focus", lambda: focused(text))
    key("End")
    type_text(" typed")
    wait("the typed text", lambda: "typed" in editor_text(win))
    ok = find(win, "push button", "OK")
    key("ctrl+Tab")
    wait("OK to have the focus after Ctrl+Tab", lambda: focused(ok))
    key("shift+Tab")
    wait("the text to have the focus again", lambda: focused(text))
    key("ctrl+shift+Tab")
    wait("the macro picker to have the focus after Ctrl+Shift+Tab",
         lambda: focused(find(win, "combo box")) or any(focused(c) for c in
                                                         pyatspi.findAllDescendants(win, lambda a: a.getRoleName() == "combo box")))
    key("Tab")
    wait("the text to have the focus after Tab", lambda: focused(text))
    # Escape closes as Cancel, and there are unsaved changes: the question comes; No goes back.
    key("Escape")
    window("Question")
    box = window("Question")
    wait("the discard question", lambda: "Discard your changes?" in message_text(box))
    key("Tab")  # to No
    wait("No to have the focus", lambda: focused(find(box, "push button", "No")))
    key("Return")  # Enter presses the focused No
    gone("Question")
    if "typed" not in editor_text(win):
        fail("the text was lost after No")
    if drive.program.poll() is not None:
        fail("the editor closed on No")
    key("Escape")
    box = window("Question")
    wait("the discard question", lambda: "Discard your changes?" in message_text(box))
    key("Return")  # Yes has the focus
    status = ended()
    if status != 0 or read(job) != b"@MSG(hello);\r\n":
        fail("status %s, script %r" % (status, read(job)))

elif CASE == "enter-cancel":
    listfile = os.path.join(WORK, "list.cmdLst")
    with open(listfile, "wb") as f:
        f.write(b"@MSG(a);\r\n@MSG(b);\r\n")
    start(listfile, "edit")
    win = window(LIST_EDITOR)
    lst = wait("the list", lambda: find(win, "list") if find(win, "list").childCount == 2 else None)
    click(lst.getChildAtIndex(0))
    click(find(win, "push button", "Move down"))
    cancel = find(win, "push button", "Cancel")
    click(lst.getChildAtIndex(0))
    wait("the list to have the focus", lambda: focused(find(win, "list")))
    for _ in range(2):
        if focused(cancel):
            break
        before = focus_holder(win)
        key("Tab")
        # the next key goes where this one put the focus
        wait("the focus to move on from %r" % (before,), lambda: focus_holder(win) not in (None, before))
    wait("Cancel to have the focus", lambda: focused(cancel))
    key("Return")
    # Cancel, not OK: the discard question, not the save question.
    answer("Question", "Yes", "Discard your changes?")
    ended()
    if read(listfile) != b"@MSG(a);\r\n@MSG(b);\r\n":
        fail("the list changed")

elif CASE == "cancelled-picker":
    job = os.path.join(WORK, "job.bfScript")
    with open(job, "wb") as f:
        f.write(b"@MSG(hello);\r\n")
    start(job, "edit")
    win = script_editor("job.bfScript")
    new = find(win, "push button", "New")
    click(new)
    wait("the empty text", lambda: editor_text(win) == "")
    click(find(win, "text"))
    type_text("@MSG(keep me)")
    wait("the typed text", lambda: "keep me" in editor_text(win))
    click(find(win, "push button", "OK"))
    picker = window("Save to file...")
    click(find(picker, "push button", "Cancel"))
    answer("belfrey", "OK", "not saved")
    if drive.program.poll() is not None:
        fail("the program ended with the text unsaved")
    if "keep me" not in editor_text(win):
        fail("the typed text is gone")
    click(find(win, "push button", "Cancel"))
    answer("Question", "Yes", "Discard your changes?")
    ended()

elif CASE == "refused-write":
    job = os.path.join(WORK, "locked.bfScript")
    with open(job, "wb") as f:
        f.write(b"@MSG(old);\r\n")
    os.chmod(job, 0o444)
    listfile = os.path.join(WORK, "list.cmdLst")
    with open(listfile, "wb") as f:
        f.write(job.encode() + b"\r\n")
    start(listfile, "edit")
    win = window(LIST_EDITOR)
    lst = wait("the list", lambda: find(win, "list") if find(win, "list").childCount == 1 else None)
    click(lst.getChildAtIndex(0), repeat=2)  # a double click edits the entry
    editor = script_editor("locked.bfScript")
    click(find(editor, "text"))
    key("ctrl+End")
    type_text("@MSG(new)")
    wait("the typed text", lambda: "@MSG(new)" in editor_text(editor))
    click(find(editor, "push button", "OK"))
    answer("belfrey", "OK", "Permission denied")
    if "@MSG(new)" not in editor_text(editor):
        fail("the typed text is gone after the refused write")
    click(find(editor, "push button", "Cancel"))
    answer("Question", "Yes", "Discard your changes?")
    gone(editor.name)
    click(find(win, "push button", "Cancel"))
    ended()
    if read(job) != b"@MSG(old);\r\n":
        fail("the write-protected script changed")

elif CASE == "closed-question":
    missing = os.path.join(WORK, "missing.exe")
    listfile = os.path.join(WORK, "list.cmdLst")
    with open(listfile, "wb") as f:
        f.write(missing.encode() + b"\r\n")
    start(listfile, "edit")
    win = window(LIST_EDITOR)
    lst = wait("the list", lambda: find(win, "list") if find(win, "list").childCount == 1 else None)
    click(lst.getChildAtIndex(0))
    for button in ("Remove entries whose file is missing", "Delete the selected entries", "Clear the list"):
        click(find(win, "push button", button))
        window("Question")
        subprocess.run(["wmctrl", "-c", "Question"], check=True)  # the close box's request
        gone("Question")
        if items(win) != [missing]:
            fail("%s went ahead on a closed question: %r" % (button, items(win)))
    click(find(win, "push button", "Cancel"))
    ended()

elif CASE == "caret-after-save":
    job = os.path.join(WORK, "job.bfScript")
    with open(job, "wb") as f:
        f.write(b"@MSG(one);\r\n  @MSG(two)  \r\n@MSG(three);\r\n")
    start(job, "edit")
    win = script_editor("job.bfScript")
    text = find(win, "text")
    wait("the text to have the focus", lambda: focused(text))
    key("Down", "End", "Left", "Left", "Left", "Left")  # inside "@MSG(two)", before "o)"
    type_text("x")
    caret = text.queryText().caretOffset
    wait("the mark of unsaved changes", lambda: app() and any(
        w is not None and w.name.endswith("*") for w in app()))
    key("ctrl+s")
    wait("the saved script", lambda: read(job) == b"@MSG(one);\r\n@MSG(twxo);\r\n@MSG(three);\r\n")
    window(SCRIPT_EDITOR + " - job.bfScript")  # the mark has gone
    # The two blanks in front of the line went, so the caret moved back by two and stayed in the word.
    wait("the caret in its place", lambda: text.queryText().caretOffset == caret - 2)
    click(find(win, "push button", "Cancel"))
    ended()

elif CASE == "check-marks":
    # A mistake typed into the script editor is what Check Script then lists, with its line.
    job = os.path.join(WORK, "job.bfScript")
    with open(job, "wb") as f:
        f.write(b"@MSG(one);\r\n\r\n")
    start(job, "edit")
    win = script_editor("job.bfScript")
    text = find(win, "text")
    wait("the text to have the focus", lambda: focused(text))
    key("ctrl+End")
    type_text("@COYP(a, b);")
    wait("the typed text", lambda: "@COYP(a, b);" in editor_text(win))
    key("F7")
    answer("belfrey", "OK", "Line 2: Unknown Command (COYP): the run ends here")
    click(find(win, "push button", "Cancel"))
    answer("Question", "Yes", "Discard your changes?")
    ended()

else:
    fail("unknown case")

print("PASS: " + CASE)
