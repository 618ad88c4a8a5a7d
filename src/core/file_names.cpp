/*
 * Turns free text into file names in two stages: safe_stem() settles characters and device names,
 * then unique_path() tries names from fitted_name() until one is free. fitted_name() cuts to
 * length but replaces no characters, so foreign text has to pass safe_stem() first. The character
 * and device rules of Windows apply on both platforms; only the default unit of length differs.
 */
#include "core/file_names.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace file_names {
namespace {

bool is_control(char16_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

bool is_line_or_tab(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r'; }

bool is_forbidden(char16_t c) { return QStringView(u"\\/:*?\"<>|").contains(QChar(c)); }

// Control characters out, forbidden ones made "_", broken surrogate pairs out.
QString cleaned(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A valid pair is copied whole and its second half skipped by the extra ++i; a surrogate
        // that reaches the next branch is therefore unpaired.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (c.isSurrogate()) {
            // Dropped because a lone half has no valid UTF-8 form.
            continue;
        } else if (is_line_or_tab(c.unicode())) {
            // Tested before is_control(), whose range includes these characters: "An\tBinh"
            // becomes "An Binh", not "AnBinh".
            out += QLatin1Char(' ');
        } else if (is_control(c.unicode())) {
            continue;
        } else {
            out += is_forbidden(c.unicode()) ? QLatin1Char('_') : c;
        }
    }
    return out;
}

// Windows drops trailing dots and blanks from a name, so "a." and "a" would be one file.
QString without_trailing_dots_and_blanks(QString text)
{
    while (!text.isEmpty() && (text.back() == QLatin1Char('.') || text.back().isSpace()))
        text.chop(1);
    return text;
}

// Windows opens the device, not a file, for these names whatever follows the first dot.
QString not_a_device(const QString& stem)
{
    // The lookahead demands a dot or the end after optional blanks, so "con.txt" becomes
    // "con_.txt" while "CONSOLE" stays as it is.
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9¹²³]|LPT[0-9¹²³]) *(?=\\.|$)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = device.match(stem);
    if (!m.hasMatch())
        return stem;
    return stem.left(m.capturedLength(1)) + QLatin1Char('_') + stem.mid(m.capturedLength(1));
}

qsizetype length_in(QStringView text, Units units)
{
    return units == Units::Utf16 ? text.size() : text.toUtf8().size();
}

} // namespace

Units native_units()
{
#ifdef Q_OS_WIN
    return Units::Utf16;
#else
    return Units::Utf8Bytes;
#endif
}

QString safe_stem(const QString& text, const QString& fallback)
{
    // Cleaning comes first because it makes spaces out of tabs and line breaks, which the trimming
    // then removes at the ends. `fallback` is returned unchecked.
    const QString stem = without_trailing_dots_and_blanks(cleaned(text).trimmed());
    return stem.isEmpty() ? fallback : not_a_device(stem);
}

QString fitted_name(const QString& stem, const QString& tail, Units units)
{
    // The tail is never cut: ".xlsx" leaves the stem 250 units.
    const qsizetype room = MAX_NAME_LENGTH - length_in(tail, units);
    if (length_in(stem, units) <= room)
        return stem + tail;
    // Cut between graphemes, so a letter keeps its accents and a pair of surrogates stays whole.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, stem);
    qsizetype end = 0;
    // toNextBoundary() gives -1 past the end, which stops the loop. If even the first grapheme is
    // too long, `end` stays 0 and the tail stands alone.
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        if (length_in(QStringView(stem).left(next), units) > room)
            break;
        end = next;
    }
    // The cut may land just after a dot or blank, so the end is trimmed again.
    return without_trailing_dots_and_blanks(stem.left(end)) + tail;
}

QString unique_path(const QString& folder, const QString& stem, const QString& extension, const QStringList& reserved)
{
    const QDir dir(folder);
    // `reserved` is matched as exact text, so its paths must be spelled as dir.filePath() builds
    // them.
    const auto taken = [&](const QString& path) { return QFileInfo::exists(path) || reserved.contains(path); };
    QString path = dir.filePath(fitted_name(stem, extension));
    // The counter belongs to the tail, so a long stem gives way to it: with ".pdf" the stem has
    // 251 units, with "(1).pdf" 248. Were the counter cut instead, the loop could try the same
    // taken path forever.
    for (qint64 n = 1; taken(path); ++n)
        path = dir.filePath(fitted_name(stem, QStringLiteral("(%1)%2").arg(n).arg(extension)));
    return path;
}

bool is_plain_file_name(const QString& name)
{
    // Two dots are refused anywhere in the name, so "a..b.pdf" fails too.
    if (name.isEmpty() || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || is_control(c.unicode()))
            return false;
    return true;
}

} // namespace file_names
