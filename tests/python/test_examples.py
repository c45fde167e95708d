"""The Python example runs as docs/python.md shows it, as a script and as a
notebook."""
import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

EXAMPLES = Path(__file__).resolve().parents[2] / "examples" / "python"


def test_script_draws_its_picture(tmp_path):
    picture = tmp_path / "lens.png"
    done = subprocess.run([sys.executable, str(EXAMPLES / "classic_lens.py"), str(picture)], capture_output=True,
                          text=True, cwd=tmp_path, env=dict(os.environ, MPLBACKEND="Agg"))
    assert done.returncode == 0, done.stderr
    assert picture.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert "240 sizes" in done.stdout


def test_notebook_cells_run(tmp_path):
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    notebook = json.loads((EXAMPLES / "classic_lens.ipynb").read_text())
    names = {}
    for cell in notebook["cells"]:
        if cell["cell_type"] == "code":
            exec("".join(cell["source"]), names)
    assert names["pattern"].digits("qext")[0].startswith("1.96267888911162")
