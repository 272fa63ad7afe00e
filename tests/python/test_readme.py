"""The README's Python examples run as written and print what it says."""

import contextlib
import io
import re
import shutil

from conftest import EXAMPLES, SOURCE, run_tool


def readme_examples():
    text = (SOURCE / "README.md").read_text()
    section = text.split("\n## From Python\n", 1)[1].split("\n## ", 1)[0]
    return re.findall(r"```python\n(.*?)```", section, re.S)


def test_from_python_examples_run(tool, tmp_path, monkeypatch):
    examples = readme_examples()
    assert examples
    shutil.copytree(EXAMPLES, tmp_path / "examples")
    # The result file that the README's quick start leaves behind.
    run_tool(tool, EXAMPLES / "regularity.tc", tmp_path / "regularity.res")
    monkeypatch.chdir(tmp_path)
    for code in examples:
        printed = io.StringIO()
        with contextlib.redirect_stdout(printed):
            exec(compile(code, "README.md", "exec"), {})
        # Each print's comment says what it prints.
        said = [c.split(",")[0].strip() for c in re.findall(r"^print\(.*?\)\s*# (.*)$", code, re.M)]
        assert printed.getvalue().splitlines() == said
    # "the same file": the example file's scale values are its courses' standard deviations.
    assert (tmp_path / "regularity-copy.tc").read_bytes() == (EXAMPLES / "regularity.tc").read_bytes()
