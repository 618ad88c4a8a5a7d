/*
 * Shows the steps for getting an AI key, takes the key in a masked field and writes it to the
 * host's secret store. The constructor reads the key page's address once, and the button caption,
 * the steps and the fallback warning all use that copy. A save runs in a fixed order: trim, check,
 * write, report, accept. Because accepting comes last, an accepted dialog means the key was
 * written, which is what run_modal() returns to its caller.
 */
#include "ai/api_key_dialog.h"

#include "actions/dialog_helpers.h"
#include "actions/dialog_style.h"
#include "actions/host_window.h"
#include "actions/prompts.h"
#include "ai/ai_key.h"
#include "core/system_config.h"
#include "platform/secret_store.h"
#include "platform/shell.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace cauhinh4 {

namespace {

// How the service's keys begin; shown as the field's placeholder and in the warning.
const QString KEY_BEGINNING = QStringLiteral("AIzaSy");

// The # selectors match the object names set in this file, so a renamed widget silently loses its
// look. The badge's 11px radius is half of the 22px side set in step_badge(), which makes it a
// circle.
const char* DIALOG_STYLE = R"(
#stepsBox { background: white; border: 1px solid #e2e8f0; border-radius: 8px; }
#stepBadge { background: #4f46e5; color: white; border-radius: 11px; font-weight: 700; }
#openPageBtn {
    background: #eef2ff; color: #3730a3; border: 1px solid #c7d2fe; border-radius: 6px; padding: 8px 12px;
    font-weight: 600;
}
#openPageBtn:hover { background: #e0e7ff; }
#revealBtn { border: 1px solid #cbd5e1; border-radius: 6px; background: white; }
#revealBtn:checked { background: #e0e7ff; }
)";

QLabel* step_badge(int number, QWidget* parent)
{
    auto* badge = new QLabel(QString::number(number), parent);
    badge->setObjectName(QStringLiteral("stepBadge"));
    badge->setFixedSize(22, 22);
    badge->setAlignment(Qt::AlignCenter);
    return badge;
}

// The text as one unbreakable word: a word joiner between its characters takes away the
// breaks a line breaker makes after "/" or ".", so an address wraps only as a whole.
QString as_one_word(const QString& text)
{
    // U+2060 has no width but is still a character, so the result is for display only. Opening the
    // page and the warning use the untouched address.
    const QChar word_joiner(0x2060);
    QString out;
    for (const QChar c : text) {
        // Nothing goes before the first character or between the two halves of a surrogate pair,
        // which would break that character. "a/b" becomes a, joiner, /, joiner, b.
        if (!out.isEmpty() && !out.back().isHighSurrogate())
            out += word_joiner;
        out += c;
    }
    return out;
}

} // namespace

// Returns HTML, so the label that shows it must be in rich text mode. The key appears only in its
// masked form, escaped so that a character such as < can't be read as markup.
QString status_text(const QString& saved_key)
{
    if (saved_key.isEmpty())
        return QStringLiteral("<span style=\"color:#d97706\">⚠️ Chưa có API key nào được lưu - tính năng AI chưa dùng "
                              "được.</span>");
    return QStringLiteral("<span style=\"color:#16a34a\">✅ Đang có key đã lưu: <b>%1</b> - dán key mới sẽ thay thế "
                          "key cũ.</span>")
        .arg(ai::masked_key(saved_key).toHtmlEscaped());
}

