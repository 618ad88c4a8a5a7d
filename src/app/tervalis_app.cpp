/*
 * Builds the main window and owns the candidate table that the grid, the filters and the row
 * editor work on. The constructor settles the services, loads the settings and the table, and only
 * then builds the widgets, which keep pointers to these members. Changes reach the disk through
 * write_now, at once or when a delay timer fires, and a revision number tells whether the table in
 * memory differs from the one last written or loaded. Reloading, changing the workbook, updating
 * and closing first go through settle_unsaved_changes, so that edits are written or knowingly
 * dropped.
 */
#include "app/tervalis_app.h"

#include "actions/dialog_helpers.h"
#include "actions/lock_files.h"
#include "actions/long_run.h"
#include "app/action_modules.h"
#include "actions/qt_prompts.h"
#include "actions/sidebar.h"
#include "app/theme.h"
#include "app/window_place.h"
#include "app/toolbar.h"
#include "core/console.h"
#include "core/download_folders.h"
#include "core/settings_file.h"
#include "core/settings_folder.h"
#include "core/system_config.h"
#include "update/check_update.h"
#include "update/product_updater.h"
#include "platform/mail_client.h"
#include "platform/secret_store.h"
#include "platform/shell.h"
#include "platform/spreadsheet_app.h"
#ifdef Q_OS_WIN
#include "platform/windows/excel_spreadsheet_app.h"
#include "platform/windows/outlook_mail_client.h"
#endif
#include "actions/save_report.h"
#include "app/deferred_starts.h"
#include "core/clock.h"
#include "settings/default_configs.h"
#include "settings/settings_registry.h"
#include "grid/candidate_grid.h"
#include "grid/grid_filters.h"
#include "grid/row_editing.h"
#include "grid/column_menu.h"
#include "grid/droplist_delegate.h"
#include "sync/team_sync.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelection>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace {

constexpr int DEFERRED_START_MS = 600;
constexpr int EDIT_SAVE_DELAY_MS = 700;

// Windows drives the user's Excel and Outlook; elsewhere LibreOffice and SMTP stand in.
std::unique_ptr<SpreadsheetApp> make_spreadsheet_app()
{
#ifdef Q_OS_WIN
    return make_excel_spreadsheet_app();
#else
    return make_platform_spreadsheet_app();
#endif
}

std::unique_ptr<MailClient> make_mail_client()
{
#ifdef Q_OS_WIN
    return make_outlook_mail_client();
#else
    return make_platform_mail_client();
#endif
}

} // namespace

// A service given by the caller is only borrowed and must outlive the window. For one left null,
// the window makes its own and keeps it in the matching own_ pointer, except the shell and the
// secret store, which come from the platform's shared objects.
TervalisApp::TervalisApp(AppServices services, QWidget* parent) : QMainWindow(parent)
{
    if (!services.prompts)
        own_prompts_ = std::make_unique<QtPrompts>();
    prompts_ = services.prompts ? services.prompts : own_prompts_.get();
    shell_ = services.shell ? services.shell : &platform_shell();
    // Comes after the shell is settled, because the window's own updater is handed that shell.
    if (!services.updater)
        own_updater_ = std::make_unique<ProductUpdater>(UpdateServerSettings::from_system(),
                                                        QString::fromLatin1(CURRENT_VERSION), *shell_);
    updater_ = services.updater ? services.updater : own_updater_.get();
    if (!services.spreadsheet_app)
        own_spreadsheet_app_ = make_spreadsheet_app();
    spreadsheet_app_ = services.spreadsheet_app ? services.spreadsheet_app : own_spreadsheet_app_.get();
    if (!services.mail)
        own_mail_ = make_mail_client();
    mail_ = services.mail ? services.mail : own_mail_.get();
    secret_store_ = services.secret_store ? services.secret_store : &platform_secret_store();

    setWindowTitle(QStringLiteral("Hệ thống Tervalis"));
    settings_folder::ensure_database_dir();
    // Runs before the configuration loads below, so that whatever it installs is already picked up
    // in this start.
    install_default_configs();
    store_.assign_path(DatabaseStore::get_db_path());
    // The hook hangs on the store, so a save started by a timer, a button or an import reaches the
    // team sync without its caller asking for it.
    store_.set_after_write([this] { dongbo::push_after_write(*this); });

    load_hidden_columns_config();
    button_order_ = _load_button_order_config();
    column_formats_ = _load_column_formats();
    column_droplists_ = _load_droplist_config();

    for (QTimer* t : {&search_delay_, &filter_delay_, &save_delay_})
        t->setSingleShot(true);
    connect(&save_delay_, &QTimer::timeout, this, [this] { write_now(); });

    store_.init_database(df_main_);
    // A table fresh from the disk counts as saved, so is_modified stays false until the revision
    // moves on.
    saved_revision_ = df_main_.revision();
    df_filtered_.show_all(df_main_);

    init_ui();
    apply_styles();
    auto_scale_to_screen();
    display_page();
    pin_btn_->setChecked(false);

    // Goes through the event loop, so the window can be shown before the features start. With the
    // window as context object, Qt drops the call if the window is destroyed first.
    QTimer::singleShot(DEFERRED_START_MS, this, [this] { run_deferred_starts(); });
}

