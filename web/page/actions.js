// SPDX-License-Identifier: GPL-3.0-or-later
// The buttons' actions on the current image: insert the picture, take the logo out, save the
// image, and save the logo as a bitmap or as its data.
import { download, stem } from './files.js';
import { bytesText, placementWords, takeImage } from './facts.js';
import { el, state } from './state.js';
import { act, setStatus } from './status.js';
import { engine } from './worker-calls.js';

export function insert() {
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
    const room = answer.info.room_message ? `; ${answer.info.room_message}` : '';
    const fitted = picture.kind === 'picture'
      ? ` as ${answer.width} × ${answer.height} in ${answer.colours} colours${gray ? ', gray' : ''}`
      : gray ? ', turned gray' : '';
    // As biostool insert tells them once the logo is in: the old logo in another format that
    // went, and a BIOS not known to show a bitmap logo.
    const old = image.otherFormat != null
      ? ` The old logo (${bytesText(image.otherFormat)} in another format) was replaced; ${image.name} as you chose it keeps it.`
      : '';
    const warning = image.notKnown && state.notKnownWarning ? ` Warning: ${state.notKnownWarning}.` : '';
    // The boot messages' colours took some of the bitmap's own, as bioslogo's insertion does.
    const merged = answer.merged > 0
      ? ` ${picture.name}: ${answer.merged} colours were merged to make room for the boot messages' black, ` +
        'white and gray; `--fit` keeps them apart.'
      : '';
    return ['ok', `${picture.name} is in${fitted}: ${where}${room}. Save the image to keep it.${merged}${old}${warning}`];
  });
}

export function clear() {
  const image = state.image;
  if (!image) return null;
  return act('Taking the logo out…', async () => {
    const answer = await engine('clear', { image: image.bytes, imageName: image.name });
    if (!answer.ok) return ['error', `The logo cannot be taken out: ${answer.message}.`];
    takeImage(image.name, image.file, answer.bytes, answer, true);
    return ['ok', `The logo is out of ${image.name}. Save the image to keep it.`];
  });
}

export function save() {
  const image = state.image;
  if (!image) return null;
  return act(`Saving ${image.name}…`, async () => {
    download(image.bytes, image.name);
    return ['ok', `${image.name} (${bytesText(image.bytes.length)}) is handed to your browser's downloads.`];
  });
}

export function getLogoData() {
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

export function getLogo() {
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
