"""python/README.md's install command on a new virtual environment made from
Debian's python3 with its system packages: pip builds the package from the
repository with no package index, and the first program runs."""
import os
import subprocess
import sys

import pytest

from conftest import REPOSITORY

PYTHON = "/usr/bin/python3"


@pytest.mark.install
@pytest.mark.skipif(not os.path.exists(PYTHON), reason="needs Debian's python3")
def test_pip_installs_the_package_into_a_new_venv(tmp_path):
    venv = tmp_path / "venv"
    subprocess.run([PYTHON, "-m", "venv", "--system-site-packages", venv],
                   check=True)
    installed = subprocess.run(
        [venv / "bin" / "pip", "install", "--no-index",
         "--no-build-isolation", "--no-cache-dir", "."],
        cwd=REPOSITORY, capture_output=True, text=True)
    assert installed.returncode == 0, installed.stdout + installed.stderr
    # From another folder, so that the package comes from the venv.
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    probe = subprocess.run(
        [venv / "bin" / "python", "-c",
         "import os, stringtree; "
         "folder = os.path.dirname(stringtree.__file__); "
         "print(folder); "
         "print(sorted(f for f in os.listdir(folder) "
         "if f.endswith(('.pyi', '.typed')))); "
         "print(stringtree.Tree(['b', 'a', 'b']).items())"],
        cwd=tmp_path, env=env, capture_output=True, text=True, check=True)
    folder, typing_files, items = probe.stdout.splitlines()
    assert folder.startswith(str(venv))
    assert typing_files == "['__init__.pyi', 'py.typed']"
    assert items == "[('a', 1), ('b', 2)]"
    first = subprocess.run(
        [venv / "bin" / "python",
         os.path.join(REPOSITORY, "examples", "python", "first.py")],
        cwd=tmp_path, env=env, capture_output=True, text=True)
    assert first.returncode == 0, first.stderr
    assert first.stdout.startswith("tree again: 2\n")
