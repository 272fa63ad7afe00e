#!/usr/bin/env python3
"""Writes examples/regularity.tc: four time courses of 1000 samples, from regular to irregular.

Deterministic (no random module state, no libraries): run it again and the bytes are the same.
Scale values are each course's population standard deviation, the usual choice.
"""
import math
import os
import struct

T = 1000


def sine():
    return [math.sin(2 * math.pi * i / 50) for i in range(T)]


def logistic():
    x, out = 0.4, []
    for _ in range(T):
        x = 3.9 * x * (1 - x)
        out.append(x)
    return out


def noise(seed=12345):
    state, out = seed, []
    for _ in range(T):
        state = (1103515245 * state + 12345) % 2**31
        out.append(state / 2**31)
    return out


def random_walk():
    level, out = 0.0, []
    for step in noise(seed=777):
        level += step - 0.5
        out.append(level)
    return out


def single(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def sd(course):
    mean = sum(course) / len(course)
    return math.sqrt(sum((v - mean) ** 2 for v in course) / len(course))


courses = [[single(v) for v in c] for c in (sine(), logistic(), noise(), random_walk())]
path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'regularity.tc')
with open(path, 'wb') as f:
    f.write(struct.pack('<ii', len(courses), T))
    f.write(struct.pack('<%df' % len(courses), *(sd(c) for c in courses)))
    for c in courses:
        f.write(struct.pack('<%df' % T, *c))
