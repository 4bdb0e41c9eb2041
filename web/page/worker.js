// SPDX-License-Identifier: GPL-3.0-or-later
// The page's worker: it holds the engine (WebAssembly) and does the slow work (packing,
// decoding, fitting and quantising pictures) away from the page's controls. Every request
// {id, op, ...} gets one answer {id, ok, ...} or {id, ok: false, error, message}; a fit
// also sends {id, progress} on the way.
import createEngine from './engine.js';
import { bitmapOf, pixelsAt, withFitBitmaps } from './convert.js';
import { fitLargest } from './fit.js';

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

// The facts the page shows about an image: `biostool info`, the members, the screen.
function describe(m, image, name) {
  const info = JSON.parse(m.info(image, name));
  if (info.error) return { ok: false, error: info.error, message: info.message };
  const walk = JSON.parse(m.walk(image, name));
  const frame = m.preview(image);
  return {
    ok: true,
    info,
    members: walk.error ? null : walk.members,
    frame: frame.ok ? frame.rgba : null,
    frameError: frame.ok ? null : frame.message,
  };
}

// The packed length of the logo member of an image, from its facts.
function logoMemberLength(m, image) {
  const info = JSON.parse(m.info(image, ''));
  return info.logo ? info.logo.packed_size : 0;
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
    return { ok: true, placements: JSON.parse(m.placements()) };
  },

  async load({ image, name }) {
    return describe(await loadEngine(), image, name);
  },

  async insert({ image, bitmap, code, gray, name, imageName, biosCheck = true }) {
    const m = await loadEngine();
    const r = m.insert(image, bitmap, code, gray, name, biosCheck);
    if (!r.ok) return r;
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

  // What a file's bitmap headers say, or {ok: true, header: null} when it is no bitmap file.
  async bitmapFacts({ bytes }) {
    return { ok: true, header: (await loadEngine()).bitmapFacts(bytes) };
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

  // Fits the last decoded picture into the image and inserts it.
  async fit({ id, image, code, gray, name, imageName, biosCheck = true }) {
    const m = await loadEngine();
    if (!picture) return { ok: false, error: 'picture_unreadable', message: 'choose the picture again' };
    // The first size (the largest) gets its own 256 colours, as biostool insert gives them;
    // the smaller sizes tried after it go into the same colours.
    const messageColours = m.withBootMessages(code);
    const found = await withFitBitmaps(m, { messageColours }, (bitmapAt) =>
      fitLargest(picture.width, picture.height, async ({ width, height }) => {
        const quantised = bitmapAt(await pixelsAt(picture, width, height), width, height);
        if (!quantised.ok) return { fits: false, error: quantised.error, message: quantised.message };
        const r = m.insert(image, quantised.bytes, code, gray, name, biosCheck);
        if (r.ok) {
          return { fits: true, size: logoMemberLength(m, r.bytes), bytes: r.bytes };
        }
        if (r.error === 'no_room' || r.error === 'over_size_limit') {
          return { fits: false, size: r.size, room: r.value };
        }
        return { fits: false, error: r.error, message: r.message };
      }, {
        onTry: (size, tries) => postMessage({ id, progress: `trying ${size.width} × ${size.height} (try ${tries + 1})` }),
      }));
    if (found.error) {
      if (found.error === 'logo_does_not_fit') {
        return { ok: false, error: found.error, message: m.message(found.error, found.room, 0, 0) };
      }
      return { ok: false, error: found.error, message: found.result.message };
    }
    const bytes = found.result.bytes;
    return {
      ...describe(m, bytes, imageName),
      bytes,
      width: found.width,
      height: found.height,
    };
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
