/*
 * Keeps the main window's position, size and maximised state in a JSON settings file and fits a
 * stored place to the screens present. Loading checks each value and gives back a whole place or
 * none. The result is still unchecked against the screens, which is the job of place_on_screens().
 */
#include "app/window_place.h"

#include "core/console.h"
#include "core/settings_file.h"
#include "settings/settings_registry.h"

#include <algorithm>

namespace {
const QString FILE_NAME = QStringLiteral("window_state.json");
// Beyond any desktop: a larger number is a damaged file, not a place.
constexpr int MAX_COORDINATE = 100000;
// Smaller than the window can be laid out in.
constexpr int MIN_SIDE = 200;

// A missing key, a fraction such as 10.0, a string or a number outside low..high gives nullopt.
std::optional<int> whole_number(const ordered_json& object, const char* key, int low, int high)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer())
        return std::nullopt;
    // Read as long long so that the range is checked before narrowing: 4294967296 is refused here,
    // where a direct int could turn it into 0.
    const auto value = found->get<long long>();
    if (value < low || value > high)
        return std::nullopt;
    return int(value);
}

std::optional<WindowPlace> place_from(const ordered_json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<int> x = whole_number(value, "x", -MAX_COORDINATE, MAX_COORDINATE);
    const std::optional<int> y = whole_number(value, "y", -MAX_COORDINATE, MAX_COORDINATE);
    const std::optional<int> width = whole_number(value, "width", MIN_SIDE, MAX_COORDINATE);
    const std::optional<int> height = whole_number(value, "height", MIN_SIDE, MAX_COORDINATE);
    const auto maximized = value.find("maximized");
    // One bad value drops the whole place, so stored and default values are not mixed. The end()
    // test must come before maximized is dereferenced.
    if (!x || !y || !width || !height || maximized == value.end() || !maximized->is_boolean())
        return std::nullopt;
    return WindowPlace{QRect(*x, *y, *width, *height), maximized->get<bool>()};
}
} // namespace

std::optional<WindowPlace> load_window_place()
{
    const settings_file::ReadResult r = settings_file::read(settings_path(FILE_NAME));
    // No file is the normal case before the first save, so it passes without a console line.
    if (!r.exists)
        return std::nullopt;
    std::optional<WindowPlace> place = r.ok ? place_from(r.value) : std::nullopt;
    if (!place)
        console_line(QStringLiteral("Không đọc được vị trí cửa sổ, dùng vị trí mặc định: %1")
                         .arg(r.ok ? QStringLiteral("nội dung không hợp lệ") : r.error));
    return place;
}

bool save_window_place(const WindowPlace& place)
{
    // The keys and types must match what place_from() reads, or the next load refuses the file.
    const ordered_json value{{"x", place.normal.x()},
                             {"y", place.normal.y()},
                             {"width", place.normal.width()},
                             {"height", place.normal.height()},
                             {"maximized", place.maximized}};
    QString error;
    if (!settings_file::write(settings_path(FILE_NAME), value, &error)) {
        console_line(QStringLiteral("Không lưu được vị trí cửa sổ: %1").arg(error));
        return false;
    }
    return true;
}

std::optional<WindowPlace> place_on_screens(const WindowPlace& stored, const QList<QRect>& screens)
{
    const auto screen = std::find_if(screens.begin(), screens.end(),
                                     [&](const QRect& area) { return area.contains(stored.normal.center()); });
    if (screen == screens.end())
        return std::nullopt;
    const QRect& area = *screen;
    // Shrinking comes first: std::clamp needs its upper bound not below its lower one, which holds
    // once the window is no larger than the area.
    QRect fitted(stored.normal.topLeft(), stored.normal.size().boundedTo(area.size()));
    // On an area 1920 wide starting at 0, an 800 wide window stored at left 1500 has its middle at
    // 1899, so it counts as on this screen and moves to 1920 - 800 = 1120.
    fitted.moveLeft(std::clamp(fitted.left(), area.left(), area.left() + area.width() - fitted.width()));
    fitted.moveTop(std::clamp(fitted.top(), area.top(), area.top() + area.height() - fitted.height()));
    return WindowPlace{fitted, stored.maximized};
}
