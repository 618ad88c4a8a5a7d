#pragma once
#include "platform/secret_store.h"

// The secret store through QtKeychain: the Secret Service (gnome-keyring, KWallet) on
// Linux, the Windows credential store on Windows. Entries are grouped under `service`.
// QtKeychain's plain-text fall-back stays off: a store that cannot be reached is a
// failure the caller reports.
class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString service) : service_(std::move(service)) {}

    const QString& service() const { return service_; }

    ReadResult read_secret(const QString& name) override;
    bool write_secret(const QString& name, const QString& secret, QString* error = nullptr) override;
    bool delete_secret(const QString& name, QString* error = nullptr) override;

private:
    QString service_;
};
