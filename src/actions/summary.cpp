/*
 * Builds the text of a box that lists items, plus a detail when that text leaves some out.
 * make_summary formats each non-empty list twice through list_paragraph, once cut and once whole,
 * then joins the paragraphs.
 */
#include "actions/summary.h"

#include <limits>

namespace {
const QString PARAGRAPH = QStringLiteral("\n\n");

QString list_paragraph(const ItemList& list, int shown)
{
    QStringList lines;
    if (!list.heading.isEmpty())
        lines << list.heading;
    for (const QString& item : list.items.mid(0, shown))
        lines << list.bullet + item;
    // With 12 items and 10 shown, this line reports 2 more.
    if (list.items.size() > shown)
        lines << QStringLiteral("… và %1 mục khác (xem danh sách đầy đủ bên dưới)").arg(list.items.size() - shown);
    return lines.join(QLatin1Char('\n'));
}
} // namespace

Summary make_summary(const QString& head, const QList<ItemList>& lists, const QString& tail)
{
    QStringList paragraphs;
    QStringList full_lists;
    bool cut = false;
    if (!head.isEmpty())
        paragraphs << head;
    for (const ItemList& list : lists) {
        if (list.items.isEmpty())
            continue;
        paragraphs << list_paragraph(list, SUMMARY_SHOWN_ITEMS);
        full_lists << list_paragraph(list, std::numeric_limits<int>::max());
        cut = cut || list.items.size() > SUMMARY_SHOWN_ITEMS;
    }
    if (!tail.isEmpty())
        paragraphs << tail;
    // One cut list is enough to put every non-empty list in the detail; head and tail stay in the
    // text only.
    return {paragraphs.join(PARAGRAPH), cut ? full_lists.join(PARAGRAPH) : QString()};
}
