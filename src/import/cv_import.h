#pragma once
#include "mapping/mapping_engine.h"
#include "mapping/source_file.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class HostWindow;

// The CV import: every picked CV form that passes the identification test gives one new
// candidate row, read cell by cell through the CV mapping; all rows go to the top of
// the candidate table in one block and the database is saved once. A bad file is
// skipped and listed in the summary; it never stops the batch.
namespace import1 {

void run_import(HostWindow& host);

struct CvFileResult {
    bool ok = false;
    QStringList values; // one per mapping spec, in mapping order
    QString error;      // why the file was skipped
};

// Identifies and reads one CV form. The workbook is closed before this returns.
CvFileResult read_cv_file(const QString& path, const mapping_engine::IdentificationCriteria& criteria,
                          const std::vector<mapping_engine::MappingSpec>& specs);

// Asked before each form (1-based number, total, file name); false stops the reading there.
using TakeUpForm = std::function<bool(int number, int total, const QString& file_name)>;

// Reads the forms in order, one result per form reached; stopped early, the list is
// shorter than `paths`. Whatever one form throws is that form's failure.
std::vector<CvFileResult> read_cv_files(const QStringList& paths, const mapping_engine::IdentificationCriteria& criteria,
                                        const std::vector<mapping_engine::MappingSpec>& specs,
                                        const TakeUpForm& take_up = {});

} // namespace import1
