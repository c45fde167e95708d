#!/bin/sh
# The README's install line for the Python package, on a copy of the source
# tree in a new virtual environment that sees Debian's numpy and pybind11:
# it must build, install and compute without any download.
# Usage: pip_install.sh PYTHON SOURCE_DIR
set -eu
python=$1
source=$2
"$python" -c "import venv, ensurepip" 2>/dev/null || { echo "no venv with pip for $python (Debian: python3-venv): skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
(cd "$source" && tar cf - --exclude='./build*' --exclude='./.git' --exclude='*.egg-info' .) | (cd "$work/src" && tar xf -)
"$python" -m venv --system-site-packages "$work/env"
(cd "$work/src" && "$work/env/bin/pip" install --no-build-isolation --no-index . > "$work/pip.log" 2>&1) || { cat "$work/pip.log"; exit 1; }
cd "$work"
"$work/env/bin/python" - <<'PY'
import orbisca
r = orbisca.scatter(orbisca.lens(1.0, 1.0, 1, 0.5), orbisca.grid(), model="dialogue")
assert orbisca.__file__.startswith(__import__("sys").prefix), orbisca.__file__
assert r.digits("qext") == ["2.65717008492878731063354750021e+00"], r.digits("qext")
print("installed", orbisca.__version__, "at", orbisca.__file__)
PY
