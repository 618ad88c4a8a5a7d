#include "support/scripted_prompts.h"

#include <QTest>

namespace {
void fail_test(const QString& message)
{
    const QByteArray text = message.toUtf8();
    if (QTest::currentTestFunction())
        QTest::qFail(text.constData(), __FILE__, __LINE__);
    else
        qFatal("%s", text.constData());
}
} // namespace

ScriptedPrompts::~ScriptedPrompts() { verify(); }

bool ScriptedPrompts::verify()
{
    if (answers_.isEmpty())
        return true;
    QStringList left;
    for (const Answer& a : answers_)
        left << QStringLiteral("%1 = %2").arg(a.kind, a.value.toString());
    answers_.clear();
    fail_test(QStringLiteral("answers queued but never asked for: %1").arg(left.join(QStringLiteral("; "))));
    return false;
}

QList<ScriptedPrompts::Record> ScriptedPrompts::records_of(const QString& kind) const
{
    QList<Record> out;
    for (const Record& r : records_)
        if (r.kind == kind)
            out.append(r);
    return out;
}

QVariant ScriptedPrompts::take(const QString& kind, const QString& title, const QString& text)
{
    records_.append({kind, title, text});
    if (answers_.isEmpty()) {
        fail_test(QStringLiteral("unexpected %1 '%2': %3").arg(kind, title, text));
        return {};
    }
    if (answers_.first().kind != kind) {
        fail_test(QStringLiteral("%1 '%2' came, but the next answer is for a %3")
                      .arg(kind, title, answers_.first().kind));
        return {};
    }
    return answers_.takeFirst().value;
}

void ScriptedPrompts::information(QWidget*, const QString& title, const QString& text)
{
    records_.append({QStringLiteral("information"), title, text});
}

void ScriptedPrompts::warning(QWidget*, const QString& title, const QString& text)
{
    records_.append({QStringLiteral("warning"), title, text});
}

void ScriptedPrompts::critical(QWidget*, const QString& title, const QString& text)
{
    records_.append({QStringLiteral("critical"), title, text});
}

void ScriptedPrompts::notice(QWidget*, const QString& title, const QString& text)
{
    records_.append({QStringLiteral("notice"), title, text});
}

void ScriptedPrompts::report(QWidget*, Icon icon, const QString& title, const Summary& summary)
{
    const QString kind = icon == Icon::Information ? QStringLiteral("information")
                         : icon == Icon::Warning   ? QStringLiteral("warning")
                                                   : QStringLiteral("critical");
    records_.append({kind, title, summary.text, summary.detail});
}

bool ScriptedPrompts::question(QWidget*, const QString& title, const QString& text, SafeAnswer safe)
{
    const QVariant a = take(QStringLiteral("question"), title, text);
    records_.last().safe = safe;
    return a.toBool();
}

int ScriptedPrompts::choose(QWidget*, const QString& title, const QString& text, const QStringList&, Tone tone)
{
    const QVariant a = take(QStringLiteral("choose"), title, text);
    records_.last().information_tone = tone == Tone::Information;
    return a.isValid() ? a.toInt() : -1;
}

std::optional<QString> ScriptedPrompts::get_text(QWidget*, const QString& title, const QString& label,
                                                 const QString& initial)
{
    const QVariant a = take(QStringLiteral("get_text"), title, label);
    records_.last().initial = initial;
    if (!a.isValid())
        return std::nullopt;
    return a.toString();
}

QString ScriptedPrompts::open_file(QWidget*, const QString& title, const QString& dir, const QString&)
{
    return take(QStringLiteral("open_file"), title, dir).toString();
}

QStringList ScriptedPrompts::open_files(QWidget*, const QString& title, const QString& dir, const QString&,
                                        bool read_only)
{
    const QStringList answer = take(QStringLiteral("open_files"), title, dir).toStringList();
    records_.last().read_only = read_only;
    return answer;
}

QString ScriptedPrompts::save_file(QWidget*, const QString& title, const QString& path, const QString&)
{
    return take(QStringLiteral("save_file"), title, path).toString();
}

QString ScriptedPrompts::existing_directory(QWidget*, const QString& title, const QString& dir)
{
    return take(QStringLiteral("existing_directory"), title, dir).toString();
}

std::optional<QString> ScriptedPrompts::color(QWidget*, const QString& title, const QString& initial)
{
    const QVariant a = take(QStringLiteral("color"), title, initial);
    if (!a.isValid())
        return std::nullopt;
    return a.toString();
}
