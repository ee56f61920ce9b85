#!/usr/bin/env python3
"""What a screen reader finds in the real program, read over the desktop's accessibility bus.

The real executable runs against the local service in a desktop session of its own (display,
session bus, unlocked keyring) whose accessibility bus (at-spi2-core) says a screen reader is
running, as Orca's start would. This script reads the program's windows the way a screen
reader does (pyatspi): names, roles, places on the screen, focus events. CTest runs one case
per process:

  tests/run-with-keyring python3 screen_reader_test.py --executable build/quillmere --case NAME

  reader       a screen reader runs and the setting is left alone: the login window's
               controls, the start page, a popup host's page under the host (also after the
               host moves), Tab in the host read aloud, no hidden window, pages asked for
               in Persian
  off          a screen reader runs, QUILLMERE_ACCESSIBILITY=off: the program's own controls
               are read, the pages' content is not built
  no-reader    nothing runs on the bus and the setting is left alone: the pages' content is
               not built

Needs: at-spi2-core, python3-pyatspi, a session bus, xdotool, a display (DISPLAY).
"""

import argparse
import base64
import json
import os
import re
import subprocess
import sys
import tempfile
import time

import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
SERVICE = os.path.join(HERE, "..", "localservice", "service.py")
LOGIN_TITLE = "ورود به نرم افزار Quillmere"
HOST_TITLE = "پنجره بازشو"
WORDS = "کلمه اول و کلمه دوم در یک بند"
START_HEADING = "صفحه آغاز برای خواننده صفحه"
PERSIAN = re.compile("[\u0600-\u06ff]")

# The start page: a heading, the engine's own words on a file chooser's button, the language
# the page is told it is read in, and the way on to the popups.
START_PAGE = (
    "<!DOCTYPE html><html lang='fa' dir='rtl'><head><meta charset='utf-8'>"
    "<title>سامانه جامع اطلاعات املاک</title></head><body>"
    f"<h1>{START_HEADING}</h1>"
    "<p>زبان صفحه: <span id='language'></span></p>"
    "<p><input type='file' id='file'></p>"
    "<p><a id='links' href='/demo/links.php'>پیوندها و پنجره‌ها</a></p>"
    "<script>document.getElementById('language').textContent = navigator.language;</script>"
    "</body></html>")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# ---------------------------------------------------------------- the program and the service

class LocalService:
    def __init__(self, folder):
        self.process = subprocess.Popen(
            [sys.executable, SERVICE, "--control", "--cert-dir", os.path.join(folder, "certs")],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        ready = json.loads(self.process.stdout.readline())
        self.port = ready["port"]
        self.ca = ready["ca"]

    def command(self, **command):
        self.process.stdin.write(json.dumps(command) + "\n")
        self.process.stdin.flush()
        answer = json.loads(self.process.stdout.readline())
        check(answer.get("ok"), f"the local service refused {command}: {answer}")
        return answer

    def requests_for(self, path):
        return [base64.b64decode(r["raw_b64"]) for r in self.command(op="log")["requests"]
                if r["path"] == path]

    def stop(self):
        self.process.stdin.close()
        self.process.wait(10)


def set_screen_reader(enabled):
    # The accessibility bus launcher keeps the flags a screen reader sets when it starts:
    # ScreenReaderEnabled, and IsEnabled for any assistive technology.
    for flag in ("ScreenReaderEnabled", "IsEnabled"):
        subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", f"string:{flag}",
             f"variant:boolean:{'true' if enabled else 'false'}"],
            check=True, stdout=subprocess.DEVNULL)


def start_program(executable, folder, service, setting):
    env = dict(os.environ)
    env.update({
        "QUILLMERE_SERVICE_HOST": f"127.0.0.1:{service.port}",
        "QUILLMERE_EXTRA_CA_FILE": service.ca,
        "XDG_CONFIG_HOME": os.path.join(folder, "config"),
        "QUILLMERE_DIALOG_LOG": os.path.join(folder, "dialogs.jsonl"),
        "QUILLMERE_DIALOG_CLOSE_MS": "100",
    })
    env.pop("QUILLMERE_ACCESSIBILITY", None)
    env.pop("QUILLMERE_LANGUAGE", None)
    env.pop("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", None)
    if setting is not None:
        env["QUILLMERE_ACCESSIBILITY"] = setting
    work = os.path.join(folder, "work")
    os.makedirs(work, exist_ok=True)
    errors = open(os.path.join(folder, "stderr.txt"), "wb")
    process = subprocess.Popen([executable], cwd=work, env=env, stdout=subprocess.DEVNULL,
                               stderr=errors)
    RUNNING[:] = [process]
    return process


def standard_error(folder):
    with open(os.path.join(folder, "stderr.txt"), "rb") as errors:
        return errors.read().decode("utf-8", "replace")


