#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
# The tests that go through a server use a Firebird server on loopback, stopped whatever happens.
trap 'bash scripts/firebird-server.sh stop' EXIT
bash scripts/firebird-server.sh start
eval "$(bash scripts/firebird-server.sh env)"
ctest --test-dir build --output-on-failure -j2
