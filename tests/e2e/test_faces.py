"""Nets proposed from the faces in the window: Ctrl+F over two portrait photos, taken
back by Ctrl+Z and given again by Ctrl+Y; a picture without a face is refused by one
line and the window goes on as it was."""

import os
import shutil
import time

import harness as h

FACES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "faces")


def green_points(shot, panel):
    """How many pixels of the panel show a control point's green."""
    count = 0
    for x in range(panel[0], panel[1], 2):
        for y in range(100, 500, 2):
            if h.is_point_green(h.gl_pixel(shot, x, y)):
                count += 1
    return count


def wait_for(predicate, what, timeout=20):
    deadline = time.monotonic() + timeout
    while not predicate():
        h.check(time.monotonic() < deadline, what)
        time.sleep(0.1)


def ctrl_f_proposes_nets_that_ctrl_z_takes_back(program):
    def lay_out(workdir):
        for name in ("astronaut.jpg", "hopper.jpg"):
            shutil.copy(os.path.join(FACES, name), workdir)

    with h.Workstation(program, "faces-key", prepare=lay_out,
                       args=["astronaut.jpg", "hopper.jpg"]) as ws:
        empty = ws.settle(None, stable=True)
        ws.press("ctrl+f")  # the landmark model loads for about a second
        line = "nets proposed from the faces in astronaut.jpg and hopper.jpg"
        wait_for(lambda: line in open(ws.stdout_path).read(), "no proposal: " + ws.stderr())
        proposed = ws.settle(None, stable=True)
        for panel in (h.LEFT_PANEL, h.RIGHT_PANEL):
            h.check(green_points(proposed, panel) > 100, "too few points on %s" % (panel,))
        ws.key("ctrl+z")
        h.check(ws.settle(None, stable=True).data == empty.data, "Ctrl+Z left a net")
        ws.key("ctrl+y")
        h.check(ws.settle(None, stable=True).data == proposed.data, "Ctrl+Y gave another net")

    # A picture without a face: one line, and the window as it was.
    plain = h.Picture(64, 48, bytes([90, 140, 200]) * (64 * 48))
    images = {"imageLeft.bmp": h.write_bmp24(plain),
              "imageRight.bmp": open(os.path.join(h.DEFAULT_IMAGES, "imageRight.bmp"), "rb").read()}
    with h.Workstation(program, "faces-none", images=images) as ws:
        before = ws.settle(None, stable=True)
        ws.press("ctrl+f")
        wait_for(lambda: ws.stderr() == "no face found in IMAGES/imageLeft.bmp\n", ws.stderr())
        h.check(ws.settle(None, stable=True).data == before.data, "the window changed")


if __name__ == "__main__":
    h.main([ctrl_f_proposes_nets_that_ctrl_z_takes_back])
