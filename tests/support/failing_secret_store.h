#pragma once
#include "platform/secret_store.h"

#include <QStringList>

// Fault injection: a secret store that cannot be reached, as the real one is without a
// session bus or with a locked keyring. Every call fails with `error` and is recorded.
class FailingSecretStore : public SecretStore {
public:
    ReadResult read_secret(const QString& name) override
    {
        calls << QStringLiteral("read ") + name;
        return {Status::Failed, {}, error};
    }
    bool write_secret(const QString& name, const QString&, QString* out) override
    {
        calls << QStringLiteral("write ") + name;
        if (out)
            *out = error;
        return false;
    }
    bool delete_secret(const QString& name, QString* out) override
    {
        calls << QStringLiteral("delete ") + name;
        if (out)
            *out = error;
        return false;
    }

    QString error = QStringLiteral("The name org.freedesktop.secrets was not provided by any .service files");
    QStringList calls;
};
