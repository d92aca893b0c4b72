#!/usr/bin/python3
"""What a screen reader reads from the real window or catalog dialog.

Starts its own X server, session bus and accessibility bus, runs atspi_probe
on them with Qt's AT-SPI bridge on, drives it through its commands and walks
the AT-SPI tree from outside, as a screen reader does. Everything it starts
is stopped at the end, also on failure.

usage: atspi_test.py PROBE window|dialog
"""

import os
import select
import signal
import subprocess
import sys
import tempfile
import time

WAIT = 20  # seconds for anything to appear
EMPTY = "Empty: the text only says what belongs in the box"


class Failed(Exception):
    pass


def read_line(pipe, timeout, what):
    deadline = time.monotonic() + timeout
    line = b""
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([pipe], [], [], left)[0]:
            raise Failed("no %s within %d s" % (what, timeout))
        byte = os.read(pipe.fileno(), 1)
        if not byte:
            raise Failed("%s: the process ended" % what)
        line += byte
    return line.decode().strip()


class Session:
    """An X server, a session bus and an accessibility bus of its own."""

    def __init__(self):
        self.processes = []
        self.runtime = tempfile.TemporaryDirectory(prefix="tarvik-atspi-")
        os.chmod(self.runtime.name, 0o700)

    def start(self, args, env=None, **kwargs):
        process = subprocess.Popen(args, env=env, start_new_session=True, **kwargs)
        self.processes.append(process)
        return process

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
                    "1280x1024x24"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end, "rb", buffering=0) as displays:
            display = read_line(displays, WAIT, "X display")
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                         stdout=subprocess.PIPE)
        address = read_line(bus.stdout, WAIT, "session bus")
        self.env = dict(os.environ, DISPLAY=":" + display, DBUS_SESSION_BUS_ADDRESS=address,
                        XDG_RUNTIME_DIR=self.runtime.name, QT_QPA_PLATFORM="xcb",
                        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        self.env.pop("WAYLAND_DISPLAY", None)
        self.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=self.env,
                   stderr=subprocess.DEVNULL)
        return self

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for process in reversed(self.processes):
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        self.runtime.cleanup()
        return False


class Probe:
    def __init__(self, session, path, mode):
        self.process = session.start([path, mode], env=session.env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE)
        self.expect("ready")

    def expect(self, answer):
        got = read_line(self.process.stdout, WAIT, "answer " + answer)
        if got != answer:
            raise Failed("probe said %r, not %r" % (got, answer))

    def command(self, line):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()
        self.expect("done")


def node(accessible):
    text = None
    try:
        text_interface = accessible.queryText()
        text = text_interface.getText(0, -1)
    except NotImplementedError:
        pass
    return {"role": accessible.getRoleName(), "name": accessible.name,
            "description": accessible.description, "text": text,
            "showing": accessible.getState().contains(pyatspi.STATE_SHOWING),
            "accessible": accessible}


def tree(accessible, depth=0):
    if accessible is None or depth > 20:
        return []
    nodes = [node(accessible)]
    for child in accessible:
        nodes += tree(child, depth + 1)
    return nodes


def application(name):
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name and app.childCount > 0:
                return app
        time.sleep(0.2)
    raise Failed("no application %r on the accessibility bus" % name)


announced = []  # (name, description) of each source of a name change


def listen_for_announcements():
    def on_name_change(event):
        # Qt's bridge sends the source, not the new name: read it as it is now.
        try:
            announced.append((event.source.name, event.source.description))
        except Exception:  # the source may be gone already
            pass
    pyatspi.Registry.registerEventListener(on_name_change,
                                           "object:property-change:accessible-name")


def pump_events():
    from gi.repository import GLib
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(app, check, what):
    """Walks the tree until check(nodes) holds; returns the nodes."""
    deadline = time.monotonic() + WAIT
    while True:
        pump_events()
        nodes = tree(app)
        if check(nodes):
            return nodes
        if time.monotonic() > deadline:
            dump = "\n".join("  %(role)s name=%(name)r desc=%(description)r text=%(text)r" % n
                             for n in nodes)
            raise Failed("%s never came; the tree:\n%s" % (what, dump))
        time.sleep(0.2)


failures = []


def expect(condition, message):
    if not condition:
        failures.append(message)


def find(nodes, role, **fields):
    return [n for n in nodes if n["role"] == role and all(
        (n[key] == value if not callable(value) else value(n[key]))
        for key, value in fields.items())]


def check_rows(nodes, rows, title):
    """Each row: role, name, description, text (None: not checked)."""
    for role, name, description, text in rows:
        matches = find(nodes, role, name=name)
        if not matches:
            failures.append("%s: no %s named %r" % (title, role, name))
            continue
        if description is not None:
            expect(any(n["description"] == description for n in matches),
                   "%s: %s %r: description %r, not %r" % (
                       title, role, name, [n["description"] for n in matches], description))
        if text is not None:
            expect(any(n["text"] == text for n in matches),
                   "%s: %s %r: text %r, not %r" % (
                       title, role, name, [n["text"] for n in matches], text))


# ---- the window ---------------------------------------------------------------

