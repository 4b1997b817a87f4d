// The title screen's logo is drawn of fragments of its name ("FO BRUGNAFO BRUGNAF ..."): read
// as words, it is said once, as the name.
// SPDX-License-Identifier: GPL-2.0-or-later

const kLogo = 'BRUGNAFO';

export const isLogoFragment = (word) => word.length >= 2 && /^[A-Z]+$/.test(word) &&
  kLogo.repeat(3).includes(word);

// The text with each run of fragments (across lines too) put as one BRUGNAFO; lines left empty
// go.
export function logoOnce(text) {
  let previous = false;
  return text.split('\n').map((line) => line.split(' ').filter((word) => {
    const fragment = isLogoFragment(word);
    const kept = !(fragment && previous);
    if (word !== '') previous = fragment;
    return kept;
  }).map((word) => (isLogoFragment(word) ? kLogo : word)).join(' ').trim())
    .filter((line) => line !== '').join('\n');
}
