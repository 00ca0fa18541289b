#!/usr/bin/env python3
"""Writes share/Tada.wav, the failure notice's chime: a rising C-E-G arpeggio
that rings into a soft chord. Our own sound, made from sine partials with a
bell-like decay; deterministic, so the committed file can be checked by
running this script again.

    python3 scripts/gera_tada.py [output.wav]
"""
import math
import os
import struct
import sys
import wave

TAXA = 22050          # samples per second
DURACAO = 1.6         # seconds
# (start in seconds, frequency in Hz): C6, E6, G6, then C7 on top.
NOTAS = [(0.00, 1046.50), (0.12, 1318.51), (0.24, 1567.98), (0.36, 2093.00)]
# Partials of a small bell: (ratio to the fundamental, relative level, decay per second).
PARCIAIS = [(1.0, 1.0, 3.0), (2.0, 0.35, 5.0), (3.0, 0.12, 8.0)]


def amostra(t):
    v = 0.0
    for inicio, f in NOTAS:
        dt = t - inicio
        if dt < 0:
            continue
        ataque = min(1.0, dt / 0.004)  # 4 ms attack: no click
        for razao, nivel, queda in PARCIAIS:
            v += ataque * nivel * math.exp(-queda * dt) * math.sin(2 * math.pi * f * razao * dt)
    return v


def main():
    raiz = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    destino = sys.argv[1] if len(sys.argv) > 1 else os.path.join(raiz, "share", "Tada.wav")
    n = int(TAXA * DURACAO)
    valores = [amostra(i / TAXA) for i in range(n)]
    # Fade the tail to silence so the loop restarts without a click.
    cauda = int(TAXA * 0.2)
    for i in range(cauda):
        valores[n - cauda + i] *= 1.0 - (i + 1) / cauda
    pico = max(abs(v) for v in valores) or 1.0
    escala = 0.6 * 32767 / pico
    quadros = b"".join(struct.pack("<h", int(round(v * escala))) for v in valores)
    with wave.open(destino, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(TAXA)
        w.writeframes(quadros)


if __name__ == "__main__":
    main()
