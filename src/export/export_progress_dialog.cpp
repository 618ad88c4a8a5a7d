/*
 * Shows the percentage and current message of an export run; the two widgets are the only store of
 * that state, so the getters read back what is displayed.
 */
#include "export/export_progress_dialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

ExportProgressDialog::ExportProgressDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Đang xuất file"));
    setFixedSize(360, 110);
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(QStringLiteral("⏳ Đang xuất file, vui lòng chờ..."));
    label_->setWordWrap(true);
    bar_ = new QProgressBar;
    bar_->setRange(0, 100);
    bar_->setValue(0);
    layout->addWidget(label_);
    layout->addWidget(bar_);
}

void ExportProgressDialog::set_progress(int percent, const QString& message)
{
    // QProgressBar ignores a value outside the 0 to 100 range, leaving the bar where it was.
    bar_->setValue(percent);
    label_->setText(message);
}

int ExportProgressDialog::percent() const { return bar_->value(); }

QString ExportProgressDialog::message() const { return label_->text(); }
