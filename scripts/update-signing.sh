#!/usr/bin/env bash
# Signing of update packages (Ed25519, detached signature over the whole package).
#
#   scripts/update-signing.sh keygen KEY.pem     make a key pair; prints the public key
#   scripts/update-signing.sh pubkey KEY.pem     print the public key of a key file
#   scripts/update-signing.sh sign KEY.pem PACKAGE.zip   write PACKAGE.zip.sig
#
# The public key (base64) goes into resources/system.json as "update_public_key"; the
# server serves the signature beside the package, at the package's address + ".sig".
# Keep KEY.pem off the build machines and out of the repository.
set -euo pipefail

usage() { sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }

public_key() {
  # The raw 32-byte key is the tail of the DER form.
  openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | base64 -w0
  echo
}

case "${1:-}" in
  keygen)
    [ $# -eq 2 ] || usage
    if [ -e "$2" ]; then echo "$2 đã tồn tại, không ghi đè." >&2; exit 1; fi
    (umask 077 && openssl genpkey -algorithm ed25519 -out "$2")
    public_key "$2"
    ;;
  pubkey)
    [ $# -eq 2 ] || usage
    public_key "$2"
    ;;
  sign)
    [ $# -eq 3 ] || usage
    openssl pkeyutl -sign -inkey "$2" -rawin -in "$3" -out "$3.sig"
    [ "$(stat -c %s "$3.sig")" -eq 64 ] || { echo "Chữ ký không đúng 64 byte." >&2; exit 1; }
    echo "$3.sig"
    ;;
  *) usage ;;
esac
