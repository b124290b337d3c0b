#!/usr/bin/env bash
# Builds the web address reader's libFuzzer target with clang (not part of
# the normal build) and, given a number of seconds, runs it on the corpus
# folder.
#   bash tests/native/vesk_web/fuzz/build_fuzzer.sh [seconds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../../../scripts/fuzz-common"
out="$root/build/fuzz-web"
mkdir -p "$out"
fuzz_clang
clang++-14 -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I"$root/native/vesk" \
  "$here/fuzz_web_address.cpp" "$root/native/vesk/web/web_address.cpp" "$root/native/vesk/utf8.cpp" \
  "$root/native/vesk/tor/tor_wire.cpp" -o "$out/web_address_fuzz"
if [[ $# -gt 0 ]]; then
  fuzz_run "$out/web_address_fuzz" "$out/corpus" "$here/corpus" "$1" 9000 -jobs=2 -workers=2 -artifact_prefix="$out/"
fi
