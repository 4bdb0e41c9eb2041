// SPDX-License-Identifier: GPL-3.0-or-later
// The status and the actions: the actions run one after another, and #status tells each
// one's outcome (data-state: busy, then ok or error).
import { updateButtons } from './buttons.js';
import { el, state } from './state.js';

export function setStatus(stateName, text) {
  el.status.dataset.state = stateName;
  el.status.textContent = text;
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
  });
  return queue;
}
