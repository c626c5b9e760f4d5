#!/usr/bin/env bash
# Makes the Linux setup program: a self-extracting shell installer that holds
# the given files and folders and installs them as the client's program folder,
# replacing what an earlier version installed there.
#   make_setup.sh OUTPUT FILE_OR_FOLDER...
# The setup installs into "$HOME/.local/lib/ostrel" (as seen when it runs).
#   OUTPUT /silent   installs without asking (what the updater program runs)
#   OUTPUT           asks on a terminal; without one it explains and ends with 2
set -euo pipefail
out=${1:?usage: make_setup.sh OUTPUT FILE_OR_FOLDER...}
shift
[ $# -gt 0 ] || { echo "make_setup.sh: nothing to install" >&2; exit 1; }
payload=$(mktemp -d)
trap 'rm -rf "$payload"' EXIT
for f in "$@"; do
    cp -a "$f" "$payload/"
done

cat > "$out.tmp" <<'HEADER'
#!/bin/sh
# ostrel setup: installs the client into $HOME/.local/lib/ostrel.
set -eu
target="$HOME/.local/lib/ostrel"
if [ "${1:-}" != "/silent" ]; then
    if [ -t 0 ]; then
        printf 'Install ostrel into %s? [y/N] ' "$target"
        read -r answer
        case "$answer" in y|Y|yes) ;; *) exit 1 ;; esac
    else
        echo "ostrel setup: installs into $target; run it with /silent to install without a question" >&2
        exit 2
    fi
fi
parent=$(dirname "$target")
mkdir -p "$parent"
# Unpacked beside the target, so that the switch is two renames on one file
# system and a failed unpack leaves the installed version as it was.
staging=$(mktemp -d "$parent/.ostrel-setup.XXXXXX")
trap 'rm -rf "$staging"' EXIT
line=$(awk '/^__PAYLOAD__$/ { print NR + 1; exit }' "$0")
tail -n +"$line" "$0" | tar -xzf - -C "$staging"
chmod 755 "$staging"
if [ -e "$target" ]; then
    old="$staging.old"
    mv "$target" "$old"
    mv "$staging" "$target"
    rm -rf "$old"
else
    mv "$staging" "$target"
fi
exit 0
__PAYLOAD__
HEADER
tar -czf - -C "$payload" . >> "$out.tmp"
chmod 755 "$out.tmp"
mv "$out.tmp" "$out"
