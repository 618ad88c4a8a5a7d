/*
 * Puts the Prompts interface on top of Qt's dialogs, so code that holds a Prompts can tell or ask
 * the user something without naming a dialog class. The list of notices is the state this class
 * adds; the other prompts hand their answer back through the return value.
 */
#pragma once
#include "actions/prompts.h"

#include <QList>
#include <QPointer>

class QMessageBox;

// Prompts shown with QMessageBox, QInputDialog, QFileDialog and QColorDialog.
class QtPrompts : public Prompts {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void critical(QWidget* parent, const QString& title, const QString& text) override;
    void notice(QWidget* parent, const QString& title, const QString& text) override;
    void report(QWidget* parent, Icon icon, const QString& title, const Summary& summary) override;
    bool question(QWidget* parent, const QString& title, const QString& text, SafeAnswer safe) override;
    // Default arguments follow the static type of the call, so this one applies to calls made
    // through QtPrompts, while a call through Prompts uses what Prompts declares.
    int choose(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
               Tone tone = Tone::Warning) override;
    // The optional can tell "no answer" from an empty string.
    std::optional<QString> get_text(QWidget* parent, const QString& title, const QString& label,
                                    const QString& initial) override;
    QString open_file(QWidget* parent, const QString& title, const QString& dir, const QString& filter) override;
    QStringList open_files(QWidget* parent, const QString& title, const QString& dir, const QString& filter,
                           bool read_only = false) override;
    QString save_file(QWidget* parent, const QString& title, const QString& path, const QString& filter) override;
    QString existing_directory(QWidget* parent, const QString& title, const QString& dir) override;
    std::optional<QString> color(QWidget* parent, const QString& title, const QString& initial) override;

    // Notices still open, oldest first.
    QList<QMessageBox*> open_notices() const;

private:
    // A QPointer does not own its box and turns null when the box is destroyed, so check an entry
    // before using it.
    QList<QPointer<QMessageBox>> notices_;
};
