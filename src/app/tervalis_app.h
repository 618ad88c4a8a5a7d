#pragma once
#include "actions/button_order.h"
#include "actions/host_window.h"
#include "core/candidate_table.h"
#include "table/column_commands.h"
#include "table/column_formats.h"
#include "table/database_store.h"
#include "table/droplists.h"

#include <QHash>
#include <QList>
#include <QFrame>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

class QHeaderView;
class QFrame;
class QLabel;
class QLineEdit;
class QTableWidgetItem;
class QPushButton;
class CandidateGrid;
class GridFilters;
class RowEditor;
class Sidebar;
class Toolbar;
class QSplitter;
class Updater;
class Shell;
class SpreadsheetApp;
class MailClient;
class SecretStore;

// The services the main window hands to the features. Tests replace them; anything
// left null gets the real one.
struct AppServices {
    Prompts* prompts = nullptr;
    Updater* updater = nullptr;
    Shell* shell = nullptr;
    SpreadsheetApp* spreadsheet_app = nullptr;
    MailClient* mail = nullptr;
    SecretStore* secret_store = nullptr;
};

// The main window: owns the candidate table for the whole run and is the host window
// every feature is entered with.
class TervalisApp : public QMainWindow, public HostWindow {
    Q_OBJECT
public:
    explicit TervalisApp(AppServices services = {}, QWidget* parent = nullptr);
    ~TervalisApp() override;

    // --- HostWindow
    QWidget* widget() override { return this; }
    CandidateTable& df_main() override { return df_main_; }
    FilteredView& df_filtered() override { return df_filtered_; }
    QString db_path() const override { return store_.path(); }
    bool switch_db_path(const QString& path) override;
    bool set_db_path(const QString& new_path, bool move_existing = true) override;
    bool reload_from_disk() override;
    bool save_database(bool refresh_ui = false, QString* error = nullptr) override;
    bool is_modified() const override;
    void forget_deleted_database() override;
    QTableWidget* table() override;
    void display_page() override;
    std::vector<CandidateTable::RowIndex> get_checked_row_indexes() const override;
    void set_progress(double value, const QString& text = {}) override;
    QSet<QString>& hidden_columns() override { return hidden_columns_; }
    void apply_default_column_visibility(const QSet<QString>& hidden) override;
    void save_hidden_columns_config() override;
    void apply_column_visibility() override;
    void reload_hidden_columns_config() override;
    void reload_column_formats() override;
    void reload_droplist_config() override;
    const QSet<QString>& locked_columns() const override { return locked_columns_; }
    const QSet<QString>& readonly_columns() const override { return readonly_columns_; }
    void show_nonmodal_dialog(QDialog* dialog) override;
    const QList<QPointer<QDialog>>& open_dialogs() const override { return open_dialogs_; }
    Prompts& prompts() override { return *prompts_; }
    Clock& clock() override;
    Console& console() override;
    Shell& shell() override { return *shell_; }
    SpreadsheetApp& spreadsheet_app() override { return *spreadsheet_app_; }
    MailClient& mail_client() override { return *mail_; }
    SecretStore& secret_store() override { return *secret_store_; }
    FeatureState& feature_state() override { return feature_state_; }

    // --- the window's own actions
    void action_import_database();
    void action_sync_now();
    void action_check_update();
    void action_doc_vi_ung_vien();
    void change_page(int page);
    void change_page_size(const QString& text);
    void action_toggle_freeze(bool on);

