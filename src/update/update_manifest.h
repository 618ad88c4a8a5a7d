#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

// The signed manifest of a release. The latest-version record is not signed, so it only
// names the release; what the install rests on (product, version, the package's size and
// SHA-256) comes from the manifest, served beside the package with its Ed25519
// signature and checked before the package is downloaded:
//
//   <download_url>.manifest       {"product": "Kestrom.Varnelle", "version": "1.0.40",
//                                  "size": 1234567, "sha256": "<64 hex digits>"}
//   <download_url>.manifest.sig   64 bytes, detached signature over the manifest's bytes
//
// So a record that offers a newer version cannot point at an older, genuinely signed
// package: that package's manifest names its own version.

struct UpdateManifest {
    QString product;
    QString version;
    qint64 size = 0;
    QByteArray sha256; // 32 bytes
};

QString manifest_path(const QString& download_url);           // + ".manifest"
QString manifest_signature_path(const QString& download_url); // + ".manifest.sig"

// The manifest in `text` when `signature` signs exactly these bytes under `public_key`
// (32 bytes) and it has every field in its form; nothing, with *error, otherwise. The
// signature is checked before the text is read.
std::optional<UpdateManifest> read_signed_manifest(const QByteArray& text, const QByteArray& signature,
                                                   const QByteArray& public_key, QString* error);

// Only the form of a manifest, its signature left to the caller.
std::optional<UpdateManifest> parse_manifest(const QByteArray& text, QString* error);

// The manifest is for `product_id`, names the version the server offered and is newer
// than `current_version`. False with *error otherwise.
bool manifest_fits_offer(const UpdateManifest& manifest, const QString& product_id, const QString& offered_version,
                         const QString& current_version, QString* error);

// The file at `package_path` has the manifest's size and SHA-256. False with *error
// otherwise.
bool package_matches_manifest(const QString& package_path, const UpdateManifest& manifest, QString* error);
