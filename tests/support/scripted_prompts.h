#pragma once
#include "actions/prompts.h"

#include <QList>
#include <QVariant>

// Prompts for tests: each prompt takes the next queued answer and is recorded.
// A prompt nobody queued an answer for, or an answer of the wrong kind, fails the
// test (QFAIL-style message in failures()); leftover answers are reported by
// verify_all_used().
//
// Answers: question -> bool; choose -> int; get_text/color -> QString or QVariant()
// for Cancel; file dialogs -> QString / QStringList ("" for Cancel); message boxes
// take no answer.
class ScriptedPrompts : public Prompts {
public:
    struct Record {
        QString kind; // "information", "warning", "critical", "question", "choose", "get_text", ...
        QString title;
        QString text;
        QString initial = {}; // the prefilled text of a get_text
    };

    void queue(const QVariant& answer) { answers_.append(answer); }
    const QList<Record>& records() const { return records_; }
    const QStringList& failures() const { return failures_; }
    // True when every queued answer was used and nothing unexpected came.
    bool verify_all_used() const { return answers_.isEmpty() && failures_.isEmpty(); }
    Record last() const { return records_.isEmpty() ? Record{} : records_.last(); }
    void clear() { records_.clear(); answers_.clear(); failures_.clear(); }

    void information(QWidget*, const QString& title, const QString& text) override;
    void warning(QWidget*, const QString& title, const QString& text) override;
    void critical(QWidget*, const QString& title, const QString& text) override;
    bool question(QWidget*, const QString& title, const QString& text) override;
    int choose(QWidget*, const QString& title, const QString& text, const QStringList& buttons) override;
    std::optional<QString> get_text(QWidget*, const QString& title, const QString& label,
                                    const QString& initial) override;
    QString open_file(QWidget*, const QString& title, const QString& dir, const QString& filter) override;
    QStringList open_files(QWidget*, const QString& title, const QString& dir, const QString& filter) override;
    QString save_file(QWidget*, const QString& title, const QString& path, const QString& filter) override;
    QString existing_directory(QWidget*, const QString& title, const QString& dir) override;
    std::optional<QString> color(QWidget*, const QString& title, const QString& initial) override;

private:
    QVariant take(const QString& kind, const QString& title, const QString& text);

    QList<QVariant> answers_;
    QList<Record> records_;
    QStringList failures_;
};