TervalisApp::~TervalisApp()
{
    // Hiding the window commits a cell editor that is still open; the table is gone by
    // then, so the grid's row changes stop listening first.
    delete row_editor_;
    delete grid_filters_;
}

// ---------------------------------------------------------------- construction

void TervalisApp::load_hidden_columns_config()
{
    const settings_file::ReadResult r = settings_file::read(settings_path(QStringLiteral("column_visibility.json")));
    if (!r.exists)
        return;
    if (!r.ok || !r.value.is_array()) {
        if (!r.ok)
            console_line(
                QStringLiteral("Không đọc được cấu hình ẩn/hiện cột, dùng mặc định (hiện tất cả): %1").arg(r.error));
        return;
    }
    // Emptied only once a good list is in hand: a missing file, an unreadable one or a value that
    // is not an array returns above and leaves the set as it was, also on a later reload.
    hidden_columns_.clear();
    for (const QString& name : json_text_list(r.value))
        hidden_columns_.insert(name);
}

void TervalisApp::init_ui()
{
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter_ = splitter;
    splitter->setHandleWidth(4);
    splitter->setContentsMargins(0, 0, 0, 0);

    sidebar_ = new Sidebar(*this, button_order_, action_modules(), splitter);
    splitter->addWidget(sidebar_);

    auto* right = new QWidget(splitter);
    right->setObjectName(QStringLiteral("rightContainer"));
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    right_layout->setSpacing(0);

    grid_ = new CandidateGrid(right);
    // The grid keeps the addresses of these members. Later code replaces their contents by
    // assignment, as in df_main_ = std::move(loaded), so the pointers stay valid and the next
    // display reads the new data.
    grid_->set_data_sources(&df_main_, &df_filtered_);
    grid_->set_hidden_columns_source(&hidden_columns_);
    grid_->set_readonly_columns_source(&readonly_columns_);
    grid_->set_item_formatter(
        [this](QTableWidgetItem& item, const QString& column) { _apply_item_format(item, column); });
    // Delegates are tied to column positions, so they have to be attached again whenever the grid
    // lays out its columns anew.
    connect(grid_, &CandidateGrid::columns_rebuilt, this, [this] { apply_droplist_delegates(); });
    connect_header_menu();
    // The button and the toolbar used here are only made further down, by build_toolbar, so the
    // grid must not be displayed before then; the constructor calls display_page after init_ui has
    // returned. The toolbar is fitted again because showing or hiding a button changes the room it
    // needs.
    connect(grid_, &CandidateGrid::database_empty_checked, this, [this](bool empty) {
        import_db_btn_->setVisible(empty);
        toolbar_->fit();
    });
    // Made before build_toolbar, which attaches the search box through it.
    grid_filters_ = new GridFilters(df_main_, df_filtered_, *grid_, search_delay_, filter_delay_, this);
    // Kept for search from the start, so that the first keystroke does not pay for it.
    grid_filters_->sync_index();
    row_editor_ = new RowEditor(*this, *grid_, *grid_filters_, [this](int ms) { schedule_save(ms); }, this);

    right_layout->addWidget(build_toolbar());
    right_layout->addWidget(build_save_warning());
    right_layout->addWidget(grid_->table(), 1);
    right_layout->addWidget(grid_->page_bar());
    splitter->addWidget(right);

    // Extra width goes to the grid side when the window grows, and the sidebar keeps its own.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({280, 1100});
    setCentralWidget(splitter);
}

