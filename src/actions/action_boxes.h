#pragma once
#include <QString>

#include <span>

class ActionRegistry;
class HostWindow;

// One button of an action box: its label (also its key in button_order.json) and the
// action module it runs. A button that took over a free slot keeps the slot's old label
// as `former_label`, so that an order file written before still places it.
struct MenuAction {
    const char* label;
    const char* module;
    const char* former_label = nullptr;
};

// A dispatcher runs an action module of its box with the host window.
using Dispatcher = void (*)(HostWindow& host, const QString& module_name, const ActionRegistry& registry);

namespace import_action {
inline constexpr MenuAction MENU_ACTIONS[] = {
    {"📄 Import CV file Excel", "import1"},
    {"📄 Import CV file PDF bằng AI", "import4"},
    {"👥 Import Danh sách ứng viên", "import2"},
    {"📝 Import Kết quả phỏng vấn", "import3"},
    {"↩️ Hoàn tác Import", "import5", "📥 Import 5"},
    {"🔎 Tìm ứng viên trùng", "import6", "📥 Import 6"},
    {"📥 Import 7", "import7"},
    {"📥 Import 8", "import8"},
    {"📥 Import 9", "import9"},
    {"📥 Import 10", "import10"},
};
void execute_import(HostWindow& host, const QString& module_name, const ActionRegistry& registry);
} // namespace import_action

namespace export_action {
inline constexpr MenuAction MENU_ACTIONS[] = {
    {"📋 Export Danh sách ứng viên", "export1"},
    {"📋 Tổng hợp kết quả tuyển dụng", "export2"},
    {"📤 Export 3", "export3"},
    {"📤 Export 4", "export4"},
    {"📤 Export 5", "export5"},
    {"📤 Export 6", "export6"},
    {"📤 Export 7", "export7"},
    {"📤 Export 8", "export8"},
    {"📤 Export 9", "export9"},
    {"📤 Export 10", "export10"},
};
void execute_export(HostWindow& host, const QString& module_name, const ActionRegistry& registry);
} // namespace export_action

namespace calendar_action {
inline constexpr MenuAction MENU_ACTIONS[] = {
    {"📅 Calendar 1", "calendar1"},
    {"📅 Calendar 2", "calendar2"},
    {"📅 Calendar 3", "calendar3"},
    {"📅 Calendar 4", "calendar4"},
    {"📅 Calendar 5", "calendar5"},
    {"📅 Calendar 6", "calendar6"},
    {"📅 Calendar 7", "calendar7"},
    {"📅 Calendar 8", "calendar8"},
    {"📅 Calendar 9", "calendar9"},
    {"📅 Calendar 10", "calendar10"},
};
void execute_calendar(HostWindow& host, const QString& module_name, const ActionRegistry& registry);
} // namespace calendar_action

namespace offer_action {
inline constexpr MenuAction MENU_ACTIONS[] = {
    {"🎁 Offer Năng suất lao động", "offer1"},
    {"🎁 Offer Hiệu quả", "offer2"},
    {"🎁 Offer Trọn gói", "offer3"},
    {"🎁 Offer Tập sự", "offer4"},
    {"🎁 Offer HO", "offer5"},
    {"🎁 Offer 6", "offer6"},
    {"🎁 Offer 7", "offer7"},
    {"🎁 Offer 8", "offer8"},
    {"🎁 Offer 9", "offer9"},
    {"🎁 Offer 10", "offer10"},
};
void execute_offer(HostWindow& host, const QString& module_name, const ActionRegistry& registry);
} // namespace offer_action

namespace email_action {
inline constexpr MenuAction MENU_ACTIONS[] = {
    {"📤 Email 1", "Email1"},
    {"📤 Email 2", "Email2"},
    {"📤 Email 3", "Email3"},
    {"📤 Email 4", "Email4"},
    {"📤 Email 5", "Email5"},
    {"📤 Email 6", "Email6"},
    {"📤 Email 7", "Email7"},
    {"📤 Email 8", "Email8"},
    {"📤 Email 9", "Email9"},
    {"📤 Email 10", "Email10"},
};
void execute_email(HostWindow& host, const QString& module_name, const ActionRegistry& registry);
} // namespace email_action

namespace cauhinh_action {
inline constexpr MenuAction MENU_ACTIONS[] = {
    {"📋  Cấu hình CV", "cauhinh1"},
    {"👁️  Ẩn/Hiện Cột", "cauhinh2"},
    {"📁  Đổi vị trí Database", "cauhinh3"},
    {"🔑  API Key AI", "cauhinh4"},
    {"🔽  Cấu hình Droplist", "cauhinh5"},
    {"🧠  Cấu hình AI Phân tích", "cauhinh6"},
    {"🌐  Cấu hình Đồng bộ Team", "cauhinh7"},
    {"📋  Cấu hình Danh sách Import", "cauhinh8"},
    {"📋  Cấu hình Export", "cauhinh9"},
    {"🎁  Cấu hình offer", "cauhinh10"},
    {"⏰  Hẹn giờ nhắc việc", "cauhinh11"},
    {"📧  Cấu hình Email", "cauhinh12"},
    {"📝  Cấu hình Import Kết quả phỏng vấn", "cauhinh13"},
};
void execute_cauhinh(HostWindow& host, const QString& module_name, const ActionRegistry& registry);
} // namespace cauhinh_action

namespace reset_action {
inline constexpr MenuAction MENU_ACTIONS[] = {
    {"🗑️  Reset DATA", "reset1"},
    {"🖥️  Backup cấu hình", "reset2"},
};
void _execute_reset(HostWindow& host, const QString& module_name, const ActionRegistry& registry);
} // namespace reset_action

// An action box of the sidebar: its title (also its key in button_order.json), the
// dispatch module behind its buttons and their table in default order.
struct ActionBox {
    const char* title;
    const char* dispatch_module;
    Dispatcher execute;
    std::span<const MenuAction> menu_actions;
};

// The boxes in sidebar order.
inline constexpr ActionBox MODULES_CONFIG[] = {
    {"📥  IMPORT", "import_action", &import_action::execute_import, import_action::MENU_ACTIONS},
    {"📤  EXPORT", "export_action", &export_action::execute_export, export_action::MENU_ACTIONS},
    {"📅  CALENDAR", "calendar_action", &calendar_action::execute_calendar, calendar_action::MENU_ACTIONS},
    {"🎁  OFFER", "offer_action", &offer_action::execute_offer, offer_action::MENU_ACTIONS},
    {"📧  EMAIL", "email_action", &email_action::execute_email, email_action::MENU_ACTIONS},
    {"⚙️  CẤU HÌNH", "cauhinh_action", &cauhinh_action::execute_cauhinh, cauhinh_action::MENU_ACTIONS},
    {"🔄  RESET", "reset_action", &reset_action::_execute_reset, reset_action::MENU_ACTIONS},
};

// The box whose title button is drawn in the warning colours.
bool is_danger_box(const ActionBox& box);
// The action module behind a label of a box; empty for a label the box does not have.
QString module_for_label(const ActionBox& box, const QString& label);
// The box's current label for a label read from an order file: a former label gives the
// label of the button that took over its slot; any other label is given back as it is.
QString current_label(const ActionBox& box, const QString& label);
