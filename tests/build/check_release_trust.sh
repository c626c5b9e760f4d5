#!/usr/bin/env bash
# A production configure never takes the test CA and never the stand-ins that
# vouch for nobody: both are configure errors. Named trust material is what
# the client's resources then hold.
set -u
src=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/release-trust.XXXXXX")
fail() { echo "FAIL: $*"; exit 1; }
common=(-G Ninja -DOSTREL_ENVIRONMENT=production -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF)

if cmake -S "$src" -B "$work/devtrust" "${common[@]}" -DOSTREL_DEV_TRUST=ON >"$work/devtrust.log" 2>&1; then
    fail "production with the test CA configured"
fi
grep -q "never trusts the test CA" "$work/devtrust.log" || fail "no reason given: $(tail -20 "$work/devtrust.log")"

if cmake -S "$src" -B "$work/release" "${common[@]}" >"$work/nodir.log" 2>&1; then
    fail "production without named trust material configured"
fi
grep -q "names its trust material" "$work/nodir.log" || fail "no reason given: $(tail -20 "$work/nodir.log")"

# A deployment's folder of PEM files under the resource names.
mkdir -p "$work/trust"
for name in cert-ca.crt thawte-ca.crt marlix_ca.crt marlix_test.crt; do
    cp "$src/assets/certs/$name" "$work/trust/$name"
done
cmake -S "$src" -B "$work/release" -DOSTREL_TRUST_DIR="$work/trust" >"$work/release.log" 2>&1 \
    || fail "release with named trust material: $(tail -20 "$work/release.log")"
qrc="$work/release/certs/ostrel_certs.qrc"
for name in cert-ca.crt thawte-ca.crt marlix_ca.crt marlix_test.crt; do
    grep -q "alias=\"$name\">$work/trust/$name<" "$qrc" || fail "$name not taken from the named folder: $(cat "$qrc")"
done
grep -q "pki" "$qrc" && fail "the test CA is among the resources: $(cat "$qrc")"
grep -q "OSTREL_DEV_TRUST:BOOL=OFF" "$work/release/CMakeCache.txt" || fail "test CA trust not off by default"

rm -rf "$work"
echo "PASS"
