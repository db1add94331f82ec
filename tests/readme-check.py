#!/usr/bin/env python3
"""Runs the code blocks of README.md, of the documents under docs/ that
hold commands (DEVELOPMENT.md, BENCHMARKS.md) and of python/README.md, so
that they cannot drift.

  ```cpp  a whole program: compiled with warnings as errors against the
          library, installed for the check in a folder of its own and found
          through pkg-config, then run; it must exit with status 0.
  ```sh   a whole command sequence: run by `bash -euo pipefail` in a new
          empty folder, with STRINGTREE naming this repository and HOME an
          empty folder; it must exit with status 0 and leave that folder,
          HOME and the repository's files (build/ aside) as they were, and it
          may not name a fixed path under /tmp.

An HTML comment on the line before a block changes what is done with it:

  <!-- readme-check: skip: why -->   the block is not run
  <!-- readme-check: file PATH -->   the block is the repository's file PATH,
                                     byte for byte (it is still run if it
                                     is C++ or shell)
  <!-- readme-check: output -->      the block is what the block before it
                                     printed on standard output

Blocks of another kind (cmake, python, text) must be a file or an output,
or be unmarked text. Usage: tests/readme-check.py [FILE.md...]; without a
file it checks README.md, docs/DEVELOPMENT.md, docs/BENCHMARKS.md and
python/README.md.
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MARK = re.compile(r"<!--\s*readme-check:\s*(skip|file|output)\b:?\s*(.*?)\s*-->")
WARNINGS = ["-Wall", "-Wextra", "-Wpedantic", "-Werror"]
DOCUMENTS = ["README.md", "docs/DEVELOPMENT.md", "docs/BENCHMARKS.md",
             "python/README.md"]


class Block:
    def __init__(self, document, line, kind, text, mark, argument):
        self.document = document  # the file's name, for messages
        self.line = line  # of the opening fence, from 1
        self.kind = kind
        self.text = text
        self.mark = mark
        self.argument = argument

    def where(self):
        return "%s line %d (%s block)" % (self.document, self.line,
                                          self.kind or "plain")


def name_of(path):
    relative = os.path.relpath(os.path.abspath(path), REPO)
    return path if relative.startswith("..") else relative


def parse(path):
    blocks = []
    lines = open(path, encoding="utf-8").read().split("\n")
    previous = ""  # the last non-blank line before a fence
    i = 0
    while i < len(lines):
        fence = re.match(r"^```(\S*)\s*$", lines[i])
        if not fence:
            if lines[i].strip():
                previous = lines[i].strip()
            i += 1
            continue
        start = i
        i += 1
        body = []
        while i < len(lines) and lines[i] != "```":
            body.append(lines[i])
            i += 1
        if i == len(lines):
            sys.exit("%s line %d: a block that never ends" %
                     (name_of(path), start + 1))
        mark = MARK.fullmatch(previous)
        blocks.append(Block(name_of(path), start + 1, fence.group(1),
                            "\n".join(body) + "\n",
                            mark.group(1) if mark else None,
                            mark.group(2) if mark else ""))
        previous = ""
        i += 1
    return blocks


def run(command, **options):
    return subprocess.run(command, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, **options)


def repository_state():
    return run(["git", "-C", REPO, "status", "--porcelain",
                "--untracked-files=all"]).stdout


def install_library(work):
    build = os.path.join(work, "library-build")
    prefix = os.path.join(work, "library")
    for command in (["cmake", "-S", REPO, "-B", build, "-G", "Ninja",
                     "-DBUILD_TESTING=OFF"],
                    ["cmake", "--build", build],
                    ["cmake", "--install", build, "--prefix", prefix]):
        done = run(command)
        if done.returncode != 0:
            sys.exit("installing the library failed:\n" + done.stdout +
                     done.stderr)
    pc = run(["find", prefix, "-name", "stringtree.pc"]).stdout.split()
    env = dict(os.environ, PKG_CONFIG_PATH=os.path.dirname(pc[0]))
    return shlex.split(run(["pkg-config", "--cflags", "--libs", "stringtree"],
                           env=env).stdout)


def run_cpp(block, work, flags, number):
    source = os.path.join(work, "block%d.cpp" % number)
    program = os.path.join(work, "block%d" % number)
    with open(source, "w", encoding="utf-8") as out:
        out.write(block.text)
    compiled = run(["c++", "-std=c++17"] + WARNINGS +
                   [source, "-o", program] + flags)
    if compiled.returncode != 0:
        return None, "does not compile:\n" + compiled.stderr
    done = run([program], cwd=work)
    if done.returncode != 0:
        return None, "exits with status %d:\n%s%s" % (
            done.returncode, done.stdout, done.stderr)
    return done.stdout, None


def run_sh(block, work, number):
    if re.search(r"/tmp/", block.text):
        return None, "names a fixed path under /tmp; use mktemp -d"
    folder = os.path.join(work, "sh%d" % number)
    home = os.path.join(work, "home%d" % number)
    os.makedirs(folder)
    os.makedirs(home)
    env = dict(os.environ, STRINGTREE=REPO, HOME=home, TMPDIR=work)
    before = repository_state()
    done = run(["bash", "-euo", "pipefail", "-c", block.text], cwd=folder,
               env=env)
    if done.returncode != 0:
        return None, "exits with status %d:\n%s%s" % (
            done.returncode, done.stdout[-4000:], done.stderr[-4000:])
    left = [name for place in (folder, home) for name in os.listdir(place)]
    if left:
        return None, "writes outside a folder it makes: %s" % left
    if repository_state() != before:
        return None, "changes the repository's files:\n" + repository_state()
    return done.stdout, None


def main():
    documents = sys.argv[1:] or [os.path.join(REPO, name)
                                 for name in DOCUMENTS]
    blocks = []
    for document in documents:
        blocks += parse(document)
    failures = []
    last_output = None
    counts = {"run": 0, "skipped": 0, "files": 0, "outputs": 0}
    with tempfile.TemporaryDirectory(prefix="readme-check.") as work:
        flags = None
        for number, block in enumerate(blocks):
            if number > 0 and block.document != blocks[number - 1].document:
                last_output = None  # an output follows a block of its file
            problem = None
            output = None
            if block.mark == "file":
                counts["files"] += 1
                path = os.path.join(REPO, block.argument)
                if not os.path.isfile(path):
                    problem = "names %s, which is not a file" % block.argument
                elif open(path, encoding="utf-8").read() != block.text:
                    problem = "differs from %s" % block.argument
            if block.mark == "output":
                counts["outputs"] += 1
                if last_output is None:
                    problem = "follows no block that ran"
                elif last_output != block.text:
                    problem = "is not what the block before printed:\n" + \
                        last_output
            elif block.mark == "skip":
                counts["skipped"] += 1
            elif problem is None and block.kind == "cpp":
                if flags is None:
                    flags = install_library(work)
                print("compiling and running the C++ block at %s line %d" %
                      (block.document, block.line), flush=True)
                output, problem = run_cpp(block, work, flags, number)
                counts["run"] += 1
            elif problem is None and block.kind == "sh":
                print("running the shell block at %s line %d" %
                      (block.document, block.line), flush=True)
                output, problem = run_sh(block, work, number)
                counts["run"] += 1
            elif block.mark is None and block.kind not in ("", "text"):
                problem = "is neither run nor checked: mark it"
            last_output = output
            if problem:
                failures.append("%s %s" % (block.where(), problem))
                print("  FAILED: " + failures[-1], flush=True)
    print("Blocks of %s: %d run, %d skipped, %d files, %d outputs compared" %
          (", ".join(name_of(document) for document in documents),
           counts["run"], counts["skipped"], counts["files"],
           counts["outputs"]))
    if failures:
        print("\n".join(["Document check failed:"] + failures),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