// Members are initialised in the order the header declares them, not in the order written here.
// key_page_ must stay declared before open_page_button_, whose caption is built from it.
ApiKeyDialog::ApiKeyDialog(HostWindow& host, QWidget* parent)
    : QDialog(parent), host_(host), key_page_(system_config::ai_key_page()), key_edit_(new QLineEdit(this)),
      reveal_button_(new QPushButton(QStringLiteral("👁"), this)),
      open_page_button_(new QPushButton(QStringLiteral("🌐  Mở trang lấy API key (%1)").arg(key_page_), this)),
      status_label_(new QLabel(this)), save_button_(new QPushButton(QStringLiteral("💾  Lưu"), this)),
      close_button_(new QPushButton(QStringLiteral("Đóng"), this))
{
    setWindowTitle(QStringLiteral("Cấu hình API Key AI (Google Gemini - miễn phí)"));
    resize(560, 520);
    // The dialog's own rules come after the shared sheet, so they win where two rules are equally
    // specific.
    setStyleSheet(settings_dialog_style_sheet() + QString::fromUtf8(DIALOG_STYLE));

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("🔑  Lấy & Lưu API Key AI (Google Gemini)"), this);
    heading->setObjectName(QStringLiteral("title"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    layout->addWidget(build_steps(key_page_));

    open_page_button_->setObjectName(QStringLiteral("openPageBtn"));
    open_page_button_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(open_page_button_);

    layout->addWidget(new QLabel(QStringLiteral("Dán API key vào đây:"), this));
    auto* key_line = new QHBoxLayout;
    // Password echo matches the reveal button's initial unchecked state; the toggled handler below
    // keeps the two in step from then on.
    key_edit_->setEchoMode(QLineEdit::Password);
    key_edit_->setPlaceholderText(KEY_BEGINNING + QStringLiteral("..."));
    key_edit_->setMinimumHeight(30);
    key_line->addWidget(key_edit_, 1);
    reveal_button_->setObjectName(QStringLiteral("revealBtn"));
    reveal_button_->setCheckable(true);
    reveal_button_->setFixedSize(34, 30);
    reveal_button_->setToolTip(QStringLiteral("Hiện / ẩn key đang nhập"));
    key_line->addWidget(reveal_button_);
    layout->addLayout(key_line);

    // The stored key is read once, for this line; it never goes into the field.
    status_label_->setTextFormat(Qt::RichText);
    status_label_->setWordWrap(true);
    status_label_->setText(status_text(ai::get_saved_api_key(host_.secret_store())));
    layout->addWidget(status_label_);
    // The stretch takes the spare height, which keeps the buttons at the bottom edge when the
    // window grows.
    layout->addStretch(1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    close_button_->setObjectName(QStringLiteral("cancelBtn"));
    save_button_->setObjectName(QStringLiteral("saveBtn"));
    bottom->addWidget(close_button_);
    bottom->addWidget(save_button_);
    layout->addLayout(bottom);

    // Enter in the key field saves the key (the 👁 button was built first).
    set_enter_button(*this, save_button_);

    // toggled passes the new checked state, so the echo mode is derived from the button and needs
    // no flag of its own.
    connect(reveal_button_, &QPushButton::toggled, this,
            [this](bool shown) { key_edit_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password); });
    connect(open_page_button_, &QPushButton::clicked, this, &ApiKeyDialog::open_key_page);
    connect(close_button_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_button_, &QPushButton::clicked, this, [this] { save(); });
}

QWidget* ApiKeyDialog::build_steps(const QString& key_page)
{
    // Joiners go in before escaping. The other way round they would split entities: an & turned
    // into &amp; would no longer be read as one character.
    const QString page = as_one_word(key_page).toHtmlEscaped();
    const QStringList steps{
        QStringLiteral("Bấm nút <b>🌐 Mở trang lấy API key</b> bên dưới (hoặc tự mở <b>%1</b> trên trình duyệt).")
            .arg(page),
        QStringLiteral("Đăng nhập bằng <b>tài khoản Google</b> - hoàn toàn <b>miễn phí</b>, <b>không cần thẻ ngân "
                       "hàng</b>."),
        QStringLiteral("Bấm <b>Create API key</b>. Nếu được hỏi chọn project, chọn <b>Create API key in new "
                       "project</b>."),
        QStringLiteral("Trang sẽ hiện một chuỗi ký tự dạng <b>%1...</b> - bấm biểu tượng <b>Copy</b> bên cạnh để "
                       "sao chép.")
            .arg(KEY_BEGINNING),
        QStringLiteral("Quay lại đây, dán key (<b>Ctrl+V</b>) vào ô bên dưới rồi bấm <b>💾 Lưu</b>. Xong! Tính năng "
                       "<b>🤖 Import CV bằng AI</b> sẽ dùng key này, không cần làm gì thêm."),
    };
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("stepsBox"));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    // Row i holds the badge numbered i + 1 and its text. Aligning the badge to the top keeps it
    // beside the first line when the text wraps.
    for (int i = 0; i < steps.size(); ++i) {
        grid->addWidget(step_badge(i + 1, box), i, 0, Qt::AlignTop);
        auto* text = new QLabel(steps[i], box);
        text->setTextFormat(Qt::RichText);
        text->setWordWrap(true);
        grid->addWidget(text, i, 1);
    }
    // Only the text column stretches, so the badges stay next to their texts at any window width.
    grid->setColumnStretch(1, 1);
    return box;
}

// When the browser can't be started, the warning spells out the address so the user can still
// reach the page by hand.
void ApiKeyDialog::open_key_page()
{
    if (!host_.shell().open_url(key_page_))
        host_.prompts().warning(this, QStringLiteral("Không mở được trình duyệt"),
                                QStringLiteral("Hãy tự mở địa chỉ sau trên trình duyệt:\n%1").arg(key_page_));
}

// Each failure returns false with the dialog still open and the field unchanged, so the user can
// correct the key or try again.
bool ApiKeyDialog::save()
{
    Prompts& prompts = host_.prompts();
    // Blanks or a line break picked up while copying are dropped here, and the same trimmed text
    // is both checked and stored.
    const QString key = key_edit_->text().trimmed();
    switch (ai::check_api_key(key)) {
    case ai::KeyCheck::Empty:
        prompts.warning(this, QStringLiteral("Thiếu key"), QStringLiteral("Bạn chưa dán API key vào ô."));
        return false;
    case ai::KeyCheck::Invalid:
        prompts.warning(this, QStringLiteral("Key không hợp lệ"),
                        QStringLiteral("Key có vẻ không đúng (quá ngắn hoặc chứa khoảng trắng).\n"
                                       "Hãy copy lại toàn bộ key (thường bắt đầu bằng %1...) từ trang Google AI "
                                       "Studio.")
                            .arg(KEY_BEGINNING));
        return false;
    case ai::KeyCheck::Ok:
        break;
    }
    // A failed write returns before accept(), so run_modal() can't report a key that was not
    // stored.
    if (!ai::save_api_key(host_.secret_store(), key)) {
        prompts.critical(this, QStringLiteral("Lỗi"),
                         QStringLiteral("Không thể ghi file cấu hình. Kiểm tra quyền truy cập thư mục APPDATA."));
        return false;
    }
    prompts.information(this, QStringLiteral("Đã lưu"),
                        QStringLiteral("Đã lưu API key thành công!\nTính năng '🤖 Import CV bằng AI' đã sẵn sàng sử "
                                       "dụng."));
    accept();
    return true;
}

// The dialog outlives this call, so it is created on the heap and deletes itself when closed. It
// keeps a reference to app, which must outlive it.
void run(HostWindow& app)
{
    auto* dialog = new ApiKeyDialog(app, app.widget());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    app.show_nonmodal_dialog(dialog);
}

// This dialog lives on the stack and exec() blocks until it closes. It must not get
// WA_DeleteOnClose as in run(), or it would be destroyed twice.
bool run_modal(HostWindow& app)
{
    ApiKeyDialog dialog(app, app.widget());
    return dialog.exec() == QDialog::Accepted;
}

} // namespace cauhinh4