QWidget* TervalisApp::build_toolbar()
{
    toolbar_ = new Toolbar(this);

    search_input_ = new QLineEdit(toolbar_);
    search_input_->setObjectName(QStringLiteral("searchInput"));
    search_input_->setPlaceholderText(QStringLiteral("🔍  Tìm kiếm chung toàn bộ..."));
    grid_filters_->attach_search_box(search_input_);
    toolbar_->set_search_box(search_input_);

    // Returns the button so that a caller can keep it for later changes, as is done for the import
    // and pin buttons. The action takes no arguments; Qt then leaves out the checked flag that
    // clicked carries.
    auto add = [this](const QString& label, const QString& help, auto action) {
        auto* b = new ToolbarButton(label, toolbar_);
        b->set_help(help);
        connect(b, &QPushButton::clicked, this, action);
        toolbar_->add_button(b);
        return b;
    };
    import_db_btn_ = add(QStringLiteral("📥  Import Database"),
                         QStringLiteral("Database đang trống - chọn 1 file Excel nguồn để nạp làm database ban đầu"),
                         [this] { action_import_database(); });
    import_db_btn_->setProperty("strong", true);
    add(QStringLiteral("➕  Thêm dòng"), QString(), [this] { row_editor_->action_add_row(); });
    add(QStringLiteral("🗑️  Xóa dòng"), QString(), [this] { row_editor_->action_delete_checked_rows(); });
    add(QStringLiteral("🧰  Bật/Tắt Dòng Lọc"), QString(), [this] { grid_filters_->toggle_filter_row(); });
    // The click action is empty on purpose: a click on a checkable button also emits toggled, and
    // that signal does the work. It also fires when code changes the state with setChecked, so the
    // frozen column follows the button in both cases.
    pin_btn_ = add(QStringLiteral("📌  Pin Cột tên"), QString(), [] {});
    pin_btn_->setCheckable(true);
    connect(pin_btn_, &QPushButton::toggled, this, [this](bool on) { action_toggle_freeze(on); });
    add(QStringLiteral("🔄  Đồng bộ"), QStringLiteral("Nhận trạng thái từ team lead (inbox) + đẩy snapshot lên ổ share"),
        [this] { action_sync_now(); });
    add(QStringLiteral("🆕  Check Update"), QStringLiteral("Kiểm tra bản mới trên Corvant - có thì tải và tự cài lại"),
        [this] { action_check_update(); });
    add(QStringLiteral("🔮  Đọc vị ứng viên"), QStringLiteral("Mở trang web tử vi để tra cứu vận số của ứng viên"),
        [this] { action_doc_vi_ung_vien(); });

    toolbar_->set_count_label(grid_->row_count_label());
    return toolbar_;
}

QWidget* TervalisApp::build_save_warning()
{
    save_warning_ = new QFrame(this);
    save_warning_->setObjectName(QStringLiteral("saveWarning"));
    auto* layout = new QHBoxLayout(save_warning_);
    layout->setContentsMargins(15, 6, 15, 6);
    save_warning_text_ = new QLabel(save_warning_);
    save_warning_text_->setObjectName(QStringLiteral("saveWarningText"));
    save_warning_text_->setWordWrap(true);
    layout->addWidget(save_warning_text_, 1);
    auto* retry = new QPushButton(QStringLiteral("💾  Lưu lại"), save_warning_);
    retry->setObjectName(QStringLiteral("saveRetryBtn"));
    retry->setCursor(Qt::PointingHandCursor);
    connect(retry, &QPushButton::clicked, this, [this] { save_or_report(*this, false); });
    layout->addWidget(retry);
    // Starts hidden; from then on show_save_state shows or hides the bar according to the last
    // write.
    save_warning_->hide();
    return save_warning_;
}

void TervalisApp::apply_styles() { setStyleSheet(main_window_style_sheet()); }