def window_test(probe, app):
    nodes = wait_for(app, lambda nodes: find(nodes, "push button", name="Apply"), "the window")
    # What each control says it is at start-up; the accuracy box by what it is
    # for, with its text in the field.
    # A box that shows its placeholder is described as empty.
    check_rows(nodes, [
        ("text", "Minimum X", EMPTY, "Minimum X Value"),
        ("text", "Maximum Y", EMPTY, "Maximum Y Value"),
        ("combo box", "Accuracy", EMPTY, None),
        ("text", "Accuracy", EMPTY, "Accuracy Value"),
        ("radio button", "None", "Buffer mode", None),
        ("radio button", "Isotropic", "Buffer mode", None),
        ("radio button", "Anisotropic", "Buffer mode", None),
        ("push button", "Import", None, None),
        ("push button", "Why Add?", None, None),
    ], "start-up")
    expect(not find(nodes, "combo box", name="Accuracy Value"),
           "start-up: the accuracy box is named by its text")

    probe.command("wide")
    nodes = wait_for(app, lambda nodes: find(nodes, "label", description="Precision",
                                             name=lambda n: n != ""), "the precision")
    precision = find(nodes, "label", description="Precision")[0]["name"]
    expect(precision == "1000000", "after Apply: the precision reads %r" % precision)
    for field in ("Minimum X of the domain", "Maximum X of the domain",
                  "Minimum Y of the domain", "Maximum Y of the domain"):
        labels = find(nodes, "label", description=field)
        expect(labels and labels[0]["name"] != "" and labels[0]["name"][0] in "-0123456789",
               "after Apply: %s reads %r" % (field, [n["name"] for n in labels]))
    wait_for(app, lambda nodes: any(
        description == "Warning" and name.startswith("Warning:") for name, description in announced),
        "the warning's announcement")
    warnings = find(nodes, "label", description="Warning")
    expect(warnings and warnings[0]["showing"] and
           warnings[0]["name"].startswith("Warning: Insufficient Domain Space!"),
           "after Apply: the warning reads %r" % [n["name"] for n in warnings])
    # Holding values, the boxes are no longer described as empty.
    nodes = wait_for(app, lambda nodes: find(nodes, "text", name="Minimum X", description=""),
                     "the description of a box that holds a value")
    check_rows(nodes, [("text", "Minimum X", "", "0"),
                       ("text", "Maximum Y", "", "1000000000"),
                       ("combo box", "Accuracy", "", None),
                       ("text", "Accuracy", "", "0.000001")], "after Apply")

    # A message box through the real QMessageBox: its text is read.
    probe.command("invalid")
    nodes = wait_for(app, lambda nodes: find(nodes, "dialog") or find(nodes, "alert"),
                     "the message box")
    boxes = find(nodes, "dialog") + find(nodes, "alert")
    box_nodes = tree(boxes[0]["accessible"])
    texts = [n["name"] for n in box_nodes if n["role"] == "label"]
    expect("Please enter a numeric value" in texts,
           "the message box does not read its message: %r" % texts)
    expect(boxes[0]["name"] == "Minimum X", "the message box is titled %r" % boxes[0]["name"])
    expect(find(box_nodes, "push button", name="OK"), "the message box has no OK button")


# ---- the catalog dialog ---------------------------------------------------------

def dialog_test(probe, app):
    nodes = wait_for(app, lambda nodes: find(nodes, "push button", name="Select"),
                     "the catalog dialog")
    check_rows(nodes, [
        ("text", "Location", None, None),
        ("list", "Places", None, None),
        ("push button", "Select", None, None),
        ("push button", "Cancel", None, None),
        ("push button", "Back", None, None),
        ("push button", "Up one level", None, None),
        ("combo box", "Files of type", None, None),
    ], "catalog")

    probe.command("missing")
    nodes = wait_for(app, lambda nodes: find(nodes, "label", description="Status",
                                             name=lambda n: n.startswith("There is nothing")),
                     "the status message")
    status = find(nodes, "label", description="Status")[0]
    wait_for(app, lambda nodes: (status["name"], "Status") in announced,
             "the status message's announcement")
    expect("missing.gpkg" in status["name"] and "Check the name" in status["name"],
           "the status does not name the file and say what to do: %r" % status["name"])

    probe.command("broken")
    nodes = wait_for(app, lambda nodes: find(nodes, "label", description="Details",
                                             name=lambda n: n not in ("", "Reading...")),
                     "the details message")
    message = find(nodes, "label", description="Details")[0]["name"]
    wait_for(app, lambda nodes: (message, "Details") in announced,
             "the details message's announcement")
    expect("truncated.gpkg" in message, "the details message does not name the file: %r" %
           message)

    probe.command("shapefile")
    nodes = wait_for(app, lambda nodes: find(nodes, "label", description="Kind",
                                             name="Shapefile layer"), "the shapefile's details")
    for field in ("Format", "Geometry", "Features", "Extent"):
        values = find(nodes, "label", description=field)
        expect(values and values[0]["name"] != "" and values[0]["showing"],
               "details: %s reads %r" % (field, [v["name"] for v in values]))
    expect(not [n for n in find(nodes, "label", description="Raster size") if n["showing"]],
           "details: a raster's size is shown for a shapefile")


def main():
    global pyatspi
    if len(sys.argv) != 3 or sys.argv[2] not in ("window", "dialog"):
        print(__doc__, file=sys.stderr)
        return 2
    path, mode = sys.argv[1], sys.argv[2]
    try:
        with Session() as session:
            os.environ.update(session.env)
            # Connects to the accessibility bus when imported: only now.
            import pyatspi as imported
            pyatspi = imported
            probe = Probe(session, path, mode)
            app = application(os.path.basename(path))
            listen_for_announcements()
            (window_test if mode == "window" else dialog_test)(probe, app)
            # The probe's own end counts too: a crash or a sanitizer's report.
            probe.process.stdin.write(b"quit\n")
            probe.process.stdin.close()
            try:
                status = probe.process.wait(WAIT)
            except subprocess.TimeoutExpired:
                raise Failed("the probe did not end on quit")
            expect(status == 0, "the probe ended with status %d" % status)
    except Failed as failure:
        failures.append(str(failure))
    for failure in failures:
        print("FAILED: " + failure)
    if not failures:
        print("passed: what the %s reads over AT-SPI" % mode)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
