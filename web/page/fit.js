// SPDX-License-Identifier: GPL-3.0-or-later
// The search for the largest picture that goes into an image: the picture keeps its aspect,
// is never made larger than it is nor than the 640 x 480 screen, and each size is tried
// with the engine's insertion, which tells the packed member's length when it is too long.
// The member's length grows roughly with the picture's area, so the next size is guessed
// from the lengths seen (above a size that fit, from its bytes per pixel), and the last steps
// halve the gap between the largest size that fit and the smallest that did not.

export const SCREEN = { width: 640, height: 480 };
// A logo whose longer side would be shorter than this is not worth putting in.
export const SMALLEST_SIDE = 64;

// The picture's size when its longer side is `side` pixels.
export function sizeForSide(side, width, height) {
  if (width >= height) {
    return { width: side, height: Math.min(SCREEN.height, Math.max(1, Math.round((side * height) / width))) };
  }
  return { width: Math.min(SCREEN.width, Math.max(1, Math.round((side * width) / height))), height: side };
}

// The longer side of the largest size the screen takes, without enlarging the picture.
export function largestSide(width, height) {
  const scale = Math.min(1, SCREEN.width / width, SCREEN.height / height);
  return Math.max(1, Math.floor(Math.max(width, height) * scale));
}

// attempt({width, height}) resolves to
//   {fits: true, size, ...}   the member went in; size: its length in bytes
//   {fits: false, size, room} the member of `size` bytes is longer than the `room`
//   {fits: false, error}      the insertion failed for another reason: the search ends
// Gives {side, width, height, result, tries} for the largest size that fit, or
// {error, tries}: the attempt's error, or {error: 'logo_does_not_fit', room} when not even
// a picture whose longer side is SMALLEST_SIDE fits (or the picture's own size, when it is
// smaller), as biostool gives up there too.
export async function fitLargest(width, height, attempt, { maxTries = 16, onTry } = {}) {
  const top = largestSide(width, height);
  const bottom = Math.min(SMALLEST_SIDE, top); // the smallest longer side tried
  let lo = 0; // the largest side known to fit
  let loSize = 0;
  let loResult = null;
  let hi = top + 1; // the smallest side known not to fit
  let hiSize = Infinity;
  let room = 0;
  let side = top;
  let tries = 0;
  let sameSide = 0; // how many tries in a row gave the same answer
  let lastFits = null;
  const below = () => Math.max(lo, bottom - 1); // the sides at or below are settled
  while (hi - below() > 1 && tries < maxTries) {
    side = Math.min(hi - 1, Math.max(below() + 1, side));
    const size = sizeForSide(side, width, height);
    if (onTry) onTry(size, tries);
    const r = await attempt(size);
    tries++;
    if (r.error) return { error: r.error, result: r, tries };
    if (r.fits) {
      lo = side;
      loSize = r.size;
      loResult = r;
    } else {
      hi = side;
      hiSize = r.size;
      room = r.room;
    }
    sameSide = r.fits === lastFits ? sameSide + 1 : 0;
    lastFits = r.fits;
    if (hi - below() <= 1) break;
    // Guesses that keep landing on one side (three answers alike in a row) close in slowly:
    // halve the gap then.
    side = lo > 0 && sameSide >= 2 ? Math.floor((lo + hi) / 2) : nextGuess(lo, loSize, hi, hiSize, room);
  }
  if (lo === 0) return { error: 'logo_does_not_fit', room, tries };
  return { side: lo, ...sizeForSide(lo, width, height), result: loResult, tries };
}

function nextGuess(lo, loSize, hi, hiSize, room) {
  const middle = Math.floor((lo + hi) / 2);
  if (hi - lo <= 4 || !Number.isFinite(hiSize) || hiSize <= 0) return middle;
  let guess;
  if (lo === 0) {
    // Only sizes that were too long: scale the area by the room they lacked, a little below.
    guess = Math.floor(hi * Math.sqrt(room / hiSize) * 0.98);
  } else {
    // Above a size that fit: its bytes per pixel taken for the larger sizes. The line through
    // the fit and a far larger size that did not fit guesses far too high: the largest size
    // is tried first, and a photo's member grows faster than its area there.
    guess = Math.floor(lo * Math.sqrt(Math.max(0, room - 1) / Math.max(1, loSize)));
    return Math.min(hi - 1, Math.max(lo + 1, guess));
  }
  // A guess next to a known size gains little: take the middle instead.
  if (guess <= lo || guess >= hi) return middle;
  return guess;
}
