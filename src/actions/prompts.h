#pragma once
#include "actions/summary.h"

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// Every message box, question and file/folder/colour/text dialog of the program goes
// through this service. The real one shows Qt dialogs; the test one answers from a
// queue the test filled beforehand and records what was asked.
class Prompts {
public:
    virtual ~Prompts() = default;

    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void critical(QWidget* parent, const QString& title, const QString& text) = 0;
    // An information box that leaves the window usable and stays until the user closes
    // it (reminders, background results). Returns at once.
    virtual void notice(QWidget* parent, const QString& title, const QString& text) = 0;
    // A box that lists items (see make_summary): the summary's text, and its detail, when
    // there is one, in a scrollable area under it. The box never grows past the screen.
    enum class Icon { Information, Warning, Critical };
    virtual void report(QWidget* parent, Icon icon, const QString& title, const Summary& summary) = 0;
    // Which answer of a Yes/No question is the safe one: the default button (what Enter
    // presses) and what Escape or closing the box gives. A question whose Yes deletes,
    // overwrites, sends or spends has No as its safe answer.
    enum class SafeAnswer { Yes, No };
    // Yes/No question; true for Yes.
    virtual bool question(QWidget* parent, const QString& title, const QString& text, SafeAnswer safe) = 0;
    // A box with the given buttons; gives the index of the button pressed, -1 when closed.
    // The last button is the safe one: the default, and what Escape (and the window's close
    // button) presses. A warning unless said.
    enum class Tone { Warning, Information };
    virtual int choose(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
                       Tone tone = Tone::Warning) = 0;
    // Text input; nullopt on Cancel.
    virtual std::optional<QString> get_text(QWidget* parent, const QString& title, const QString& label,
                                            const QString& initial = {}) = 0;
    // File and folder dialogs; an empty result means Cancel.
    virtual QString open_file(QWidget* parent, const QString& title, const QString& dir, const QString& filter) = 0;
    // `read_only`: the dialog offers no creating, renaming or deleting of files.
    virtual QStringList open_files(QWidget* parent, const QString& title, const QString& dir,
                                   const QString& filter, bool read_only = false) = 0;
    virtual QString save_file(QWidget* parent, const QString& title, const QString& path, const QString& filter) = 0;
    virtual QString existing_directory(QWidget* parent, const QString& title, const QString& dir) = 0;
    // Colour dialog; "#rrggbb" in lower case, nullopt when closed without a choice.
    virtual std::optional<QString> color(QWidget* parent, const QString& title, const QString& initial) = 0;
};
