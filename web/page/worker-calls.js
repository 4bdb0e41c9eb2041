// SPDX-License-Identifier: GPL-3.0-or-later
// The engine, which runs in a worker (worker.js): its start, and the calls to it, each
// answered once, with progress on the way for the calls that give it.
import { updateButtons } from './buttons.js';
import { state } from './state.js';
import { setStatus } from './status.js';

// What to try when the engine cannot start, in loading.js's words (which also says so when
// the engine is not ready after ten seconds).
function whatToTry() {
  return self.bioslogoLoading ? self.bioslogoLoading.whatToTry() : 'Reload the page.';
}

export function engineFailed(cause) {
  if (state.engineFailed) return;
  state.engineFailed = true;
  document.documentElement.dataset.engine = 'failed';
  for (const call of calls.values()) call.resolve({ ok: false, error: 'engine', message: cause });
  calls.clear();
  setStatus('error', `The engine could not be started: ${cause}. ${whatToTry()}`);
  updateButtons();
}

// The one-file page carries the worker's script in itself (base64 in a script element that
// does not run); the page in a folder loads worker.js from beside it.
function startWorker() {
  const inlined = document.getElementById('worker-source');
  if (inlined) {
    const bytes = Uint8Array.from(atob(inlined.textContent.trim()), (c) => c.charCodeAt(0));
    return new Worker(URL.createObjectURL(new Blob([bytes], { type: 'text/javascript' })));
  }
  return new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
}

const calls = new Map();
let nextId = 1;
let worker = null;
try {
  worker = startWorker();
} catch (error) {
  queueMicrotask(() => engineFailed(`the browser refused to start it (${error && error.message ? error.message : error})`));
}

if (worker) {
  worker.onmessage = (event) => {
    const { id, progress } = event.data;
    const call = calls.get(id);
    if (!call) return;
    if (progress !== undefined) {
      if (call.onProgress) call.onProgress(progress);
      return;
    }
    calls.delete(id);
    call.resolve(event.data);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    engineFailed('its script could not be loaded');
  };
}

export function engine(op, args = {}, onProgress = null) {
  if (state.engineFailed || !worker) {
    return Promise.resolve({ ok: false, error: 'engine', message: 'the engine is not running' });
  }
  const id = nextId++;
  return new Promise((resolve) => {
    calls.set(id, { resolve, onProgress });
    worker.postMessage({ id, op, ...args });
  });
}
