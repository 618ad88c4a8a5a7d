#pragma once
#include <QList>
#include <QRect>

#include <optional>

// Where the main window was when it last closed, kept in window_state.json.
struct WindowPlace {
    // Its place when not maximised, in screen coordinates: the top-left corner of its frame
    // and the size inside the frame, as QWidget::move and resize take them.
    QRect normal;
    bool maximized = false;

    bool operator==(const WindowPlace&) const = default;
};

// The stored place; nullopt when there is none or the file cannot be used (the latter
// with a console line): a damaged or hostile file never gives a place.
std::optional<WindowPlace> load_window_place();
// Replaces the file; false after writing the console line when that fails.
bool save_window_place(const WindowPlace& place);

// The stored place on the screens there are now (their available areas): kept when its
// middle is on one of them, made to fit inside that one; nullopt when it is on none, as
// when the screen it was on is gone.
std::optional<WindowPlace> place_on_screens(const WindowPlace& stored, const QList<QRect>& screens);
