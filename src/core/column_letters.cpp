/*
 * Converts in base 26 without a zero digit, which is why both directions shift by one.
 */
#include "core/column_letters.h"

QString excel_col_letter(int index)
{
    QString letters;
    int n = index + 1;
    while (n > 0) {
        // Position 27 starts as n = 28: rem 1 gives "B", then n = 1 puts "A" before it, so "AB".
        const int rem = (n - 1) % 26;
        letters.prepend(QChar(u'A' + rem));
        n = (n - 1) / 26;
    }
    return letters;
}

int excel_col_index(QStringView letters)
{
    // Three letters at most keep n far from overflow; "ZZZ" gives 18277.
    if (letters.isEmpty() || letters.size() > 3)
        return -1;
    int n = 0;
    for (QChar c : letters) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            return -1;
        n = n * 26 + (u - u'A' + 1);
    }
    return n - 1;
}
