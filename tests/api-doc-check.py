#!/usr/bin/env python3
"""Checks the API reference and the hand-written API page against the headers.

    tests/api-doc-check.py BUILD_DIR

1. Builds the docs target in BUILD_DIR (a configured build folder; doxygen
   must have been found when it was configured) and fails when the build
   fails or doxygen says anything: docs/Doxyfile makes every warning fatal,
   and any warning or error line in the output fails here too.
2. Reads the public members from the XML that the build wrote and fails when
   a public class, member or file head of the four headers that has a comment
   came out undocumented (a plain // comment where /// was meant).
3. Fails when the name of a public member function of CStringTree or
   CStringTreeSnapshot (constructors, destructors and operators aside) does
   not appear in that class's column of the table in docs/API.md, written in
   backticks as Name( or, for a member of a nested class such as the
   iterator, as const_iterator::Name(.

Exit status 0 when all holds, 1 when something does not, 2 on bad usage.
"""

import re
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
HEADERS = [
    "tree/StringTree.h",
    "tree/StringTreeSnapshot.h",
    "tree/StringTreeEntry.h",
    "tree/FormatError.h",
    "tree/SaveOptions.h",
    "tree/SpilledRuns.h",
]
TABLE_CLASSES = ["CStringTree", "CStringTreeSnapshot"]
API_PAGE = ROOT / "docs" / "API.md"

faults = []


def fault(message):
    faults.append(message)
    print("api-doc-check: " + message, file=sys.stderr)


