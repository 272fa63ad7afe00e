"""The courses the Python timing scripts measure."""

import numpy as np


def ar1(s, t, phi, seed):
    """s AR(1) courses of t samples, float32: x[i] = phi x[i - 1] + standard normal noise."""
    rng = np.random.default_rng(seed)
    noise = rng.standard_normal((s, t))
    x = np.empty((s, t))
    x[:, 0] = noise[:, 0]
    for i in range(1, t):
        x[:, i] = phi * x[:, i - 1] + noise[:, i]
    return x.astype(np.float32)
