#!/usr/bin/env bash
# scripts/test and scripts/run, run one after the other in either order, leave
# the build folder configured the same way: the compile commands stay as they
# were, so neither makes the other rebuild. The scripts run from a copy of the
# source tree whose package step does nothing; configuring is real, building
# and testing are skipped.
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
commands() { cat "$build/compile_commands.json" 2>/dev/null; }
step() {
    local name=$1
    # scripts/run ends trying the client it did not build: only its configure counts here.
    env PATH="$work/bin:$PATH" OSTREL_BUILD="$build" OSTREL_NO_DEMO=1 DISPLAY=:none \
        "$work/src/scripts/$name" >"$work/$name.log" 2>&1
    [ -s "$build/compile_commands.json" ] || fail "scripts/$name configured nothing: $(tail -20 "$work/$name.log")"
}

step test
first=$(commands)
step run
[ "$(commands)" = "$first" ] || fail "scripts/run after scripts/test changes the compile commands: $(diff \
    <(echo "$first") <(commands) | head -4 | cut -c1-300)"
step test
[ "$(commands)" = "$first" ] || fail "scripts/test after scripts/run changes the compile commands: $(diff \
    <(echo "$first") <(commands) | head -4 | cut -c1-300)"

rm -rf "$work"
echo "PASS"
