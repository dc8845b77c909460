#!/usr/bin/env python3
"""Holds every include of the sources and their tests to cmake/layers.txt.

    scripts/check-layers.py [TREE]

TREE is the top of a source tree (default: this repository). Fails, naming the
file and line, on:
  - an include of a header whose folder belongs to a target that the
    including file's target may not use (a test counts as code of the target
    whose folder its own folder mirrors: tests/Canvas/UI/Widgets for
    Canvas/UI/Widgets, tests/plugincore for frameworks/plugincore/src/plugincore);
  - an include of a header in a private folder of the table from outside it
    (other than by the tests of its target, or of the target of the
    sub-folder that holds the header);
  - a product source that includes anything under tests/ or tools/;
  - an X11, GL, FreeType, fontconfig, HarfBuzz, FriBidi, curl, FFTW or D-Bus header
    outside the platform folder that wraps it (and the tests of that folder's target);
  - a source or header in a product folder that no line of the table names.
"""

import os
import re
import sys

# Headers of the libraries that only their platform folder may use.
SYSTEM_HEADER_RULES = [
    (re.compile(r"^(X11|GL|xcb)/"), "platform/linux/x11", "X11 and GL"),
    (re.compile(r"^(ft2build\.h|freetype2?/|fontconfig/|hb\.h|hb-|harfbuzz/|fribidi)"), "platform/linux/fonts",
     "FreeType, fontconfig, HarfBuzz and FriBidi"),
    (re.compile(r"^curl/"), "platform/linux", "curl"),
    (re.compile(r"^dbus/"), "platform/linux/atspi", "D-Bus"),
    (re.compile(r"^fftw3"), "platform/linux", "FFTW"),
]

SOURCE_SUFFIXES = (".h", ".hpp", ".inl", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
TABLE_LINE = re.compile(r"^([A-Za-z0-9_]+)\s+(.+?)\s+->(.*)$")


class Table:
    def __init__(self, path):
        self.folders = {}  # folder -> target
        self.uses = {}  # target -> targets it names after "->"
        self.order = []
        self.private = []
        self.errors = []
        with open(path, encoding="utf-8") as table:
            for number, line in enumerate(table, 1):
                line = line.strip()
                if not line or line.startswith("#"):
                    continue
                where = f"{path}:{number}"
                if line.startswith("private "):
                    self.private += line.split()[1:]
                    continue
                match = TABLE_LINE.match(line)
                if not match:
                    self.errors.append(f"{where}: not 'target folder... -> target...'")
                    continue
                target, folders, uses = match.group(1), match.group(2).split(), match.group(3).split()
                for use in uses:
                    if use not in self.uses:
                        self.errors.append(f"{where}: {target} uses {use}, which is not a target on a line above it")
                for folder in folders:
                    if folder in self.folders:
                        self.errors.append(f"{where}: {folder} already belongs to {self.folders[folder]}")
                    self.folders[folder] = target
                self.uses[target] = uses
                self.order.append(target)
        self.reach = {target: self._reachable(target) for target in self.order}
        # The folder under tests/ that mirrors each source folder.
        self.mirrors = {self.mirror(folder): target for folder, target in self.folders.items()}
        self.roots = {folder.split("/")[0] for folder in self.folders}

    def _reachable(self, target):
        seen, todo = {target}, [target]
        while todo:
            for use in self.uses.get(todo.pop(), []):
                if use not in seen:
                    seen.add(use)
                    todo.append(use)
        return seen

    @staticmethod
    def mirror(folder):
        return "tests/" + re.sub(r"^frameworks/[^/]+/src/", "", folder)

    def test_target(self, folder):
        """The target whose tests live in this folder under tests/, if any:
        the one whose mirror is the folder or its nearest parent."""
        while folder.startswith("tests/"):
            if folder in self.mirrors:
                return self.mirrors[folder]
            folder = os.path.dirname(folder)
        return None


def under(path, folder):
    return path == folder or path.startswith(folder + "/")


def source_files(tree):
    for top, folders, files in os.walk(tree):
        relative = os.path.relpath(top, tree)
        relative = "" if relative == "." else relative
        # Build folders, hidden folders and test data are not code.
        folders[:] = sorted(
            f
            for f in folders
            if not f.startswith((".", "build"))
            and not os.path.exists(os.path.join(top, f, "CMakeCache.txt"))
            and os.path.join(relative, f) != "tests/data"
        )
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(relative, name)


def resolve(tree, including, name, include_roots):
    for base in [os.path.dirname(including)] + include_roots:
        candidate = os.path.normpath(os.path.join(base, name))
        if not candidate.startswith("..") and os.path.isfile(os.path.join(tree, candidate)):
            return candidate
    return None


def check(tree):
    table_path = os.path.join(tree, "cmake", "layers.txt")
    if not os.path.isfile(table_path):
        return [f"{table_path}: no layer table"]
    table = Table(table_path)
    errors = list(table.errors)
    framework_roots = sorted(
        {re.match(r"^(frameworks/[^/]+/src)/", f).group(1) for f in table.folders if f.startswith("frameworks/")}
    )

    for path in source_files(tree):
        folder = os.path.dirname(path)
        is_test = under(folder, "tests")
        owner = table.test_target(folder) if is_test else table.folders.get(folder)
        in_product = not is_test and folder.split("/")[0] in table.roots and not under(folder, "tools")
        if in_product and owner is None:
            errors.append(f"{path}: its folder is on no line of cmake/layers.txt")
        include_roots = (["tests"] if is_test else []) + [""] + framework_roots
        with open(os.path.join(tree, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                where, name = f"{path}:{number}", match.group(2)
                for pattern, home, what in SYSTEM_HEADER_RULES:
                    if pattern.match(name) and not (
                        under(folder, home) or (is_test and owner is not None and owner == table.folders.get(home))
                    ):
                        errors.append(f"{where}: {what} header <{name}> outside {home}/")
                if match.group(1) != '"' or owner is None:
                    continue
                header = resolve(tree, path, name, include_roots)
                if header is None:
                    continue
                header_folder = os.path.dirname(header)
                if under(header_folder, "tests") or under(header_folder, "tools"):
                    if not is_test:
                        errors.append(f"{where}: product code includes {header}")
                    continue
                used = table.folders.get(header_folder)
                if used is None:
                    continue
                if used not in table.reach[owner]:
                    allowed = " ".join(t for t in table.order if t in table.reach[owner] and t != owner)
                    errors.append(
                        f"{where}: {owner} may not include {header} ({used}); {owner} may use: {allowed or 'nothing'}"
                    )
                    continue
                for private in table.private:
                    # The tests of the private folder's target, or of the
                    # target of the sub-folder that holds the header, may.
                    if under(header_folder, private) and not (
                        under(folder, private) or (is_test and owner in (table.folders.get(private), used))
                    ):
                        errors.append(f"{where}: {header} is private to {private}/; use the interfaces above it")
    return errors


def main(argv):
    tree = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    errors = check(os.path.abspath(tree))
    for error in errors:
        print(error, file=sys.stderr)
    if errors:
        print(f"check-layers: {len(errors)} fault(s) against cmake/layers.txt", file=sys.stderr)
        return 1
    print("check-layers: every include keeps to cmake/layers.txt")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
