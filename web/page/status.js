// SPDX-License-Identifier: GPL-3.0-or-later
// The status and the actions: the actions run one after another, and #status tells each
// one's outcome (data-state: busy, then ok or error). With the outcome the page shows the
// chosen picture's name in full beside the facts, and on a narrow screen, where the boot
// screen and the status stay at the top, it keeps what the status speaks of in view below
// them: the control that has the focus, and the reason beside an Insert that is off.
import { updateButtons } from './buttons.js';
import { $, el, state } from './state.js';

export function setStatus(stateName, text) {
  el.status.dataset.state = stateName;
  el.status.textContent = text;
}

// The area that stays at the top on a narrow screen (position: sticky there).
const screenArea = document.querySelector('.screen');

function screenStaysAtTop() {
  return getComputedStyle(screenArea).position === 'sticky';
}

// The page's scroll padding (style.css) is the height of that area, measured whenever it
// changes (a longer status, a turned phone): the browser then scrolls a control that takes
// the focus, or one brought into view, to below it instead of under it.
function measureScreenArea() {
  const height = screenStaysAtTop() ? Math.ceil(screenArea.getBoundingClientRect().height) : 0;
  document.documentElement.style.setProperty('--screen-height', `${height}px`);
}
new ResizeObserver(measureScreenArea).observe(screenArea);
window.addEventListener('resize', measureScreenArea);
measureScreenArea();

// The chosen picture's name, in full, under the image's facts.
function showChosen() {
  const picture = state.picture;
  $('chosen').hidden = !picture;
  $('chosen-picture').textContent = picture ? picture.name : '';
}

// With an image and a picture chosen and Insert off with its reason (or "insert anyway"
// offered), the reason comes into view with the status, below the area at the top.
function bringReasonIntoView() {
  if (!screenStaysAtTop() || !state.image || !state.picture) return;
  if (!$('insert-why').textContent && el.biosCheck.hidden) return;
  measureScreenArea();
  $('insert-action').scrollIntoView({ block: 'nearest' });
}

let queue = Promise.resolve();

// Runs fn after the actions before it. The status says busy at once; fn gives
// [state, text] for the outcome.
export function act(busyText, fn) {
  state.pending++;
  setStatus('busy', busyText);
  updateButtons();
  queue = queue.then(async () => {
    setStatus('busy', busyText);
    let outcome;
    try {
      outcome = await fn();
    } catch (error) {
      outcome = ['error', `Something went wrong: ${error && error.message ? error.message : error}`];
    }
    state.pending--;
    setStatus(...outcome);
    updateButtons();
    showChosen();
    bringReasonIntoView();
  });
  return queue;
}
