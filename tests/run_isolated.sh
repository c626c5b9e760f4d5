#!/usr/bin/env bash
# Runs one test process with a HOME, XDG folders, TMPDIR and LANG of its own,
# removed afterwards, so tests never share or leave files.
set -u
root=$(mktemp -d "${TMPDIR:-/tmp}/ostrel-test.XXXXXX")
mkdir -p "$root"/{home,config,data,cache,runtime,tmp}
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# Read only by a sanitizer build: leaks that are Qt's own are passed over
# (lsan.supp), and undefined behaviour fails the test instead of scrolling
# past in its output.
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/lsan.supp}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
"$@"
rc=$?
rm -rf "$root"
exit $rc
