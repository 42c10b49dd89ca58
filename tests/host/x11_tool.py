#!/usr/bin/python3
# Looks at a test's X display for the X11 tests (DISPLAY names it):
#   x11_tool.py shot X Y W H OUT   raw RGB bytes of that part of the root window (PIL)
#   x11_tool.py compare PNG X Y [SCALE]
#                                  prints the first pixel where the root window at (X, Y)
#                                  differs from PNG (each of its pixels a SCALE x SCALE
#                                  block); prints nothing when they are equal
#   x11_tool.py close WINDOW       sends WINDOW the WM_DELETE_WINDOW client message, as a
#                                  window manager does for its close button (libX11 via ctypes)
# Exit status 0 on success.
import ctypes
import ctypes.util
import os
import sys


def shot(x, y, w, h, out):
    from PIL import ImageGrab
    image = ImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=os.environ["DISPLAY"]).convert("RGB")
    if image.size != (w, h):
        return 1
    with open(out, "wb") as f:
        f.write(image.tobytes())
    return 0


def compare(png, x, y, scale=1):
    from PIL import Image, ImageGrab
    want = Image.open(png).convert("RGB")
    if scale != 1:
        want = want.resize((want.size[0] * scale, want.size[1] * scale), Image.NEAREST)
    w, h = want.size
    got = ImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=os.environ["DISPLAY"]).convert("RGB")
    if got.size != want.size:
        print("screenshot is %dx%d, want %dx%d" % (got.size + want.size))
        return 1
    a, b = got.tobytes(), want.tobytes()
    if a == b:
        return 0
    i = next(k for k in range(0, len(a), 3) if a[k:k + 3] != b[k:k + 3])
    print("%d,%d: %s, want %s" % ((i // 3) % w, (i // 3) // w, a[i:i + 3].hex(), b[i:i + 3].hex()))
    return 1


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


def close(window):
    x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(XEvent)]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x.XOpenDisplay(None)
    if not dpy:
        return 1
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    ok = x.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
    x.XSync(dpy, 0)
    x.XCloseDisplay(dpy)
    return 0 if ok else 1


def main(argv):
    if len(argv) == 7 and argv[1] == "shot":
        return shot(*[int(a) for a in argv[2:6]], argv[6])
    if len(argv) in (5, 6) and argv[1] == "compare":
        return compare(argv[2], int(argv[3]), int(argv[4]), int(argv[5]) if len(argv) == 6 else 1)
    if len(argv) == 3 and argv[1] == "close":
        return close(int(argv[2]))
    sys.stderr.write(__doc__ if __doc__ else "usage: x11_tool.py shot X Y W H OUT | close WINDOW\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
