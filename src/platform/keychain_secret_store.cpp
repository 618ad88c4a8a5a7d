/*
 * Keeps secrets in the system key store by running QtKeychain's asynchronous jobs as blocking
 * calls. Reading, writing and deleting build a job on service_, set its key, pass it to run_to_end
 * and turn the job's error code into a status or a bool. One static store serves the whole
 * process.
 */
#include "platform/keychain_secret_store.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>

namespace {

// Runs a job to its end; QtKeychain only answers through its finished signal.
void run_to_end(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    bool done = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&done, &loop] {
        done = true;
        loop.quit();
    });
    // A job may finish inside start(); entering the loop after that would wait for a signal
    // already sent, so done is tested first.
    job.start();
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

QString job_error(const QKeychain::Job& job)
{
    const QString text = job.errorString();
    return text.isEmpty() ? QStringLiteral("lỗi kho khóa bảo mật (mã %1)").arg(int(job.error())) : text;
}

} // namespace

SecretStore::ReadResult KeychainSecretStore::read_secret(const QString& name)
{
    QKeychain::ReadPasswordJob job(service_);
    job.setKey(name);
    run_to_end(job);
    ReadResult result;
    switch (job.error()) {
    case QKeychain::NoError:
        result.status = Status::Found;
        result.secret = job.textData();
        break;
    // A missing entry is an answer, not a failure, and carries no error text.
    case QKeychain::EntryNotFound:
        result.status = Status::Missing;
        break;
    default:
        result.status = Status::Failed;
        result.error = job_error(job);
        break;
    }
    return result;
}

bool KeychainSecretStore::write_secret(const QString& name, const QString& secret, QString* error)
{
    QKeychain::WritePasswordJob job(service_);
    job.setKey(name);
    job.setTextData(secret);
    run_to_end(job);
    if (job.error() == QKeychain::NoError)
        return true;
    if (error)
        *error = job_error(job);
    return false;
}

bool KeychainSecretStore::delete_secret(const QString& name, QString* error)
{
    QKeychain::DeletePasswordJob job(service_);
    job.setKey(name);
    run_to_end(job);
    // Deleting an entry that is not there succeeds, so a delete can be repeated.
    if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound)
        return true;
    if (error)
        *error = job_error(job);
    return false;
}

SecretStore& platform_secret_store()
{
    static KeychainSecretStore store(QStringLiteral("PelmoraApp"));
    return store;
}
