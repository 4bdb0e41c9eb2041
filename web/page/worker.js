// SPDX-License-Identifier: GPL-3.0-or-later
// The page's worker: it holds the engine (WebAssembly) and does the slow work (packing,
// decoding, fitting and quantising pictures) away from the page's controls. Every request
// {id, op, ...} gets one answer {id, ok, ...} or {id, ok: false, error, message}; a fit
// also sends {id, progress} on the way.
import createEngine from './engine.js';
import { bitmapOf, pixelsNow } from './convert.js';

let engine = null;

// The one-file page puts the WebAssembly in front of the worker's script
// (self.BIOSLOGO_ENGINE_WASM); the page in a folder has the engine fetch engine.wasm.
async function loadEngine() {
  if (!engine) {
    const options = {
      print: () => {},
      printErr: (text) => console.warn(text),
    };
    if (self.BIOSLOGO_ENGINE_WASM) {
      options.wasmBinary = self.BIOSLOGO_ENGINE_WASM;
      // The worker runs from a Blob URL, against which no file name resolves.
      options.locateFile = (name) => name;
    }
    engine = createEngine(options);
  }
  return engine;
}

// The facts the page shows about an image: `biostool info` and its board line, whether the
// BIOS is not known to show a bitmap logo, an old logo in another format, the members, the
// screen.
function describe(m, image, name) {
  const described = m.describe(image, name);
  const info = JSON.parse(described.info);
  if (info.error) return { ok: false, error: info.error, message: info.message };
  const walk = JSON.parse(m.walk(image, name));
  const frame = m.preview(image);
  return {
    ok: true,
    info,
    board: described.board,
    notKnown: described.notKnown,
    otherFormat: described.otherFormat,
    members: walk.error ? null : walk.members,
    frame: frame.ok ? frame.rgba : null,
    frameError: frame.ok ? null : frame.message,
  };
}

// The decoded picture of the last 'picture' request.
let picture = null;

function decodePicture(blob) {
  return createImageBitmap(blob, { premultiplyAlpha: 'none' });
}

const ops = {
  async hello() {
    let m;
    try {
      m = await loadEngine();
    } catch (error) {
      engine = null;
      console.warn('the engine could not be loaded:', error);
      return { ok: false, error: 'engine_load', message: 'its WebAssembly could not be loaded' };
    }
    return { ok: true, placements: JSON.parse(m.placements()), notKnownWarning: m.notKnownWarning() };
  },

  async load({ image, name }) {
    return describe(await loadEngine(), image, name);
  },

  // A trial (`trial`) only asks whether the bitmap goes in: the new image is not described.
  // Unless asked otherwise (biosCheck: false), an image whose BIOS shows no bitmap logo is
  // refused here, whatever the page's buttons say.
  async insert({ image, bitmap, code, gray, name, imageName, biosCheck = true, trial = false }) {
    const m = await loadEngine();
    const r = m.insert(image, bitmap, code, gray, name, biosCheck);
    if (!r.ok || trial) return r;
    return { ...describe(m, r.bytes, imageName), bytes: r.bytes, merged: r.merged };
  },

  async clear({ image, imageName }) {
    const m = await loadEngine();
    const r = m.clear(image);
    if (!r.ok) return r;
    return { ...describe(m, r.bytes, imageName), bytes: r.bytes };
  },

  async get({ image }) {
    return (await loadEngine()).get(image);
  },

  async logoData({ image }) {
    return (await loadEngine()).logoData(image);
  },

  // What a file's bitmap headers say, or {ok: true, header: null} when it is no bitmap file,
  // and whether the engine puts the file in as it is (asItIs: an 8-bit bitmap that fits the
  // screen) or converts it.
  async bitmapFacts({ bytes }) {
    const m = await loadEngine();
    return { ok: true, header: m.bitmapFacts(bytes), asItIs: m.asItIs(bytes) };
  },

  async picture({ blob }) {
    if (picture) picture.close();
    picture = null;
    try {
      picture = await decodePicture(blob);
    } catch {
      return { ok: false, error: 'picture_unreadable', message: (await loadEngine()).message('picture_unreadable', 0, 0, 0) };
    }
    return { ok: true, width: picture.width, height: picture.height };
  },

  // A picture's pixels as a bitmap file in 256 colours: the quantiser on its own.
  async quantise({ rgba, width, height, messageColours = false }) {
    return bitmapOf(await loadEngine(), rgba, width, height, { messageColours });
  },

  // Fits the last decoded picture into the image by the engine's fit, biostool insert's (size
  // and colours together), and inserts it; the BIOS check as for insert.
  async fit({ id, image, code, gray, name, imageName, biosCheck = true }) {
    const m = await loadEngine();
    if (!picture) return { ok: false, error: 'picture_unreadable', message: 'choose the picture again' };
    const r = m.fit(image, picture.width, picture.height, code, gray, name, biosCheck,
      (width, height) => pixelsNow(picture, width, height),
      (step) => postMessage({ id, progress: `tried ${step.width} × ${step.height} in ${step.colours} colours (try ${step.pack})` }));
    if (!r.ok) return r;
    return { ...describe(m, r.bytes, imageName), bytes: r.bytes, width: r.width, height: r.height, colours: r.colours };
  },
};

self.onmessage = async (event) => {
  const { id, op } = event.data;
  let answer;
  try {
    const run = ops[op];
    answer = run ? await run({ ...event.data, id }) : { ok: false, error: 'unknown_op', message: `no operation ${op}` };
  } catch (error) {
    // A trap inside the engine leaves its memory in an unknown state: start a fresh one.
    engine = null;
    answer = { ok: false, error: 'internal', message: `the engine stopped: ${error && error.message ? error.message : error}` };
  }
  const transfer = [];
  for (const key of ['bytes', 'frame']) {
    if (answer[key] && answer[key].buffer) transfer.push(answer[key].buffer);
  }
  postMessage({ id, ...answer }, transfer);
};
