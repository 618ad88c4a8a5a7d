/*
 * Makes the common pieces of the settings dialogs, so that they look and behave alike. Labels and
 * buttons get object names, by which a Qt style sheet can address them, and setup_settings_dialog
 * puts the shared sheet on the dialog.
 */
#include "grid/dialog_parts.h"

#include "actions/dialog_style.h"

#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

void setup_settings_dialog(QDialog& dialog, const QString& title, int width, int height)
{
    dialog.setWindowTitle(title);
    dialog.resize(width, height);
    dialog.setStyleSheet(settings_dialog_style_sheet());
}

QLabel* make_dialog_title(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("title"));
    return label;
}

QLabel* make_dialog_hint(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("hint"));
    // Lets a long hint break into lines instead of forcing the dialog wider.
    label->setWordWrap(true);
    return label;
}

QPushButton* make_dialog_button(const QString& text, const char* object_name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(object_name));
    button->setCursor(Qt::PointingHandCursor);
    // Enter in a text field must not press a button of the dialog.
    button->setAutoDefault(false);
    return button;
}

DialogButtons add_dialog_buttons(QDialog& dialog, QBoxLayout& layout, const QString& save_text)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // Both buttons are children of the dialog, which deletes them; the returned pointers own
    // nothing.
    DialogButtons buttons{make_dialog_button(QStringLiteral("Hủy"), "cancelBtn", &dialog),
                          make_dialog_button(save_text, "saveBtn", &dialog)};
    row->addWidget(buttons.cancel);
    row->addWidget(buttons.save);
    layout.addLayout(row);
    // Only the cancel button is connected here: the caller must connect the save button, since
    // saving can fail and must then not close the dialog.
    QObject::connect(buttons.cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return buttons;
}
