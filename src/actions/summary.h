#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// A box that lists items (files that could not be read, mails not sent, ...) must fit the
// screen however many items there are: its text keeps the head sentences and the first
// few items of each list, and a detail holds every item in full.
struct ItemList {
    QString heading; // the sentence over the items, e.g. "Không gửi được 3 email:"
    QStringList items;
    QString bullet = QStringLiteral("- ");
};

struct Summary {
    QString text;   // what the box says
    QString detail; // every item of every list; empty when the text already holds them all
};

// How many items of a list a box's text shows.
constexpr int SUMMARY_SHOWN_ITEMS = 10;

// The head, then each list that has items as a paragraph (its heading, one item a line),
// then the tail; paragraphs are set apart by a blank line. A list longer than
// SUMMARY_SHOWN_ITEMS keeps its first items in the text with a line saying how many more
// there are, and the detail gets every list in full.
Summary make_summary(const QString& head, const QList<ItemList>& lists, const QString& tail = {});
