#!/usr/bin/env bash
# Installs the peers the benchmark suite compares against, the word list and
# the plotting tool (Debian packages). The static tries the tree files are
# measured against: MARISA (libmarisa-dev) and the double array of darts
# (header only, darts.h); xxHash is the tree files' checksum.
set -euo pipefail
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
as_root apt-get update
as_root apt-get install -y --no-install-recommends libbenchmark-dev \
  libabsl-dev libhat-trie-dev libjudy-dev libmarisa-dev darts libxxhash-dev \
  wamerican gnuplot-nox
