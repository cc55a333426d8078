#!/usr/bin/env python3
"""Keeps the manual (README.md and docs/*.md) true to the tree.

- A code block that is a whole file (a CMakeLists.txt, or a source file that
  starts with #include) comes from a file under examples/, named by the line
  `<!-- example: PATH -->` just before the block, and must be that file byte
  for byte; the examples are built and run by the project's tests.
- Every relative link resolves to a file or folder of the tree, and every
  #anchor to a heading of the page it names.
- Every page of docs/ is reached from README.md.

Usage: check_docs.py [source tree, default: the parent of this folder]
Prints one line per problem and exits with 1 when there is any.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
EXAMPLE = re.compile(r"^<!-- example: (\S+) -->$")
FENCE = re.compile(r"^(```+)(.*)$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1", re.DOTALL)
LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^(#{1,6}) +(.*?) *#*$")

problems = []


def problem(page, line, text):
    problems.append(f"{page.relative_to(ROOT)}:{line}: {text}")


def anchor(heading, seen):
    """The anchor a heading gets on the rendered page: lower case, code and
    punctuation marks dropped, spaces made hyphens, repeats numbered."""
    text = CODE_SPAN.sub(lambda m: m.group(2), heading)
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    slug = re.sub(r"[^\w\- ]", "", text.lower()).replace(" ", "-")
    count = seen.get(slug, 0)
    seen[slug] = count + 1
    return slug if count == 0 else f"{slug}-{count}"


def parse(page):
    """The page's prose (code blocks blanked, line numbers kept), its
    headings' anchors and its code blocks as (line, info, text, example)."""
    lines = page.read_text(encoding="utf-8").split("\n")
    prose, blocks, anchors, seen = [], [], set(), {}
    fence, start, body, example = None, 0, [], None
    for number, line in enumerate(lines, 1):
        if fence:
            if line.startswith(fence) and line.strip() == fence:
                blocks.append((start, info, "\n".join(body) + "\n", example))
                fence = None
            else:
                body.append(line)
            prose.append("")
            continue
        opening = FENCE.match(line)
        if opening:
            fence, info, start, body = opening.group(1), opening.group(2).strip(), number, []
            before = EXAMPLE.match(lines[number - 2]) if number > 1 else None
            example = before.group(1) if before else None
            prose.append("")
            continue
        heading = HEADING.match(line)
        if heading:
            anchors.add(anchor(heading.group(2), seen))
        prose.append(line)
    if fence:
        problem(page, start, "code block never closed")
    return prose, anchors, blocks


def is_whole_file(info, text):
    return "cmake_minimum_required(" in text or (
        info in ("cpp", "c++") and text.startswith("#include"))


pages = [ROOT / "README.md"] + sorted((ROOT / "docs").glob("*.md"))
parsed = {page: parse(page) for page in pages}

for page, (prose, anchors, blocks) in parsed.items():
    for line, info, text, example in blocks:
        if example is None:
            if is_whole_file(info, text):
                problem(page, line, "a whole file without `<!-- example: PATH -->` before it")
            continue
        source = ROOT / example
        if not source.is_file():
            problem(page, line, f"{example} does not exist")
        elif source.read_text(encoding="utf-8") != text:
            problem(page, line, f"differs from {example}")

    # Links, outside code spans (which may run over line breaks).
    text = "\n".join(prose)
    text = CODE_SPAN.sub(lambda m: m.group(1) + re.sub(r"[^\n]", "x", m.group(2)) + m.group(1),
                         text)
    for match in LINK.finditer(text):
        target = match.group(1)
        line = text.count("\n", 0, match.start()) + 1
        if re.match(r"^[a-z]+:", target):
            continue
        path, _, fragment = target.partition("#")
        linked = (page.parent / path).resolve() if path else page
        if not linked.exists():
            problem(page, line, f"link to {target}: no such file")
            continue
        if fragment:
            if linked not in parsed:
                problem(page, line, f"link to {target}: anchor into a page not checked")
            elif fragment not in parsed[linked][1]:
                problem(page, line, f"link to {target}: no such heading")

readme = "\n".join(parsed[ROOT / "README.md"][0])
for page in pages[1:]:
    if f"(docs/{page.name}" not in readme:
        problem(page, 1, "not linked from README.md")

for line in problems:
    print(line)
sys.exit(1 if problems else 0)
