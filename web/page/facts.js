// SPDX-License-Identifier: GPL-3.0-or-later
// The boot screen and the image's facts: the frame the engine drew, and what the image holds,
// in words.
import { grouped, hex } from './files.js';
import { el, state } from './state.js';

export function drawFrame(rgba) {
  const context = el.preview.getContext('2d');
  if (rgba) {
    context.putImageData(new ImageData(new Uint8ClampedArray(rgba), 640, 480), 0, 0);
  } else {
    context.fillStyle = '#000';
    context.fillRect(0, 0, 640, 480);
  }
}

export function placementOption(code) {
  return [...el.placement.options].find((o) => o.value === code);
}

export function placementWords(code) {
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

export function bytesText(n) {
  return `${grouped(n)} bytes`;
}

function offsetText(n) {
  return `offset ${grouped(n)} (${hex(n)})`;
}

// An old logo that a new one replaces and that cannot be saved as a picture: how to keep it.
const KEEP_OLD = 'a new logo replaces it; "Save the logo\'s data as it is" keeps it';

function showFacts(name, answer) {
  const { info, members, frameError, otherFormat } = answer;
  el.info.replaceChildren();
  const dl = document.createElement('dl');
  row(dl, 'Image', `${name}, ${bytesText(info.image_size)}`);
  // The board line of `biostool info`, in the engine's words.
  row(dl, 'Board', answer.board);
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
      `${p.colours} colours; ${where}` + (otherFormat != null ? `; ${KEEP_OLD}` : ''));
  } else if (info.logo && otherFormat != null) {
    row(dl, 'Picture', `in another format (${bytesText(otherFormat)}), not a bitmap; ${KEEP_OLD}`);
  } else if (info.logo) {
    row(dl, 'Picture', `the screen cannot show the logo: ${frameError || 'it is not a picture'}`);
  }
  if (info.picture && frameError) row(dl, 'Screen', `the logo cannot be drawn: ${frameError}`);
  if (info.room_message) {
    row(dl, 'Room', `${info.room_message}, at ${offsetText(info.new_logo_offset)}` +
      (info.resynced ? ', found after skipping damaged headers' : ''));
  }
  if (!info.can_take_logo && info.problem !== 'no_bitmap_logo_code') {
    row(dl, 'A new logo', `cannot go in: ${info.problem_message || info.problem_text || 'the image cannot take one'}`);
  }
  el.info.append(dl);
  if (members && members.length) el.info.append(membersTable(members));
}

// The image's members, in a table under a summary that is closed at first.
function membersTable(members) {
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
  return details;
}

export function showNoImage(text) {
  el.info.replaceChildren();
  const p = document.createElement('p');
  p.className = 'empty';
  p.textContent = text;
  el.info.append(p);
  drawFrame(null);
}

// The engine's answer about a new current image.
export function takeImage(name, file, bytes, answer, changed = false) {
  state.image = {
    name, file, bytes, info: answer.info, frameError: answer.frameError, changed,
    notKnown: answer.notKnown, otherFormat: answer.otherFormat,
  };
  state.noRoom = null;
  showFacts(name, answer);
  drawFrame(answer.frame);
}
