"""The time delay, multiscale and cross-sample examples of docs/python-field.md run as written and
print what their comments say."""

import re
import subprocess
import sys

import pytest

from conftest import SOURCE


@pytest.mark.parametrize("section", ["Time delay", "Multiscale entropy", "Cross-sample entropy"])
def test_the_example_prints_what_it_says(section, tmp_path):
    text = (SOURCE / "docs" / "python-field.md").read_text()
    part = text.split(f"\n## {section}\n", 1)[1].split("\n## ", 1)[0]
    (code,) = re.findall(r"```python\n(.*?)```", part, re.S)
    done = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""
    said = [c.strip() for c in re.findall(r"^print\(.*?\)\s*# (.*)$", code, re.M)]
    assert done.stdout.splitlines() == said
