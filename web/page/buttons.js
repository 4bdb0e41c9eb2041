// SPDX-License-Identifier: GPL-3.0-or-later
// The buttons: each one is on or off, and one that cannot work is off with the reason beside
// it (offReasons).
import { $, el, state } from './state.js';

// Why each button cannot work now: for each button a list of checks, each giving a reason in
// words or nothing. The first reason turns the button off and stands beside it. Other parts
// of the page add their checks to a list (offReasons.insert.push(...)) and call
// updateButtons() when what they check changes.
export const offReasons = {
  insert: [
    () => (state.image ? null : 'Choose a BIOS image first.'),
    () => (state.image && !takesLogo(state.image.info)
      ? `This image cannot take a logo: ${state.image.info.problem_message || state.image.info.problem_text}.`
      : null),
    // A BIOS that shows no bitmap logo: off until "insert anyway" (shown only then) is ticked.
    // This reason is the only place that says why, in the engine's words for the refusal.
    () => (biosRefuses() && !el.insertAnyway.checked
      ? 'This BIOS has no code that shows a bitmap logo: the board would not show it, and some boards stop on it. Tick "insert anyway" to put it in all the same.'
      : null),
    () => (state.picture ? null : 'Choose a picture.'),
    () => (state.noRoom ? `The picture cannot go in: ${state.noRoom}.` : null),
  ],
  clear: [
    () => (state.image ? null : 'Choose a BIOS image first.'),
    () => (state.image.info.has_logo ? null : 'The image has no logo.'),
  ],
  save: [
    () => (state.image ? null : 'Choose a BIOS image first.'),
    () => (state.image.changed ? null : 'Nothing is changed yet: insert a picture or take the logo out first.'),
  ],
  get: [
    () => (state.image ? null : 'Choose a BIOS image first.'),
    () => (state.image.info.has_logo ? null : 'The image has no logo.'),
    () => (shownAsPicture(state.image)
      ? null
      : `The logo cannot be shown as a picture: ${state.image.frameError || 'it is not one'}. You can save its data as it is.`),
  ],
};

// Whether the image's logo is a picture that the screen draws.
function shownAsPicture(image) {
  return Boolean(image.info.picture && !image.frameError);
}

// Whether an image takes a logo, the BIOS's refusal aside (which "insert anyway" overrides).
export function takesLogo(info) {
  return info.can_take_logo || info.problem === 'no_bitmap_logo_code';
}

// The BIOS shows no bitmap logo and nothing else stands in the way: "insert anyway" is shown.
function biosRefuses() {
  return !!state.image && state.image.info.problem === 'no_bitmap_logo_code';
}

// Why Insert is off now (the page's work aside), or null when it is on.
export function insertOffReason() {
  return reasonOff('insert');
}

function reasonOff(button) {
  if (!state.engineReady) return state.engineFailed ? 'The engine is not running.' : null;
  for (const check of offReasons[button]) {
    const reason = check();
    if (reason) return reason;
  }
  return null;
}

// The buttons are off while the page is busy, and a button that cannot work is off with its
// reason beside it. A button turned off under the keyboard's focus hands the focus to the
// status (from where Tab goes on to the controls), and gets it back when it is on again after
// the work.
let focusBack = null;

export function updateButtons() {
  const busy = state.pending > 0;
  el.biosCheck.hidden = !biosRefuses();
  for (const name of Object.keys(offReasons)) {
    const button = el[name];
    const reason = reasonOff(name);
    const off = busy || !state.engineReady || Boolean(reason);
    if (off && document.activeElement === button) {
      focusBack = button;
      el.status.focus();
    }
    button.disabled = off;
    $(`${name}-why`).textContent = reason || '';
  }
  const image = state.image;
  const unshown = Boolean(image && image.info.has_logo && !shownAsPicture(image));
  el.getRaw.hidden = !(state.engineReady && unshown);
  el.getRaw.disabled = busy;
  if (!busy && focusBack) {
    if (!focusBack.disabled && document.activeElement === el.status) focusBack.focus();
    focusBack = null;
  }
}
