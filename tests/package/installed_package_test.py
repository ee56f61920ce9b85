#!/usr/bin/env python3
"""The Debian package, unpacked into a scratch root: its files, its control data, its desktop
entry and AppStream description, and its launcher, started on a display against the local
service. With --installed the package has been installed on this system (apt install): the
same is checked of the installed files and the installed launcher.

    installed_package_test.py --deb <package> --service <tests/localservice/service.py>
                              [--stacks-tool <quillmere_program_stacks>] [--installed]

Needs an X display; without one it runs itself again under xvfb-run.
"""

import argparse
import json
import os
import re
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

APP_ID = "example.quillmere.Quillmere"
LAUNCHER = "usr/bin/quillmere"
PROGRAM = "usr/libexec/quillmere/quillmere"
DESKTOP_ENTRY = f"usr/share/applications/{APP_ID}.desktop"
METAINFO = f"usr/share/metainfo/{APP_ID}.metainfo.xml"
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512]
SPLASH_SIZE = (750, 500)

DEB = None
SERVICE_SCRIPT = None
STACKS_TOOL = None
INSTALLED = False


def package_root(scratch):
    """Where the package's files are: this system's root when it is installed, otherwise a
    scratch root it is unpacked into."""
    if INSTALLED:
        return "/"
    root = os.path.join(scratch, "root")
    unpacked = run("dpkg", "-x", DEB, root)
    if unpacked.returncode != 0:
        raise RuntimeError(f"dpkg -x failed: {unpacked.stderr}")
    return root


def icon_path(size):
    return f"usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png"


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def png_size(path):
    with open(path, "rb") as png:
        header = png.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", header[16:24])


def desktop_entry_values(path):
    values = {}
    with open(path, encoding="utf-8") as entry:
        for line in entry:
            key, sep, value = line.rstrip("\n").partition("=")
            if sep:
                values[key] = value
    return values


