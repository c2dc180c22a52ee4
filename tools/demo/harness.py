"""What the demo, the end-to-end tests and the benchmarks share: processes stopped by their own pid, the
test servers on 127.0.0.1, a release on the server (manifest and package), an old install folder, and an
X display (the caller's or a private Xvfb) with screenshots read by pixels.
"""

import ctypes
import hashlib
import json
import os
import signal
import subprocess
import sys
import time
import zipfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVERS = os.path.join(REPO, "tests", "servers")
sys.path[:0] = [SERVERS, os.path.join(REPO, "tests", "main")]
# The window's own tests start Xvfb, wait and drag the same way; the servers know how to probe a port.
from nginx_server import port_is_free  # noqa: E402,F401
import window_test  # noqa: E402
from window_test import (BUTTON, BUTTON_HOVERED, CARD, FAILURE_TITLE, SCREEN_H, SCREEN_W, TITLE,  # noqa: E402,F401
                         TRACK, Failure, check, drag, start_openbox, start_xvfb, wait_until)

MANIFEST_PATH = "/versions/latest/id/12"
PACKAGE_PATH = "/packages/zento-2.0.zip"
APP_NAME = "Zento.exe"
UPDATER_NAME = "zento_updater"
OBSOLETE_FILE = "plugins/old_codec.dll"
WINDOW_TITLE = "Zento Updater"
WINDOW_W, WINDOW_H = 399, 222
# The progress bar: 240 points wide, centred; a pixel row through its middle.
BAR_LEFT, BAR_RIGHT, BAR_ROW = 80, 320, 125


def end_on_signals():
    """SIGTERM and SIGHUP end the program through its finally blocks, as Ctrl-C does."""

    def leave(number, _frame):
        raise SystemExit(128 + number)

    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, leave)


class Processes:
    """Processes started here, or by a server launcher started here; stopped by pid in reverse order."""

    def __init__(self):
        self.children = []
        self.adopted = []

    def start(self, args, **kwargs):
        child = subprocess.Popen(args, **kwargs)
        self.children.append(child)
        return child

    def adopt(self, pid):
        """A process that one of ours started; stopped with the others."""
        self.adopted.append(pid)

    def stop_all(self):
        for pid in reversed(self.adopted):
            stop_pid(pid)
        for child in reversed(self.children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()


def stop_pid(pid):
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def pids_running(exe):
    """Pids of the processes whose executable is the file exe."""
    exe = os.path.realpath(exe)
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink(f"/proc/{entry}/exe") == exe:
                    found.append(int(entry))
            except OSError:
                pass
    return found


def cpu_seconds(pid):
    """User plus system CPU time of pid so far."""
    with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


# Servers --------------------------------------------------------------------------------------------------

def make_ca(directory):
    """A test root and a certificate for 127.0.0.1 in directory (ca.pem, localhost.pem, localhost.key)."""
    subprocess.run([sys.executable, os.path.join(SERVERS, "test_ca.py"), directory], check=True)


class Server:
    """A test server from tests/servers, started in directory; its pids are stopped with processes."""

    def __init__(self, processes, script, arguments, directory, port=None, time_limit=900):
        check(port is None or port_is_free(port), f"port {port} on 127.0.0.1 is in use")
        os.makedirs(directory, exist_ok=True)
        self.directory = directory
        command = [sys.executable, os.path.join(SERVERS, script), directory, *arguments, str(time_limit)]
        self.launcher = processes.start(command + ([str(port)] if port else []), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL,
                                        stderr=open(os.path.join(directory, "launcher.log"), "wb"))
        port_file = os.path.join(directory, "port")
        wait_until(lambda: os.path.exists(port_file) or self.launcher.poll() is not None, script + " to listen")
        with open(os.path.join(directory, "launcher.log"), encoding="utf-8", errors="replace") as log:
            check(os.path.exists(port_file), f"{script} did not start: {log.read().strip()}")
        with open(os.path.join(directory, "pids"), encoding="ascii") as pids:
            for pid in pids.read().split():
                processes.adopt(int(pid))
        with open(port_file, encoding="ascii") as text:
            self.port = int(text.read())

    def url(self, path):
        return f"https://127.0.0.1:{self.port}{path}"


def start_nginx(processes, directory, root, ca_dir, port=None):
    """nginx serving root over TLS, with its files in directory."""
    return Server(processes, "nginx_server.py", [root, os.path.join(ca_dir, "localhost.pem"),
                                                 os.path.join(ca_dir, "localhost.key")], directory, port)


def start_scripted(processes, directory, ca_dir, answers, port=None):
    """The scripted server answering as answers says (request target or "METHOD target" to answer)."""
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "answers.json"), "w", encoding="utf-8") as out:
        json.dump(answers, out)
    return Server(processes, "scripted_server.py", [os.path.join(ca_dir, "localhost.pem"),
                                                    os.path.join(ca_dir, "localhost.key")], directory, port)