void TervalisApp::auto_scale_to_screen()
{
    if (!restore_window_place()) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            // 85% of the usable area, centred: an area of 1920 x 1040 at (0, 0) gives a window of
            // 1632 x 884 at (144, 78). Adding the area's left and top keeps it clear of a taskbar
            // at those edges.
            const QRect area = screen->availableGeometry();
            resize(int(area.width() * 0.85), int(area.height() * 0.85));
            move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
        } else {
            // Nothing to measure: the size of the smallest screen the program is laid out for.
            resize(1366, 768);
        }
    }
    // The panes start 280 px and the rest, whatever width the window got.
    splitter_->setSizes({280, std::max(0, width() - 280 - splitter_->handleWidth())});
}

bool TervalisApp::restore_window_place()
{
    const std::optional<WindowPlace> stored = load_window_place();
    if (!stored)
        return false;
    // The stored place is tested against the screens connected now, which may differ from those at
    // the last close. When it yields no place, the caller falls back to the centred default size.
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    const std::optional<WindowPlace> place = place_on_screens(*stored, areas);
    if (!place)
        return false;
    // The normal rectangle is set before the maximised state, so that leaving the maximised state
    // later brings back the stored size and position.
    resize(place->normal.size());
    move(place->normal.topLeft());
    if (place->maximized)
        setWindowState(windowState() | Qt::WindowMaximized); // taken on when shown
    return true;
}

void TervalisApp::remember_window_place() const
{
    // The frame's offset is the same maximised or not.
    const QPoint frame_offset = geometry().topLeft() - pos();
    // geometry() leaves the window frame out while pos() and move() include it, so the offset is
    // taken off before storing. With pos at (100, 100) and geometry at (108, 131) the offset is
    // (8, 31) and (100, 100) is stored, which move() restores exactly. Without this the window
    // would shift by the frame's size at each start. When maximised, normalGeometry supplies the
    // rectangle from before.
    const QRect normal = isMaximized() ? normalGeometry() : geometry();
    // A failure is on the console; the window closes all the same.
    save_window_place({QRect(normal.topLeft() - frame_offset, normal.size()), isMaximized()});
}

// The leading :: picks the free function that runs the list; the member of the same name would
// otherwise hide it.
void TervalisApp::run_deferred_starts() { ::run_deferred_starts(*this); }

// ---------------------------------------------------------------- the store

bool TervalisApp::write_now()
{
    // This write covers whatever a pending delayed save was meant to store, so the timer is
    // stopped to avoid a second one. The saved revision moves only on success: after a failure
    // is_modified stays true for unsaved edits and the warning bar shows. Nothing here starts the
    // timer again, so the next attempt comes from the bar's button, a later save or the settling
    // before a close.
    save_delay_.stop();
    const bool ok = store_.write_database_to_disk(df_main_, column_formats_);
    if (ok)
        saved_revision_ = df_main_.revision();
    show_save_state(ok);
    return ok;
}

bool TervalisApp::save_database(bool refresh_ui, QString* error)
{
    const bool ok = write_now();
    if (!ok && error)
        *error = store_.last_error();
    // Done even when the write failed, since the table in memory already holds the change and the
    // grid should show it. show_all brings every row back into the filtered view. The error text
    // is filled only on failure, and the pointer may be null.
    if (refresh_ui) {
        df_filtered_.show_all(df_main_);
        display_page();
    }
    return ok;
}

bool TervalisApp::is_modified() const { return df_main_.revision() != saved_revision_; }

// Starting a running timer restarts it, so a burst of edits ends in one write. With a delay of 500
// ms, edits at 0, 300 and 600 ms are written once, at 1100 ms.
void TervalisApp::schedule_save(int delay_ms) { save_delay_.start(delay_ms); }

void TervalisApp::commit_open_editors()
{
    // Moving the current cell away makes the view hand an open editor's text to the
    // table, as leaving the cell would.
    for (QTableWidget* view : {grid_->table(), grid_->frozen_table()})
        if (view->currentIndex().isValid())
            view->setCurrentIndex(QModelIndex());
}

