#pragma once
#include "actions/prompts.h"

#include <QList>
#include <QVariant>

#include <optional>

// Prompts for tests. Every question and dialog takes the next answer the test queued,
// which must be of the same kind; message boxes and notices take none. All prompts are
// recorded. The test fails when a question comes that no answer was queued for, when
// the queued answer is of another kind, and when a queued answer is left unused at the
// end of the test (checked when the prompts are destroyed, or by verify()).
class ScriptedPrompts : public Prompts {
public:
    struct Record {
        QString kind; // "information", "warning", "critical", "notice", "question", "choose", ...
        QString title;
        QString text;
        QString detail = {};    // the full list of a report, when its text shows only the first items
        QString initial = {};   // the prefilled text of a get_text
        bool read_only = false; // a file dialog offered no creating, renaming or deleting
        bool information_tone = false; // a choice shown as information rather than a warning
        // The safe answer of a question: the default button and what Escape gives.
        std::optional<Prompts::SafeAnswer> safe = {};
    };

    ScriptedPrompts() = default;
    ScriptedPrompts(const ScriptedPrompts&) = delete;
    ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;
    ~ScriptedPrompts() override;

    // --- answers, in the order the prompts will come
    void answer_question(bool yes) { push("question", yes); }
    void answer_choice(int button) { push("choose", button); }        // -1: closed
    void answer_text(const std::optional<QString>& text) { push("get_text", optional_value(text)); }
    void answer_open_file(const QString& path) { push("open_file", path); } // "": Cancel
    void answer_open_files(const QStringList& paths) { push("open_files", paths); }
    void answer_save_file(const QString& path) { push("save_file", path); }
    void answer_directory(const QString& path) { push("existing_directory", path); }
    void answer_color(const std::optional<QString>& color) { push("color", optional_value(color)); }

    const QList<Record>& records() const { return records_; }
    Record last() const { return records_.isEmpty() ? Record{} : records_.last(); }
    // Records of one kind, in order.
    QList<Record> records_of(const QString& kind) const;
    int pending_answers() const { return int(answers_.size()); }
    // Fails the running test when an answer was left unused; drops the leftovers.
    bool verify();
    void clear_records() { records_.clear(); }

    void information(QWidget*, const QString& title, const QString& text) override;
    void warning(QWidget*, const QString& title, const QString& text) override;
    void critical(QWidget*, const QString& title, const QString& text) override;
    void notice(QWidget*, const QString& title, const QString& text) override;
    // Recorded as an "information", "warning" or "critical" by its icon.
    void report(QWidget*, Icon icon, const QString& title, const Summary& summary) override;
    bool question(QWidget*, const QString& title, const QString& text, SafeAnswer safe) override;
    int choose(QWidget*, const QString& title, const QString& text, const QStringList& buttons,
               Tone tone = Tone::Warning) override;
    std::optional<QString> get_text(QWidget*, const QString& title, const QString& label,
                                    const QString& initial) override;
    QString open_file(QWidget*, const QString& title, const QString& dir, const QString& filter) override;
    QStringList open_files(QWidget*, const QString& title, const QString& dir, const QString& filter,
                           bool read_only = false) override;
    QString save_file(QWidget*, const QString& title, const QString& path, const QString& filter) override;
    QString existing_directory(QWidget*, const QString& title, const QString& dir) override;
    std::optional<QString> color(QWidget*, const QString& title, const QString& initial) override;

private:
    struct Answer {
        QString kind;
        QVariant value;
    };
    static QVariant optional_value(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); }
    void push(const char* kind, const QVariant& value) { answers_.append({QString::fromLatin1(kind), value}); }
    // The answer for a prompt of `kind`; fails the test (and gives an invalid answer)
    // when none is queued or the next one is of another kind.
    QVariant take(const QString& kind, const QString& title, const QString& text);

    QList<Answer> answers_;
    QList<Record> records_;
};