# ---------------------------------------------------------------- reading the tree

# The program under test; a wait ends at once when it has ended.
RUNNING = []


def wait_for(what, condition, timeout=30.0):
    deadline = time.monotonic() + timeout
    while True:
        if RUNNING and RUNNING[0].poll() is not None:
            raise Failure(f"the program ended (status {RUNNING[0].returncode}) while waiting "
                          f"for {what}")
        try:
            value = condition()
        except Exception:  # objects come and go while a page loads
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.2)


def program():
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == "Quillmere":
            return app
    return None


def children(accessible):
    return [c for c in (accessible.getChildAtIndex(i) for i in range(accessible.childCount))
            if c is not None]


def walk(accessible, depth=0):
    yield accessible
    if depth < 40:
        for child in children(accessible):
            yield from walk(child, depth + 1)


def role_name(accessible):
    """The accessible's role by its name. at-spi2-core 2.56 names the push button's role
    "button"; the role is the same, and keeps its older name here."""
    if accessible.getRole() == pyatspi.ROLE_PUSH_BUTTON:
        return "push button"
    return accessible.getRoleName()


def find(root, role=None, name=None):
    for accessible in walk(root):
        if (role is None or role_name(accessible) == role) and (
                name is None or accessible.name == name):
            return accessible
    return None


def window(title, width=None):
    app = program()
    for frame in children(app) if app else []:
        if frame.name == title and (width is None or extents(frame)[2] == width):
            return frame
    return None


def extents(accessible):
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (box.x, box.y, box.width, box.height)


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return w > 0 and h > 0 and x >= ox and y >= oy and x + w <= ox + ow and y + h <= oy + oh


def describe(accessible, depth=0, limit=6):
    """The tree under `accessible`, for failure reports."""
    try:
        line = f"{'  ' * depth}[{role_name(accessible)}] {accessible.name!r} {extents(accessible)}"
    except Exception as error:
        line = f"{'  ' * depth}<{error}>"
    lines = [line]
    if depth < limit:
        for child in children(accessible)[:30]:
            lines.append(describe(child, depth + 1, limit))
    return "\n".join(lines)


def shown_windows():
    """Every window the program lists, with whether the bus calls it showing."""
    app = program()
    return [(w.name, role_name(w), w.getState().contains(pyatspi.STATE_SHOWING))
            for w in children(app)] if app else []


def check_no_hidden_window(expected_titles):
    windows = shown_windows()
    for name, role, showing in windows:
        check(showing, f"the window {name!r} ({role}) is listed but not on the screen: {windows}")
        check(name != "Offscreen", f"an engine's off-screen window is listed: {windows}")
    check(sorted(name for name, _, _ in windows) == sorted(expected_titles),
          f"windows listed {windows}, expected exactly {expected_titles}")


def click_on(accessible):
    x, y, w, h = extents(accessible)
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"],
                   check=True)


def x_window_of(title, width):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                           capture_output=True, text=True).stdout.split()
    for window_id in found:
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window_id],
                                  capture_output=True, text=True).stdout
        if f"WIDTH={width}\n" in geometry:
            return window_id
    return None


