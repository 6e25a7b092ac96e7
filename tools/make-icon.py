#!/usr/bin/env python3
"""Draws the stub's application icon (32x32, 16 colours) into an .ico file.

Run once when the design changes: python3 tools/make-icon.py src/startup/ombrex.ico
The picture: a yellow folder with a blue arrow pointing into it.
"""
import struct
import sys

W = H = 32
# Palette index -> (R, G, B)
PALETTE = [(0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128), (128, 0, 0), (128, 0, 128),
           (128, 128, 0), (192, 192, 192), (128, 128, 128), (0, 0, 255), (0, 255, 0),
           (0, 255, 255), (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255)]
BLACK, FOLDER_DARK, FOLDER, BLUE, TRANSPARENT = 0, 6, 14, 9, None


def draw():
    px = [[TRANSPARENT] * W for _ in range(H)]  # px[y][x], y=0 at the top

    def rect(x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                px[y][x] = c

    rect(2, 12, 13, 14, FOLDER_DARK)      # folder tab
    rect(2, 14, 29, 29, FOLDER_DARK)      # folder back
    rect(3, 16, 28, 28, FOLDER)           # folder front
    for x in range(2, 30):                # outline
        px[29][x] = BLACK
    for y in range(12, 30):
        px[y][2] = BLACK
        px[y][29] = BLACK
    rect(14, 2, 17, 13, BLUE)             # arrow shaft
    for i in range(7):                    # arrow head
        rect(9 + i, 14 + i, 22 - i, 14 + i, BLUE)
    return px


def ico(px):
    rows = []
    for y in range(H - 1, -1, -1):        # bottom-up
        row = bytearray()
        for x in range(0, W, 2):
            a = px[y][x] or 0
            b = px[y][x + 1] or 0
            row.append((a << 4) | b)
        rows.append(bytes(row))
    xor = b"".join(rows)
    mask_rows = []
    for y in range(H - 1, -1, -1):
        bits = 0
        for x in range(W):
            bits = (bits << 1) | (1 if px[y][x] is None else 0)
        mask_rows.append(struct.pack(">I", bits))
    mask = b"".join(mask_rows)
    header = struct.pack("<IiiHHIIiiII", 40, W, H * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    image = header + palette + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", W, H, 16, 0, 1, 4,
                                                           len(image), 6 + 16)
    return directory + image


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(ico(draw()))
