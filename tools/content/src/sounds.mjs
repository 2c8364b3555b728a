// Synthesises the game's sounds and music loop from scratch, then encodes them
// to OGG Vorbis with sox (Debian: apt-get install sox libsox-fmt-all).
// No randomness: a rebuild gives the same samples every time.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { ASSETS_DIR, writeIfChanged } from './common.mjs';

const RATE = 44100;
const TAU = Math.PI * 2;
const hz = (midi) => 440 * 2 ** ((midi - 69) / 12);

function buffer(seconds) {
  return new Float32Array(Math.ceil(seconds * RATE));
}

// A soft bell: a few harmonics with exponential decay and a tiny attack.
function bell(out, start, midi, dur, gain, { decay = 4, harmonics = [1, 0.4, 0.15], wrap = false } = {}) {
  const f = hz(midi);
  const n = Math.ceil(dur * RATE);
  const s0 = Math.round(start * RATE);
  for (let i = 0; i < n; i++) {
    const t = i / RATE;
    const env = Math.min(1, t / 0.006) * Math.exp(-decay * t);
    let v = 0;
    harmonics.forEach((h, k) => { v += h * Math.sin(TAU * f * (k + 1) * t); });
    let j = s0 + i;
    if (wrap) j %= out.length;
    else if (j >= out.length) break;
    out[j] += gain * env * v;
  }
}

// A warm pad: detuned sines with slow attack and release.
function pad(out, start, midis, dur, gain) {
  const n = Math.ceil((dur + 1.2) * RATE);
  const s0 = Math.round(start * RATE);
  for (let i = 0; i < n; i++) {
    const t = i / RATE;
    const env = Math.min(1, t / 0.8) * (t > dur ? Math.max(0, 1 - (t - dur) / 1.2) : 1);
    let v = 0;
    for (const m of midis) {
      const f = hz(m);
      v += Math.sin(TAU * f * t) + 0.5 * Math.sin(TAU * f * 1.003 * t) + 0.2 * Math.sin(TAU * f * 2 * t);
    }
    out[(s0 + i) % out.length] += (gain * env * v) / midis.length;
  }
}

function normalise(x, peak = 0.85) {
  let m = 0;
  for (const v of x) m = Math.max(m, Math.abs(v));
  const k = m > 0 ? peak / m : 1;
  return x.map((v) => v * k);
}

function fadeOut(x, seconds) {
  const n = Math.min(x.length, Math.round(seconds * RATE));
  for (let i = 0; i < n; i++) x[x.length - 1 - i] *= i / n;
  return x;
}

function rightSound() {
  const x = buffer(0.9);
  [72, 76, 79, 84].forEach((m, i) => bell(x, i * 0.07, m, 0.8, 0.5, { decay: 5 }));
  return fadeOut(normalise(x), 0.1);
}

function wrongSound() {
  const x = buffer(0.6);
  // Two low, slightly sour notes falling: clear but not harsh.
  [[55, 0], [50, 0.16]].forEach(([m, t]) => bell(x, t, m, 0.45, 0.6, { decay: 7, harmonics: [1, 0.5, 0.35, 0.2] }));
  return fadeOut(normalise(x, 0.75), 0.08);
}

function hintSound() {
  const x = buffer(0.8);
  [79, 83, 86, 91, 95].forEach((m, i) => bell(x, i * 0.05, m, 0.6, 0.35, { decay: 7, harmonics: [1, 0.2] }));
  return fadeOut(normalise(x, 0.7), 0.1);
}

// 8 bars at 80 bpm = 24 s. Every tail wraps round to the start, so the end
// flows into the beginning without a click or a gap.
function music() {
  const beat = 60 / 80;
  const bar = beat * 4;
  const x = buffer(bar * 8);
  const chords = [
    [60, 64, 67], [57, 60, 64], [53, 57, 60], [55, 59, 62],
    [60, 64, 67], [52, 55, 59], [53, 57, 60], [55, 59, 62, 65],
  ];
  const bass = [48, 45, 41, 43, 48, 40, 41, 43];
  const melody = [
    [76, 0], [74, 1], [72, 2], [74, 3.5], [72, 4], [69, 5], [67, 6.5], [69, 7], [72, 8], [69, 9], [65, 10],
    [67, 12], [71, 13], [74, 14], [76, 16], [79, 17], [76, 18], [74, 20], [71, 21], [72, 22], [76, 24],
    [74, 25], [72, 26], [69, 28], [72, 29], [77, 30], [74, 31],
  ];
  chords.forEach((c, i) => {
    pad(x, i * bar, c, bar, 0.16);
    bell(x, i * bar, bass[i], 2.5, 0.22, { decay: 1.4, harmonics: [1, 0.3], wrap: true });
    bell(x, i * bar + 2 * beat, bass[i] + 7, 2, 0.12, { decay: 1.6, harmonics: [1, 0.3], wrap: true });
    // Quiet arpeggio keeps the loop moving.
    for (let k = 0; k < 8; k++) bell(x, i * bar + k * beat * 0.5, c[k % c.length] + 12, 0.9, 0.05, { decay: 5, wrap: true });
  });
  for (const [m, b] of melody) bell(x, b * beat, m, 2.2, 0.16, { decay: 2.2, harmonics: [1, 0.25, 0.08], wrap: true });
  return normalise(x, 0.6);
}

function encode(samples, file, quality) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'geoquiz-sound-'));
  try {
    const raw = path.join(dir, 'in.f32');
    const ogg = path.join(dir, 'out.ogg');
    fs.writeFileSync(raw, Buffer.from(samples.buffer));
    // -R keeps sox's own pseudo-random choices (dither, stream serial) repeatable.
    execFileSync('sox', ['-R', '-t', 'f32', '-r', String(RATE), '-c', '1', raw, '-C', String(quality), ogg]);
    writeIfChanged(file, fs.readFileSync(ogg));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const dir = path.join(ASSETS_DIR, 'sounds');
encode(rightSound(), path.join(dir, 'right.ogg'), 4);
encode(wrongSound(), path.join(dir, 'wrong.ogg'), 4);
encode(hintSound(), path.join(dir, 'hint.ogg'), 4);
encode(music(), path.join(dir, 'music.ogg'), 2);
console.log('sounds written');