def start_stalling_server(processes, directory, ca_dir, port, size, sent):
    """The scripted server on port: the manifest, then a package of size bytes that stops arriving after
    sent bytes (the connection stays open), so that the updater stays in its download."""
    link = f"https://127.0.0.1:{port}{PACKAGE_PATH}"
    answers = {
        MANIFEST_PATH: {"status": 200, "headers": [["Content-Type", "application/json"]],
                        "body": manifest(link, files_to_delete=())},
        PACKAGE_PATH: {"status": 200, "body": "z", "repeat": size, "stall_after": sent},
    }
    return start_scripted(processes, directory, ca_dir, answers, port)


def manifest(package_url, files_to_delete=(OBSOLETE_FILE,), success=True):
    return json.dumps({"success": success, "version": {"exe_link": package_url, "exe_filename": APP_NAME,
                                                       "files_to_delete": list(files_to_delete)}}, indent=2)


# Release and install folder ------------------------------------------------------------------------------

# The files of the new version besides the executable, by name.
NEW_FILES = {
    "version.txt": "2.0\n",
    "README.txt": "Zento 2.0\n\nNew in this version: faster start, a new editor.\n",
    "data/strings_vi.txt": "chao=Xin chào\nthoat=Thoát\n",
    "data/settings.json": '{"theme": "dark", "autosave": true}\n',
}
OLD_FILES = {
    "version.txt": "1.0\n",
    "README.txt": "Zento 1.0\n",
    "data/strings_vi.txt": "chao=Chào\n",
    OBSOLETE_FILE: "an old codec that 2.0 no longer needs\n",
}


