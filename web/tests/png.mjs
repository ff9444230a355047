// Reads the 8-bit RGB(A) PNG files a browser's screenshots are, for pixel checks.
import { inflateSync } from "node:zlib";

export class PNG {
  static read(buf) {
    let pos = 8, width = 0, height = 0, channels = 4;
    const idat = [];
    while (pos < buf.length) {
      const len = buf.readUInt32BE(pos);
      const type = buf.toString("ascii", pos + 4, pos + 8);
      const data = buf.subarray(pos + 8, pos + 8 + len);
      if (type === "IHDR") {
        width = data.readUInt32BE(0);
        height = data.readUInt32BE(4);
        if (data[8] !== 8 || (data[9] !== 6 && data[9] !== 2)) throw new Error("not 8-bit RGB(A)");
        channels = data[9] === 6 ? 4 : 3;
      } else if (type === "IDAT") {
        idat.push(data);
      }
      pos += 12 + len;
    }
    const raw = inflateSync(Buffer.concat(idat));
    const stride = width * channels;
    const pixels = Buffer.alloc(height * stride);
    for (let y = 0; y < height; ++y) {
      const filter = raw[y * (stride + 1)];
      const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
      for (let i = 0; i < stride; ++i) {
        const a = i >= channels ? pixels[y * stride + i - channels] : 0;
        const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
        const c = y > 0 && i >= channels ? pixels[(y - 1) * stride + i - channels] : 0;
        let v = line[i];
        if (filter === 1) v += a;
        else if (filter === 2) v += b;
        else if (filter === 3) v += (a + b) >> 1;
        else if (filter === 4) {
          const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
          v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        pixels[y * stride + i] = v & 255;
      }
    }
    const png = new PNG();
    Object.assign(png, { width, height, channels, pixels });
    return png;
  }

  pixel(x, y) {
    const i = (y * this.width + x) * this.channels;
    return [this.pixels[i], this.pixels[i + 1], this.pixels[i + 2]];
  }
}
