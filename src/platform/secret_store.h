#pragma once
#include <QString>

// The per-user protected store for secrets (the AI key, mail passwords): the desktop
// keyring on Linux, the credential store on Windows. Secrets never go anywhere else;
// when the store cannot be used the caller reports it, with no plain-file fall-back.
//
// Calls are synchronous: each waits for the store's answer while the calling thread's
// events keep being processed.
class SecretStore {
public:
    enum class Status {
        Found,   // `secret` holds the value
        Missing, // the store works and holds no entry of that name
        Failed,  // the store could not be used; `error` says why
    };
    struct ReadResult {
        Status status = Status::Missing;
        QString secret;
        QString error;
    };

    virtual ~SecretStore() = default;

    virtual ReadResult read_secret(const QString& name) = 0;
    // Creates or replaces the entry. On failure gives false and the reason in *error.
    virtual bool write_secret(const QString& name, const QString& secret, QString* error = nullptr) = 0;
    // Removes the entry; an entry that is not there counts as removed.
    virtual bool delete_secret(const QString& name, QString* error = nullptr) = 0;
};

// The program's own store ("PelmoraApp" entries in the platform's store).
SecretStore& platform_secret_store();
