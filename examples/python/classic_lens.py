"""The classic Luneburg lens (f = 1: the focus on its surface) cut into 512
shells: its backscatter efficiency against the size parameter, and its
angular pattern at one size.  Run with the package installed
(docs/python.md), or from a build tree with PYTHONPATH=build/python:

    python3 examples/python/classic_lens.py [picture.png]
"""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np

import orbisca

picture = sys.argv[1] if len(sys.argv) > 1 else "classic-lens.png"
wavelength = 0.5

# The spectrum: 240 radii from X = 5 to X = 300, on every core.
lens = orbisca.lens(radius=1.0, focal=1.0, mp=9, wavelength=wavelength)
spectrum = orbisca.sweep(lens, "radius", np.geomspace(0.4, 24.0, 240), at=[180.0])

# The pattern at X = 100: |S1|^2 and |S2|^2 (absolute) at 1801 angles.
pattern = orbisca.scatter(orbisca.lens(radius=100 * wavelength / (2 * np.pi), focal=1.0, mp=9,
                                       wavelength=wavelength))

figure, (left, right) = plt.subplots(1, 2, figsize=(11, 4.2))
left.semilogx(spectrum.x, spectrum.qback, lw=1.2)
left.set_xlabel("size parameter X = 2πa/λ")
left.set_ylabel("backscatter efficiency Qback")
left.set_title("Luneburg lens, f = 1, 512 shells")
left.grid(True, which="both", alpha=0.3)

right.semilogy(pattern.angles, np.abs(pattern.S1) ** 2, lw=0.8, label="|S1|²")
right.semilogy(pattern.angles, np.abs(pattern.S2) ** 2, lw=0.8, label="|S2|²")
right.set_xlabel("scattering angle (degrees)")
right.set_xlim(0, 180)
right.set_title(f"X = {pattern.x:.1f}: Qext = {pattern.qext:.6f}, Qback = {pattern.qback:.4f}")
right.legend()
right.grid(True, alpha=0.3)

figure.tight_layout()
figure.savefig(picture, dpi=110)
print(f"{picture}: {len(spectrum)} sizes, largest Qback {spectrum.qback.max():.4f} at X = "
      f"{spectrum.x[spectrum.qback.argmax()]:.1f}; Qext at X = {pattern.x:.1f}: {pattern.digits('qext')[0]}")
