#pragma once
#include "actions/host_window.h"
#include "core/candidate_table.h"
#include "platform/keychain_secret_store.h"
#include "platform/spreadsheet_app.h"
#include "support/recording_shell.h"
#include "support/scripted_prompts.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTableWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

// A host window for tests of features: a plain widget as parent, a real candidate
// table, scripted prompts, and a record of what the feature asked of the window.
// Members are public so a test can set the scene and read the results directly.
// Fill `checked_rows` for get_checked_row_indexes(); set `on_progress` to see progress
// as it happens (for instance to forward it to a Sidebar).
class FakeHost : public HostWindow {
public:
    struct ProgressCall {
        double value;
        QString text;
    };

    FakeHost();
    ~FakeHost() override;

    QWidget* widget() override { return &window; }

    CandidateTable& df_main() override { return main_table; }
    FilteredView& df_filtered() override { return filtered; }
    QString db_path() const override { return database_path; }
    // Records the switch; takes `path` unless `switch_db_path_result` is false.
    bool switch_db_path(const QString& path) override
    {
        db_switches << path;
        if (switch_db_path_result)
            database_path = path;
        return switch_db_path_result;
    }
    bool set_db_path(const QString& new_path, bool move_existing = true) override;
    bool reload_from_disk() override
    {
        ++reload_count;
        return true;
    }
    // Records the call; fails with `save_error` while `fail_saves` is set.
    bool save_database(bool refresh_ui = false, QString* error = nullptr) override;
    bool is_modified() const override { return main_table.revision() != saved_revision; }
    void forget_deleted_database() override
    {
        main_table = CandidateTable();
        saved_revision = main_table.revision();
    }

    QTableWidget* table() override { return &grid; }
    void display_page() override { ++display_count; }
    std::vector<CandidateTable::RowIndex> get_checked_row_indexes() const override { return checked_rows; }
    void set_progress(double value, const QString& text = {}) override;

    QSet<QString>& hidden_columns() override { return hidden; }
    void apply_default_column_visibility(const QSet<QString>& names) override { hidden = names; }
    void save_hidden_columns_config() override { ++hidden_columns_saves; }
    void apply_column_visibility() override { ++visibility_applies; }
    void reload_hidden_columns_config() override { ++hidden_columns_reloads; }
    void reload_column_formats() override { ++column_format_reloads; }
    void reload_droplist_config() override { ++droplist_reloads; }
    const QSet<QString>& locked_columns() const override { return locked; }
    const QSet<QString>& readonly_columns() const override { return readonly; }

    // Shows the dialog non-modally and keeps it in `dialogs`.
    void show_nonmodal_dialog(QDialog* dialog) override;
    const QList<QPointer<QDialog>>& open_dialogs() const override { return dialogs; }

    Prompts& prompts() override { return scripted_prompts; }
    // The program's clock and console: a test installs a ManualClock or a
    // CapturingConsole to drive or read them.
    Clock& clock() override;
    Console& console() override;
    Shell& shell() override;
    SpreadsheetApp& spreadsheet_app() override { return *spreadsheet; }
    // `mail` when a test set one (a strict double for fault injection), else the real
    // mail layer of the platform, made on first use.
    MailClient& mail_client() override;
    // The real keyring, under a service name of this test process so that tests running
    // side by side never see each other's entries; `secret_store_override` (a failing
    // store, say) replaces it.
    SecretStore& secret_store() override { return secret_store_override ? *secret_store_override : keychain; }
    FeatureState& feature_state() override { return state; }

    QWidget window;
    CandidateTable main_table;
    FilteredView filtered;
    QString database_path;
    QTableWidget grid;
    ScriptedPrompts scripted_prompts;
    RecordingShell shell_double;
    // The platform's real one (LibreOffice here); a test may put a fault-injecting one in.
    std::unique_ptr<SpreadsheetApp> spreadsheet = make_platform_spreadsheet_app();
    MailClient* mail = nullptr;
    std::unique_ptr<MailClient> platform_mail;
    KeychainSecretStore keychain;
    SecretStore* secret_store_override = nullptr;
    FeatureState state;
    QSet<QString> hidden;
    QSet<QString> locked;
    QSet<QString> readonly;
    bool fail_saves = false;
    QString save_error = QStringLiteral("không ghi được file (lỗi giả lập)");
    std::uint64_t saved_revision = 0;
    std::vector<CandidateTable::RowIndex> checked_rows;

    QList<ProgressCall> progress_calls;
    std::function<void(double, const QString&)> on_progress;
    QList<bool> saves; // refresh_ui of each save_database call, failed ones included
    struct DbPathChange {
        QString path;
        bool move_existing;
    };
    QList<DbPathChange> db_path_changes;
    bool set_db_path_result = true;
    QStringList db_switches;
    bool switch_db_path_result = true;
    QList<QPointer<QDialog>> dialogs;
    // Called with each dialog as it is shown (a long run's box, while its run is made).
    std::function<void(QDialog*)> on_dialog;
    int reload_count = 0;
    int display_count = 0;
    int hidden_columns_saves = 0;
    int visibility_applies = 0;
    int hidden_columns_reloads = 0;
    int column_format_reloads = 0;
    int droplist_reloads = 0;
};
