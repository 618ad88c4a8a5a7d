#pragma once
#include <vector>

// Page arithmetic of the grid: which rows of the view a page shows and which page
// buttons the page bar offers.

// Number of pages for `total` rows; 1 when there are no rows.
int page_count(int total, int rows_per_page);

// The page actually shown for a requested page, and its rows [begin, end) in the view.
struct PageSlice {
    int pages = 1;
    int page = 1;
    int begin = 0;
    int end = 0;
};
PageSlice page_slice(int total, int rows_per_page, int requested_page);

// One entry of the page bar: a page button, or the "…" gap when page is 0.
struct PageButton {
    int page = 0;
    bool active = false;
    bool is_gap() const { return page == 0; }
    bool operator==(const PageButton&) const = default;
};

// The current page ±2, with the first and last page always reachable and "…" where
// pages are skipped: page 5 of 10 -> 1 … 3 4 [5] 6 7 … 10.
std::vector<PageButton> page_buttons(int current_page, int pages);