def write_package(path, app_exe, extra_entries=()):
    """The update package: app_exe as Zento.exe (executable), the new files, then extra (name, path)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as package:
        entry = zipfile.ZipInfo(APP_NAME, date_time=time.localtime()[:6])
        entry.create_system = 3  # Unix, so that the mode below counts
        entry.external_attr = 0o100755 << 16
        entry.compress_type = zipfile.ZIP_DEFLATED
        with open(app_exe, "rb") as exe:
            package.writestr(entry, exe.read())
        for name, text in NEW_FILES.items():
            package.writestr(name, text)
        for name, source in extra_entries:
            package.write(source, name)


def publish_release(root, server, app_exe, success=True):
    """The manifest and the package below root, for server (whose port the package link names)."""
    write_package(os.path.join(root, PACKAGE_PATH.lstrip("/")), app_exe)
    write_text(os.path.join(root, MANIFEST_PATH.lstrip("/")),
               manifest(server.url(PACKAGE_PATH), success=success))


def write_text(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def read_text(path):
    try:
        with open(path, encoding="utf-8") as text:
            return text.read()
    except FileNotFoundError:
        return None


def lay_out_old_install(directory, app_exe, updater=None):
    """Version 1.0: its files, the obsolete one, Zento.exe (app_exe) and the updater (when given)."""
    for name, text in OLD_FILES.items():
        write_text(os.path.join(directory, name), text)
    copy_executable(app_exe, os.path.join(directory, APP_NAME))
    if updater:
        copy_executable(updater, os.path.join(directory, UPDATER_NAME))


def copy_executable(source, target):
    with open(source, "rb") as src, open(target, "wb") as out:
        out.write(src.read())
    os.chmod(target, 0o755)


def start_app(processes, directory):
    """Zento.exe of directory, started there; returns once it has recorded its start."""
    log = os.path.join(directory, "app-started.txt")
    before = (read_text(log) or "").count("\n")
    app = processes.start([os.path.join(directory, APP_NAME)], cwd=directory, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: (read_text(log) or "").count("\n") > before, "the application to start")
    return app


def file_digest(path):
    with open(path, "rb") as data:
        return hashlib.sha256(data.read()).hexdigest()[:12]


def install_files(directory):
    """Every file below directory by its relative name: (short digest of its contents, modification time)."""
    found = {}
    for parent, _dirs, names in os.walk(directory):
        for name in names:
            path = os.path.join(parent, name)
            found[os.path.relpath(path, directory)] = (file_digest(path), os.stat(path).st_mtime_ns)
    return found


# Display -------------------------------------------------------------------------------------------------

class Display:
    def __init__(self, name):
        self.env = dict(os.environ, DISPLAY=name)
        self.name = name

    def run(self, *args):
        return subprocess.run([str(a) for a in args], env=self.env, check=True, capture_output=True,
                              text=True, timeout=20).stdout

    def start_window_manager(self, processes):
        start_openbox(processes, self)

    def find_window(self, updater, timeout=20.0):
        """The id of the updater's visible window, once it is mapped."""

        def search():
            if updater.poll() is not None:
                raise Failure(f"the updater exited with code {updater.returncode} before its window showed")
            result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{WINDOW_TITLE}$"],
                                    env=self.env, capture_output=True, text=True, timeout=20)
            return result.stdout.split()[0] if result.stdout.split() else None

        return wait_until(search, "the updater's window", timeout)

    def window_origin(self, window):
        """The top-left corner of the window on the screen."""
        values = dict(line.split("=") for line in self.run("xdotool", "getwindowgeometry", "--shell",
                                                            window).split())
        return int(values["X"]), int(values["Y"])

    def grab(self, origin=(0, 0), size=(SCREEN_W, SCREEN_H), png=None):
        """The screen area at origin, 8-bit RGB; also saved to png when given."""
        xwd = subprocess.run(["xwd", "-root", "-silent"], env=self.env, check=True, capture_output=True,
                             timeout=20).stdout
        crop = f"{size[0]}x{size[1]}+{origin[0]}+{origin[1]}"
        rgb = subprocess.run(["convert", "xwd:-", "-crop", crop, "+repage", "-depth", "8", "rgb:-"], input=xwd,
                             check=True, capture_output=True, timeout=20).stdout
        if png:
            subprocess.run(["convert", "xwd:-", "-crop", crop, "+repage", png], input=xwd, check=True,
                           timeout=20)
        return Image(rgb, size)

    def grab_window(self, origin, png=None):
        return self.grab(origin, (WINDOW_W, WINDOW_H), png)

    def xdotool(self, *args):
        self.run("xdotool", *args)


class Image(window_test.Image):
    """A screenshot of any area (the window's tests take the whole screen), with pixel and count."""

    def __init__(self, rgb, size):  # pylint: disable=super-init-not-called
        check(len(rgb) == size[0] * size[1] * 3, "unexpected screenshot size")
        self.width, self.height = size
        self.data = rgb

    def save_png(self, path):
        subprocess.run(["convert", "-size", f"{self.width}x{self.height}", "-depth", "8", "rgb:-", path],
                       input=self.data, check=True, timeout=20)

    def digest(self):
        return hashlib.sha256(self.data).hexdigest()

    # What the window shows, for an image of the window alone.
    def is_status_screen(self):
        return self.pixel(199, 112) == CARD and self.count(TITLE, 100, 54, 300, 72) >= 20

    def is_failure_screen(self):
        return self.count(FAILURE_TITLE, 100, 60, 300, 92) >= 20

    def bar_fill(self):
        """Width of the progress bar's fill in pixels (0 to 240)."""
        return sum(1 for x in range(BAR_LEFT, BAR_RIGHT) if self.pixel(x, BAR_ROW) == TITLE)


def frames_until_exit(display_name, updater, pause=0.003):
    """Each different picture of the updater's window (status or failure screen) seen while it runs, in
    order; the window is read directly every few milliseconds, so even a frame shown once is likely seen."""
    x = XClient(display_name)
    frames, seen = [], set()
    try:
        while updater.poll() is None:
            image = x.window_image(WINDOW_TITLE)
            if image and (image.is_status_screen() or image.is_failure_screen()) and image.digest() not in seen:
                seen.add(image.digest())
                frames.append(image)
            time.sleep(pause)
    finally:
        x.close()
    return frames