def children_of(pid):
    """Every process below `pid`, at any depth."""
    parents = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as status:
                # The command name may hold spaces and brackets; the parent follows the last ')'.
                parents[int(name)] = int(status.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
    found, frontier = [], [pid]
    while frontier:
        parent = frontier.pop()
        for child, its_parent in parents.items():
            if its_parent == parent:
                found.append(child)
                frontier.append(child)
    return found


def command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return [part.decode(errors="replace") for part in cmdline.read().split(b"\0") if part]
    except OSError:
        return []


def program_stacks(pid):
    """Every thread's stack of `pid` and of the processes below it (the engine's), for the
    report of a client that never showed its window; empty without the tool that makes it."""
    if not STACKS_TOOL:
        return ""
    try:
        made = run(STACKS_TOOL, str(pid), timeout=120)
    except subprocess.TimeoutExpired:
        return "(the stacks of the client could not be had in time)"
    return ("Every thread's stack of the client and of every process below it:\n"
            + made.stdout + made.stderr)


def visible_windows(pid):
    """(window id, width, height) of each mapped window of process `pid`."""
    found = run("xdotool", "search", "--onlyvisible", "--pid", str(pid))
    windows = []
    for window in found.stdout.split():
        geometry = run("xdotool", "getwindowgeometry", window).stdout
        size = re.search(r"Geometry: (\d+)x(\d+)", geometry)
        if size:
            windows.append((window, int(size.group(1)), int(size.group(2))))
    return windows


class LocalService:
    def __init__(self, folder):
        self.process = subprocess.Popen(
            [sys.executable, SERVICE_SCRIPT, "--cert-dir", os.path.join(folder, "certs")],
            stdout=subprocess.PIPE, text=True)
        ready = json.loads(self.process.stdout.readline())
        self.host = f"localhost:{ready['port']}"
        self.ca_file = ready["ca"]

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class Package(unittest.TestCase):
    """The package's files and control data."""

    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="quillmere-package-")
        cls.root = package_root(cls.scratch)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def installed(self, relative):
        return os.path.join(self.root, relative)

    def field(self, name):
        return run("dpkg-deb", "--field", DEB, name).stdout.strip()

    def test_holds_exactly_the_installed_files_with_their_modes(self):
        expected = {LAUNCHER: 0o755, PROGRAM: 0o755, DESKTOP_ENTRY: 0o644, METAINFO: 0o644}
        expected.update({icon_path(size): 0o644 for size in ICON_SIZES})
        found = {}
        if INSTALLED:
            # What dpkg installed of the package, and that it is this package.
            self.assertEqual(run("dpkg-query", "--show", "--showformat=${Version}",
                                 "quillmere").stdout, self.field("Version"))
            listed = run("dpkg-query", "--listfiles", "quillmere").stdout.split("\n")
            paths = [path for path in listed if path and os.path.isfile(path)]
        else:
            paths = [os.path.join(folder, name)
                     for folder, _, files in os.walk(self.root) for name in files]
        for path in paths:
            found[os.path.relpath(path, self.root)] = stat.S_IMODE(os.lstat(path).st_mode)
        self.assertEqual(found, expected)
        with open(self.installed(PROGRAM), "rb") as program:
            self.assertEqual(program.read(4), b"\x7fELF")
        with open(self.installed(LAUNCHER), "rb") as launcher:
            self.assertEqual(launcher.readline(), b"#!/bin/sh\n")

    def test_icons_are_pngs_of_their_folders_size(self):
        for size in ICON_SIZES:
            with self.subTest(size=size):
                self.assertEqual(png_size(self.installed(icon_path(size))), (size, size))

    def test_the_program_is_stripped(self):
        sections = run("readelf", "--section-headers", self.installed(PROGRAM)).stdout
        self.assertFalse(".debug_info" in sections, "the program carries its debug information")

    def test_dependencies_name_the_libraries_engine_and_fonts_and_are_met_here(self):
        depends = self.field("Depends")
        clauses = [clause.strip() for clause in depends.split(",")]
        names = {re.split(r"[ (]", clause, maxsplit=1)[0] for clause in clauses}
        # libsecret-1-0 is loaded by QtKeychain at run time: named by hand, not by the libraries.
        # libcurl's package is libcurl4t64 from Debian 13 on.
        for packages in [("libqt6webenginecore6",), ("libqt6webenginewidgets6",),
                         ("libqt6widgets6",), ("libcurl4", "libcurl4t64"), ("libsodium23",),
                         ("libqt6keychain1",), ("libsecret-1-0",), ("libqt6webengine6-data",),
                         ("qt6-wayland",), ("fonts-noto-core",), ("fonts-dejavu-core",)]:
            with self.subTest(package=packages[0]):
                self.assertTrue(names & set(packages), f"none of {packages} in {names}")
        # A keyring for the remembered password's key is recommended, not required.
        self.assertEqual(self.field("Recommends"), "gnome-keyring | libkf5wallet-bin")
        # The client runs only on the engine build it was made for: the package says which,
        # and it is the engine installed here, the one the client was built against (Debian
        # 12's engine provides qt6-webengine-abi, 13's qt6-webengine-private-abi).
        engine = run("dpkg-query", "--show", "--showformat=${Provides}",
                     "libqt6webenginecore6").stdout
        abi = re.search(r"(qt6-webengine(?:-private)?-abi) \(= ([^)]+)\)", engine)
        self.assertIsNotNone(abi, engine)
        self.assertIn(f"{abi.group(1)} (= {abi.group(2)})", clauses)
        # Every dependency resolves against this Debian system's packages.
        met = run("dpkg-checkbuilddeps", "-d", depends, "/dev/null")
        self.assertEqual(met.returncode, 0, met.stderr)
        self.assertEqual(self.field("Architecture"),
                         run("dpkg", "--print-architecture").stdout.strip())

    def test_desktop_entry_and_metainfo_validate(self):
        entry = run("desktop-file-validate", self.installed(DESKTOP_ENTRY))
        # Clean: not even a hint.
        report = entry.stdout + entry.stderr
        self.assertEqual(entry.returncode, 0, report)
        self.assertEqual(report, "", report)
        metainfo = run("appstreamcli", "validate", "--no-net", "--no-color",
                       self.installed(METAINFO))
        self.assertEqual(metainfo.returncode, 0, metainfo.stdout + metainfo.stderr)

    def test_desktop_entry_and_metainfo_point_at_the_installed_files(self):
        entry = desktop_entry_values(self.installed(DESKTOP_ENTRY))
        self.assertEqual(entry["Exec"].split()[0], os.path.basename(LAUNCHER))
        self.assertEqual(entry["Icon"], APP_ID)
        metainfo = ElementTree.parse(self.installed(METAINFO)).getroot()
        self.assertEqual(metainfo.findtext("id"), APP_ID)
        self.assertEqual(metainfo.findtext("launchable[@type='desktop-id']"),
                         os.path.basename(DESKTOP_ENTRY))
        self.assertEqual(metainfo.findtext("provides/binary"), os.path.basename(LAUNCHER))
        # The newest release described is the packaged version, less the Debian release it
        # was built for ("1.0+deb13").
        self.assertEqual(metainfo.find("releases/release").get("version"),
                         self.field("Version").split("+deb")[0])


