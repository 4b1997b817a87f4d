// Which issue this page reads: its edition's name and its number.
// SPDX-License-Identifier: GPL-2.0-or-later

export const edition = document.documentElement.dataset.edition;
export const number = edition.replace(/^issue/, '');
