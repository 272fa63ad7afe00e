#!/usr/bin/env python3
"""Writes the two example tables of the README's walk-throughs.

examples/heartbeats.csv: inter-beat intervals in milliseconds of four subjects, one column each,
as a spreadsheet or pandas exports them: the recordings differ in length (shorter columns end in
empty cells), and subject02 has two beats lost to artefacts (empty cells inside its column);
subject04's one lost beat lies beyond the shortest recording.

examples/eeg_epochs.csv: three EEG channels of one 1000-sample epoch as pandas' DataFrame.to_csv
writes them by default: a first, unnamed column holding the row index.

Deterministic (a linear congruential generator, no libraries): run it again and the bytes are
the same.
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))


class Generator:
    def __init__(self, seed):
        self.state = seed

    def uniform(self):
        self.state = (1103515245 * self.state + 12345) % 2**31
        return (self.state + 0.5) / 2**31

    def gauss(self):
        # Box-Muller from two uniforms.
        return math.sqrt(-2 * math.log(self.uniform())) * math.cos(2 * math.pi * self.uniform())


def intervals(seed, beats, mean, spread):
    g, x, out = Generator(seed), 0.0, []
    for i in range(beats):
        x = 0.7 * x + g.gauss()
        out.append(round(mean + spread * x + 25 * math.sin(2 * math.pi * i / 4.5)))
    return out


def heartbeats():
    subjects = {
        'subject01': (intervals(11, 600, 820, 30), set()),
        'subject02': (intervals(22, 540, 760, 45), {100, 301}),
        'subject03': (intervals(33, 512, 900, 25), set()),
        'subject04': (intervals(44, 580, 700, 35), {560}),
    }
    rows = max(len(beats) for beats, _ in subjects.values())
    lines = [','.join(subjects)]
    for i in range(rows):
        cells = []
        for beats, lost in subjects.values():
            cells.append('' if i >= len(beats) or i in lost else str(beats[i]))
        lines.append(','.join(cells))
    return '\n'.join(lines) + '\n'


def eeg_epochs():
    g = Generator(5)
    channels = {'Fz': [], 'Cz': [], 'Pz': []}
    for i in range(1000):
        alpha = math.sin(2 * math.pi * 10 * i / 250)
        for k, samples in enumerate(channels.values()):
            samples.append(round((1.5 - 0.5 * k) * alpha + 0.8 * g.gauss(), 4))
    lines = [',' + ','.join(channels)]
    for i in range(1000):
        lines.append(str(i) + ',' + ','.join(repr(samples[i]) for samples in channels.values()))
    return '\n'.join(lines) + '\n'


if __name__ == '__main__':
    for name, text in (('heartbeats.csv', heartbeats()), ('eeg_epochs.csv', eeg_epochs())):
        with open(os.path.join(HERE, name), 'w', newline='') as f:
            f.write(text)