class FocusListener:
    """A screen reader's ears: a process of its own that hears focus events all along.

    It must keep its event loop running: a listener that the accessibility registry cannot
    reach holds the registry up, and with it the program's keys."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "focus-events.jsonl")
        self.process = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--listen",
                                         self.path])
        wait_for("the focus listener", lambda: os.path.exists(self.path), 20)

    def heard(self):
        with open(self.path, encoding="utf-8") as lines:
            return [json.loads(line) for line in lines if line.strip()][1:]

    def stop(self):
        self.process.kill()
        self.process.wait(10)


def listen(path):
    def on_event(event):
        if event.type.startswith("object:property-change"):
            return  # heard so that names read later are fresh, as a screen reader's are
        if event.type.startswith("object:state-changed:focused") and event.detail1 != 1:
            return
        try:
            heard = {"type": event.type, "role": role_name(event.source),
                     "name": event.source.name, "extents": list(extents(event.source)),
                     "ancestors": [list(a) for a in ancestors_of(event.source)]}
        except Exception as error:  # the object went before it could be read
            heard = {"type": event.type, "error": str(error)}
        with open(path, "a", encoding="utf-8") as out:
            out.write(json.dumps(heard) + "\n")

    pyatspi.Registry.registerEventListener(on_event, "object:state-changed:focused", "focus:",
                                           "object:property-change:accessible-name")
    with open(path, "a", encoding="utf-8") as out:
        out.write(json.dumps({"listening": True}) + "\n")
    pyatspi.Registry.start()
    return 0


def ancestors_of(accessible):
    """Role, name and extents of each ancestor. A listener's names may be stale (its cache
    keeps the name a window had when first met); its places are asked afresh."""
    found = []
    at = accessible.parent
    while at is not None and len(found) < 50:
        place = list(extents(at)) if role_name(at) != "application" else None
        found.append((role_name(at), at.name, place))
        at = at.parent
    return found


# ---------------------------------------------------------------- the walk

def login_window_controls():
    login = wait_for("the login window", lambda: window(LOGIN_TITLE), 90)
    check(role_name(login) == "frame", f"the login window is a {role_name(login)}")
    expected = [
        ("شماره موبایل", "text"),
        ("کلمه عبور", "password text"),
        ("ورود", "push button"),
        ("بستن", "push button"),
    ]
    for name, role in expected:
        control = find(login, name=name)
        check(control is not None, f"no control named {name!r}:\n{describe(login)}")
        check(role_name(control) == role, f"{name!r} is a {role_name(control)}, not {role}")
    for control in walk(login):
        if role_name(control) in ("text", "password text", "push button"):
            check(PERSIAN.search(control.name or ""),
                  f"a {role_name(control)} without a Persian name: {control.name!r}")
    return login


def sign_in(login):
    for name, text in (("شماره موبایل", "09120000000"), ("کلمه عبور", "quillmere")):
        check(find(login, name=name).queryEditableText().setTextContents(text),
              f"the field {name!r} took no text")
    enter = find(login, name="ورود")
    enter.queryAction().doAction(0)


def main_window_document():
    main = wait_for("the main window", lambda: window("Quillmere", 1024), 60)
    return main, wait_for("the main window's page", lambda: find(main, "document web"), 30)


def check_start_page_read(service):
    # The main window's page may still be the one shown before sign-in when it is first found:
    # the start page's objects are looked for under the window, whose page is replaced.
    main, _ = main_window_document()
    heading = wait_for("the start page's heading under the main window",
                       lambda: find(main, name=START_HEADING), 30)
    check(inside(extents(heading), extents(main)), "the heading lies outside the main window")
    # The engine's own words and the page's language are Persian.
    language = wait_for("the page's language", lambda: find(main, name="fa"), 10)
    check(language is not None, "navigator.language is not fa")
    chooser = wait_for("the file chooser's button", lambda: find(main, "push button"), 10)
    check(PERSIAN.search(chooser.name or ""),
          f"the engine's file chooser button reads {chooser.name!r}, not Persian")
    requests = service.requests_for("/appdelphi/index.php")
    check(requests, "the start page was never asked for")
    accepted = re.search(rb"\r\naccept-language: *([^\r]*)", requests[-1], re.IGNORECASE)
    check(accepted and accepted.group(1).startswith(b"fa"),
          f"the start page was asked for in {accepted.group(1) if accepted else None!r}")
    return main


def open_popup_host(main):
    click_on(wait_for("the link to the links page", lambda: find(main, "link", "پیوندها و پنجره‌ها")))
    main = wait_for("the links page", lambda: (
        (frame := window("Quillmere", 1024)) and find(frame, "link", "پنجره بزرگ") and frame), 30)
    click_on(find(main, "link", "پنجره بزرگ"))
    return wait_for("the popup host", lambda: window(HOST_TITLE, 640), 30)


def popup_host_objects(host):
    """The page's field, list and words, read under the host; each where the host shows it."""
    panel = wait_for("the host's panel", lambda: find(host, "panel", HOST_TITLE), 10)
    # The page's root is replaced as the popup's page replaces the first empty one.
    words = wait_for("the page's words under the host's panel",
                     lambda: find(find(panel, "document web"), name=WORDS), 30)
    document = find(panel, "document web")
    field = find(document, "text")
    # A <select>: Qt WebEngine 6.8 gives it the role of a popup menu (with its list, another
    # popup menu, inside), 6.4 that of a combo box.
    choice = find(document, "combo box") or find(document, "popup menu")
    check(field is not None and choice is not None, f"field or list missing:\n{describe(host)}")
    host_box = extents(host)
    check(extents(panel) == host_box, f"panel {extents(panel)} is not the host {host_box}")
    for label, accessible in (("field", field), ("list", choice), ("words", words),
                              ("page", document)):
        check(inside(extents(accessible), host_box),
              f"the {label} lies at {extents(accessible)}, outside the host at {host_box}")
    return {"field": extents(field), "list": extents(choice), "words": extents(words)}


