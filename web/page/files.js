// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers of the page: file names, numbers in words, downloads.

// 96512 -> "96,512", as the engine's messages write numbers.
export function grouped(n) {
  return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

export function hex(n) {
  return '0x' + n.toString(16).toUpperCase().padStart(8, '0');
}

// "photo.final.png" -> "photo.final"
export function stem(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

// Whether a dropped file is rather a picture than a BIOS image.
export function looksLikePicture(file) {
  return /^image\//.test(file.type) || /\.(bmp|dib|png|jpe?g|gif|webp|avif)$/i.test(file.name);
}

// Hands the bytes to the browser as a download under the name.
export function download(bytes, name) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.hidden = true;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}
