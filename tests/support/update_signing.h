/*
 * Makes Ed25519 key pairs with libsodium, signs bytes with them, and builds the one-line JSON
 * manifest that describes a package. The signature covers exact bytes, so changing even a space in
 * a signed manifest invalidates it.
 */
#pragma once
#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <sodium.h>

// An Ed25519 key pair made for one test, signing the way a release is signed: a
// detached signature over the release's manifest.
struct SigningKey {
    QByteArray public_key;
    QByteArray secret_key;

    static SigningKey make()
    {
        // sodium_init() gives 1 when already initialised, so only a negative result is a failure
        // and make() can be called repeatedly.
        if (sodium_init() < 0)
            qFatal("libsodium cannot start");
        SigningKey k;
        k.public_key.resize(crypto_sign_PUBLICKEYBYTES);
        k.secret_key.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(k.public_key.data()),
                            reinterpret_cast<unsigned char*>(k.secret_key.data()));
        return k;
    }

    // Needs a key filled in by make(); libsodium reads the full secret key length from the
    // pointer.
    QByteArray sign(const QByteArray& data) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(data.constData()),
                             static_cast<unsigned long long>(data.size()),
                             reinterpret_cast<const unsigned char*>(secret_key.constData()));
        return signature;
    }
};

// A release's manifest as scripts/update-signing.sh writes it.
inline QByteArray release_manifest(const QString& product, const QString& version, const QByteArray& package)
{
    // For a package holding "abc", size is 3 and sha256 is 64 lowercase hex digits beginning
    // ba7816bf.
    return QStringLiteral("{\"product\": \"%1\", \"version\": \"%2\", \"size\": %3, \"sha256\": \"%4\"}\n")
        .arg(product, version)
        .arg(package.size())
        .arg(QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex()))
        .toUtf8();
}
