#!/usr/bin/env bash
# Signing of releases (Ed25519): a manifest naming the product, the version and the
# package's size and SHA-256, with a detached signature over the manifest.
#
#   scripts/update-signing.sh keygen KEY.pem     make a key pair; prints the public key
#   scripts/update-signing.sh pubkey KEY.pem     print the public key of a key file
#   scripts/update-signing.sh manifest KEY.pem PRODUCT_ID VERSION PACKAGE.zip
#                                                write PACKAGE.zip.manifest and PACKAGE.zip.manifest.sig
#
# The public key (base64) goes into resources/system.json as "update_public_key". The
# server serves the manifest and its signature beside the package, at the package's
# address + ".manifest" and + ".manifest.sig"; PRODUCT_ID is "product_id" of system.json
# and VERSION the "version" of the latest-version record, exactly.
# Keep KEY.pem off the build machines and out of the repository.
set -euo pipefail

usage() { sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }

public_key() {
  # The raw 32-byte key is the tail of the DER form.
  openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | base64 -w0
  echo
}

# Letters, digits and . _ + - only: written into the manifest's JSON as they are.
plain_name() { [[ "$1" =~ ^[A-Za-z0-9._+-]+$ ]]; }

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
  manifest)
    [ $# -eq 5 ] || usage
    key=$2 product=$3 version=$4 package=$5
    plain_name "$product" || { echo "Mã sản phẩm chỉ được có chữ, số và . _ + -: $product" >&2; exit 1; }
    plain_name "$version" || { echo "Phiên bản chỉ được có chữ, số và . _ + -: $version" >&2; exit 1; }
    [ -f "$package" ] || { echo "Không thấy gói $package." >&2; exit 1; }
    size=$(stat -c %s "$package")
    sha256=$(sha256sum "$package" | cut -d' ' -f1)
    printf '{"product": "%s", "version": "%s", "size": %s, "sha256": "%s"}\n' \
      "$product" "$version" "$size" "$sha256" >"$package.manifest"
    openssl pkeyutl -sign -inkey "$key" -rawin -in "$package.manifest" -out "$package.manifest.sig"
    [ "$(stat -c %s "$package.manifest.sig")" -eq 64 ] || { echo "Chữ ký không đúng 64 byte." >&2; exit 1; }
    openssl pkeyutl -verify -pubin -inkey <(openssl pkey -in "$key" -pubout) -rawin \
      -in "$package.manifest" -sigfile "$package.manifest.sig" >/dev/null
    echo "$package.manifest"
    echo "$package.manifest.sig"
    ;;
  *) usage ;;
esac
