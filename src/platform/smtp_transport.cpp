/*
 * Turns a stored mail into one libcurl SMTP transfer and reports whether it went, was refused for
 * good or may be tried again. Recipient text is split, checked and built into both the visible
 * headers and the envelope by the same helpers that recipients_problem uses, so a mail accepted
 * when it is stored passes the same test when it is sent. Sending and the connection check share
 * server_handle for address, TLS and login, and outcome_of for reading the result. The functions
 * keep no state between calls apart from constant patterns, so each transfer has its own handle.
 */
#include "platform/smtp_transport.h"

#include "core/transport_errors.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include <curl/curl.h>

#include <memory>

namespace {
constexpr long CONNECT_TIMEOUT_S = 20;
// Generous enough for large attachments on a slow line.
constexpr long TRANSFER_TIMEOUT_S = 600;

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;
using MimePtr = std::unique_ptr<curl_mime, MimeDeleter>;

// curl_slist_append returns the head of the list, which is the old pointer once the list has an
// entry. Ownership is therefore released before reset(), which would otherwise free the list it is
// about to hold. On failure the list stays as it was.
void append(SlistPtr& list, const QByteArray& line)
{
    curl_slist* grown = curl_slist_append(list.get(), line.constData());
    if (grown) {
        (void)list.release();
        list.reset(grown);
    }
}

QString one_line(const QString& text)
{
    QString s = text;
    // The pair goes first, so a Windows line break becomes one space and not two. Header values
    // pass through here because a break inside one would end it and start another header line.
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

bool is_plain_ascii(const QString& text)
{
    // Printable ASCII only; a tab or other control character counts as not plain and leads to
    // encoding.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// Prepares a handle for the configured server: address, TLS, certificate checks and login.
CurlPtr server_handle(const SmtpLogin& login, char* error_buffer)
{
    CurlPtr curl(curl_easy_init());
    if (!curl)
        return curl;
    const MailServerSettings& s = login.server;
    const bool implicit_tls = s.security == QLatin1String(MAIL_SECURITY_TLS);
    const QByteArray url = (implicit_tls ? QByteArrayLiteral("smtps://") : QByteArrayLiteral("smtp://")) +
                           QUrl::toAce(s.host) + ':' + QByteArray::number(s.port);
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // libcurl keeps this pointer, so the caller's buffer has to live as long as the handle is
    // used. String options such as the URL are copied, which is why temporaries will do for them.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
    // Keeps libcurl from using signals for timeouts, which is needed because transfers also run on
    // worker threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, CONNECT_TIMEOUT_S);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, TRANSFER_TIMEOUT_S);
    // The login never travels unencrypted: STARTTLS is required, not tried.
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!s.ca_file.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, QFile::encodeName(s.ca_file).constData());
    if (!s.user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, s.user.toUtf8().constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, login.password.toUtf8().constData());
    }
    return curl;
}

// Sorts a result into ok, refused or retry later. A 550 reply is refused; a 451 reply, or no
// connection at all, is not, so a delivery round tries again. A 535 reply that libcurl reports as
// a denied login also stays retryable.
SmtpOutcome outcome_of(CURL* c, CURLcode code, const char* error_buffer)
{
    SmtpOutcome out;
    if (code == CURLE_OK) {
        out.ok = true;
        return out;
    }
    long response = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response);
    // libcurl's detailed text is preferred; the buffer is empty when it wrote none, and then the
    // general text for the code is used.
    out.error = transport_errors::told(transport_errors::from_curl(code),
                                       QString::fromUtf8(error_buffer[0] ? error_buffer : curl_easy_strerror(code)));
    // The server's last reply tells only when it refused something; a greeting (220)
    // before a failed handshake would read as the cause.
    if (response >= 400)
        out.error += QStringLiteral(" (mã %1)").arg(response);
    // A failed login is the account's fault, not the mail's: it may go later.
    out.refused = response >= 500 && response < 600 && code != CURLE_LOGIN_DENIED;
    return out;
}

QByteArray rfc2822_date(const QDateTime& date)
{
    // Minutes from UTC: 25200 seconds gives 420 and "+0700"; -12600 gives -210 and "-0330". The
    // sign is written separately so that the division and remainder work on a positive number.
    const int offset = date.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
    // The C locale keeps day and month names in English, as mail headers require, whatever the
    // user's language.
    return (QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + zone).toLatin1();
}

// "Name <a@b>" with the name encoded when it needs to be; a bare address as it is.
QByteArray header_address(const QString& entry, const QString& address)
{
    const int open = int(entry.indexOf(QLatin1Char('<')));
    QString name = open > 0 ? entry.left(open).trimmed() : QString();
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    if (name.isEmpty())
        return address.toUtf8();
    return encode_header_text(name) + " <" + address.toUtf8() + '>';
}

