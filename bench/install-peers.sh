#!/usr/bin/env bash
# Installs the peers the benchmark suite compares against, the word list and
# the plotting tool (Debian packages).
set -euo pipefail
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
as_root apt-get update
as_root apt-get install -y --no-install-recommends libbenchmark-dev \
  libabsl-dev libhat-trie-dev libjudy-dev libmarisa-dev wamerican gnuplot-nox
