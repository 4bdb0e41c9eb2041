// Turning decoded pixels into the 8-bit bitmap file that the engine takes: a palette of 256
// colours made by image-q (Wu's quantiser, Floyd-Steinberg dithering), with the colours of
// the boot messages fixed in it when the logo shares the screen with them.
import * as iq from './image-q.js';

// Black, white and gray as the boot messages draw them (6-bit 0, 63 and 42, times 4).
export const MESSAGE_COLOURS = [
  [0, 0, 0],
  [252, 252, 252],
  [168, 168, 168],
];

const DISTANCE = 'euclidean-bt709-noalpha';

// A palette of 256 colours for a picture. rgba: width x height x 4 bytes, top line first,
// opaque (the caller has put the picture on black); a smaller copy of the picture serves as
// well as the picture itself. Gives {quantiser, colours: 256 [r, g, b]}: the fixed colours
// first, then the picture's, each colour once, then black up to 256. Black is always entry
// 0, whether the picture has it or not: the screen around the logo is filled with it.
export function makePalette(rgba, width, height, { messageColours = false } = {}) {
  const fixed = messageColours ? MESSAGE_COLOURS : MESSAGE_COLOURS.slice(0, 1);
  const points = iq.utils.PointContainer.fromUint8Array(rgba, width, height);
  const quantiser = iq.buildPaletteSync([points], {
    colorDistanceFormula: DISTANCE,
    paletteQuantization: 'wuquant',
    // With the fixed colours, one entry stays unused: when the engine turns the table gray,
    // the gray of the messages no longer matches (168 becomes 167), and the engine puts it
    // into an entry that no pixel uses instead of merging colours of the picture.
    colors: messageColours ? 256 - fixed.length - 1 : 256 - fixed.length,
  });
  for (const [r, g, b] of fixed) quantiser.add(iq.utils.Point.createByRGBA(r, g, b, 255));
  const colours = [];
  const seen = new Set();
  const add = (r, g, b) => {
    const key = colourKey(r, g, b);
    if (!seen.has(key)) {
      seen.add(key);
      colours.push([r, g, b]);
    }
  };
  for (const [r, g, b] of fixed) add(r, g, b);
  for (const p of quantiser.getPointContainer().getPointArray()) add(p.r, p.g, p.b);
  if (colours.length > 256) throw new Error('the quantiser gave more than 256 colours');
  while (colours.length < 256) colours.push([0, 0, 0]);
  return { quantiser, colours };
}

function colourKey(r, g, b) {
  return (r << 16) | (g << 8) | b;
}

// The picture in the palette's colours, dithered: one index a pixel, top line first.
export function dither(rgba, width, height, palette) {
  const points = iq.utils.PointContainer.fromUint8Array(rgba, width, height);
  const mapped = iq.applyPaletteSync(points, palette.quantiser, {
    colorDistanceFormula: DISTANCE,
    imageQuantization: 'floyd-steinberg',
  });
  const indexOf = new Map();
  palette.colours.forEach(([r, g, b], i) => {
    const key = colourKey(r, g, b);
    if (!indexOf.has(key)) indexOf.set(key, i);
  });
  const out = mapped.toUint8Array();
  const indices = new Uint8Array(width * height);
  for (let i = 0; i < indices.length; i++) {
    indices[i] = indexOf.get(colourKey(out[4 * i], out[4 * i + 1], out[4 * i + 2]));
  }
  return indices;
}

// Both steps for one picture: {indices, palette: 256 [r, g, b]}.
export function quantise(rgba, width, height, options = {}) {
  const palette = makePalette(rgba, width, height, options);
  return { indices: dither(rgba, width, height, palette), palette: palette.colours };
}

// An uncompressed 8-bit Windows bitmap file: 256-entry colour table, rows stored bottom-up
// and padded to 4 bytes.
export function bitmapFile(indices, width, height, palette) {
  const stride = (width + 3) & ~3;
  const offBits = 14 + 40 + 256 * 4;
  const size = offBits + stride * height;
  const bytes = new Uint8Array(size);
  const view = new DataView(bytes.buffer);
  bytes[0] = 0x42;
  bytes[1] = 0x4d;
  view.setUint32(2, size, true);
  view.setUint32(10, offBits, true);
  view.setUint32(14, 40, true);
  view.setInt32(18, width, true);
  view.setInt32(22, height, true);
  view.setUint16(26, 1, true);
  view.setUint16(28, 8, true);
  view.setUint32(30, 0, true);
  view.setUint32(34, stride * height, true);
  view.setInt32(38, 2835, true);
  view.setInt32(42, 2835, true);
  view.setUint32(46, 0, true);
  view.setUint32(50, 0, true);
  for (let i = 0; i < 256; i++) {
    const [r, g, b] = palette[i];
    bytes[54 + 4 * i] = b;
    bytes[55 + 4 * i] = g;
    bytes[56 + 4 * i] = r;
  }
  for (let y = 0; y < height; y++) {
    const row = offBits + (height - 1 - y) * stride;
    bytes.set(indices.subarray(y * width, (y + 1) * width), row);
  }
  return bytes;
}
