#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The ZOR Team
# SPDX-License-Identifier: MIT
"""Every path that a document names exists in the checkout, so that moving a
file cannot leave a document behind:

  check_paths.py SOURCE_DIR

The documents: every README.md of the repository and every docs/*.md. What
counts as a path there:

1. A link or picture target ([text](target)) that is not a URL: it must exist
   relative to the document, and its #anchor, if any, must be a heading of
   the document it leads to (as GitHub makes anchors of headings).
2. Inline code that is one word with a slash (`packaging/release.sh`,
   `tests/wine/`): it must exist relative to the document's folder or to the
   top of the checkout.
3. A word with a slash in a command (a code block, or inline code of several
   words): checked the same way when it starts with a name at the top of the
   checkout (`scripts/`, `packaging/`, ...) or ends in a source file's
   extension (.c, .sh, .py, ...); other words are the reader's own files
   (`ship/ZOR.ex_`).

Never checked, as they are no paths of the checkout: absolute paths (/usr/...),
paths from the home folder (~), variables ($ORIGIN), paths relative to
something else (./, ../), URLs, options (-x), build outputs (build/...,
build-*/...), placeholders (a word written in capitals: VERSION, NAME, ARCH,
LABEL, DIR, FILE, PATH, PRESET; or *, ?, <...>, {...}), and paths inside a
shipped or installed tree, which start with one of its folders (bin/, lib/,
plugins/, share/, translations/, licenses/).

A path exists when git tracks a file at it or below it (so that neither a build
output nor a stray file counts); outside a git checkout, when it is on disk.

The layout of docs/architecture.md (the code block under its "Layout" heading)
must also match the tree: it names every folder at the top of the checkout
and every folder of packaging/ (as "NAME/"), and every folder of tests/.
Once the documents pass, a planted document that names a wrong path in each of
the three ways, and a wrong anchor, must fail, or the check itself is broken.
Exits 0 when every path exists, 1 otherwise.
"""

import os
import re
import subprocess
import sys

PLACEHOLDERS = {"VERSION", "NAME", "ARCH", "LABEL", "DIR", "FILE", "PATH", "PRESET"}
ARTIFACT_FOLDERS = {"bin", "lib", "plugins", "share", "translations", "licenses"}
SOURCE_EXTENSIONS = (".c", ".cpp", ".h", ".sh", ".py", ".cmake", ".md", ".png", ".json", ".in", ".rc", ".txt",
                     ".xml")
FENCE = re.compile(r"^\s*```")
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
INLINE = re.compile(r"`([^`\n]+)`")


def tracked(root):
    """The tracked files and the folders that hold them, as paths from the top."""
    done = subprocess.run(["git", "-C", root, "ls-files", "-z"], capture_output=True)
    if done.returncode != 0:
        return None
    paths = set()
    for name in done.stdout.decode("utf-8", "replace").split("\0"):
        if not name:
            continue
        parts = name.split("/")
        for i in range(1, len(parts) + 1):
            paths.add("/".join(parts[:i]))
    return paths


class Tree:
    def __init__(self, root, files=None):
        self.root = os.path.abspath(root)
        self.files = files if files is not None else tracked(self.root)

    def exists(self, relative):
        relative = os.path.normpath(relative).replace(os.sep, "/")
        if relative.startswith("../"):
            return False
        if self.files is not None:
            return relative == "." or relative in self.files
        return os.path.exists(os.path.join(self.root, relative))

    def top(self):
        if self.files is not None:
            return {path for path in self.files if "/" not in path}
        return set(os.listdir(self.root))


def documents(tree):
    names = sorted(path for path in (tree.files or []) if path == "README.md" or path.endswith("/README.md")
                   or (path.startswith("docs/") and path.endswith(".md") and path.count("/") == 1))
    if tree.files is None:
        for folder, dirs, files in os.walk(tree.root):
            dirs[:] = [d for d in dirs if d != ".git" and not d.startswith("build")]
            for name in files:
                relative = os.path.relpath(os.path.join(folder, name), tree.root)
                if name == "README.md" or (os.path.dirname(relative) == "docs" and name.endswith(".md")):
                    names.append(relative)
    return sorted(set(names))


def anchors(text):
    """The anchors GitHub gives a document's headings."""
    found, seen = set(), {}
    in_code = False
    for line in text.splitlines():
        if FENCE.match(line):
            in_code = not in_code
            continue
        match = None if in_code else re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if not match:
            continue
        slug = re.sub(r"[^\w\- ]", "", match.group(1).lower().replace("`", "")).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        found.add(slug if count == 0 else "%s-%d" % (slug, count))
    return found


def skipped(word):
    """Whether a word with a slash is no path of the checkout."""
    if re.match(r"^[/~$.\-]", word) or "://" in word:
        return True
    first = word.split("/", 1)[0]
    if first == "build" or first.startswith("build-") or first in ARTIFACT_FOLDERS:
        return True
    if re.search(r"[*?<>{}\[\]…|]", word) or "..." in word:
        return True
    return any(part in PLACEHOLDERS for part in re.split(r"[^A-Za-z0-9]+", word))