// True means the caller may go on, because the changes are on disk or the user chose to drop them;
// false means it must leave everything as it is. Dropping does not undo the edits in memory: the
// callers go on to load a table, close the window or install an update.
bool TervalisApp::settle_unsaved_changes(const QString& drop_label)
{
    // Comes before the test, because text still in an open editor is not yet in the table and
    // would not show in the revision.
    commit_open_editors();
    // A delayed save that is still waiting counts as unsaved work, even when the revision is
    // unchanged.
    if (!is_modified() && !save_delay_.isActive())
        return true;
    // The answer is the position in the button list: 0 tries the write again, 1 drops the changes,
    // and any other value goes back without dropping anything.
    while (!write_now()) {
        const int choice = prompts_->choose(
            this, QStringLiteral("Lỗi lưu database"),
            QStringLiteral("Không lưu được các thay đổi vào file database:\n%1\n\n%2")
                .arg(store_.path(), store_.last_error()),
            {QStringLiteral("Thử lại"), drop_label, QStringLiteral("Quay lại")});
        if (choice == 1)
            return true;
        if (choice != 0)
            return false;
    }
    return true;
}

// Replaces the table in memory without asking, so callers settle unsaved changes beforehand.
void TervalisApp::load_from_disk()
{
    store_.init_database(df_main_);
    show_table_as_saved();
}

void TervalisApp::forget_deleted_database()
{
    // Empties memory only and writes nothing. The call below also stops a waiting save, which
    // would otherwise write this empty table to the store's path.
    df_main_ = CandidateTable();
    grid_->table()->setRowCount(0);
    grid_->table()->setColumnCount(0);
    show_table_as_saved();
}

void TervalisApp::show_table_as_saved()
{
    // A waiting save was meant for the previous contents, so it is cancelled. The table must
    // already be the new one when this method runs, because its revision is recorded as the saved
    // one. Filters are cleared and the page goes back to 1, since the old conditions and page
    // number may not fit the new rows.
    save_delay_.stop();
    saved_revision_ = df_main_.revision();
    show_save_state(true);
    df_filtered_.show_all(df_main_);
    grid_filters_->clear_column_filters();
    grid_filters_->sync_index();
    grid_->set_current_page(1);
    display_page();
}

bool TervalisApp::reload_from_disk()
{
    // When the user turns back, false is returned and neither the table nor the file has been
    // replaced.
    if (!settle_unsaved_changes(QStringLiteral("Bỏ các thay đổi")))
        return false;
    load_from_disk();
    return true;
}

bool TervalisApp::switch_db_path(const QString& path)
{
    // Edits not yet written belong to the workbook they were made in.
    if (!settle_unsaved_changes(QStringLiteral("Bỏ các thay đổi")))
        return false;
    // The path changes only after the settling above, because write_now writes to whatever path
    // the store holds. Unlike set_db_path, this only points the store at another file and moves
    // nothing.
    store_.assign_path(path);
    load_from_disk();
    return true;
}

bool TervalisApp::set_db_path(const QString& new_path, bool move_existing)
{
    // Edits not yet written belong to the old workbook: write them there first, or let
    // the user drop them knowingly.
    if (!settle_unsaved_changes(QStringLiteral("Bỏ các thay đổi")))
        return false;
    QString error;
    // On failure the method returns before load_from_disk, so the table in memory stays on screen.
    if (!store_.relocate(new_path, move_existing, &error)) {
        prompts_->critical(this, QStringLiteral("Lỗi đổi vị trí database"),
                           QStringLiteral("Không thể chuyển đường dẫn database:\n%1").arg(error));
        return false;
    }
    load_from_disk();
    return true;
}

void TervalisApp::show_save_state(bool saved)
{
    // A write can be reported only once build_save_warning has made the bar; while the pointer is
    // null there is nothing to update.
    if (!save_warning_)
        return;
    if (saved) {
        save_warning_->hide();
        return;
    }
    save_warning_text_->setText(
        QStringLiteral("⚠️  Chưa lưu được vào file database, các thay đổi mới chỉ có trong chương trình: %1")
            .arg(store_.last_error()));
    save_warning_text_->setToolTip(store_.path());
    save_warning_->show();
}

