#pragma once
#include <QDialog>
#include <QStringList>

class HostWindow;
class QComboBox;

// "Chọn tác vụ export": a list of the task names and RUN, which closes the picker and
// starts the chosen task with the rows ticked at that moment.
class TaskPickerDialog : public QDialog {
    Q_OBJECT
public:
    TaskPickerDialog(HostWindow& host, const QStringList& task_names, QWidget* parent = nullptr);
    QComboBox* task_box() const { return tasks_; }
    void run_selected();

private:
    HostWindow& host_;
    QComboBox* tasks_;
};