def clean(word):
    """A word of a command, without the quotes, brackets and punctuation around
    it, and without the option it is the value of (--out=DIR)."""
    word = word.strip("\"'`()[],;:")
    word = re.sub(r"^--?[A-Za-z0-9-]+=", "", word)
    return word.rstrip(".")


def check_document(tree, name, text, texts):
    """The problems of one document: (line, message) pairs."""
    problems = []
    folder = os.path.dirname(name)
    top = tree.top()

    def exists(path):
        return tree.exists(os.path.join(folder, path)) or tree.exists(path)

    in_code = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            in_code = not in_code
            continue
        if in_code:
            commands, inline = [line], []
        else:
            spans = INLINE.findall(line)
            inline = [s for s in spans if not re.search(r"\s", s)]
            commands = [s for s in spans if re.search(r"\s", s)]
            for target in LINK.findall(INLINE.sub("", line)):
                if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                    continue
                path, _, anchor = target.partition("#")
                if path and not tree.exists(os.path.join(folder, path)):
                    problems.append((number, "the link %s leads nowhere in the checkout" % target))
                    continue
                if anchor:
                    linked = os.path.normpath(os.path.join(folder, path)) if path else name
                    if linked.endswith(".md") and anchor not in anchors(texts(linked)):
                        problems.append((number, "the link %s: %s has no heading with that anchor" % (target, linked)))
        for span in inline:
            word = span.rstrip(".,;:")
            if "/" in word and not skipped(word) and not exists(word):
                problems.append((number, "`%s` names no file or folder of the checkout" % span))
        for command in commands:
            for word in (clean(w) for w in command.split()):
                if "/" not in word or skipped(word):
                    continue
                if word.split("/", 1)[0] in top or word.endswith(SOURCE_EXTENSIONS):
                    if not exists(word):
                        problems.append((number, "%s (in a command) names no file of the checkout" % word))
    return problems


def layout_problems(tree, text):
    """The folders of the tree that the layout of docs/architecture.md leaves out."""
    match = re.search(r"^#+ Layout\s*\n+```[^\n]*\n(.*?)^```", text, re.M | re.S)
    if not match:
        return ["docs/architecture.md has no Layout heading with a code block below it"]
    block = match.group(1)
    words = set(re.findall(r"[^\s,;:()]+", block))
    folders = {path for path in (tree.files or []) if any(f.startswith(path + "/") for f in tree.files)}
    problems = []
    for folder in sorted(folders):
        parts = folder.split("/")
        if len(parts) == 1 and not any(w.startswith(folder + "/") for w in words):
            problems.append("the layout leaves out the folder %s/" % folder)
        elif len(parts) == 2 and parts[0] == "packaging" and parts[1] + "/" not in words:
            problems.append("the layout leaves out the folder %s/" % folder)
        elif len(parts) == 2 and parts[0] == "tests" and parts[1] not in words:
            problems.append("the layout's tests/ leaves out %s" % parts[1])
    return problems


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check_paths.py SOURCE_DIR")
    tree = Tree(sys.argv[1])

    def texts(relative):
        try:
            with open(os.path.join(tree.root, relative), encoding="utf-8") as f:
                return f.read()
        except OSError:
            return ""

    failures = 0
    names = documents(tree)
    counted = 0
    for name in names:
        problems = check_document(tree, name, texts(name), texts)
        for number, message in problems:
            print("FAIL %s:%d: %s" % (name, number, message))
        failures += len(problems)
        counted += 1
    print("%d documents: %s" % (counted, ", ".join(names)))
    if tree.files is not None:
        for message in layout_problems(tree, texts("docs/architecture.md")):
            print("FAIL docs/architecture.md: " + message)
            failures += 1

    # A planted document, beside the real ones: each wrong path must be caught.
    planted = {
        "inline": "The launcher is `packaging/linux-folder/launcher.cc`.",
        "link": "See [the guide](docs/no-such-guide.md).",
        "anchor": "See [signing](docs/architecture.md#no-such-heading).",
        "command": "```sh\nbash scripts/build-linux-bundle.sh\n```",
        "retired folder": "Its table is `bundle/windows-notices`.",
    }
    for kind, text in planted.items():
        caught = check_document(tree, "README.md", text, texts)
        if caught:
            print("  ok: a wrong path planted as %s is caught: %s" % (kind, caught[0][1]))
        else:
            print("FAIL: a wrong path planted as %s passes" % kind)
            failures += 1
    if tree.files is not None:
        grown = Tree(tree.root, tree.files | {"tests/newarea", "tests/newarea/x.cpp"})
        caught = layout_problems(grown, texts("docs/architecture.md"))
        if caught:
            print("  ok: a test folder that the layout lacks is caught: %s" % caught[0])
        else:
            print("FAIL: a test folder that the layout lacks passes")
            failures += 1
    if failures:
        print("%d problem(s)" % failures)
        return 1
    print("every path the documents name exists")
    return 0


if __name__ == "__main__":
    sys.exit(main())
