#!/usr/bin/env bash
# Makes the test certificate authority and the server certificates our test
# peers use, into OUTDIR (created). Everything here is test material: the keys
# are made fresh per build folder and never leave it.
#   make_pki.sh OUTDIR
#
# ca.crt/.key              test CA (trusted by development and test builds)
# server.crt/.key          RSA, SAN localhost, 127.0.0.1, *.svc.test
# server-ecdsa.crt/.key    the same names on a P-256 key (ECDHE-ECDSA suites)
# wrong-ca-server.crt/.key the same names, signed by another CA (other-ca.crt)
# wrong-name.crt/.key      signed by the test CA for other.test only
# expired.crt/.key         the server names, validity entirely in the past
set -euo pipefail
out=${1:?usage: make_pki.sh OUTDIR}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

# *.quorvin.example is the service domain built into the client: its event
# stream checks that name, so the demo and the process tests can use a real client.
server_san="DNS:localhost,IP:127.0.0.1,DNS:*.svc.test,DNS:*.quorvin.example"

make_ca() { # name subject
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.crt" -days 3650 -subj "$2" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

# Signs NAME.csr with CA into NAME.crt for the given SANs, through `openssl ca`
# so that validity dates can be set freely (the expired certificate).
sign() { # name ca san [startdate enddate]
    local name=$1 ca=$2 san=$3 start=${4:-} end=${5:-}
    mkdir -p "db-$ca"
    : > "db-$ca/index.txt"
    [ -f "db-$ca/serial" ] || openssl rand -hex 16 > "db-$ca/serial"
    cat > "$name.cnf" <<CNF
[ca]
default_ca = test
[test]
dir = db-$ca
database = db-$ca/index.txt
serial = db-$ca/serial
new_certs_dir = db-$ca
certificate = $ca.crt
private_key = $ca.key
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none
[anything]
commonName = supplied
[ext]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = $san
CNF
    local dates=(-days 825)
    if [ -n "$start" ]; then dates=(-startdate "$start" -enddate "$end"); fi
    openssl ca -batch -notext -config "$name.cnf" -extensions ext "${dates[@]}" -in "$name.csr" -out "$name.crt" \
        2>/dev/null
}

csr_rsa() { openssl req -new -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$2" 2>/dev/null; }
csr_ec() {
    openssl ecparam -name prime256v1 -genkey -noout -out "$1.key"
    openssl req -new -key "$1.key" -out "$1.csr" -subj "/CN=$2" 2>/dev/null
}

make_ca ca "/O=ostrel test/CN=ostrel test CA"
make_ca other-ca "/O=ostrel test/CN=some other CA"

csr_rsa server localhost && sign server ca "$server_san"
csr_ec server-ecdsa localhost && sign server-ecdsa ca "$server_san"
csr_rsa wrong-ca-server localhost && sign wrong-ca-server other-ca "$server_san"
csr_rsa wrong-name other.test && sign wrong-name ca "DNS:other.test"
csr_rsa expired localhost && sign expired ca "$server_san" 20200101000000Z 20210101000000Z

for f in ca other-ca server server-ecdsa wrong-ca-server wrong-name expired; do
    install -m 0644 "$f.crt" "$out/$f.crt"
    install -m 0600 "$f.key" "$out/$f.key"
done
