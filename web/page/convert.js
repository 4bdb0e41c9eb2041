// SPDX-License-Identifier: GPL-3.0-or-later
// Turning decoded pixels into the 8-bit bitmap file that the engine takes: the browser
// scales the picture and puts it on black, and the engine's quantiser (biostool's own,
// libimagequant with dithering) makes the bitmap, with black as entry 0 and, when the logo
// shares the screen with the boot messages, their black, white and gray as entries 0 to 2.

// Black, white and gray as the boot messages draw them (6-bit 0, 63 and 42, times 4).
export const MESSAGE_COLOURS = [
  [0, 0, 0],
  [252, 252, 252],
  [168, 168, 168],
];

// The picture at a size, on black (the screen's colour), as opaque RGBA, top line first, at
// once: the engine's fit search asks for each size while it runs.
export function pixelsNow(source, width, height) {
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.fillStyle = '#000';
  context.fillRect(0, 0, width, height);
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = 'high';
  context.drawImage(source, 0, 0, width, height);
  return context.getImageData(0, 0, width, height).data;
}

// The bitmap file of width x height RGBA pixels in 256 colours, as the engine gives it:
// {ok: true, bytes} or {ok: false, error, message}. The options are biostool insert's: 256
// colours, dithered, in colour (the insertion turns the logo gray when asked).
export function bitmapOf(engine, rgba, width, height, { messageColours = false } = {}) {
  return engine.quantise(rgba, width, height, 256, true, false, messageColours);
}
