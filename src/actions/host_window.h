#pragma once
#include "actions/feature_state.h"
#include "core/candidate_table.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <vector>

class QWidget;
class QTableWidget;
class QDialog;
class Prompts;
class Console;
class Clock;
class Shell;
class SpreadsheetApp;
class MailClient;
class SecretStore;

// The main window as the features see it. Every action module is entered with it, and
// it is the features' only door to the window: they never include the window itself.
class HostWindow {
public:
    virtual ~HostWindow() = default;

    // Parent of the feature's dialogs and message boxes, owner of its timers.
    virtual QWidget* widget() = 0;

    // --- data
    virtual CandidateTable& df_main() = 0;
    virtual FilteredView& df_filtered() = 0;
    virtual QString db_path() const = 0;
    // Makes `path` the database and loads it, leaving the workbook and the location
    // setting as they are (the settings restore, which has put db_location.json back
    // already). Changes not yet written go to the old workbook first, or the user drops
    // them knowingly; false when the user went back and nothing changed.
    virtual bool switch_db_path(const QString& path) = 0;
    virtual bool set_db_path(const QString& new_path, bool move_existing = true) = 0;
    // Loads the table again from db_path. Refuses (false) while the table holds changes
    // the user did not agree to drop: it saves them first, or asks.
    virtual bool reload_from_disk() = 0;
    // Writes the table to the database workbook now. True when the workbook on disk holds
    // it; on false the table keeps its changes, the window shows that they are not saved,
    // and `error` (when given) receives the reason for the feature's own message.
    virtual bool save_database(bool refresh_ui = false, QString* error = nullptr) = 0;
    // True while the table holds changes that no save has written yet.
    virtual bool is_modified() const = 0;
    // After the database workbook was deleted (the data reset): the table becomes an empty
    // one without columns, as the disk now holds, and is shown; the edits that went with
    // the workbook are dropped and no save is left pending that would write it back.
    virtual void forget_deleted_database() = 0;

    // --- grid
    virtual QTableWidget* table() = 0;
    virtual void display_page() = 0;
    virtual std::vector<CandidateTable::RowIndex> get_checked_row_indexes() const = 0;
    virtual void set_progress(double value, const QString& text = {}) = 0;

    // --- column settings
    virtual QSet<QString>& hidden_columns() = 0;
    virtual void apply_default_column_visibility(const QSet<QString>& hidden) = 0;
    virtual void save_hidden_columns_config() = 0;
    virtual void apply_column_visibility() = 0;
    // Reads column_visibility.json again and applies it to the grid.
    virtual void reload_hidden_columns_config() = 0;
    virtual void reload_column_formats() = 0;
    // Reads column_droplists.json again and gives the grid's columns their editors.
    virtual void reload_droplist_config() = 0;
    // Columns that cannot be deleted / cannot be edited in the grid.
    virtual const QSet<QString>& locked_columns() const = 0;
    virtual const QSet<QString>& readonly_columns() const = 0;

    // --- dialogs: shown non-modally and kept alive until they finish
    virtual void show_nonmodal_dialog(QDialog* dialog) = 0;
    virtual const QList<QPointer<QDialog>>& open_dialogs() const = 0;

    // --- services
    virtual Prompts& prompts() = 0;
    virtual Clock& clock() = 0;
    virtual Console& console() = 0;
    virtual Shell& shell() = 0;
    // Excel, or where there is none LibreOffice: repairing damaged workbooks, offers.
    virtual SpreadsheetApp& spreadsheet_app() = 0;
    // Where the e-mail features hand their mails over.
    virtual MailClient& mail_client() = 0;
    // The protected per-user store for secrets (the AI key).
    virtual SecretStore& secret_store() = 0;
    virtual FeatureState& feature_state() = 0;
};
