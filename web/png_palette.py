"""The site's PNG images as 256-colour PNGs: the same picture to the eye at a third of the bytes.

palette_png(data) reads an 8-bit RGBA PNG, picks a palette of at most 256 colours (with their
alpha) by median cut over the picture's own colours, maps every pixel to its nearest entry and
returns an indexed PNG, or the data as it was when that is not smaller. Standard library only.
"""
import struct
import zlib

PALETTE_SIZE = 256


def read_rgba(data):
    """Width, height and RGBA pixels (rows top first) of an 8-bit RGBA, non-interlaced PNG."""
    i, ihdr, idat = 8, None, b""
    while i < len(data):
        n = struct.unpack(">I", data[i:i + 4])[0]
        kind, body = data[i + 4:i + 8], data[i + 8:i + 8 + n]
        i += 12 + n
        if kind == b"IHDR":
            ihdr = body
        elif kind == b"IDAT":
            idat += body
    w, h, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", ihdr)
    if depth != 8 or colour != 6 or interlace != 0:
        raise ValueError("not an 8-bit RGBA PNG")
    raw, stride = zlib.decompress(idat), w * 4
    out, prev, p = bytearray(), bytearray(stride), 0
    for _ in range(h):
        f, line = raw[p], bytearray(raw[p + 1:p + 1 + stride])
        p += 1 + stride
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = prev[x]
            c = prev[x - 4] if x >= 4 else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + ((a + b) >> 1)) & 255
            elif f == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out += line
        prev = line
    return w, h, out


def median_cut(counts, n):
    """At most `n` colours standing for `counts` (colour -> pixels), each box's mean."""
    boxes = [list(counts.items())]
    while len(boxes) < n:
        best = None
        for i, box in enumerate(boxes):
            if len(box) < 2:
                continue
            spread, channel = max((max(c[k] for c, _ in box) - min(c[k] for c, _ in box), k)
                                  for k in range(4))
            score = spread * sum(m for _, m in box)
            if best is None or score > best[0]:
                best = (score, i, channel)
        if best is None or best[0] == 0:
            break
        _, i, channel = best
        box = sorted(boxes.pop(i), key=lambda e: e[0][channel])
        half, acc, cut = sum(m for _, m in box) / 2, 0, 1
        for j, (_, m) in enumerate(box):
            acc += m
            if acc >= half:
                cut = min(max(j, 1), len(box) - 1)
                break
        boxes += [box[:cut], box[cut:]]
    palette = []
    for box in boxes:
        total = sum(m for _, m in box)
        palette.append(tuple(round(sum(c[k] * m for c, m in box) / total) for k in range(4)))
    return palette


def indexed_png(w, h, pix):
    """PNG bytes of RGBA pixels `pix` with a palette of at most PALETTE_SIZE colours."""
    def colour(i):
        return tuple(pix[i:i + 4]) if pix[i + 3] else (0, 0, 0, 0)

    counts = {}
    for i in range(0, len(pix), 4):
        c = colour(i)
        counts[c] = counts.get(c, 0) + 1
    palette = median_cut(counts, PALETTE_SIZE)
    nearest = {}
    for c in counts:
        nearest[c] = min(range(len(palette)),
                         key=lambda k: sum((palette[k][j] - c[j]) ** 2 for j in range(4)))
    rows = bytearray()
    for y in range(h):
        rows.append(0)
        rows += bytes(nearest[colour((y * w + x) * 4)] for x in range(w))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 3, 0, 0, 0)) +
            chunk(b"PLTE", b"".join(bytes(p[:3]) for p in palette)) +
            chunk(b"tRNS", bytes(p[3] for p in palette)) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def palette_png(data):
    """`data` (PNG bytes) as an indexed PNG when that is smaller; other PNGs stay as they are."""
    try:
        w, h, pix = read_rgba(data)
    except (ValueError, TypeError, zlib.error, struct.error):
        return data
    small = indexed_png(w, h, pix)
    return small if len(small) < len(data) else data
