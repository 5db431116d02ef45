#!/usr/bin/env python3
"""Synthesises the demo event's draw music (WAV), to be encoded as MP3 with lame.

Usage: make_music.py OUT_DIR   -> writes start.wav, end.wav, background.wav
"""
import math
import struct
import sys
import wave
import random

RATE = 22050


def note_freq(n):
    """MIDI note number to frequency."""
    return 440.0 * 2 ** ((n - 69) / 12.0)


def render(events, seconds):
    buf = [0.0] * int(RATE * seconds)
    for start, dur, freq, vol, kind in events:
        s0 = int(start * RATE)
        n = int(dur * RATE)
        for i in range(n):
            if s0 + i >= len(buf):
                break
            t = i / RATE
            env = min(1.0, t / 0.01) * math.exp(-3.0 * t / max(dur, 0.05))
            if kind == "bell":
                v = math.sin(2 * math.pi * freq * t) + 0.4 * math.sin(2 * math.pi * freq * 2 * t) + 0.2 * math.sin(2 * math.pi * freq * 3 * t)
            elif kind == "pad":
                env = min(1.0, t / 0.3) * min(1.0, (dur - t) / 0.3)
                v = math.sin(2 * math.pi * freq * t) + 0.5 * math.sin(2 * math.pi * freq * 1.005 * t)
            elif kind == "drum":
                env = math.exp(-18.0 * t)
                v = math.sin(2 * math.pi * (60 + 90 * math.exp(-30 * t)) * t)
            else:  # "noise" snare
                env = math.exp(-25.0 * t)
                v = random.uniform(-1, 1)
            buf[s0 + i] += vol * env * v
    peak = max(1e-9, max(abs(x) for x in buf))
    return [x / peak * 0.85 for x in buf]


def write(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(x * 32767)) for x in samples))


def start_music():
    """A brisk loop: drums, snare roll and a rising arpeggio (8 s, loops cleanly)."""
    ev = []
    beat = 0.25
    chords = [[60, 64, 67, 72], [57, 60, 64, 69], [53, 57, 60, 65], [55, 59, 62, 67]]
    for bar in range(8):
        for b in range(4):
            t = bar + b * beat
            ev.append((t, 0.2, 0, 0.9, "drum") if b % 2 == 0 else (t, 0.12, 0, 0.35, "noise"))
        chord = chords[bar % 4]
        for k in range(8):
            ev.append((bar + k * 0.125, 0.2, note_freq(chord[k % 4] + 12 * (k // 4)), 0.35, "bell"))
    return render(ev, 8.0)


def end_music():
    """A short fanfare for the stop (3 s)."""
    ev = []
    seq = [(0.0, 67), (0.15, 72), (0.3, 76), (0.45, 79)]
    for t, n in seq:
        ev.append((t, 0.3, note_freq(n), 0.5, "bell"))
    for n in (72, 76, 79, 84):
        ev.append((0.65, 2.2, note_freq(n), 0.35, "bell"))
    ev.append((0.65, 0.3, 0, 1.0, "drum"))
    return render(ev, 3.0)


def background_music():
    """A calm pad with a gentle melody for the closing credits (16 s, loops)."""
    ev = []
    chords = [[48, 55, 64], [45, 52, 60], [41, 48, 57], [43, 50, 59]]
    for i, c in enumerate(chords):
        for n in c:
            ev.append((i * 4.0, 4.0, note_freq(n), 0.25, "pad"))
    melody = [76, 74, 72, 74, 76, 76, 76, 74, 74, 74, 76, 79, 79, 76, 74, 72]
    for i, n in enumerate(melody):
        ev.append((i * 1.0, 0.9, note_freq(n), 0.3, "bell"))
    return render(ev, 16.0)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    random.seed(7)
    write(f"{out}/start.wav", start_music())
    write(f"{out}/end.wav", end_music())
    write(f"{out}/background.wav", background_music())


if __name__ == "__main__":
    main()