class XClient:
    """A direct Xlib connection (ctypes), cheap enough to poll a window's state every millisecond."""

    class Attributes(ctypes.Structure):
        _fields_ = [(name, ctypes.c_int) for name in ("x", "y", "width", "height", "border_width", "depth")] + [
            ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong)] + [
            (name, ctypes.c_int) for name in ("c_class", "bit_gravity", "win_gravity", "backing_store")] + [
            ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
            ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
            ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
            ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
            ("screen", ctypes.c_void_p)]

    IS_VIEWABLE = 2
    ALL_PLANES = ctypes.c_ulong(~0 & 0xFFFFFFFFFFFFFFFF)
    Z_PIXMAP = 2

    def __init__(self, display_name):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                      ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p),
                                      ctypes.POINTER(ctypes.c_uint)]
        self.x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        self.x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # A window that goes away between two calls is no reason to end the program (Xlib's default).
        self.ignore_errors = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda *_: 0)
        self.x.XSetErrorHandler(self.ignore_errors)
        self.display = self.x.XOpenDisplay(display_name.encode())
        check(self.display, "cannot open display " + display_name)
        self.root = self.x.XDefaultRootWindow(self.display)

    def close(self):
        self.x.XCloseDisplay(self.display)

    def top_windows(self):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.c_void_p(), ctypes.c_uint()
        if not self.x.XQueryTree(self.display, self.root, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(count)):
            return []
        windows = list(ctypes.cast(children, ctypes.POINTER(ctypes.c_ulong))[:count.value])
        if children:
            self.x.XFree(children)
        return windows

    def name(self, window):
        text = ctypes.c_char_p()
        if not self.x.XFetchName(self.display, window, ctypes.byref(text)) or not text.value:
            return None
        value = text.value.decode(errors="replace")
        self.x.XFree(text)
        return value

    class ImageHead(ctypes.Structure):
        """The leading fields of Xlib's XImage."""
        _fields_ = [(name, ctypes.c_int) for name in ("width", "height", "xoffset", "format")] + [
            ("data", ctypes.POINTER(ctypes.c_ubyte))] + [
            (name, ctypes.c_int) for name in ("byte_order", "bitmap_unit", "bitmap_bit_order", "bitmap_pad",
                                              "depth", "bytes_per_line", "bits_per_pixel")]

    def viewable_window(self, title):
        """(window, its attributes) of a viewable top-level window named title, or None."""
        for window in self.top_windows():
            if self.name(window) != title:
                continue
            attributes = self.Attributes()
            if self.x.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)) and \
                    attributes.map_state == self.IS_VIEWABLE:
                return window, attributes
        return None

    def pixels(self, window, x, y, width, height):
        """8-bit RGB of an area of window (32-bit pixels, least significant byte first), or None."""
        pointer = self.x.XGetImage(self.display, window, x, y, width, height, self.ALL_PLANES, self.Z_PIXMAP)
        if not pointer:
            return None
        head = ctypes.cast(pointer, ctypes.POINTER(self.ImageHead)).contents
        try:
            if head.bits_per_pixel != 32 or head.byte_order != 0:
                return None
            raw = ctypes.string_at(head.data, head.bytes_per_line * height)
        finally:
            self.x.XDestroyImage(pointer)
        stride = head.bytes_per_line
        bgrx = b"".join(raw[row * stride:row * stride + width * 4] for row in range(height))
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = bgrx[2::4], bgrx[1::4], bgrx[0::4]
        return bytes(rgb)

    def painted_window(self, title, painted):
        """(x, y) of a viewable top-level window named title whose centre pixel satisfies painted."""
        found = self.viewable_window(title)
        if not found:
            return None
        window, attributes = found
        centre = self.pixels(window, attributes.width // 2, attributes.height // 2, 1, 1)
        return (attributes.x, attributes.y) if centre and painted(tuple(centre)) else None

    def window_image(self, title):
        """The whole window named title as an Image, or None while it is not shown."""
        found = self.viewable_window(title)
        rgb = found and self.pixels(found[0], 0, 0, found[1].width, found[1].height)
        return Image(rgb, (found[1].width, found[1].height)) if rgb else None
