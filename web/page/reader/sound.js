// Sound: the program's tones and bell as square waves, the audio suspended while silent.
// SPDX-License-Identifier: GPL-2.0-or-later
import { run } from './run.js';
import { tell } from './watch.js';

const kBellHz = 800;
const kBellSeconds = 0.1;
const kVolume = 0.08;
const kSuspendAfterMs = 250; // of silence, before the audio context is suspended

const soundSwitch = document.getElementById('sound');
let audio = null;
let audioAllowed = false; // the context has run once
let tonesSounding = 0;
let suspendTimer = 0;

export const audioState = () => (audio ? audio.state : 'none');

// Browsers allow sound only after a gesture: the first key or touch starts it. While no tone
// sounds the context is suspended, so that a page waiting for a key keeps the machine idle;
// a tone resumes it and is scheduled at once, to sound as soon as the audio runs.
export function startAudio() {
  if (audio) {
    if (!audioAllowed && audio.state === 'suspended') audio.resume();
    return;
  }
  const AudioContext = window.AudioContext || window.webkitAudioContext;
  if (!AudioContext) return;
  audio = new AudioContext();
  audio.addEventListener('statechange', onAudioState);
  onAudioState();
}

function onAudioState() {
  tell('audioState', audio.state);
  if (audio.state !== 'running') return;
  audioAllowed = true; // from now on it resumes without a gesture
  suspendWhenSilent();
}

// Suspends the context a moment after the last tone has ended, unless another has begun.
function suspendWhenSilent() {
  clearTimeout(suspendTimer);
  suspendTimer = setTimeout(() => {
    if (tonesSounding === 0 && audio.state === 'running') audio.suspend();
  }, kSuspendAfterMs);
}

function squareWave(hz, seconds) {
  if (run.replaying || !audio || !audioAllowed || !soundSwitch.checked || seconds <= 0) return;
  if (audio.state !== 'running') audio.resume();
  const oscillator = audio.createOscillator();
  const gain = audio.createGain();
  oscillator.type = 'square';
  oscillator.frequency.value = hz;
  gain.gain.value = kVolume;
  oscillator.connect(gain).connect(audio.destination);
  const start = audio.currentTime;
  oscillator.start(start);
  oscillator.stop(start + seconds);
  tonesSounding += 1;
  oscillator.addEventListener('ended', () => {
    tonesSounding -= 1;
    if (tonesSounding === 0) suspendWhenSilent();
  });
  tell('sounded');
}

export function tone(hz, seconds) {
  tell('tone', { hz, seconds });
  squareWave(hz, seconds);
}

export function bell() {
  tell('tone', { hz: kBellHz, seconds: kBellSeconds, bell: true });
  squareWave(kBellHz, kBellSeconds);
}
