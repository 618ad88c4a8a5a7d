#pragma once
#include "core/candidate_table.h"
#include "schedule/scheduled_check.h"

#include <QSet>
#include <QString>

#include <map>
#include <vector>

class QWidget;
class QTableWidget;
class QDialog;
class QTimer;
class Prompts;
class Console;
class Clock;

// What a feature keeps for the life of the main window. Each feature adds its own
// members here, creates them on first use, and no other feature touches them.
struct FeatureState {
    // Reminders: the check timer (a child of the main window) and what already popped up.
    QTimer* _reminder_timer = nullptr;
    FiredKeySet _reminder_fired_keys{REMINDER_FIRED_KEY_LIMITS};
};

// The main window as the features see it. Every action module is entered with it.
class HostWindow {
public:
    virtual ~HostWindow() = default;

    // Parent of the feature's dialogs and message boxes, owner of its timers.
    virtual QWidget* widget() = 0;

    // --- data
    virtual CandidateTable& df_main() = 0;
    virtual FilteredView& df_filtered() = 0;
    virtual QString db_path() const = 0;
    // Used by the settings restore before reload_from_disk(); everything else goes
    // through set_db_path().
    virtual void assign_db_path(const QString& path) = 0;
    virtual bool set_db_path(const QString& new_path, bool move_existing = true) = 0;
    virtual void reload_from_disk() = 0;
    virtual void save_database(bool refresh_ui = false) = 0;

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
    virtual void reload_column_formats() = 0;
    // Reads column_droplists.json again and gives the grid's columns their editors.
    virtual void reload_droplist_config() = 0;

    // --- dialogs: shown non-modally and kept alive until they finish
    virtual void show_nonmodal_dialog(QDialog* dialog) = 0;

    // --- services
    virtual Prompts& prompts() = 0;
    virtual FeatureState& feature_state() = 0;
};
