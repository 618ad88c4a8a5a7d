#pragma once
#include <QString>

class QBoxLayout;
class QDialog;
class QLabel;
class QPushButton;
class QWidget;

// Pieces shared by the grid's settings dialogs (visibility, location, droplists),
// which share one look.

// Gives the dialog its title, size and the settings dialog style sheet.
void setup_settings_dialog(QDialog& dialog, const QString& title, int width, int height);
QLabel* make_dialog_title(const QString& text, QWidget* parent);
QLabel* make_dialog_hint(const QString& text, QWidget* parent);
QPushButton* make_dialog_button(const QString& text, const char* object_name, QWidget* parent);

// "Hủy" and the save button, at the bottom right of `layout`; "Hủy" closes the dialog.
struct DialogButtons {
    QPushButton* cancel;
    QPushButton* save;
};
DialogButtons add_dialog_buttons(QDialog& dialog, QBoxLayout& layout, const QString& save_text);
