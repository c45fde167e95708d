import os
from pathlib import Path

import pytest


@pytest.fixture(scope="session")
def programs():
    """The directory of the programs orbisca, orbisca-ext and orbisca-cli."""
    return Path(os.environ["ORBISCA_PROGRAMS"]).resolve()
