/*
 * Lets the user choose one task by name and starts its export. Both buttons close the dialog, but
 * only RUN goes through run_selected, which hands the chosen name to export2.
 */
#include "export/task_picker_dialog.h"

#include "export/export2.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TaskPickerDialog::TaskPickerDialog(HostWindow& host, const QStringList& task_names, QWidget* parent)
    : QDialog(parent), host_(host)
{
    setWindowTitle(QStringLiteral("Chọn tác vụ export"));
    setFixedSize(440, 150);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Chọn tác vụ muốn chạy:")));
    tasks_ = new QComboBox;
    tasks_->setObjectName(QStringLiteral("task_box"));
    tasks_->addItems(task_names);
    tasks_->setCurrentIndex(0);
    layout->addWidget(tasks_);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Hủy"));
    cancel->setObjectName(QStringLiteral("cancel"));
    // Push buttons in a dialog are auto-default, so without this a focused cancel button would
    // take the Enter key from RUN.
    cancel->setAutoDefault(false);
    auto* run = new QPushButton(QStringLiteral("▶ RUN"));
    run->setObjectName(QStringLiteral("run"));
    run->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(run);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(run, &QPushButton::clicked, this, &TaskPickerDialog::run_selected);
}

void TaskPickerDialog::run_selected()
{
    // Name and host are taken into locals before accept(), so the call after it needs no member of
    // a dialog that is already closing.
    const QString name = tasks_->currentText();
    HostWindow& host = host_;
    accept(); // the picker goes first; the run carries on without it
    export2::_start_export_task(host, name, std::nullopt, false);
}
