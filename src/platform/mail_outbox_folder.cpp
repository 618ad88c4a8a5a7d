/*
 * Keeps outgoing mails on disk, one folder per mail under root_, with the mail's state carried by
 * the folder's name. A bare id is a waiting or refused mail; a prefix or suffix marks one being
 * built, sent or deleted. Every change of state is a folder rename, so two parties after the same
 * mail cannot both get it. A delivery takes a mail with claim() and hands it back with release()
 * or ends it with finish(). recover() returns claimed folders to the waiting ones, so it must run
 * before anything is claimed.
 */
#include "platform/mail_outbox_folder.h"

#include "core/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {
const QString MAIL_FILE = QStringLiteral("mail.json");
const QString SENDING = QStringLiteral(".sending");
const QString DELETING = QStringLiteral(".deleting");
const QString STAGING = QStringLiteral(".staging-");
// Unlike the other endings, this one names an empty file beside the mail's folder, not the folder
// itself.
const QString SENT = QStringLiteral(".sent");
// The text holds neither milliseconds nor a zone and is read back as local time, so the times
// stored must be local to return unchanged.
const QString TIME_FORMAT = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Text that does not fit the format gives an invalid QDateTime, which outbox_time_text() writes
// back as an empty string.
QDateTime time_of(const ordered_json& v, const char* key)
{
    return QDateTime::fromString(json_text(v, key), TIME_FORMAT);
}

ordered_json to_json(const StoredMail& m)
{
    ordered_json v = ordered_json::object();
    v["id"] = to_std(m.id);
    v["state"] = m.refused ? "refused" : "pending";
    v["created"] = to_std(outbox_time_text(m.created));
    v["due"] = to_std(outbox_time_text(m.due));
    v["retry_at"] = to_std(outbox_time_text(m.retry_at));
    v["refused_at"] = to_std(outbox_time_text(m.refused_at));
    v["error"] = to_std(m.error);
    v["to"] = to_std(m.to);
    v["cc"] = to_std(m.cc);
    v["subject"] = to_std(m.subject);
    v["body"] = to_std(m.body);
    ordered_json files = ordered_json::array();
    for (const StoredMail::Attachment& a : m.attachments)
        files.push_back({{"name", to_std(a.name)}, {"file", to_std(a.file)}});
    v["attachments"] = std::move(files);
    return v;
}

std::optional<StoredMail> from_json(const ordered_json& v)
{
    if (!v.is_object())
        return std::nullopt;
    StoredMail m;
    m.id = json_text(v, "id");
    // Any state other than "refused" is read as pending.
    m.refused = json_text(v, "state") == QLatin1String("refused");
    m.created = time_of(v, "created");
    m.due = time_of(v, "due");
    m.retry_at = time_of(v, "retry_at");
    m.refused_at = time_of(v, "refused_at");
    m.error = json_text(v, "error");
    m.to = json_text(v, "to");
    m.cc = json_text(v, "cc");
    m.subject = json_text(v, "subject");
    m.body = json_text(v, "body");
    if (const auto it = v.find("attachments"); it != v.end() && it->is_array())
        for (const ordered_json& a : *it) {
            const QString file = json_text(a, "file");
            // Only a plain name inside the mail's own folder.
            if (file.isEmpty() || file.contains(QLatin1Char('/')) || file.contains(QLatin1Char('\\')) ||
                file.startsWith(QLatin1Char('.')))
                continue;
            m.attachments.push_back({json_text(a, "name"), file});
        }
    return m;
}

std::optional<StoredMail> read_mail_file(const QString& dir)
{
    const settings_file::ReadResult r = settings_file::read(QDir(dir).filePath(MAIL_FILE));
    if (!r.ok)
        return std::nullopt;
    return from_json(r.value);
}

// The 17 digits of UTC time come first, so sorting by name puts mails in order of creation; the 12
// random hex digits tell apart mails made in the same millisecond. An id must stay free of dots to
// pass is_plain_id().
QString new_id()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz")) + QLatin1Char('-') +
           QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Refusing dots and slashes keeps an id inside root_ and also shuts out the working folders: "abc"
// passes, "abc.sending" does not.
bool is_plain_id(const QString& id)
{
    return !id.isEmpty() && !id.startsWith(QLatin1Char('.')) && !id.contains(QLatin1Char('/')) &&
           !id.contains(QLatin1Char('\\')) && !id.contains(QLatin1Char('.'));
}
} // namespace

QString outbox_time_text(const QDateTime& t) { return t.isValid() ? t.toString(TIME_FORMAT) : QString(); }

QString OutboxFolder::entry_dir(const QString& id) const { return QDir(root_).filePath(id); }

QString OutboxFolder::sending_dir(const QString& id) const { return QDir(root_).filePath(id + SENDING); }

