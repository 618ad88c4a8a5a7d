#pragma once
#include "platform/spreadsheet_app.h"

#include <QSemaphore>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

// The real spreadsheet application with faults it cannot show on demand: calls refused
// as busy (RPC_E_CALL_REJECTED) and SaveAs refused in one folder, as security software
// refuses Excel there; and repairs held until the test lets each one go, to look at the
// program while a repair is in hand. Everything else goes to the real backend. Every call is recorded
// by operation name ("open", "save_as", "set_cell_text", "set_sheet_visible",
// "activate_sheet", "save", "export_pdf", "close"). Strict: a planned refusal left
// unused fails the test when the application goes.
// An offer run uses it from the run's own thread: plan the faults before the run starts
// and read the record after its end (or, for a gated run, while the work waits).
class FaultySpreadsheetApp : public SpreadsheetApp {
public:
    explicit FaultySpreadsheetApp(std::unique_ptr<SpreadsheetApp> real = make_platform_spreadsheet_app());
    ~FaultySpreadsheetApp() override;

    // After `after` more calls of `operation` go through, the next `times` are refused
    // as busy.
    void reject(const QString& operation, int times, int after = 0) { rejections_[operation] = {after, times}; }
    // SaveAs to a path inside `folder` fails with `text`.
    void refuse_save_as_in(const QString& folder, const QString& text);
    // start() fails with `text`.
    void refuse_start(const QString& text) { start_error_ = text; }
    // Each open_for_repair first takes one permit of `gate` (called from the thread that
    // repairs).
    void hold_repairs(QSemaphore* gate) { repair_gate_ = gate; }
    // Every open of a workbook first waits for one release of `gate`, so the test decides
    // when each candidate goes on. The test releases enough before the application goes.
    void gate_opens(QSemaphore* gate) { open_gate_ = gate; }

    std::unique_ptr<SpreadsheetSession> start(SpreadsheetError* error) override;
    // The real backend's words.
    QString name() const override { return real_->name(); }
    QString start_failure_text(const QString& reason) const override { return real_->start_failure_text(reason); }
    QString download_refused_text() const override { return real_->download_refused_text(); }

    QStringList calls; // not those of the repair, which may come from another thread
    int starts = 0;
    int quits = 0;
    // The threads the last start() and quit ran on.
    Qt::HANDLE start_thread = nullptr;
    Qt::HANDLE quit_thread = nullptr;

    // Used by the session and workbook wrappers.
    bool refused(const QString& operation, SpreadsheetError* error);
    bool save_as_refused(const QString& path, SpreadsheetError* error) const;
    void wait_for_repair_permit()
    {
        if (repair_gate_)
            repair_gate_->acquire();
    }
    void wait_at_gate();

private:
    std::unique_ptr<SpreadsheetApp> real_;
    struct Plan {
        int after = 0;
        int times = 0;
    };
    std::map<QString, Plan> rejections_;
    QString refused_folder_;
    QString refused_text_;
    QString start_error_;
    QSemaphore* repair_gate_ = nullptr;
    QSemaphore* open_gate_ = nullptr;
};
