/*
 * Asks for a new place for the database file and has the host window move it there. The path field
 * can be typed in or filled by browse; move_database then checks the text, asks for confirmation
 * and calls the host's set_db_path. The dialog closes only when that whole chain succeeds, so each
 * refusal or failure leaves it open with the typed path intact.
 */
#include "grid/db_location_dialog.h"

#include "actions/host_window.h"
#include "actions/prompts.h"
#include "table/db_location.h"
#include "grid/dialog_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

DbLocationDialog::DbLocationDialog(HostWindow& host, QWidget* parent) : QDialog(parent), host_(host)
{
    setup_settings_dialog(*this, QStringLiteral("Đổi vị trí lưu Database"), 520, 200);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(make_dialog_title(QStringLiteral("📁  Đổi vị trí lưu Database"), this));

    layout->addWidget(new QLabel(QStringLiteral("Đường dẫn hiện tại:"), this));
    current_ = new QLineEdit(host.db_path(), this);
    // Read-only rather than disabled, so the path can still be selected and copied.
    current_->setReadOnly(true);
    layout->addWidget(current_);

    layout->addWidget(new QLabel(QStringLiteral("Đường dẫn mới (chọn thư mục, giữ nguyên tên file):"), this));
    auto* line = new QHBoxLayout;
    // Starts as the current path, which leaves a valid example to edit by hand.
    new_path_ = new QLineEdit(host.db_path(), this);
    browse_ = make_dialog_button(QStringLiteral("📂 Chọn thư mục..."), "browseBtn", this);
    line->addWidget(new_path_, 1);
    line->addWidget(browse_);
    layout->addLayout(line);
    layout->addStretch(1);

    // "&&": a single "&" would make a keyboard mnemonic and vanish from the label.
    const DialogButtons buttons = add_dialog_buttons(*this, *layout, QStringLiteral("✅ Chuyển && Lưu cấu hình"));
    cancel_ = buttons.cancel;
    save_ = buttons.save;

    connect(browse_, &QPushButton::clicked, this, &DbLocationDialog::browse);
    connect(save_, &QPushButton::clicked, this, [this] {
        if (move_database())
            accept();
    });
}

void DbLocationDialog::browse()
{
    // The picker is given the field's present text as well as the current database path to work
    // out where it starts.
    const QString folder = host_.prompts().existing_directory(this, QStringLiteral("Chọn thư mục lưu database"),
                                                              folder_dialog_start(new_path_->text(), host_.db_path()));
    // An empty folder means nothing was picked and leaves the field alone. Otherwise the path is
    // built from the folder and the current database path, so anything typed in the field before
    // is replaced.
    if (!folder.isEmpty())
        new_path_->setText(path_in_folder(folder, host_.db_path()));
}

bool DbLocationDialog::move_database()
{
    // From here on choice.path is used and not the raw text of the field, so the confirmation
    // names exactly the path that is moved to.
    const DbPathChoice choice = choose_new_db_path(new_path_->text(), host_.db_path());
    Prompts& prompts = host_.prompts();
    // Only Move goes on to the question; the other two kinds explain themselves and return false.
    switch (choice.kind) {
    case DbPathChoice::Missing:
        prompts.warning(this, QStringLiteral("Thiếu thông tin"), QStringLiteral("Vui lòng chọn đường dẫn mới."));
        return false;
    case DbPathChoice::Unchanged:
        prompts.information(this, QStringLiteral("Không đổi"),
                            QStringLiteral("Đường dẫn mới trùng với đường dẫn hiện tại."));
        return false;
    case DbPathChoice::Move:
        break;
    }
    // Nothing has been changed up to this point, so answering no needs no undoing.
    if (!prompts.question(this, QStringLiteral("Xác nhận"),
                          QStringLiteral("Chuyển database sang:\n%1\n\nBạn có chắc chắn?").arg(choice.path),
                          Prompts::SafeAnswer::No))
        return false;
    // On failure set_db_path has shown its own error box; the dialog stays for another try.
    if (!host_.set_db_path(choice.path, true))
        return false;
    prompts.information(this, QStringLiteral("Thành công"), QStringLiteral("Đã chuyển database sang:\n%1").arg(choice.path));
    return true;
}

namespace cauhinh3 {

void run(HostWindow& app)
{
    auto* dialog = new DbLocationDialog(app, app.widget());
    // The dialog stays open after run returns and frees itself on closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    app.show_nonmodal_dialog(dialog);
}

} // namespace cauhinh3
