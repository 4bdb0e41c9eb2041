// SPDX-License-Identifier: GPL-3.0-or-later
// What the page holds: its elements by job and the current BIOS image and picture, shared by
// the page's modules.

export const $ = (id) => document.getElementById(id);
export const el = {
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

export const state = {
  image: null, // {bytes, name, file, info}
  picture: null, // {name, file, kind: 'bitmap' | 'picture', bytes, width, height}
  pending: 0,
  engineFailed: false,
  engineReady: false,
  // The engine's words for an insertion into a BIOS not known to show a bitmap logo.
  notKnownWarning: null,
  // What a trial insertion of the current picture (an 8-bit bitmap) into the current image
  // found: null, or the reason that it cannot go in.
  noRoom: null,
};