void TervalisApp::action_import_database()
{
    const QString path = prompts_->open_file(this, QStringLiteral("Chọn file Excel nguồn để nạp làm Database"),
                                             download_folders::registered(), QStringLiteral("Excel Files (*.xlsx *.xlsm *.xls)"));
    // An empty path means that the user cancelled the file dialog, so the method ends without a
    // message.
    if (path.isEmpty()
        || lock_files::refuse_lock_file(*prompts_, this, path, QStringLiteral("Lỗi"), QStringLiteral("file database")))
        return;
    // From here on, each early return first puts the bar back to 0, so a failed import does not
    // leave it standing half-way.
    set_progress(10, QStringLiteral("Đang đọc file Excel"));
    // Read into a separate table, so that an unreadable file or an empty sheet leaves the current
    // database untouched.
    CandidateTable loaded;
    QString error;
    if (!read_table_from_workbook(path, QStringLiteral("DATA"), loaded, &error)) {
        set_progress(0);
        prompts_->critical(this, QStringLiteral("Lỗi"), QStringLiteral("Không import được database:\n%1").arg(error));
        return;
    }
    // Empty rows go before the count, so a sheet holding nothing but blank rows is reported as
    // empty instead of being imported.
    drop_empty_rows(loaded);
    if (loaded.row_count() == 0) {
        set_progress(0);
        prompts_->warning(this, QStringLiteral("Thông báo"), QStringLiteral("Sheet 'DATA' trống!"));
        return;
    }
    set_progress(60, QStringLiteral("Đang cập nhật database"));
    df_main_ = std::move(loaded);
    set_progress(85, QStringLiteral("Đang lưu database"));
    QString save_error;
    // A failed save does not bring the old table back: the imported rows stay in memory and on the
    // grid, and the warning bar offers another try.
    if (!save_database(true, &save_error)) {
        set_progress(0);
        report_save_failure(*this, save_error);
        return;
    }
    set_progress(100, QStringLiteral("Hoàn tất"));
    import_db_btn_->setVisible(false);
    prompts_->information(this, QStringLiteral("Thành công"),
                          QStringLiteral("Đã nạp %1 dòng làm database ban đầu.\nVào ⚙️ CẤU HÌNH -> '📋 Cấu hình "
                                         "Danh sách Import' để khai báo ánh xạ cột cho các lần import sau.")
                              .arg(df_main_.row_count()));
}

// ---------------------------------------------------------------- grid forwarding

QTableWidget* TervalisApp::table() { return grid_->table(); }

void TervalisApp::display_page() { grid_->display_page(); }

std::vector<CandidateTable::RowIndex> TervalisApp::get_checked_row_indexes() const
{
    return grid_->get_checked_row_indexes();
}

void TervalisApp::change_page(int page) { grid_->change_page(page); }

void TervalisApp::change_page_size(const QString& text) { grid_->change_page_size(text); }

void TervalisApp::action_toggle_freeze(bool on) { grid_->action_toggle_freeze(on); }

void TervalisApp::set_progress(double value, const QString& text) { sidebar_->set_progress(value, text); }

void TervalisApp::apply_default_column_visibility(const QSet<QString>& hidden)
{
    // Changes the set in memory and the grid only; the choice lasts beyond this run once
    // save_hidden_columns_config writes it.
    hidden_columns_ = hidden;
    apply_column_visibility();
}

void TervalisApp::save_hidden_columns_config()
{
    QStringList names(hidden_columns_.begin(), hidden_columns_.end());
    // A QSet has no dependable order, so the names are sorted and the same choice gives the same
    // file: hidden columns B and A are written as A, B.
    std::sort(names.begin(), names.end());
    ordered_json list = ordered_json::array();
    for (const QString& n : names)
        list.push_back(n.toStdString());
    QString error;
    if (!settings_file::write(settings_path(QStringLiteral("column_visibility.json")), list, &error))
        console_line(QStringLiteral("Không lưu được cấu hình ẩn/hiện cột: %1").arg(error));
}

void TervalisApp::apply_column_visibility() { grid_->apply_column_visibility(); }

void TervalisApp::reload_hidden_columns_config()
{
    load_hidden_columns_config();
    apply_column_visibility();
}

void TervalisApp::reload_column_formats()
{
    column_formats_ = load_column_formats();
    display_page();
}

// ---------------------------------------------------------------- column menu and formats

