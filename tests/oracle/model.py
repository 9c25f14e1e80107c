"""An independent model of the library, written from its documented rules
in plain Python floats (IEEE doubles, every operation rounded on its own,
nothing fused). Tests hold the built library to it bit for bit."""

import math

CAPACITY = 10
SINGULAR_LIMIT = 1e-15


def ceiling(y):
    if not y >= 0.15:
        return 300.0
    if y < 0.2:
        return 600.0
    if y < 0.5:
        return 1800.0
    return 7200.0


def least_squares(xs, ys):
    n = len(xs)
    sxy = sx = sy = sxx = 0.0
    for x, y in zip(xs, ys):
        sxy = sxy + x * y
        sx = sx + x
        sy = sy + y
        sxx = sxx + x * x
    d = float(n) * sxx - sx * sx
    m = abs(d - 0.0)
    if math.isnan(m) or m < SINGULAR_LIMIT:
        return 0.0, 0.0
    r = 1.0 / d
    return r * (float(n) * sxy - sx * sy), r * (sxx * sy - sx * sxy)


class Model:
    def __init__(self):
        self.samples = []

    def clear(self):
        self.samples = []

    def add(self, x, y):
        self.samples.append((x, y))
        del self.samples[:-CAPACITY]
        x0 = self.samples[0][0]
        slope, intercept = least_squares([sx - x0 for sx, _ in self.samples],
                                         [sy for _, sy in self.samples])
        if slope >= 0.0:
            t = 7200.0
        else:
            d = (0.1 - intercept) / slope
            t = (x0 + d) - x
        b = ceiling(y)
        if t >= b:
            t = b
        return t if t > 60.0 else 60.0
