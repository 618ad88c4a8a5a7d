#pragma once
#include "core/candidate_table.h"
#include "table/column_formats.h"

#include <QSet>
#include <QString>

class Prompts;
class QWidget;

// The choices of the column menu of the grid's header.
enum class ColumnMenuChoice {
    None,
    Rename,
    Delete,
    Add,
    Select,
    Bold,
    TextColour,
    Background,
    AlignLeft,
    AlignCenter,
    AlignRight,
    ClearFormat,
};

// What a column command changed, so the window knows how to follow up.
enum class ColumnChange {
    None,   // nothing happened (cancelled, refused)
    Table,  // columns of the table changed: save with refresh
    Format, // a column format changed: write the format file, save without refresh, render
};

// The column menu's commands on the window's table and column settings. Questions
// and refusals go through `prompts`; column_formats.json is written here when a
// rename or a deletion moves or drops a format (a format change is written by the
// window's follow-up). Nothing is saved or rendered here.
class ColumnCommands {
public:
    ColumnCommands(CandidateTable& table, ColumnFormats& formats, QSet<QString>& locked, QSet<QString>& readonly,
                   Prompts& prompts, QWidget* parent);

    ColumnChange run(ColumnMenuChoice choice, const QString& column, bool bold_checked = false);

    ColumnChange rename(const QString& column);
    ColumnChange remove(const QString& column);
    ColumnChange add();
    ColumnChange set_bold(const QString& column, bool on);
    ColumnChange choose_text_colour(const QString& column);
    ColumnChange choose_background(const QString& column);
    ColumnChange set_alignment(const QString& column, const QString& align);
    ColumnChange clear_format(const QString& column);

private:
    void refuse_duplicate();
    ColumnChange choose_colour(const QString& column, const char* key, const QString& title, const QString& fallback);

    CandidateTable& table_;
    ColumnFormats& formats_;
    QSet<QString>& locked_;
    QSet<QString>& readonly_;
    Prompts& prompts_;
    QWidget* parent_;
};