void TervalisApp::connect_header_menu()
{
    QTableWidget* grid = grid_->table();
    QHeaderView* header = grid->horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    // These connections are made once, from init_ui; a second call would stack them and answer one
    // click twice.
    connect(header, &QHeaderView::customContextMenuRequested, this,
            [this](const QPoint& position) { header_context_menu(position); });
    // The view's own press-to-select would also select the tick column.
    disconnect(header, &QHeaderView::sectionPressed, grid, nullptr);
    disconnect(header, &QHeaderView::sectionEntered, grid, nullptr);
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) { select_entire_column(section); });
    // The pinned copy covers the first data column's header; its sections are the grid's.
    QHeaderView* frozen_header = grid_->frozen_table()->horizontalHeader();
    frozen_header->setContextMenuPolicy(Qt::CustomContextMenu);
    disconnect(frozen_header, &QHeaderView::sectionPressed, grid_->frozen_table(), nullptr);
    disconnect(frozen_header, &QHeaderView::sectionEntered, grid_->frozen_table(), nullptr);
    connect(frozen_header, &QHeaderView::sectionClicked, this, [this](int section) { select_entire_column(section); });
    // The position is relative to the header that was clicked, so the pinned header is passed
    // along instead of the grid's own.
    connect(frozen_header, &QHeaderView::customContextMenuRequested, this,
            [this, frozen_header](const QPoint& position) { open_column_menu(*frozen_header, position); });
}

void TervalisApp::header_context_menu(const QPoint& position)
{
    open_column_menu(*grid_->table()->horizontalHeader(), position);
}

void TervalisApp::open_column_menu(QHeaderView& header, const QPoint& position)
{
    const int section = header.logicalIndexAt(position);
    // Only a data column's header: not the tick column, not the space after the last column.
    if (section < 1 || section > df_main_.column_count())
        return;
    // Section 0 is the tick column, so data columns are shifted by one: section 3 is columns()[2].
    // A point beyond the last section gives -1, which the test above has already turned away.
    const QString column = df_main_.columns()[section - 1];
    ColumnMenu menu(column, locked_columns_.contains(column), column_is_bold(column_formats_, column), this);
    // Blocks until the menu closes and gives null when it is dismissed. The action belongs to the
    // menu, so both are used before this method returns.
    const QAction* chosen = menu.exec(header.viewport()->mapToGlobal(position));
    if (!chosen)
        return;
    const ColumnMenuChoice choice = menu.choice_of(chosen);
    if (choice == ColumnMenuChoice::Select)
        select_entire_column(section);
    else
        run_column_menu_choice(choice, column, chosen->isChecked());
}

