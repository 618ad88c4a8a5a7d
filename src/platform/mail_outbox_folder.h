#pragma once
#include "platform/mail_client.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A mail as the outbox folder keeps it: one folder per mail holding "mail.json" and a
// copy of each attached file, so a mail still leaves as written when its files have
// changed or gone in the meantime, and after a restart.
struct StoredMail {
    struct Attachment {
        QString name; // the file name the receiver sees
        QString file; // the copy inside the mail's folder
    };
    QString id;
    bool refused = false;
    QDateTime created;
    QDateTime due;      // invalid: leaves at once
    QDateTime retry_at; // after a failed attempt: not before this time
    QDateTime refused_at;
    QString error;
    QString to;
    QString cc;
    QString subject;
    QString body;
    std::vector<Attachment> attachments;
};

// The folder of mails waiting to leave and of mails the server refused. Its changes are
// folder renames, so the delivery worker and the outbox window never see half a mail:
// a mail being written is "<.staging-id>", one being sent "<id>.sending", one being
// deleted "<id>.deleting"; a file "<id>.sent" marks a mail that left but whose folder
// could not be removed.
class OutboxFolder {
public:
    explicit OutboxFolder(QString root) : root_(std::move(root)) {}
    const QString& root() const { return root_; }

    // Writes the mail with copies of `files` (paths, in order; the receiver sees their
    // file names). Gives the mail's id in `mail.id`. With `claimed` it lands as being
    // sent, for a mail that leaves at once.
    MailResult add(StoredMail& mail, const QStringList& files, bool claimed);
    // Mails waiting or refused, in no particular order.
    std::vector<StoredMail> list() const;
    std::optional<StoredMail> read(const QString& id) const;
    MailResult remove(const QString& id);

    // --- delivery
    // Takes a waiting mail for sending; false when it is gone or already taken.
    bool claim(const QString& id);
    // Gives a taken mail back as waiting (after a failed attempt) or refused, with its
    // record updated.
    MailResult release(const StoredMail& mail);
    // A taken mail that left, or that is given up: removed. When it cannot be, it stays
    // marked as gone, so that it is never sent again (failure says so).
    MailResult finish(const QString& id);
    // Folder of a mail being sent (its files are there).
    QString sending_dir(const QString& id) const;
    // At start-up: mails left "being sent" by a program that ended go back to waiting;
    // half-written and half-deleted ones go.
    void recover();

private:
    QString entry_dir(const QString& id) const;
    QString root_;
};

// "yyyy-MM-dd HH:mm:ss", the form the mail records keep times in.
QString outbox_time_text(const QDateTime& t);
