#!/usr/bin/env python3
"""Every relative link of the tree's Markdown pages reaches a file, and its #anchor a heading there.

    check-doc-links.py SOURCE_DIR

Anchors are made from headings the way GitHub makes them: lower case, punctuation other than
'-' and '_' dropped, each blank a '-', a repeated heading numbered -1, -2, ...
Links inside fenced code blocks and inline code are text, not links. Fails listing each link
that goes nowhere as FILE:LINE: TARGET (why).
"""
import os
import re
import sys

SKIPPED_FOLDERS = {'.git', 'corpus', 'findings'}
LINK = re.compile(r'!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\)')
HEADING = re.compile(r'^(#{1,6})\s+(.*?)\s*#*\s*$')
INLINE_CODE = re.compile(r'`[^`]*`')
EXTERNAL = re.compile(r'^[a-z][a-z0-9+.-]*:', re.IGNORECASE)


def markdown_files(root):
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [name for name in subfolders
                         if name not in SKIPPED_FOLDERS and not name.startswith('build')]
        for name in files:
            if name.endswith('.md'):
                yield os.path.join(folder, name)


def prose_lines(path):
    """(line number, text) of the lines outside fenced code blocks."""
    fence = None
    with open(path, encoding='utf-8') as page:
        for number, line in enumerate(page, 1):
            marker = re.match(r'^\s*(```|~~~)', line)
            if marker:
                fence = None if fence == marker.group(1) else (fence or marker.group(1))
                continue
            if fence is None:
                yield number, line.rstrip('\n')


def slug(heading):
    text = re.sub(r'<[^>]+>', '', heading).strip().lower()
    text = ''.join(ch for ch in text if ch.isalnum() or ch in ' -_')
    return text.replace(' ', '-')


def anchors_of(path, cache={}):
    if path not in cache:
        seen = {}
        anchors = set()
        for _, line in prose_lines(path):
            match = HEADING.match(line)
            if not match:
                continue
            base = slug(match.group(2))
            count = seen.get(base, 0)
            seen[base] = count + 1
            anchors.add(base if count == 0 else f'{base}-{count}')
        cache[path] = anchors
    return cache[path]


def broken_links(path):
    folder = os.path.dirname(path)
    lines = dict(prose_lines(path))
    # One text of the prose, code blocks blanked, so a link's text may run over a line end.
    text = '\n'.join(lines.get(number, '') for number in range(1, max(lines, default=0) + 1))
    text = INLINE_CODE.sub(lambda code: re.sub(r'[^\n]', ' ', code.group(0)), text)
    for match in LINK.finditer(text):
        target = match.group(1)
        if EXTERNAL.match(target):
            continue
        number = text.count('\n', 0, match.start(1)) + 1
        file_part, _, anchor = target.partition('#')
        destination = os.path.normpath(os.path.join(folder, file_part)) if file_part else path
        if not os.path.exists(destination):
            yield number, target, 'no such file'
        elif anchor and destination.endswith('.md') and anchor not in anchors_of(destination):
            yield number, target, f'no heading "{anchor}" in {os.path.basename(destination)}'


def main():
    if len(sys.argv) != 2:
        print('usage: check-doc-links.py SOURCE_DIR', file=sys.stderr)
        return 2
    root = os.path.abspath(sys.argv[1])
    pages = sorted(markdown_files(root))
    failures = [(os.path.relpath(page, root), number, target, why)
                for page in pages for number, target, why in broken_links(page)]
    for page, number, target, why in failures:
        print(f'{page}:{number}: {target} ({why})', file=sys.stderr)
    if not pages:
        print('check-doc-links: no Markdown pages found', file=sys.stderr)
        return 1
    if failures:
        return 1
    print(f'check-doc-links: every relative link of {len(pages)} pages resolves')
    return 0


if __name__ == '__main__':
    sys.exit(main())
