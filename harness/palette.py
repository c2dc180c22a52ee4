"""The updater window's colours and landmarks, and what an image of the screen shows of the window.

Positions are relative to the window's top-left corner, origin on the screen; the image functions take a
screenshot and the window's origin in it ((0, 0) for an image of the window alone).
"""

import math

CARD = (13, 13, 13)
TITLE = (0, 220, 100)
TRACK = (40, 40, 46)
FAILURE_TITLE = (255, 100, 100)
BUTTON = (160, 40, 40)
BUTTON_HOVERED = (200, 50, 50)

WINDOW_TITLE = "Zento Updater"
WINDOW_SIZE = (399, 222)
WINDOW_AREA = (0, 0, *WINDOW_SIZE)
CARD_MIDDLE = (199, 112)
# Where the status screen's and the failure screen's titles stand: (left, top, right, bottom).
TITLE_AREA = (100, 54, 300, 72)
FAILURE_TITLE_AREA = (100, 60, 300, 92)
TITLE_PIXELS = 20
# The progress bar: 240 points wide, centred; a pixel row through its middle.
BAR_LEFT, BAR_RIGHT, BAR_ROW = 80, 320, 125


def window_size(scale=1.0):
    """The window's size in pixels at a display scale; halves round away from zero."""
    return tuple(math.floor(part * scale + 0.5) for part in WINDOW_SIZE)


def centred_origin(area, scale=1.0):
    """The top-left corner of the window at a display scale centred in an area of that size at (0, 0); halves
    round away from zero."""
    return tuple(math.floor(whole * 0.5 - part * scale / 2 + 0.5) for whole, part in zip(area, WINDOW_SIZE))


def ink_height(image, colour, area, background=CARD):
    """Rows from the first to the last one inside area (left, top, right, bottom) with a pixel at least half
    way from background to colour (antialiased edges included)."""
    span = [c - b for c, b in zip(colour, background)]
    reach = sum(d * d for d in span)

    def inked(pixel):
        return sum((p - b) * d for p, b, d in zip(pixel, background, span)) * 2 >= reach

    rows = [y for y in range(area[1], area[3]) if any(inked(image.pixel(x, y)) for x in range(area[0], area[2]))]
    return rows[-1] - rows[0] + 1 if rows else 0


def at(origin, x, y):
    return origin[0] + x, origin[1] + y


def in_area(origin, area):
    """(left, top, right, bottom) of a window area on the screen."""
    return (*at(origin, area[0], area[1]), *at(origin, area[2], area[3]))


def is_status_screen(image, origin=(0, 0)):
    return image.pixel(*at(origin, *CARD_MIDDLE)) == CARD and \
        image.count(TITLE, *in_area(origin, TITLE_AREA)) >= TITLE_PIXELS


def is_failure_screen(image, origin=(0, 0)):
    return image.count(FAILURE_TITLE, *in_area(origin, FAILURE_TITLE_AREA)) >= TITLE_PIXELS


def is_updater_screen(image, origin=(0, 0)):
    return is_status_screen(image, origin) or is_failure_screen(image, origin)


def bar_fill(image, origin=(0, 0)):
    """Width of the progress bar's fill in pixels (0 to 240)."""
    return sum(1 for x in range(BAR_LEFT, BAR_RIGHT) if image.pixel(*at(origin, x, BAR_ROW)) == TITLE)
