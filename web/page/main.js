// SPDX-License-Identifier: GPL-3.0-or-later
// The page: the current BIOS image and picture, the controls, the boot screen and the
// image's facts. The engine runs in a worker (worker.js); the actions run one after
// another, and #status tells each one's outcome (data-state: busy, then ok or error).
// A button that cannot work is off, with the reason beside it (offReasons).
import { bitmapHeader, download, grouped, hex, looksLikePicture, stem } from './files.js';

const $ = (id) => document.getElementById(id);
const el = {
  image: $('image'),
  picture: $('picture'),
  placement: $('placement'),
  gray: $('gray'),
  insert: $('insert'),
  clear: $('clear'),
  save: $('save'),
  get: $('get'),
  getRaw: $('get-raw'),
  preview: $('preview'),
  info: $('info'),
  status: $('status'),
  dropHint: $('drop-hint'),
  biosCheck: $('bios-check'),
  insertAnyway: $('insert-anyway'),
};

const state = {
  image: null, // {bytes, name, file, info}
  picture: null, // {name, file, kind: 'bitmap' | 'picture', bytes, width, height}
  pending: 0,
  engineFailed: false,
  engineReady: false,
  // What a trial insertion of the current picture (an 8-bit bitmap) into the current image
  // found: null, or the reason that it cannot go in.
  noRoom: null,
};

// ---- the worker ----

// What to try when the engine cannot start, in loading.js's words (which also says so when
// the engine is not ready after ten seconds).
function whatToTry() {
  return self.bioslogoLoading ? self.bioslogoLoading.whatToTry() : 'Reload the page.';
}