void TervalisApp::select_entire_column(int section)
{
    QTableWidget* grid = grid_->table();
    if (section < 1 || section >= grid->columnCount())
        return;
    // Selected without moving the current cell there, which would start editing it.
    for (QTableWidget* view : {grid, grid_->frozen_table()}) {
        // The selection stays empty for a view that lacks this column or has no rows, and
        // ClearAndSelect then just clears it. Both views therefore drop the previous selection
        // even if only one can show the new one.
        QItemSelection selection;
        if (section < view->columnCount() && view->rowCount() > 0)
            selection.select(view->model()->index(0, section), view->model()->index(view->rowCount() - 1, section));
        view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
}

void TervalisApp::run_column_menu_choice(ColumnMenuChoice choice, const QString& column, bool bold_checked)
{
    ColumnCommands commands(df_main_, column_formats_, locked_columns_, readonly_columns_, *prompts_, this);
    // The command works directly on the window's table, formats and column sets, and its result
    // says how far the change reaches. Table needs a save, Format also needs the format settings
    // stored, and None covers a choice that calls for neither.
    switch (commands.run(choice, column, bold_checked)) {
    case ColumnChange::Table:
        save_or_report(*this, true);
        break;
    case ColumnChange::Format:
        _on_column_format_changed();
        break;
    case ColumnChange::None:
        break;
    }
}

void TervalisApp::_apply_item_format(QTableWidgetItem& item, const QString& column) const
{
    apply_item_format(item, column_formats_, column);
}

void TervalisApp::_on_column_format_changed()
{
    // Formats are kept in two places: their own settings, saved here, and the workbook, since
    // write_now passes column_formats_ along with the table.
    _save_column_formats();
    // Written now so that the workbook's look follows at once.
    save_or_report(*this, false);
    display_page();
}

void TervalisApp::set_locked_columns(const QSet<QString>& names) { locked_columns_ = names; }

void TervalisApp::set_readonly_columns(const QSet<QString>& names)
{
    // The grid reads this set through the pointer it was given, so a redraw is enough to apply it.
    // The locked set needs no redraw here, as it is looked up when a column menu opens.
    readonly_columns_ = names;
    display_page();
}

// ---------------------------------------------------------------- droplists

void TervalisApp::apply_droplist_delegates()
{
    // The pinned view below gets at most the first rendered column; mid(0, 1) gives an empty list
    // when there are no columns, so an empty table needs no special case.
    attach_droplist_delegates(*grid_->table(), grid_->rendered_cols(), column_droplists_);
    // The pinned copy edits the first column with the same editor.
    attach_droplist_delegates(*grid_->frozen_table(), grid_->rendered_cols().mid(0, 1), column_droplists_);
}

void TervalisApp::reload_droplist_config()
{
    column_droplists_ = _load_droplist_config();
    apply_droplist_delegates();
}

void TervalisApp::show_nonmodal_dialog(QDialog* dialog)
{
    dialog->setModal(false);
    // The window takes charge of the dialog, which must be created with new and not deleted by the
    // caller. It stays in this list until it finishes; deleteLater is used because the dialog is
    // still emitting its own signal at that moment.
    open_dialogs_.append(dialog);
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        open_dialogs_.removeAll(dialog);
        dialog->deleteLater();
    });
    center_and_scale_dialog(this, dialog, 0.85);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// ---------------------------------------------------------------- system buttons

void TervalisApp::action_sync_now()
{
    // An exception must not travel out of a button's slot into Qt's event loop, so it ends here as
    // a message.
    try {
        dongbo::sync_now(*this);
    } catch (const std::exception& e) {
        prompts_->critical(this, QStringLiteral("Lỗi đồng bộ"),
                           QStringLiteral("Không thể đồng bộ:\n%1").arg(QString::fromUtf8(e.what())));
    }
}

void TervalisApp::action_check_update()
{
    try {
        // An install ends the program at once: changes not yet written are settled first.
        check_update_now(*this, *updater_, [this] { return settle_unsaved_changes(QStringLiteral("Bỏ các thay đổi")); });
    } catch (const std::exception& e) {
        prompts_->critical(this, QStringLiteral("Lỗi Check Update"),
                           QStringLiteral("Không thể kiểm tra cập nhật:\n%1").arg(QString::fromLocal8Bit(e.what())));
    }
}

void TervalisApp::action_doc_vi_ung_vien()
{
    const QString url = system_config::value("fortune_page");
    // With no address configured, the shell is not called and the warning shows an empty address.
    if (url.isEmpty() || !shell_->open_url(url))
        prompts_->warning(this, QStringLiteral("Đọc vị ứng viên"),
                          QStringLiteral("Không mở được trang web: %1").arg(url));
}

// ---------------------------------------------------------------- window events

void TervalisApp::closeEvent(QCloseEvent* event)
{
    // A run's results reach the table when it ends, so the last save comes after it.
    if (!stop_runs_before_closing(*this) || !settle_unsaved_changes(QStringLiteral("Đóng không lưu"))) {
        // Keeps the window open. If the running work is not stopped, the second test is skipped
        // and the user is not asked about saving.
        event->ignore();
        return;
    }
    // Stored only once the close is certain, so a cancelled close leaves the remembered place
    // alone.
    remember_window_place();
    event->accept();
}

void TervalisApp::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // A resize can arrive while there is no grid yet. The pinned column and the header checkboxes
    // are positioned by code, so they have to follow each new size.
    if (grid_) {
        grid_->resize_frozen_geometry();
        grid_->_position_header_checkboxes();
    }
}

// ---------------------------------------------------------------- services

Clock& TervalisApp::clock() { return app_clock(); }

// The :: is essential: without it the method would call itself without end.
Console& TervalisApp::console() { return ::console(); }