// One To or Cc field in two forms: `header` is the text readers see, `envelope` the bare addresses
// given to the server. A non-empty `bad` is the first entry that is not an address, and the other
// two are then incomplete.
struct AddressList {
    QByteArray header;
    QStringList envelope;
    QString bad;
};

AddressList address_list(const QString& text)
{
    AddressList out;
    for (const QString& entry : split_addresses(text)) {
        const QString address = envelope_address(entry);
        if (address.isEmpty()) {
            out.bad = entry;
            return out;
        }
        if (!out.header.isEmpty())
            out.header += ", ";
        out.header += header_address(entry, address);
        out.envelope << address;
    }
    return out;
}
} // namespace

QStringList split_addresses(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[;,]"));
    QStringList out;
    for (const QString& piece : one_line(text).split(separators))
        if (!piece.trimmed().isEmpty())
            out << piece.trimmed();
    return out;
}

// Gives the bare address of one entry, or an empty string when the entry is not valid.
QString envelope_address(const QString& entry)
{
    QString address = entry.trimmed();
    const int open = int(address.lastIndexOf(QLatin1Char('<')));
    if (open >= 0) {
        if (!address.endsWith(QLatin1Char('>')))
            return {};
        // A name before the address is plain words or quoted: one holding an address or
        // a colon is a cell that says something else.
        const QString name = address.left(open).trimmed();
        static const QRegularExpression specials(QStringLiteral(R"([@:<>\[\]\\])"));
        const bool quoted = name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'));
        if (!quoted && name.contains(specials))
            return {};
        address = address.mid(open + 1, address.size() - open - 2).trimmed();
    }
    // Checks the shape only: one "@" with text on both sides and no spaces, brackets or
    // separators. Letters outside ASCII pass.
    static const QRegularExpression plain(QStringLiteral(R"(^[^\s<>()\[\],;:"@]+@[^\s<>()\[\],;:"@]+$)"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    return plain.match(address).hasMatch() ? address : QString();
}

QByteArray encode_header_text(const QString& text)
{
    const QString line = one_line(text);
    // Text holding "=?" is encoded even when plain, since a mail reader could take it for an
    // encoded word and decode it.
    if (is_plain_ascii(line) && !line.contains(QLatin1String("=?")))
        return line.toLatin1();
    // Encoded words of at most 45 bytes of UTF-8 (60 characters of Base64) each, never
    // cutting a character, folded onto lines of their own.
    QByteArray out;
    QByteArray chunk;
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (int i = 0; i < line.size(); ++i) {
        // A character outside the basic plane takes two QChars; both are converted together, as
        // half a pair has no valid UTF-8 form.
        const int width = line[i].isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
        const QByteArray bytes = line.mid(i, width).toUtf8();
        i += width - 1;
        // 45 is a multiple of 3, so a full chunk becomes Base64 without padding. With the 12
        // characters around it a word has at most 72, under the limit of 75 for encoded words.
        // Fifteen 3-byte letters such as "ế" fill one word and the sixteenth starts the next.
        if (chunk.size() + bytes.size() > 45)
            flush();
        chunk += bytes;
    }
    flush();
    return out;
}

QByteArray attachment_disposition(const QString& name)
{
    const QString clean = one_line(name);
    if (is_plain_ascii(clean) && !clean.contains(QLatin1Char('"')) && !clean.contains(QLatin1Char('\\')))
        return "attachment; filename=\"" + clean.toLatin1() + '"';
    // A quote or backslash would need escaping in the quoted form, so such names take the
    // percent-encoded one too. The characters listed may stand unencoded in this form: "báo
    // cáo.pdf" becomes "b%C3%A1o%20c%C3%A1o.pdf".
    return "attachment; filename*=UTF-8''" + clean.toUtf8().toPercentEncoding("!#$&+^`|");
}

// Empty when the mail can be addressed. Bad entries in either field are reported before a missing
// recipient, and Cc alone is not enough.
QString recipients_problem(const QString& to, const QString& cc)
{
    const AddressList to_list = address_list(to);
    const AddressList cc_list = address_list(cc);
    for (const AddressList* list : {&to_list, &cc_list})
        if (!list->bad.isEmpty())
            return QStringLiteral("địa chỉ email không hợp lệ: %1").arg(list->bad);
    if (to_list.envelope.isEmpty())
        return QStringLiteral("không có địa chỉ người nhận");
    return {};
}

SmtpOutcome smtp_check(const SmtpLogin& login)
{
    char error_buffer[CURL_ERROR_SIZE] = {};
    CurlPtr curl = server_handle(login, error_buffer);
    if (!curl)
        return {false, false, QStringLiteral("không khởi tạo được kết nối")};
    // Connecting an SMTP handle runs the greeting, STARTTLS and the login.
    curl_easy_setopt(curl.get(), CURLOPT_CONNECT_ONLY, 1L);
    const CURLcode code = curl_easy_perform(curl.get());
    SmtpOutcome out = outcome_of(curl.get(), code, error_buffer);
    // No mail was offered here, so a 5xx reply says nothing about one.
    out.refused = false;
    return out;
}

// Builds and sends one mail, blocking until the transfer ends. The lists, the MIME tree and the
// error buffer are locals that libcurl reads during curl_easy_perform, so they have to stay alive
// until it returns.
SmtpOutcome smtp_send(const SmtpLogin& login, const StoredMail& mail, const QString& files_dir, const QDateTime& date)
{
    const QString sender = envelope_address(login.server.sender);
    // A bad sender is a matter of settings, so the mail stays retryable; bad recipients belong to
    // the mail itself and make it refused.
    if (sender.isEmpty())
        return {false, false, QStringLiteral("địa chỉ người gửi không hợp lệ: %1").arg(login.server.sender)};
    if (const QString problem = recipients_problem(mail.to, mail.cc); !problem.isEmpty())
        return {false, true, problem};
    const AddressList to = address_list(mail.to);
    const AddressList cc = address_list(mail.cc);

    char error_buffer[CURL_ERROR_SIZE] = {};
    CurlPtr curl = server_handle(login, error_buffer);
    if (!curl)
        return {false, false, QStringLiteral("không khởi tạo được kết nối")};
    CURL* c = curl.get();

    const QByteArray from = '<' + sender.toUtf8() + '>';
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    SlistPtr recipients;
    // Cc addresses join the envelope here; the Cc header alone would deliver nothing to them.
    for (const QString& address : to.envelope + cc.envelope)
        append(recipients, '<' + address.toUtf8() + '>');
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());

    SlistPtr headers;
    const QString domain = sender.section(QLatin1Char('@'), 1);
    append(headers, "Date: " + rfc2822_date(date));
    append(headers, "From: " + sender.toUtf8());
    append(headers, "To: " + to.header);
    if (!cc.header.isEmpty())
        append(headers, "Cc: " + cc.header);
    append(headers, "Subject: " + encode_header_text(mail.subject));
    // A new id for each attempt, under the sender's domain in ASCII form.
    append(headers, "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' +
                        QUrl::toAce(domain) + '>');
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    MimePtr mime(curl_mime_init(c));
    curl_mimepart* text = curl_mime_addpart(mime.get());
    QString body = mail.body;
    // Line breaks are first brought to "\n" and then expanded, so "a\r\nb\nc" becomes
    // "a\r\nb\r\nc" with no break doubled.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    body.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    const QByteArray body_bytes = body.toUtf8();
    curl_mime_data(text, body_bytes.constData(), size_t(body_bytes.size()));
    curl_mime_type(text, "text/plain; charset=UTF-8");
    // Base64 keeps long lines and UTF-8 bytes within what a mail server accepts.
    curl_mime_encoder(text, "base64");

    const QMimeDatabase types;
    for (const StoredMail::Attachment& a : mail.attachments) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        // Reads the copy in the mail's folder (a.file), while the receiver sees a.name.
        const QByteArray path = QFile::encodeName(QDir(files_dir).filePath(a.file));
        // Only attaches the path; the content is read during the transfer. A copy that cannot be
        // read leaves the mail retryable, not refused.
        if (curl_mime_filedata(part, path.constData()) != CURLE_OK)
            return {false, false, QStringLiteral("không đọc được file đính kèm %1").arg(a.name)};
        // curl_mime_filedata also sets the file name from the path; it is cleared so that only the
        // header built below names the file.
        curl_mime_filename(part, nullptr);
        // Judged by the name's extension alone, as a.name is not a path that could be opened.
        curl_mime_type(part, types.mimeTypeForFile(a.name, QMimeDatabase::MatchExtension).name().toLatin1().constData());
        curl_mime_encoder(part, "base64");
        SlistPtr disposition;
        append(disposition, "Content-Disposition: " + attachment_disposition(a.name));
        // The last argument hands the list over to the part, hence release(); keeping it in the
        // pointer would free it twice.
        curl_mime_headers(part, disposition.release(), 1);
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

    const CURLcode code = curl_easy_perform(c);
    return outcome_of(c, code, error_buffer);
}
