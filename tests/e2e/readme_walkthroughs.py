"""Runs the README's walk-throughs as written, in order, in a scratch folder, then those of each
further document in a scratch folder of its own.

Usage: readme_walkthroughs.py README BUILD_FOLDER REPOSITORY [NIFTI_FIXTURE [DOCUMENT...]]

Every ```sh and ```python block of a document's "Walk-throughs" section runs with both tools on the PATH
and the repository's examples/ and tests/ folders at hand; a plain ``` block right after a block
that ran is what that block prints (standard output, then standard error) and must match. Python
blocks that need a module this interpreter lacks, and blocks of the NIfTI subcommands in a build
without them (NIFTI_FIXTURE "none"), are skipped with a SKIP line.
"""
import os
import re
import subprocess
import sys
import tempfile


def blocks(readme):
    text = open(readme, encoding='utf-8').read()
    if '### Walk-throughs' not in text:
        return []
    section = text.split('### Walk-throughs', 1)[1].split('\n## ', 1)[0]
    return re.findall(r'^```(\w*)\n(.*?)^```$', section, flags=re.S | re.M)


def lines(text):
    # Trailing blanks (pandas pads its index line) are not part of what the README shows.
    return [line.rstrip() for line in text.strip().splitlines()]


def main():
    readme, build, repository = sys.argv[1:4]
    nifti = len(sys.argv) < 5 or sys.argv[4] != 'none'
    failed = passed = 0
    for document in [readme] + sys.argv[5:]:
        ran, wrong = walk(document, build, repository, nifti)
        print('%s: %d passed, %d failed' % (document, ran, wrong))
        # A section whose blocks all went elsewhere would pass unseen.
        if ran + wrong == 0:
            print('FAIL %s: no walk-through ran' % document)
            wrong = 1
        passed += ran
        failed += wrong
    print('README walk-throughs: %d passed, %d failed' % (passed, failed))
    return 1 if failed else 0


def walk(readme, build, repository, nifti):
    env = dict(os.environ, PATH=os.path.abspath(build) + os.pathsep + os.environ.get('PATH', ''))
    failed = passed = 0
    with tempfile.TemporaryDirectory() as scratch:
        for folder in ('examples', 'tests'):
            os.symlink(os.path.join(os.path.abspath(repository), folder), os.path.join(scratch, folder))
        last = None  # what the last block that ran printed
        for number, (kind, body) in enumerate(blocks(readme), 1):
            if kind == '':
                if last is not None:
                    if lines(last) == lines(body):
                        passed += 1
                    else:
                        failed += 1
                        print('FAIL output of block %d:\n--- got\n%s--- expected\n%s' % (number - 1, last, body))
                last = None
                continue
            if kind == 'python':
                needs = set(re.findall(r'^import (\w+)', body, flags=re.M))
                missing = [m for m in sorted(needs) if subprocess.run(
                    [sys.executable, '-c', 'import ' + m], capture_output=True).returncode != 0]
                if missing:
                    print('SKIP block %d: %s cannot import %s' % (number, sys.executable, ', '.join(missing)))
                    last = None
                    continue
                command = [sys.executable, '-c', body]
            elif kind == 'sh' and not nifti and '-nifti' in body:
                print('SKIP block %d: this build has no NIfTI subcommands' % number)
                last = None
                continue
            elif kind == 'sh':
                command = ['bash', '-e', '-o', 'pipefail', '-c', body]
            else:
                last = None
                continue
            run = subprocess.run(command, cwd=scratch, env=env, capture_output=True, text=True, timeout=120)
            if run.returncode != 0:
                failed += 1
                print('FAIL block %d (status %d):\n%s\n%s%s' % (number, run.returncode, body, run.stdout, run.stderr))
            else:
                passed += 1
            last = run.stdout + run.stderr
    return passed, failed


if __name__ == '__main__':
    sys.exit(main())
