"""The README's Python examples run as written, each pasted by itself into a fresh interpreter in
a fresh clone, and print what it says."""

import importlib.util
import re
import shutil
import subprocess
import sys

import pytest

from conftest import EXAMPLES, SOURCE


def readme_examples():
    text = (SOURCE / "README.md").read_text()
    section = text.split("\n## From Python\n", 1)[1].split("\n## ", 1)[0]
    return re.findall(r"```python\n(.*?)```", section, re.S)


def test_from_python_examples_run_each_by_itself(tmp_path):
    examples = readme_examples()
    assert examples
    left_out = []
    for number, code in enumerate(examples):
        if "import pandas" in code and importlib.util.find_spec("pandas") is None:
            left_out.append(number)
            continue
        # A clone holds the examples folder and nothing that an earlier step of the README writes.
        clone = tmp_path / f"clone-{number}"
        shutil.copytree(EXAMPLES, clone / "examples")
        done = subprocess.run([sys.executable, "-c", code], cwd=clone, capture_output=True, text=True, timeout=120)
        assert done.returncode == 0, done.stderr
        assert done.stderr == ""  # no warning either
        # Each print's comment says what it prints.
        said = [c.split(", as")[0].strip() for c in re.findall(r"^print\(.*?\)\s*# (.*)$", code, re.M)]
        assert done.stdout.splitlines() == said
        # "the same file": the example file's scale values are its courses' standard deviations.
        if "regularity-copy.tc" in code:
            assert (clone / "regularity-copy.tc").read_bytes() == (EXAMPLES / "regularity.tc").read_bytes()
    if left_out:
        pytest.skip(f"pandas is not installed: the README's Python examples {left_out} were not run")