class InstalledLauncher(unittest.TestCase):
    """The installed launcher, started from another folder, on a display."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="quillmere-launcher-")
        cls.root = package_root(cls.scratch)
        cls.service = LocalService(cls.scratch)

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def start(self, case_folder, home, xdg_data_home):
        started_in = os.path.join(case_folder, "elsewhere")
        os.makedirs(started_in)
        # No session bus either: the client keeps its key in its file, never in the keyring of
        # a desktop the test runs in.
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("XDG_", "QTWEBENGINE", "QUILLMERE_", "DBUS_"))}
        env.update(HOME=home, QUILLMERE_SERVICE_HOST=self.service.host,
                   QUILLMERE_EXTRA_CA_FILE=self.service.ca_file,
                   QUILLMERE_DIALOG_LOG=os.path.join(case_folder, "message-boxes.jsonl"))
        if xdg_data_home is not None:
            env["XDG_DATA_HOME"] = xdg_data_home
        log = open(os.path.join(case_folder, "client.log"), "w")
        client = subprocess.Popen([os.path.join(self.root, LAUNCHER)], cwd=started_in, env=env,
                                  stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        self.addCleanup(log.close)
        self.addCleanup(self.stop, client)
        return client, started_in

    @staticmethod
    def stop(client):
        try:
            os.killpg(client.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        client.wait(timeout=10)

    def wait_for_splash(self, client, case_folder):
        # The launcher's own process or any below it: whether the launcher hands over its
        # process to the client is checked separately.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if client.poll() is not None:
                break
            for pid in [client.pid] + children_of(client.pid):
                if any((w, h) == SPLASH_SIZE for _, w, h in visible_windows(pid)):
                    return
            time.sleep(0.2)
        stacks = program_stacks(client.pid) if client.poll() is None else ""
        with open(os.path.join(case_folder, "client.log")) as log:
            self.fail(f"no splash window (exit status {client.poll()}):\n{log.read()}"
                      f"\n{stacks}")

    def wait_for_engine_processes(self, client):
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            engine = [command_line(pid) for pid in children_of(client.pid)]
            engine = [line for line in engine if any(a.startswith("--type=") for a in line)]
            if engine:
                return engine
            time.sleep(0.2)
        return []

    def test_starts_the_client_in_the_users_folder(self):
        # (case, XDG_DATA_HOME or None for unset, the working folder expected and the folders
        # the launcher makes, relative to the case's folder; {case} is the case's folder)
        cases = [
            ("XDG_DATA_HOME set", "{case}/data", "data/quillmere", ["data", "data/quillmere"]),
            ("XDG_DATA_HOME unset", None, "home/.local/share/quillmere",
             ["home/.local", "home/.local/share", "home/.local/share/quillmere"]),
            ("XDG_DATA_HOME empty", "", "home/.local/share/quillmere",
             ["home/.local", "home/.local/share", "home/.local/share/quillmere"]),
            ("XDG_DATA_HOME relative", "relative/data", "home/.local/share/quillmere",
             ["home/.local", "home/.local/share", "home/.local/share/quillmere"]),
        ]
        for name, xdg_data_home, expected, made in cases:
            with self.subTest(name):
                case_folder = os.path.join(self.scratch, name.replace(" ", "-"))
                home = os.path.join(case_folder, "home")
                os.makedirs(home)
                if xdg_data_home is not None:
                    xdg_data_home = xdg_data_home.format(case=case_folder)
                client, started_in = self.start(case_folder, home, xdg_data_home)
                try:
                    self.check_user_folder(client, case_folder, started_in, expected, made)
                finally:
                    self.stop(client)

    def check_user_folder(self, client, case_folder, started_in, expected, made):
        self.wait_for_splash(client, case_folder)

        work = os.path.join(case_folder, expected)
        self.assertTrue(os.path.isdir(work), f"{work} was not made")
        for folder in made:
            mode = stat.S_IMODE(os.stat(os.path.join(case_folder, folder)).st_mode)
            self.assertEqual(oct(mode), oct(0o700), folder)
        # The launcher became the client, which works in that folder: the remembered
        # credentials are written there, not where the launcher was started.
        self.assertEqual(os.readlink(f"/proc/{client.pid}/exe"),
                         os.path.join(self.root, PROGRAM))
        self.assertEqual(os.readlink(f"/proc/{client.pid}/cwd"), work)
        self.assertEqual(os.listdir(started_in), [])

    def test_engine_sub_processes_are_the_installed_program(self):
        case_folder = os.path.join(self.scratch, "engine")
        home = os.path.join(case_folder, "home")
        os.makedirs(home)
        client, _ = self.start(case_folder, home, None)
        self.wait_for_splash(client, case_folder)
        engine = self.wait_for_engine_processes(client)
        self.assertTrue(engine, "no engine sub-process was started")
        for line in engine:
            self.assertEqual(line[0], os.path.join(self.root, PROGRAM), line)

    def test_a_second_start_keeps_the_folder_and_its_files(self):
        case_folder = os.path.join(self.scratch, "second-start")
        home = os.path.join(case_folder, "home")
        work = os.path.join(home, ".local/share/quillmere")
        os.makedirs(work, mode=0o700)
        remembered = os.path.join(work, "ceflibu.dll")
        with open(remembered, "w") as mobile:
            mobile.write("09120000000\n")
        client, _ = self.start(case_folder, home, None)
        self.wait_for_splash(client, case_folder)
        self.assertEqual(os.readlink(f"/proc/{client.pid}/cwd"), work)
        with open(remembered) as mobile:
            self.assertEqual(mobile.read(), "09120000000\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb", required=True)
    parser.add_argument("--service", required=True)
    parser.add_argument("--stacks-tool", help="quillmere_program_stacks, for a client that "
                        "never shows its window")
    parser.add_argument("--installed", action="store_true",
                        help="the package is installed on this system: test its installed files")
    args, rest = parser.parse_known_args()
    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "--auto-servernum",
                               "--server-args=-screen 0 1920x1080x24",
                               sys.executable] + sys.argv)
    global DEB, SERVICE_SCRIPT, STACKS_TOOL, INSTALLED
    INSTALLED = args.installed
    DEB = os.path.abspath(args.deb)
    SERVICE_SCRIPT = os.path.abspath(args.service)
    STACKS_TOOL = args.stacks_tool and os.path.abspath(args.stacks_tool)
    unittest.main(argv=[sys.argv[0], "--verbose"] + rest)


if __name__ == "__main__":
    main()
