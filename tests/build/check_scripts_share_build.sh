#!/usr/bin/env bash
# scripts/test and scripts/run, run one after the other in either order, leave
# the build folder as they found it, so neither makes the other rebuild; a
# folder configured otherwise (as scripts/run once did) is configured anew. The
# scripts run from a copy of the source tree whose package step does nothing;
# configuring is real, building and testing are skipped.
set -u
src=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/scripts-build.XXXXXX")
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work/src/scripts" "$work/bin"
for entry in "$src"/* "$src"/.clang-format; do
    [ "$(basename "$entry")" = scripts ] || [ "$(basename "$entry")" = build ] || ln -s "$entry" "$work/src/"
done
for script in "$src"/scripts/*; do
    [ "$(basename "$script")" = setup ] || cp "$script" "$work/src/scripts/"
done
printf '#!/bin/sh\nexit 0\n' >"$work/src/scripts/setup"
real_cmake=$(command -v cmake)
cat >"$work/bin/cmake" <<FAKE
#!/usr/bin/env bash
for a in "\$@"; do [ "\$a" = --build ] && exit 0; done
exec "$real_cmake" "\$@"
FAKE
printf '#!/bin/sh\nexit 0\n' >"$work/bin/ctest"
chmod +x "$work/src/scripts/setup" "$work/bin/cmake" "$work/bin/ctest"

build=$work/build
step() {
    local name=$1
    # scripts/run ends trying the client it did not build: only its configure counts here.
    env PATH="$work/bin:$PATH" OSTREL_BUILD="$build" OSTREL_NO_DEMO=1 DISPLAY=:none \
        "$work/src/scripts/$name" >"$work/$name.log" 2>&1
}
# Files of the build folder written since the stamp.
changed_since() { find "$build" -newer "$1" -type f | head -5; }

# Configured as scripts/run once did.
"$real_cmake" -S "$work/src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$work/old.log" 2>&1 ||
    fail "configure: $(tail -20 "$work/old.log")"
step test
grep -qx "CMAKE_BUILD_TYPE:STRING=Release" "$build/CMakeCache.txt" ||
    fail "scripts/test kept a folder configured otherwise: $(grep CMAKE_BUILD_TYPE "$build/CMakeCache.txt")"

for name in run test; do
    touch "$work/stamp"
    sleep 1
    step "$name"
    written=$(changed_since "$work/stamp")
    [ -z "$written" ] || fail "scripts/$name after the other wrote to the build folder: $written"
done

rm -rf "$work"
echo "PASS"