    // --- column menu, formats, locked and read-only columns, droplists
    // Right click on the grid's header at `position` (header viewport coordinates).
    void header_context_menu(const QPoint& position);
    // Left click on header section `section`: selects that grid column (not the tick column).
    void select_entire_column(int section);
    // Runs one column menu entry for `column` (the menu's own work, without the menu).
    void run_column_menu_choice(ColumnMenuChoice choice, const QString& column, bool bold_checked = false);
    void _apply_item_format(QTableWidgetItem& item, const QString& column) const;
    ColumnFormats _load_column_formats() const { return load_column_formats(); }
    void _save_column_formats() const { save_column_formats(column_formats_); }
    void _on_column_format_changed();
    const ColumnFormats& column_formats() const { return column_formats_; }
    void set_locked_columns(const QSet<QString>& names);
    void set_readonly_columns(const QSet<QString>& names);
    DroplistColumns _load_droplist_config() const { return load_droplist_columns(); }
    void apply_droplist_delegates();
    const DroplistColumns& column_droplists() const { return column_droplists_; }

    // Starts the save delay (a new start replaces a running one).
    void schedule_save(int delay_ms);
    bool save_pending() const { return save_delay_.isActive(); }
    // The window's delay timers, so that tests can fire them instead of waiting.
    QTimer& save_delay_timer() { return save_delay_; }
    QTimer& search_delay_timer() { return search_delay_; }
    QTimer& filter_delay_timer() { return filter_delay_; }

    CandidateGrid* grid() const { return grid_; }
    // Search box, filter row and row changes of the grid.
    GridFilters* grid_filters() const { return grid_filters_; }
    RowEditor* row_editor() const { return row_editor_; }
    Sidebar* sidebar() const { return sidebar_; }
    Toolbar* toolbar() const { return toolbar_; }
    QPushButton* import_database_button() const { return import_db_btn_; }
    // The lasting notice shown while the table holds changes a save could not write.
    QWidget* save_warning() const { return save_warning_; }

    // The deferred starts run 600 ms after construction; tests call them directly.
    void run_deferred_starts();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void load_hidden_columns_config();
    void init_ui();
    void connect_header_menu();
    void open_column_menu(QHeaderView& header, const QPoint& position);
    QWidget* build_toolbar();
    void apply_styles();
    void auto_scale_to_screen();
    // Puts the window where it last closed, when that is on a screen there is now.
    bool restore_window_place();
    void remember_window_place() const;
    QWidget* build_save_warning();
    bool write_now();
    // The table as it now stands is what the disk holds: no save pending, shown from page 1.
    void show_table_as_saved();
    void show_save_state(bool saved);
    void commit_open_editors();
    // Unsaved changes before closing, reloading or moving the database: written now, or
    // on failure the user retries, drops them (`drop_label`) or goes back (false).
    bool settle_unsaved_changes(const QString& drop_label);
    void load_from_disk();

    std::unique_ptr<Prompts> own_prompts_;
    std::unique_ptr<Updater> own_updater_;
    std::unique_ptr<SpreadsheetApp> own_spreadsheet_app_;
    std::unique_ptr<MailClient> own_mail_;
    Prompts* prompts_;
    Updater* updater_;
    Shell* shell_;
    SpreadsheetApp* spreadsheet_app_;
    MailClient* mail_;
    SecretStore* secret_store_;

    DatabaseStore store_;
    CandidateTable df_main_;
    FilteredView df_filtered_;
    QSet<QString> hidden_columns_;
    QSet<QString> locked_columns_;
    QSet<QString> readonly_columns_;
    ColumnFormats column_formats_;
    DroplistColumns column_droplists_;
    ButtonOrder button_order_;
    FeatureState feature_state_;
    std::uint64_t saved_revision_ = 0;
    QList<QPointer<QDialog>> open_dialogs_;

    QTimer search_delay_;
    QTimer filter_delay_;
    QTimer save_delay_;

    CandidateGrid* grid_ = nullptr;
    GridFilters* grid_filters_ = nullptr;
    RowEditor* row_editor_ = nullptr;
    Sidebar* sidebar_ = nullptr;
    QLineEdit* search_input_ = nullptr;
    QPushButton* import_db_btn_ = nullptr;
    QPushButton* pin_btn_ = nullptr;
    Toolbar* toolbar_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QFrame* save_warning_ = nullptr;
    QLabel* save_warning_text_ = nullptr;
};
