"""An X display for a driver: the caller's or a private Xvfb, a window manager, input through XTEST (xdotool),
and screenshots read by pixels through Xlib (ctypes) and saved as PNG files.
"""

import ctypes
import hashlib
import os
import select
import struct
import subprocess
import time
import zlib

from harness.processes import Failure, check, wait_until

SCREEN_SIZE = (1920, 1080)
COMMAND_LIMIT = 20


def start_xvfb(processes):
    """Xvfb of SCREEN_SIZE on a free display number that it picks itself."""
    read_end, write_end = os.pipe()
    server = processes.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                              f"{SCREEN_SIZE[0]}x{SCREEN_SIZE[1]}x24", "-noreset", "-nolisten", "tcp"],
                             pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + COMMAND_LIMIT
    try:
        while not number.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            check(remaining > 0, "Xvfb did not report its display number")
            ready, _, _ = select.select([read_end], [], [], remaining)
            if ready:
                chunk = os.read(read_end, 16)
                check(chunk, "Xvfb ended before reporting its display number")
                number += chunk
    finally:
        os.close(read_end)
    return Display(":" + number.decode().strip(), server)


class Display:
    """An X display by name; server is the Xvfb process when the driver started it."""

    def __init__(self, name, server=None):
        self.name = name
        self.server = server
        self.env = dict(os.environ, DISPLAY=name)

    def run(self, *args):
        return subprocess.run([str(a) for a in args], env=self.env, check=True, capture_output=True, text=True,
                              timeout=COMMAND_LIMIT).stdout

    def xdotool(self, *args):
        self.run("xdotool", *args)

    def start_window_manager(self, processes):
        """openbox, once it manages the screen."""
        processes.start(["openbox"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"), "openbox")

    def find_window(self, process, title, timeout=20.0):
        """The id of process's visible window named title, once it is mapped."""

        def search():
            if process.poll() is not None:
                raise Failure(f"{title} exited with code {process.returncode} before its window showed")
            result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], env=self.env,
                                    capture_output=True, text=True, timeout=COMMAND_LIMIT)
            return result.stdout.split()[0] if result.stdout.split() else None

        return wait_until(search, f"the window {title!r}", timeout)

    def window_origin(self, window):
        """The top-left corner of the window on the screen."""
        values = dict(line.split("=") for line in self.run("xdotool", "getwindowgeometry", "--shell",
                                                            window).split())
        return int(values["X"]), int(values["Y"])

    def grab(self, origin=(0, 0), size=SCREEN_SIZE):
        """The screen's area of size at origin."""
        with XClient(self.name) as x:
            rgb = x.pixels(x.root, *origin, *size)
        check(rgb, "the screen could not be read")
        return Image(rgb, size)

    def drag(self, start, offset):
        """A press at start, a move by offset in steps, a release."""
        self.xdotool("mousemove", *start)
        time.sleep(0.3)
        self.xdotool("mousedown", "1")
        time.sleep(0.3)
        steps = 10
        for i in range(1, steps + 1):
            self.xdotool("mousemove", start[0] + offset[0] * i // steps, start[1] + offset[1] * i // steps)
            time.sleep(0.05)
        time.sleep(0.3)
        self.xdotool("mouseup", "1")


class Image:
    """8-bit RGB pixels of a screen area, rows top to bottom."""

    def __init__(self, rgb, size):
        check(len(rgb) == size[0] * size[1] * 3, "unexpected screenshot size")
        self.width, self.height = size
        self.data = rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def count(self, colour, left, top, right, bottom):
        return sum(1 for y in range(top, bottom) for x in range(left, right) if self.pixel(x, y) == colour)

    def positions(self, colour):
        """(x, y) of every pixel of colour in the whole image."""
        wanted = bytes(colour)
        found = []
        at = self.data.find(wanted)
        while at >= 0:
            if at % 3 == 0:
                found.append(((at // 3) % self.width, (at // 3) // self.width))
            at = self.data.find(wanted, at + 1)
        return found

    def crop(self, origin, size):
        stride, left = self.width * 3, origin[0] * 3
        rows = (self.data[y * stride + left:y * stride + left + size[0] * 3]
                for y in range(origin[1], origin[1] + size[1]))
        return Image(b"".join(rows), size)

    def digest(self):
        return hashlib.sha256(self.data).hexdigest()

    def save_png(self, path):
        stride = self.width * 3
        scanlines = b"".join(b"\0" + self.data[y * stride:(y + 1) * stride] for y in range(self.height))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)  # 8-bit RGB
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(scanlines))
                      + chunk(b"IEND", b""))


def frames_until_exit(display, process, title, wanted, pause=0.003):
    """Each different picture of process's window named title for which wanted(image) holds, seen while the
    process runs, in order; the window is read directly every few milliseconds, so even a frame shown once
    is likely seen."""
    frames, seen = [], set()
    with XClient(display.name) as x:
        while process.poll() is None:
            image = x.window_image(title)
            if image and wanted(image) and image.digest() not in seen:
                seen.add(image.digest())
                frames.append(image)
            time.sleep(pause)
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

    class ImageHead(ctypes.Structure):
        """The leading fields of Xlib's XImage."""
        _fields_ = [(name, ctypes.c_int) for name in ("width", "height", "xoffset", "format")] + [
            ("data", ctypes.POINTER(ctypes.c_ubyte))] + [
            (name, ctypes.c_int) for name in ("byte_order", "bitmap_unit", "bitmap_bit_order", "bitmap_pad",
                                              "depth", "bytes_per_line", "bits_per_pixel")]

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

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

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