// Builds the mail in a staging folder and renames it at the end, so list() never meets a
// half-written one. The caller's mail receives its new id and attachment list. With claimed set,
// the mail goes straight to the sending name: no claim() can take it, and the caller owes it a
// release() or finish().
MailResult OutboxFolder::add(StoredMail& mail, const QStringList& files, bool claimed)
{
    if (!QDir().mkpath(root_))
        return MailResult::failure(QStringLiteral("không tạo được thư mục Outbox %1").arg(root_));
    mail.id = new_id();
    const QString staging = QDir(root_).filePath(STAGING + mail.id);
    if (!QDir().mkpath(staging))
        return MailResult::failure(QStringLiteral("không tạo được thư mục %1").arg(staging));
    const auto fail = [&](const QString& why) {
        QDir(staging).removeRecursively();
        return MailResult::failure(why);
    };
    mail.attachments.clear();
    for (int i = 0; i < files.size(); ++i) {
        // Numbered copies keep files of the same name apart: two files called report.pdf become
        // file-0 and file-1, and the JSON keeps the name to show.
        const QString copy = QStringLiteral("file-%1").arg(i);
        if (!QFile::copy(files[i], QDir(staging).filePath(copy)))
            return fail(QStringLiteral("không đọc được file đính kèm %1").arg(files[i]));
        mail.attachments.push_back({QFileInfo(files[i]).fileName(), copy});
    }
    QString error;
    if (!settings_file::write(QDir(staging).filePath(MAIL_FILE), to_json(mail), &error))
        return fail(QStringLiteral("không ghi được email vào Outbox: %1").arg(error));
    const QString target = claimed ? sending_dir(mail.id) : entry_dir(mail.id);
    if (!QDir().rename(staging, target))
        return fail(QStringLiteral("không ghi được email vào Outbox %1").arg(root_));
    return MailResult::success();
}

std::vector<StoredMail> OutboxFolder::list() const
{
    std::vector<StoredMail> mails;
    const QStringList names = QDir(root_).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        if (!is_plain_id(name))
            continue;
        if (auto m = read_mail_file(entry_dir(name))) {
            // The folder name wins over the id in the JSON, because later calls build their paths
            // from this id.
            m->id = name;
            mails.push_back(std::move(*m));
        }
    }
    return mails;
}

// Finds only mails under their bare id; a claimed one gives nullopt.
std::optional<StoredMail> OutboxFolder::read(const QString& id) const
{
    if (!is_plain_id(id))
        return std::nullopt;
    auto m = read_mail_file(entry_dir(id));
    if (m)
        m->id = id;
    return m;
}

MailResult OutboxFolder::remove(const QString& id)
{
    if (!is_plain_id(id) || !QFileInfo(entry_dir(id)).isDir()) {
        if (QFileInfo(sending_dir(id)).isDir())
            return MailResult::failure(QStringLiteral("Email đang được gửi, không xóa được nữa."));
        return MailResult::failure(QStringLiteral("Email không còn trong Outbox."));
    }
    // The rename takes the mail away from the delivery first; a mail it took already
    // cannot be renamed.
    const QString doomed = QDir(root_).filePath(id + DELETING);
    if (!QDir().rename(entry_dir(id), doomed))
        return MailResult::failure(QStringLiteral("Email đang được gửi, không xóa được nữa."));
    QDir(doomed).removeRecursively();
    return MailResult::success();
}

// The rename works for one caller only: a second claim, or a remove() that comes later, finds the
// folder gone and fails.
bool OutboxFolder::claim(const QString& id)
{
    return is_plain_id(id) && QDir().rename(entry_dir(id), sending_dir(id));
}

// Writes the mail's new state while the folder is still claimed, then renames it, so list() sees
// the mail only with that state. On failure the folder keeps its sending name until recover().
MailResult OutboxFolder::release(const StoredMail& mail)
{
    QString error;
    if (!settings_file::write(QDir(sending_dir(mail.id)).filePath(MAIL_FILE), to_json(mail), &error))
        return MailResult::failure(error);
    if (!QDir().rename(sending_dir(mail.id), entry_dir(mail.id)))
        return MailResult::failure(QStringLiteral("không trả được email về Outbox %1").arg(root_));
    return MailResult::success();
}

// For a mail that must not go out again. A failure here concerns the leftover folder, not the
// sending.
MailResult OutboxFolder::finish(const QString& id)
{
    // Renamed before it is removed: a removal stopped half way (a file held open by
    // another program) leaves a mail being deleted, which recover() never sends again.
    const QString doomed = QDir(root_).filePath(id + DELETING);
    if (QDir().rename(sending_dir(id), doomed)) {
        QDir(doomed).removeRecursively();
        return MailResult::success();
    }
    // The folder stays as it is; a mark beside it keeps recover() from giving it back.
    QFile mark(QDir(root_).filePath(id + SENT));
    if (mark.open(QIODevice::WriteOnly))
        return MailResult::failure(QStringLiteral("không xóa được thư mục %1 khỏi Outbox; email sẽ không được gửi lại")
                                       .arg(sending_dir(id)));
    return MailResult::failure(QStringLiteral("không xóa được thư mục %1 khỏi Outbox, email có thể được gửi lại khi "
                                              "mở lại chương trình — hãy xóa thư mục này")
                                   .arg(sending_dir(id)));
}

void OutboxFolder::recover()
{
    QDir root(root_);
    const QStringList names = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : names) {
        const QString path = root.filePath(name);
        // A staging folder never became a mail, and a deleting one is already given up, so both
        // can go.
        if (name.startsWith(STAGING) || name.endsWith(DELETING)) {
            QDir(path).removeRecursively();
        } else if (name.endsWith(SENDING)) {
            // For example, "abc.sending" loses 8 characters and leaves "abc".
            const QString id = name.chopped(SENDING.size());
            // Without a mark the mail goes back to waiting. With one, the folder is removed first
            // and the mark only after that succeeds; otherwise the next recover() would take the
            // remaining folder for an unsent mail.
            if (!root.exists(id + SENT))
                QDir().rename(path, entry_dir(id));
            else if (QDir(path).removeRecursively())
                root.remove(id + SENT);
        }
    }
    // Marks whose mail went meanwhile.
    for (const QString& mark : root.entryList({QLatin1Char('*') + SENT}, QDir::Files | QDir::Hidden))
        if (!root.exists(mark.chopped(SENT.size()) + SENDING))
            root.remove(mark);
}
