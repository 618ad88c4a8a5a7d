#include "support/scripted_prompts.h"

QVariant ScriptedPrompts::take(const QString& kind, const QString& title, const QString& text)
{
    records_.append({kind, title, text});
    if (answers_.isEmpty()) {
        failures_.append(QStringLiteral("unexpected %1 '%2': %3").arg(kind, title, text));
        return {};
    }
    return answers_.takeFirst();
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

bool ScriptedPrompts::question(QWidget*, const QString& title, const QString& text)
{
    return take(QStringLiteral("question"), title, text).toBool();
}

int ScriptedPrompts::choose(QWidget*, const QString& title, const QString& text, const QStringList&)
{
    const QVariant a = take(QStringLiteral("choose"), title, text);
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

QStringList ScriptedPrompts::open_files(QWidget*, const QString& title, const QString& dir, const QString&)
{
    return take(QStringLiteral("open_files"), title, dir).toStringList();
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