function engineFailed(cause) {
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

function engine(op, args = {}, onProgress = null) {
  if (state.engineFailed || !worker) {
    return Promise.resolve({ ok: false, error: 'engine', message: 'the engine is not running' });
  }
  const id = nextId++;
  return new Promise((resolve) => {
    calls.set(id, { resolve, onProgress });
    worker.postMessage({ id, op, ...args });
  });
}

// ---- status and actions ----

function setStatus(stateName, text) {
  el.status.dataset.state = stateName;
  el.status.textContent = text;
}

// Why each button cannot work now: for each button a list of checks, each giving a reason in
// words or nothing. The first reason turns the button off and stands beside it. Other parts
// of the page add their checks to a list (offReasons.insert.push(...)) and call
// updateButtons() when what they check changes.
const offReasons = {
  insert: [
    () => (state.image ? null : 'Choose a BIOS image first.'),
    () => (state.image && !state.image.info.can_take_logo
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
    () => (state.image.info.picture && !state.image.frameError
      ? null
      : `The logo cannot be shown as a picture: ${state.image.frameError || 'it is not one'}. You can save its data as it is.`),
  ],
};

function biosRefuses() {
  return !!state.image && state.image.info.bios_shows_bitmap_logo === false;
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

function updateButtons() {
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
  const unshown = Boolean(image && image.info.has_logo && !(image.info.picture && !image.frameError));
  el.getRaw.hidden = !(state.engineReady && unshown);
  el.getRaw.disabled = busy;
  if (!busy && focusBack) {
    if (!focusBack.disabled && document.activeElement === el.status) focusBack.focus();
    focusBack = null;
  }
}

let queue = Promise.resolve();

// Runs fn after the actions before it. The status says busy at once; fn gives
// [state, text] for the outcome.
function act(busyText, fn) {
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

// ---- the screen and the facts ----

function drawFrame(rgba) {
  const context = el.preview.getContext('2d');
  if (rgba) {
    context.putImageData(new ImageData(new Uint8ClampedArray(rgba), 640, 480), 0, 0);
  } else {
    context.fillStyle = '#000';
    context.fillRect(0, 0, 640, 480);
  }
}

function placementOption(code) {
  return [...el.placement.options].find((o) => o.value === code);
}

function placementWords(code) {
  const option = placementOption(code);
  return option ? option.textContent : code;
}

function row(dl, term, ...content) {
  const dt = document.createElement('dt');
  dt.textContent = term;
  const dd = document.createElement('dd');
  dd.append(...content);
  dl.append(dt, dd);
}

function bytesText(n) {
  return `${grouped(n)} bytes`;
}

function offsetText(n) {
  return `offset ${grouped(n)} (${hex(n)})`;
}

function showFacts(name, info, members, frameError) {
  el.info.replaceChildren();
  const dl = document.createElement('dl');
  row(dl, 'Image', `${name}, ${bytesText(info.image_size)}`);
  if (info.logo) {
    const l = info.logo;
    row(dl, 'Logo', `at ${offsetText(l.offset)}: ${bytesText(l.packed_size)} packed, ` +
      `${bytesText(l.original_size)} unpacked, named ${l.name}`);
  } else {
    row(dl, 'Logo', 'none');
  }
  if (info.picture) {
    const p = info.picture;
    const where = p.placement_code ? `${p.placement} (${p.placement_code})` : `placement word ${hex(p.placement_word)}`;
    row(dl, 'Picture', `${p.width} × ${p.height}, ${p.bits_per_pixel} bits per pixel, ` +
      `${p.colours} colours; ${where}`);
  } else if (info.logo) {
    row(dl, 'Picture', `the screen cannot show the logo: ${frameError || 'it is not a picture'}`);
  }
  if (info.picture && frameError) row(dl, 'Screen', `the logo cannot be drawn: ${frameError}`);
  row(dl, 'Room for a new logo', `${bytesText(info.room)} at ${offsetText(info.new_logo_offset)}` +
    (info.resynced ? ', found after skipping damaged headers' : ''));
  if (!info.can_take_logo) {
    row(dl, 'A new logo', `cannot go in: ${info.problem_message || info.problem_text || 'the image cannot take one'}`);
  }
  el.info.append(dl);

  if (members && members.length) {
    const details = document.createElement('details');
    details.open = false;
    const summary = document.createElement('summary');
    summary.textContent = `${members.length} member${members.length === 1 ? '' : 's'}`;
    const table = document.createElement('table');
    const head = table.createTHead().insertRow();
    for (const [text, cls] of [['offset'], ['method', 'text'], ['packed'], ['unpacked'], ['load at', 'text'], ['name', 'text']]) {
      const th = document.createElement('th');
      th.textContent = text;
      if (cls) th.className = cls;
      head.append(th);
    }
    const body = table.createTBody();
    for (const m of members) {
      const tr = body.insertRow();
      if (m.is_logo) tr.className = 'logo';
      for (const [text, cls] of [[hex(m.offset)], [m.method, 'text'], [grouped(m.packed_size)],
        [grouped(m.original_size)], [m.load_address, 'text'], [m.name + (m.is_logo ? ' (logo)' : ''), 'text']]) {
        const td = tr.insertCell();
        td.textContent = text;
        if (cls) td.className = cls;
      }
    }
    details.append(summary, table);
    el.info.append(details);
  }
}

function showNoImage(text) {
  el.info.replaceChildren();
  const p = document.createElement('p');
  p.className = 'empty';
  p.textContent = text;
  el.info.append(p);
  drawFrame(null);
}

// The engine's answer about a new current image.
function takeImage(name, file, bytes, answer, changed = false) {
  state.image = { name, file, bytes, info: answer.info, frameError: answer.frameError, changed };
  state.noRoom = null;
  showFacts(name, answer.info, answer.members, answer.frameError);
  drawFrame(answer.frame);
}

function showInInput(input, file) {
  if (!file || (input.files && input.files[0] === file)) return;
  try {
    const transfer = new DataTransfer();
    transfer.items.add(file);
    input.files = transfer.files;
  } catch {
    // Browsers that cannot set a file input keep showing what it had.
  }
}

// ---- the actions ----

function loadImage(file) {
  showInInput(el.image, file);
  return act(`Reading ${file.name}…`, async () => {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const answer = await engine('load', { image: bytes, name: file.name });
    if (!answer.ok) {
      state.image = null;
      el.image.value = '';
      showNoImage(`${file.name} was refused: nothing can be changed or saved from it.`);
      return ['error', `${file.name} is not a BIOS image this page can work on: ${answer.message}.`];
    }
    takeImage(file.name, file, bytes, answer);
    const noRoom = await checkRoom();
    const info = answer.info;
    const logo = info.logo
      ? `It has a logo of ${bytesText(info.logo.packed_size)}`
      : 'It has no logo';
    const picture = noRoom ? ` ${state.picture.name} does not go in: ${noRoom}.` : '';
    return ['ok', `${file.name} is loaded. ${logo}; a new logo has room for ${bytesText(info.room)}.${picture}`];
  });
}

function loadPicture(file) {
  showInInput(el.picture, file);
  return act(`Reading ${file.name}…`, async () => {
    state.picture = null;
    state.noRoom = null;
    const bytes = new Uint8Array(await file.arrayBuffer());
    const header = bitmapHeader(bytes);
    if (header && header.bitsPerPixel === 8) {
      state.picture = { name: file.name, file, kind: 'bitmap', bytes, width: header.width, height: Math.abs(header.height) };
      const noRoom = await checkRoom();
      const size = `${header.width} × ${Math.abs(header.height)}`;
      if (noRoom) return ['error', `${file.name} is an 8-bit bitmap of ${size}, but it does not go into ${state.image.name}: ${noRoom}.`];
      return ['ok', `${file.name} is an 8-bit bitmap of ${size}: Insert puts it in as it is.`];
    }
    const answer = await engine('picture', { blob: file });
    if (!answer.ok) {
      el.picture.value = '';
      return ['error', `${file.name} cannot be used: ${answer.message}.`];
    }
    state.picture = { name: file.name, file, kind: 'picture', width: answer.width, height: answer.height };
    return ['ok', `${file.name} is a picture of ${answer.width} × ${answer.height}: Insert fits it into ` +
      'the room of the image and turns it into 256 colours.'];
  });
}

function insert() {
  const image = state.image;
  const picture = state.picture;
  if (!image || !picture) return null;
  const code = el.placement.value;
  const gray = el.gray.checked;
  const biosCheck = !el.insertAnyway.checked;
  const where = placementWords(code);
  return act(`Inserting ${picture.name}…`, async () => {
    let answer;
    if (picture.kind === 'bitmap') {
      answer = await engine('insert', { image: image.bytes, bitmap: picture.bytes, code, gray, name: picture.name, imageName: image.name, biosCheck });
    } else {
      // The picture was decoded by the worker; it is decoded again when the worker has
      // another one (a later choice of the picture input).
      const decoded = await engine('picture', { blob: picture.file });
      if (!decoded.ok) return ['error', `${picture.name} cannot be used: ${decoded.message}.`];
      answer = await engine('fit', { image: image.bytes, code, gray, name: `${stem(picture.name)}.bmp`, imageName: image.name, biosCheck },
        (progress) => setStatus('busy', `Fitting ${picture.name} into the image: ${progress}…`));
    }
    if (!answer.ok) return ['error', `${picture.name} cannot go in: ${answer.message}.`];
    takeImage(image.name, image.file, answer.bytes, answer, true);
    const logo = answer.info.logo;
    const size = logo ? `; the logo takes ${bytesText(logo.packed_size)} of the room` : '';
    const fitted = picture.kind === 'picture'
      ? ` as ${answer.width} × ${answer.height} in 256 colours${gray ? ', gray' : ''}`
      : gray ? ', turned gray' : '';
    // The boot messages' colours took some of the bitmap's own, as bioslogo's insertion does.
    const merged = answer.merged > 0
      ? ` ${picture.name}: ${answer.merged} colours were merged to make room for the boot messages' black, ` +
        'white and gray; `--fit` keeps them apart.'
      : '';
    return ['ok', `${picture.name} is in${fitted}: ${where}${size}. Save the image to keep it.${merged}`];
  });
}

function clear() {
  const image = state.image;
  if (!image) return null;
  return act('Taking the logo out…', async () => {
    const answer = await engine('clear', { image: image.bytes, imageName: image.name });
    if (!answer.ok) return ['error', `The logo cannot be taken out: ${answer.message}.`];
    takeImage(image.name, image.file, answer.bytes, answer, true);
    return ['ok', `The logo is out of ${image.name}. Save the image to keep it.`];
  });
}

function save() {
  const image = state.image;
  if (!image) return null;
  return act(`Saving ${image.name}…`, async () => {
    download(image.bytes, image.name);
    return ['ok', `${image.name} (${bytesText(image.bytes.length)}) is handed to your browser's downloads.`];
  });
}

function getLogoData() {
  const image = state.image;
  if (!image) return null;
  const name = `${stem(image.name)}-logo.bin`;
  return act('Taking the logo\'s data out…', async () => {
    const answer = await engine('logoData', { image: image.bytes });
    if (!answer.ok) return ['error', `The logo's data cannot be saved: ${answer.message}.`];
    download(answer.bytes, name);
    return ['ok', `The logo's data (${bytesText(answer.bytes.length)}, unpacked, as the image holds it) is handed to your browser's downloads as ${name}.`];
  });
}

// Whether the current 8-bit bitmap goes into the current image: a trial insertion, whose
// refusal for the room (too little; a member over the image's limit) turns Insert off with
// the engine's words. Gives the refusal's words or null.
async function checkRoom() {
  const image = state.image;
  const picture = state.picture;
  state.noRoom = null;
  if (!image || !picture || picture.kind !== 'bitmap' || !image.info.can_take_logo) return null;
  const answer = await engine('insert', { image: image.bytes, bitmap: picture.bytes, code: el.placement.value, gray: el.gray.checked, name: picture.name, imageName: image.name });
  if (!answer.ok && ['no_room', 'over_size_limit'].includes(answer.error)) state.noRoom = answer.message;
  return state.noRoom;
}

function getLogo() {
  const image = state.image;
  if (!image) return null;
  const name = `${stem(image.name)}-logo.bmp`;
  return act('Taking the logo out as a bitmap…', async () => {
    const answer = await engine('get', { image: image.bytes });
    if (!answer.ok) return ['error', `The logo cannot be saved: ${answer.message}.`];
    download(answer.bytes, name);
    return ['ok', `The logo is handed to your browser's downloads as ${name}.`];
  });
}

// ---- wiring ----

el.image.addEventListener('change', () => {
  if (el.image.files[0]) loadImage(el.image.files[0]);
});
el.picture.addEventListener('change', () => {
  if (el.picture.files[0]) loadPicture(el.picture.files[0]);
});
// Gray and the placement change the member's length: the bitmap is tried again.
function recheckRoom() {
  if (!state.image || !state.picture || state.picture.kind !== 'bitmap') return;
  act('Checking that the picture fits…', async () => {
    const noRoom = await checkRoom();
    return noRoom ? ['error', `${state.picture.name} does not go in: ${noRoom}.`] : ['ok', `${state.picture.name} fits: press Insert.`];
  });
}
el.gray.addEventListener('change', recheckRoom);
el.placement.addEventListener('change', recheckRoom);
el.insert.addEventListener('click', insert);
el.insertAnyway.addEventListener('change', updateButtons);
el.clear.addEventListener('click', clear);
el.save.addEventListener('click', save);
el.get.addEventListener('click', getLogo);
el.getRaw.addEventListener('click', getLogoData);

// Files dropped onto a step go to its input; elsewhere, a picture goes to the picture input
// and anything else to the image input.
let dragDepth = 0;
window.addEventListener('dragenter', (event) => {
  if (![...(event.dataTransfer?.types || [])].includes('Files')) return;
  dragDepth++;
  el.dropHint.hidden = false;
});
window.addEventListener('dragleave', () => {
  dragDepth = Math.max(0, dragDepth - 1);
  if (dragDepth === 0) el.dropHint.hidden = true;
});
window.addEventListener('dragover', (event) => {
  event.preventDefault();
  if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
});
window.addEventListener('drop', (event) => {
  event.preventDefault();
  dragDepth = 0;
  el.dropHint.hidden = true;
  const files = [...(event.dataTransfer?.files || [])];
  if (!files.length) return;
  const step = event.target instanceof Element ? event.target.closest('#image-step, #picture-step') : null;
  if (step && step.id === 'image-step') {
    loadImage(files[0]);
  } else if (step && step.id === 'picture-step') {
    loadPicture(files[0]);
  } else {
    const image = files.find((f) => !looksLikePicture(f));
    const picture = files.find((f) => looksLikePicture(f));
    if (image) loadImage(image);
    if (picture) loadPicture(picture);
  }
});

drawFrame(null);
updateButtons();
act('Loading the engine…', async () => {
  const answer = await engine('hello');
  if (state.engineFailed) return ['error', el.status.textContent];
  if (!answer.ok) {
    engineFailed(answer.message);
    return ['error', el.status.textContent];
  }
  state.engineReady = true;
  document.documentElement.dataset.engine = 'ready';
  // The words of the placements as the engine has them.
  for (const p of answer.placements) {
    const option = placementOption(p.code);
    if (option) option.textContent = p.words;
  }
  return ['ready', 'Ready. Choose a BIOS image to begin.'];
});
