"""The data tool's synopsis is written three times: its --help, the README and its manual page.
Checks that all three list the same commands with the same options, in the same order.

Usage: synopsis_agrees.py NQUILLET_DATA README MANUAL_PAGE
"""
import re
import shlex
import subprocess
import sys

TOOL = 'nQuillet-data'


def commands(lines):
    """One string per command, its continuation lines joined, blanks collapsed."""
    found = []
    for line in lines:
        line = line.strip()
        if not line:
            continue
        if line.startswith(TOOL + ' ') or line == TOOL:
            found.append(line)
        elif found:
            found[-1] += ' ' + line
        else:
            raise ValueError('text before the first command: %r' % line)
    return [' '.join(c.replace('\u2026', '...').split()) for c in found]


def from_help(tool):
    run = subprocess.run([tool, '--help'], capture_output=True, text=True, timeout=30)
    if run.returncode != 0:
        raise ValueError('--help ended with status %d' % run.returncode)
    usage = run.stdout.split('\n\n', 1)[0]
    if not usage.startswith('usage: '):
        raise ValueError('--help does not begin with "usage: "')
    return commands(usage[len('usage: '):].splitlines())


def from_readme(readme):
    text = open(readme, encoding='utf-8').read()
    blocks = re.findall(r'^```\n(%s pack .*?)^```$' % re.escape(TOOL), text, flags=re.S | re.M)
    if len(blocks) != 1:
        raise ValueError('%d blocks begin with "%s pack", not 1' % (len(blocks), TOOL))
    return commands(blocks[0].splitlines())


# The font macros that alternate their arguments' fonts join them without a blank; .B and .I join
# them with one.
ALTERNATING = {'.BR', '.RB', '.BI', '.IB', '.IR', '.RI'}


def from_manual_page(page):
    text = open(page, encoding='utf-8').read()
    section = text.split('\n.SH SYNOPSIS\n', 1)[1].split('\n.SH ', 1)[0]
    lines = []
    for part in section.split('\n.br\n'):
        words = []
        for line in part.splitlines():
            if line.startswith('.'):
                macro, _, rest = line.partition(' ')
                arguments = shlex.split(rest, posix=True)
                if macro in ALTERNATING:
                    words.append(''.join(arguments))
                elif macro in ('.B', '.I'):
                    words.append(' '.join(arguments))
                else:
                    raise ValueError('unexpected request in the synopsis: %r' % line)
            else:
                words.append(line)
        lines.append(' '.join(words))
    text = '\n'.join(lines).replace('\\-', '-').replace('\\fR', '').replace('\\fB', '').replace('\\fI', '')
    if '\\' in text:
        raise ValueError('an escape left in the synopsis: %r' % text)
    return commands(text.splitlines())


def main():
    tool, readme, page = sys.argv[1:4]
    try:
        sources = [('--help', from_help(tool)), (readme, from_readme(readme)), (page, from_manual_page(page))]
    except (ValueError, IndexError, OSError) as e:
        print('FAIL the synopsis cannot be read: %s' % e)
        return 1
    failed = 0
    reference_name, reference = sources[0]
    if len(reference) < 8:
        print('FAIL --help lists %d commands' % len(reference))
        failed += 1
    for name, listed in sources[1:]:
        if listed == reference:
            continue
        failed += 1
        print('FAIL %s disagrees with %s:' % (name, reference_name))
        for k in range(max(len(listed), len(reference))):
            mine = listed[k] if k < len(listed) else '(nothing)'
            theirs = reference[k] if k < len(reference) else '(nothing)'
            if mine != theirs:
                print('  %s: %s\n  %s: %s' % (reference_name, theirs, name, mine))
    print('synopsis: %d of %d sources agree with --help' % (len(sources) - 1 - failed, len(sources) - 1))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
