// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing the files: the BIOS image and the picture, from their inputs or dropped onto the
// page, each read and told about; and whether the current 8-bit bitmap goes into the image.
import { insertOffReason, takesLogo } from './buttons.js';
import { looksLikePicture } from './files.js';
import { showNoImage, takeImage } from './facts.js';
import { el, state } from './state.js';
import { act } from './status.js';
import { engine } from './worker-calls.js';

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

function loadImage(file) {
  showInInput(el.image, file);
  return act(`Reading ${file.name}…`, async () => {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const answer = await engine('load', { image: bytes, name: file.name });
    if (!answer.ok) {
      state.image = null;
      el.image.value = '';
      // A picture chosen as the image: the two were swapped, as biostool insert notices.
      if (await isPicture(file, bytes)) {
        showNoImage(`${file.name} was refused: it is a picture.`);
        return ['error', `${file.name} is a picture, not a BIOS image: the image comes first. Choose it as the picture, and a BIOS image as the image.`];
      }
      showNoImage(`${file.name} was refused: nothing can be changed or saved from it.`);
      return ['error', `${file.name} is not a BIOS image this page can work on: ${answer.message}.`];
    }
    takeImage(file.name, file, bytes, answer);
    const noRoom = await checkRoom();
    const info = answer.info;
    const logo = info.logo ? 'It has a logo' : 'It has no logo';
    const room = info.room_message ? `; ${info.room_message}` : '';
    const picture = noRoom ? ` ${state.picture.name} does not go in: ${noRoom}.` : '';
    return ['ok', `${file.name} is loaded. ${logo}${room}.${picture}`];
  });
}

function loadPicture(file) {
  showInInput(el.picture, file);
  return act(`Reading ${file.name}…`, async () => {
    state.picture = null;
    state.noRoom = null;
    const bytes = new Uint8Array(await file.arrayBuffer());
    // The headers are the first 54 bytes; only they go to the engine, which says whether the
    // file goes in as it is (an 8-bit bitmap that fits the screen) or is converted.
    const { header, asItIs } = await engine('bitmapFacts', { bytes: bytes.slice(0, 54) });
    if (header && asItIs) {
      state.picture = { name: file.name, file, kind: 'bitmap', bytes, width: header.width, height: Math.abs(header.height) };
      const noRoom = await checkRoom();
      const size = `${header.width} × ${Math.abs(header.height)}`;
      if (noRoom) return ['error', `${file.name} is an 8-bit bitmap of ${size}, but it does not go into ${state.image.name}: ${noRoom}.`];
      return ['ok', `${file.name} is an 8-bit bitmap of ${size}${whenInsertIsOn(': Insert puts it in as it is.')}`];
    }
    const answer = await engine('picture', { blob: file });
    if (!answer.ok) {
      el.picture.value = '';
      // A BIOS image chosen as the picture: the two were swapped.
      const image = await engine('load', { image: bytes, name: file.name });
      if (image.ok) return ['error', `${file.name} is a BIOS image, not a picture: the image comes first. Choose it as the image, and a picture as the picture.`];
      return ['error', `${file.name} cannot be used: ${answer.message}.`];
    }
    state.picture = { name: file.name, file, kind: 'picture', width: answer.width, height: answer.height };
    return ['ok', `${file.name} is a picture of ${answer.width} × ${answer.height}` +
      whenInsertIsOn(': Insert fits it into the room of the image, in as many colours as fit.')];
  });
}

// What a status says of Insert's work: only while Insert is on ("." otherwise; the reason
// stands beside the button).
function whenInsertIsOn(words) {
  return insertOffReason() ? '.' : words;
}

// Whether a file chosen as the image is a picture: an 8-bit bitmap, or one the browser
// decodes.
async function isPicture(file, bytes) {
  const { header } = await engine('bitmapFacts', { bytes: bytes.slice(0, 54) });
  if (header) return true;
  return (await engine('picture', { blob: file })).ok;
}

// Whether the current 8-bit bitmap goes into the current image: a trial insertion, whose
// refusal for the room (too little; a member over the image's limit) turns Insert off with
// the engine's words. The trial looks at the room alone, not at the BIOS ("insert anyway"
// turns Insert on only for a bitmap that fits). Gives the refusal's words or null.
async function checkRoom() {
  const image = state.image;
  const picture = state.picture;
  state.noRoom = null;
  if (!image || !picture || picture.kind !== 'bitmap' || !takesLogo(image.info)) return null;
  const answer = await engine('insert', { image: image.bytes, bitmap: picture.bytes, code: el.placement.value, gray: el.gray.checked, name: picture.name, imageName: image.name, biosCheck: false, trial: true });
  if (!answer.ok && ['no_room', 'over_size_limit'].includes(answer.error)) state.noRoom = answer.message;
  return state.noRoom;
}

// Gray and the placement change the member's length: the bitmap is tried again.
export function recheckRoom() {
  if (!state.image || !state.picture || state.picture.kind !== 'bitmap') return;
  act('Checking that the picture fits…', async () => {
    const noRoom = await checkRoom();
    if (noRoom) return ['error', `${state.picture.name} does not go in: ${noRoom}.`];
    const off = insertOffReason();
    return ['ok', off ? `${state.picture.name} has room in the image; Insert is off: ${off}` : `${state.picture.name} fits: press Insert.`];
  });
}

// Files dropped onto a step go to its input; elsewhere, a picture goes to the picture input
// and anything else to the image input.
function dropFiles(event, files) {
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
}

// The inputs' choices and the files dropped onto the page are read as they come.
export function listenForFiles() {
  el.image.addEventListener('change', () => {
    if (el.image.files[0]) loadImage(el.image.files[0]);
  });
  el.picture.addEventListener('change', () => {
    if (el.picture.files[0]) loadPicture(el.picture.files[0]);
  });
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
    if (files.length) dropFiles(event, files);
  });
}
