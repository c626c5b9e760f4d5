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
"$@"
rc=$?
rm -rf "$root"
exit $rc