def check_popup_host(host):
    before = popup_host_objects(host)
    host_before = extents(host)
    window_id = x_window_of(HOST_TITLE, 640)
    check(window_id, "the host's X window was not found")
    subprocess.run(["xdotool", "windowmove", window_id, "40", "60"], check=True)
    wait_for("the host at its new place", lambda: extents(host)[:2] == (40, 60), 10)
    after = popup_host_objects(host)
    dx, dy = 40 - host_before[0], 60 - host_before[1]
    for label, (x, y, w, h) in before.items():
        check(after[label] == (x + dx, y + dy, w, h),
              f"the {label} moved from {(x, y, w, h)} to {after[label]}, the host by {(dx, dy)}")


def check_tab_is_read_in_host(host, listener):
    # A click on the page's heading puts the keyboard in the host, before the page's controls:
    # the list comes first, the text field second.
    document = find(host, "document web")
    click_on(find(document, "label", HOST_TITLE))
    time.sleep(0.5)
    host_box = extents(host)
    already = len(listener.heard())
    subprocess.run(["xdotool", "key", "--delay", "300", "Tab", "Tab"], check=True)

    def in_host(gained):
        return any(role == "frame" and place == list(host_box)
                   for role, _, place in gained.get("ancestors", []))

    def text_field_focused():
        return [g for g in listener.heard()[already:] if g.get("role") == "text" and
                in_host(g) and inside(tuple(g["extents"]), host_box)]

    try:
        wait_for("a focus event for the host's text field", text_field_focused, 10)
    except Failure as failure:
        raise Failure(f"{failure}; heard: {listener.heard()[already:]}") from None
    for gained in listener.heard()[already:]:
        check("error" not in gained, f"a focus event for an object that cannot be read: {gained}")
        check(in_host(gained), f"a focus event outside the host at {host_box}: {gained}")


def case_reader(executable, folder, service):
    set_screen_reader(True)
    service.command(op="reply", path="/appdelphi/index.php", body=START_PAGE,
                    headers=[["Content-Type", "text/html; charset=UTF-8"]])
    listener = FocusListener(folder)
    process = start_program(executable, folder, service, None)
    try:
        login = login_window_controls()
        check_no_hidden_window([LOGIN_TITLE])
        sign_in(login)
        main = check_start_page_read(service)
        host = open_popup_host(main)
        # The popup's address also opened in the document window.
        wait_for("the document window", lambda: len(shown_windows()) == 3, 20)
        check_no_hidden_window(["Quillmere", "Quillmere", HOST_TITLE])
        check_popup_host(host)
        check_tab_is_read_in_host(host, listener)
        check("quillmere: pages for assistive technology on: a screen reader is running"
              in standard_error(folder), standard_error(folder))
    finally:
        process.kill()
        process.wait(10)
        listener.stop()


def case_off(executable, folder, service):
    set_screen_reader(True)
    process = start_program(executable, folder, service, "off")
    try:
        login = login_window_controls()
        sign_in(login)
        main = wait_for("the main window", lambda: window("Quillmere", 1024), 60)
        wait_for("the start page's request", lambda: service.requests_for("/appdelphi/index.php"))
        time.sleep(3)
        # Whichever page the window shows by now, none has content: Qt WebEngine 6.4 lists the
        # page as an empty document, 6.8 (whose renderers are told to build no tree) not at all.
        documents = [accessible for accessible in walk(main)
                     if role_name(accessible) == "document web"]
        check(all(document.childCount == 0 for document in documents),
              f"the page's content is built with the setting off:\n{describe(main)}")
        check("quillmere: pages for assistive technology off: set by QUILLMERE_ACCESSIBILITY=off"
              in standard_error(folder), standard_error(folder))
    finally:
        process.kill()
        process.wait(10)


def case_no_reader(executable, folder, service):
    # Nobody reads: Qt's bridge stays off the bus, and the engine builds no page trees.
    set_screen_reader(False)
    process = start_program(executable, folder, service, None)
    try:
        expected = "quillmere: pages for assistive technology off: no assistive technology is running"
        wait_for("the program's choice", lambda: expected in standard_error(folder), 60)
        check(program() is None, "the program is on the accessibility bus with nobody reading")
    finally:
        process.kill()
        process.wait(10)


CASES = {"reader": case_reader, "off": case_off, "no-reader": case_no_reader}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--executable")
    parser.add_argument("--case", choices=sorted(CASES))
    parser.add_argument("--listen", metavar="FILE", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.listen:
        return listen(args.listen)
    if not args.executable or not args.case:
        parser.error("--executable and --case are needed")
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS") or not os.environ.get("DISPLAY"):
        print("needs a D-Bus session (dbus-run-session) and a display", file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="quillmere-screen-reader-") as folder:
        service = LocalService(folder)
        try:
            CASES[args.case](args.executable, folder, service)
        except Failure as failure:
            print(f"FAILED ({args.case}): {failure}", file=sys.stderr)
            print("standard error of the program:\n" + standard_error(folder), file=sys.stderr)
            return 1
        finally:
            service.stop()
    print(f"passed ({args.case})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