def build_docs(build_dir):
    """Builds the docs target; returns whether it built without a word."""
    run = subprocess.run(
        ["cmake", "--build", str(build_dir), "--target", "docs"],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(run.stdout, end="", flush=True)
    if run.returncode != 0:
        fault("the docs target failed (exit %d); is doxygen installed and "
              "was %s configured after it was?" % (run.returncode, build_dir))
        return False
    noise = [line for line in run.stdout.splitlines()
             if re.search(r"\b(warning|error)\b", line, re.IGNORECASE)]
    for line in noise:
        fault("doxygen: " + line)
    return not noise


def text_of(element):
    if element is None:
        return ""
    return " ".join(ET.tostring(element, encoding="unicode",
                                method="text").split())


def documented(element):
    return bool(text_of(element.find("briefdescription")) or
                text_of(element.find("detaileddescription")))


def load_compounds(xml_dir):
    """Maps each compound's name to its compounddef element."""
    compounds = {}
    for path in sorted(xml_dir.glob("*.xml")):
        if path.name == "index.xml":
            continue
        for compound in ET.parse(path).getroot().iter("compounddef"):
            compounds[compound.findtext("compoundname")] = compound
    return compounds


def is_comment(line):
    """A comment line that says something (not a ///@{ or ///@} marker)."""
    stripped = line.strip()
    return (stripped.startswith("//") and
            stripped.strip("/").strip() not in ("@{", "@}"))


def has_trailing_comment(line):
    code = re.sub(r'"(?:\\.|[^"\\])*"', '""', line)
    code = re.sub(r"'(?:\\.|[^'\\])*'", "''", code)
    return "//" in code and code.split("//", 1)[0].strip() != ""


def commented(sources, location):
    """Whether the declaration at location has a comment above or beside it."""
    if location is None or location.get("file") not in sources:
        return False
    lines = sources[location.get("file")]
    at = int(location.get("line")) - 1
    if at < 0 or at >= len(lines):
        return False
    if has_trailing_comment(lines[at]):
        return True
    above = at - 1
    while above >= 0 and lines[above].strip().startswith("template"):
        above -= 1
    return above >= 0 and is_comment(lines[above])


def check_documented(compounds):
    sources = {name: (ROOT / name).read_text().splitlines()
               for name in HEADERS}
    files = {Path(name).name for name in HEADERS}
    seen_files = set()
    for name, compound in compounds.items():
        kind = compound.get("kind")
        if kind == "file":
            if name in files:
                seen_files.add(name)
                if not documented(compound):
                    fault("%s: its head came out undocumented" % name)
            continue
        if kind not in ("class", "struct") or compound.get("prot") not in (
                None, "public"):
            continue
        if commented(sources, compound.find("location")) and not documented(
                compound):
            fault("%s: commented, but undocumented in the reference" % name)
        # Members declared together (uint16_t major, minor; ///< ...) share
        # one comment: one of them documented is enough.
        by_line = {}
        for member in compound.iter("memberdef"):
            if member.get("prot") != "public":
                continue
            location = member.find("location")
            key = (location.get("file"), location.get("line"))
            by_line.setdefault(key, []).append(member)
        for members in by_line.values():
            location = members[0].find("location")
            if commented(sources, location) and not any(
                    documented(member) for member in members):
                fault("%s:%s: %s::%s is commented, but undocumented in the "
                      "reference" % (location.get("file"),
                                     location.get("line"), name,
                                     members[0].findtext("name")))
    for name in sorted(files - seen_files):
        fault("%s: missing from the reference" % name)


def public_functions(compounds, class_name):
    """The public member function names of a class and its nested classes,
    the nested ones as Nested::Name."""
    names = set()
    for name, compound in compounds.items():
        if compound.get("kind") not in ("class", "struct"):
            continue
        if name != class_name and not name.startswith(class_name + "::"):
            continue
        prefix = name[len(class_name) + 2:] + "::" if name != class_name \
            else ""
        short = name.rsplit("::", 1)[-1]
        for member in compound.iter("memberdef"):
            if member.get("kind") != "function" or member.get(
                    "prot") != "public":
                continue
            function = member.findtext("name")
            if function.startswith("operator") or function in (short,
                                                               "~" + short):
                continue
            names.add(prefix + function)
    return names


def table_columns(page):
    """Maps each class of TABLE_CLASSES to the code spans of its column in
    the page's tables."""
    columns = {name: [] for name in TABLE_CLASSES}
    header = None
    for line in page.splitlines():
        if not line.lstrip().startswith("|"):
            header = None
            continue
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if header is None:
            header = {}
            for index, cell in enumerate(cells):
                words = re.findall(r"\w+", cell)
                for name in TABLE_CLASSES:
                    if name in words:
                        header[index] = name
            continue
        if all(re.fullmatch(r":?-+:?", cell) for cell in cells):
            continue
        for index, name in header.items():
            if index < len(cells):
                columns[name] += re.findall(r"`([^`]*)`", cells[index])
    return columns


def check_page(compounds):
    if not API_PAGE.is_file():
        fault("%s is missing" % API_PAGE.relative_to(ROOT))
        return
    columns = table_columns(API_PAGE.read_text())
    for class_name in TABLE_CLASSES:
        if class_name not in compounds:
            fault("%s is missing from the reference" % class_name)
            continue
        names = public_functions(compounds, class_name)
        if not names:
            fault("no public member functions of %s found" % class_name)
        if not columns[class_name]:
            fault("docs/API.md has no table column for %s" % class_name)
            continue
        spans = " ".join(columns[class_name])
        for name in sorted(names):
            pattern = r"(?<![\w:])(?:%s::)?%s\(" % (class_name,
                                                   re.escape(name))
            if not re.search(pattern, spans):
                fault("docs/API.md: %s::%s is not in the %s column of its "
                      "table" % (class_name, name, class_name))
        print("api-doc-check: looked for %d member function names of %s in "
              "docs/API.md's table" % (len(names), class_name), flush=True)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    build_dir = Path(sys.argv[1]).resolve()
    if not (build_dir / "CMakeCache.txt").is_file():
        print("api-doc-check: %s is not a configured build folder"
              % build_dir, file=sys.stderr)
        return 2
    built = build_docs(build_dir)
    xml_dir = build_dir / "docs" / "xml"
    if built and not (xml_dir / "index.xml").is_file():
        fault("the docs target wrote no XML to %s" % xml_dir)
        built = False
    if built:
        compounds = load_compounds(xml_dir)
        check_documented(compounds)
        check_page(compounds)
    if faults:
        print("api-doc-check: %d fault(s)" % len(faults), file=sys.stderr)
        return 1
    print("api-doc-check: the reference builds without a warning and "
          "docs/API.md names every public member function")
    return 0


if __name__ == "__main__":
    sys.exit(main())
