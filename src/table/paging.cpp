/*
 * Works out page counts, row ranges and page-bar entries from plain numbers, holding no state.
 * Page numbers start at 1, row positions at 0.
 */
#include "table/paging.h"

#include <algorithm>

int page_count(int total, int rows_per_page)
{
    const int per_page = std::max(1, rows_per_page);
    // Rounds up: 101 rows at 50 per page give (101 + 49) / 50 = 3.
    return total <= 0 ? 1 : (total + per_page - 1) / per_page;
}

PageSlice page_slice(int total, int rows_per_page, int requested_page)
{
    const int per_page = std::max(1, rows_per_page);
    PageSlice slice;
    slice.pages = page_count(total, per_page);
    slice.page = std::clamp(requested_page, 1, slice.pages);
    // 64-bit so that a huge page size cannot overflow the multiplication.
    slice.begin = int(std::min<long long>(total, (long long)(slice.page - 1) * per_page));
    // The last page is cut at the total: page 3 of those 101 rows is [100, 101).
    slice.end = int(std::min<long long>(total, (long long)slice.page * per_page));
    return slice;
}

std::vector<PageButton> page_buttons(int current_page, int pages)
{
    std::vector<PageButton> out;
    const int first = std::max(1, current_page - 2);
    const int last = std::min(pages, current_page + 2);
    if (first > 1) {
        // On page 4 `first` is 2 and follows 1 directly; on page 5 it is 3, so a gap is added.
        out.push_back({1, false});
        if (first > 2)
            out.push_back({});
    }
    for (int p = first; p <= last; ++p)
        out.push_back({p, p == current_page});
    if (last < pages) {
        if (last < pages - 1)
            out.push_back({});
        out.push_back({pages, false});
    }
    return out;
}
