/*
 * Checks that the dialogs, buttons and context menus Qt supplies appear in Vietnamese, in two ways
 * at once. Each test compares some visible texts with their expected wording, while a listening
 * translator, installed once before the program's own, collects every other text that found no
 * translation. That list is shared by all tests and emptied after each one, where anything left in
 * it fails the test. Menus and modal dialogs block their caller, so the tests queue a zero-delay
 * timer first; it fires inside the blocking call, reads the texts and closes the window.
 */
#include "actions/qt_prompts.h"
#include "app/qt_translation.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <memory>
#include <utility>

namespace {

// Hears of every text Qt asks a translation for. Installed before the program's translation,
// it is asked only for the texts that translation lacks (a missing source or a misspelled context).
class UntranslatedTexts : public QTranslator {
public:
    // Records the request as "context / source", for example "QColorDialog / Select Color", so a
    // failure names the exact entry to add. The disambiguation and the plural count are left out,
    // so variants of one source text are listed once.
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        const QString text = QString::fromUtf8(context) + QStringLiteral(" / ") + QString::fromUtf8(source);
        // Key names stay as printed on the keyboard.
        if (qstrcmp(context, "QShortcut") == 0 || text.contains(QStringLiteral("/ Alt+")))
            return {};
        // Qt asks again whenever a widget is built or relabelled, so repeats are dropped to keep
        // the failure message short.
        if (!seen_.contains(text))
            seen_.append(text);
        // A null string means "not found", and Qt then shows the source text; listening therefore
        // changes nothing on screen.
        return {};
    }
    // No translation data is loaded here, so the base class would answer true, and Qt reports
    // installing an empty translator as a failure.
    bool isEmpty() const override { return false; }
    QStringList take() { return std::exchange(seen_, {}); }

private:
    // Mutable because translate() is const in QTranslator and still has to record what it was
    // asked.
    mutable QStringList seen_;
};

// Qt puts the shortcut after a tab in the action's text, so "&Cắt\tCtrl+X" becomes "&Cắt". The &
// that marks the access key stays and is part of what the tests compare.
QStringList action_texts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        if (!action->isSeparator())
            texts.append(action->text().section(QLatin1Char('\t'), 0, 0)); // without the shortcut
    return texts;
}

// A missing label gives an empty string, so the test fails on a comparison later instead of
// crashing inside the timer callback.
QString label_text(const QWidget& dialog, const char* name)
{
    const auto* label = dialog.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QString();
}

} // namespace

// Qt's own dialogs, buttons and text-field menus speak Vietnamese once the program's translation
// is installed as at start; every text they show has a translation.
class TestQtTranslation : public QObject {
    Q_OBJECT
    UntranslatedTexts untranslated_;

private slots:
    void initTestCase()
    {
        // Qt asks the translator installed last first. This one must go in before the program's;
        // the other way round it would be asked first and record translated texts as well.
        QCoreApplication::installTranslator(&untranslated_);
        QVERIFY(make_qt_dialogs_vietnamese());
#ifndef Q_OS_WIN
        // The file dialog tests look up labels and buttons as child widgets, which a dialog drawn
        // by the platform does not have.
        QVERIFY(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
#endif
        // Drops whatever was asked for during the installation, so the first test answers only for
        // its own texts.
        untranslated_.take();
    }

    // QtTest calls this after every test function and every data row, so a missing translation is
    // reported against the row that showed it. The list is emptied before the check, which keeps
    // one failure from spreading to the next row.
    void cleanup()
    {
        const QStringList missing = untranslated_.take();
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("Chưa dịch: ") + missing.join(QStringLiteral("; "))));
    }

    void standard_buttons_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("Yes") << int(QDialogButtonBox::Yes) << QStringLiteral("&Có");
        QTest::newRow("No") << int(QDialogButtonBox::No) << QStringLiteral("&Không");
        QTest::newRow("OK") << int(QDialogButtonBox::Ok) << QStringLiteral("Đồng ý");
        QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << QStringLiteral("Hủy");
        QTest::newRow("Save") << int(QDialogButtonBox::Save) << QStringLiteral("Lưu");
        QTest::newRow("Close") << int(QDialogButtonBox::Close) << QStringLiteral("Đóng");
        QTest::newRow("Apply") << int(QDialogButtonBox::Apply) << QStringLiteral("Áp dụng");
        QTest::newRow("Reset") << int(QDialogButtonBox::Reset) << QStringLiteral("Đặt lại");
        QTest::newRow("Discard") << int(QDialogButtonBox::Discard) << QStringLiteral("Bỏ thay đổi");
    }
    void standard_buttons()
    {
        QFETCH(int, button);
        QFETCH(QString, text);
        const auto standard = QDialogButtonBox::StandardButton(button);
        QDialogButtonBox box(standard);
        QCOMPARE(box.button(standard)->text(), text);
    }

    void question_box_and_its_details()
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Xóa"), QStringLiteral("Xóa ứng viên?"),
                        QMessageBox::Yes | QMessageBox::No);
        box.setDetailedText(QStringLiteral("Nguyễn Văn A"));
        box.show();
        QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Có"));
        QCOMPARE(box.button(QMessageBox::No)->text(), QStringLiteral("&Không"));
        QAbstractButton* details = nullptr;
        // The details button is not one of the standard buttons, so it cannot be fetched by name.
        // It is the one with the action role; Yes and No have roles of their own.
        for (QAbstractButton* button : box.buttons())
            if (box.buttonRole(button) == QMessageBox::ActionRole)
                details = button;
        QVERIFY(details);
        QCOMPARE(details->text(), QStringLiteral("Hiện chi tiết..."));
        // Clicking it unfolds the details and leaves the box open, and the same button then
        // carries the opposite label.
        details->click();
        QCOMPARE(details->text(), QStringLiteral("Ẩn chi tiết..."));
    }

    void text_field_menus_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("line edit") << QStringLiteral("line");
        QTest::newRow("text box") << QStringLiteral("text");
    }
    void text_field_menus()
    {
        QFETCH(QString, kind);
        QLineEdit line(QStringLiteral("abc"));
        QPlainTextEdit text(QStringLiteral("abc"));
        // The caller owns the menu it gets. Being declared after both fields, it is destroyed
        // before them, so a field that is its parent cannot delete it a second time.
        std::unique_ptr<QMenu> menu(kind == QLatin1String("line") ? line.createStandardContextMenu()
                                                                   : text.createStandardContextMenu());
        // Both kinds of field must give the same seven entries in this order. Entries that are
        // greyed out, such as undo in an untouched field, are still in the list.
        const QStringList expected{QStringLiteral("&Hoàn tác"), QStringLiteral("&Làm lại"), QStringLiteral("&Cắt"),
                                   QStringLiteral("&Sao chép"), QStringLiteral("&Dán"),   QStringLiteral("Xóa"),
                                   QStringLiteral("Chọn tất cả")};
        QCOMPARE(action_texts(*menu), expected);
    }

    // One entry typical of each widget is compared; the other entries of its menu are covered by
    // cleanup().
    void scroll_bar_and_spin_box_menus_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("item");
        QTest::newRow("vertical scroll bar") << QStringLiteral("vertical") << QStringLiteral("Lên một trang");
        QTest::newRow("horizontal scroll bar") << QStringLiteral("horizontal") << QStringLiteral("Mép trái");
        QTest::newRow("spin box") << QStringLiteral("spin") << QStringLiteral("&Tăng");
    }
    void scroll_bar_and_spin_box_menus()
    {
        QFETCH(QString, kind);
        QFETCH(QString, item);
        std::unique_ptr<QWidget> widget;
        if (kind == QLatin1String("spin"))
            widget = std::make_unique<QSpinBox>();
        else
            widget = std::make_unique<QScrollBar>(kind == QLatin1String("vertical") ? Qt::Vertical : Qt::Horizontal);
        widget->show();
        QStringList shown;
        // Queued before the event is sent, because the widget runs its menu in a loop of its own
        // and sendEvent() returns only once the menu is closed. If no menu opens, the list stays
        // empty and the check below fails.
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                shown = action_texts(*menu);
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(widget.get(), &event);
        QVERIFY2(shown.contains(item), qPrintable(shown.join(QStringLiteral(", "))));
    }

    void closable_tabs()
    {
        QTabWidget tabs;
        tabs.setTabsClosable(true);
        // The scroll buttons are not compared here; any text they ask for without a translation
        // turns up in cleanup().
        for (int i = 0; i < 20; ++i) // more than fit: the tab bar gets its scroll buttons
            tabs.addTab(new QWidget, QStringLiteral("Mẫu email %1").arg(i + 1));
        tabs.resize(240, 120);
        tabs.show();
        const QWidget* close = tabs.tabBar()->tabButton(0, QTabBar::RightSide);
        QVERIFY(close);
        QCOMPARE(close->toolTip(), QStringLiteral("Đóng thẻ"));
    }

    // The program's own save dialog: Qt's widget dialog, labelled in Vietnamese, and its question
    // before replacing a file.
    void save_dialog_and_its_replace_question()
    {
        QTemporaryDir dir;
        QFile existing(dir.filePath(QStringLiteral("ung_vien.xlsx")));
        // The file only has to exist, even if empty, for the dialog to ask about replacing it.
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        // The texts are copied out and compared after save_file() returns. A failing QCOMPARE
        // inside the callback would leave only the callback, with the dialog still open.
        QString look_in, file_name, file_type, accept_text, cancel_text, question;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            look_in = label_text(*dialog, "lookInLabel");
            file_name = label_text(*dialog, "fileNameLabel");
            file_type = label_text(*dialog, "fileTypeLabel");
            auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            accept_text = buttons->button(QDialogButtonBox::Save)->text();
            cancel_text = buttons->button(QDialogButtonBox::Cancel)->text();
            // Must be queued before the click on Save below: that click opens the replace question
            // and does not return until it is answered, so this inner callback is what answers it.
            QTimer::singleShot(0, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    question = box->text();
                    box->button(QMessageBox::No)->click();
                }
            });
            // A bare name is enough, since the dialog looks it up in the folder it shows, which is
            // where the file was created.
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("ung_vien.xlsx"));
            buttons->button(QDialogButtonBox::Save)->click();
            // Answering No returns to the file dialog, which is still open; rejecting it ends
            // save_file() with an empty result.
            dialog->reject();
        });
        QtPrompts prompts;
        const QString chosen = prompts.save_file(nullptr, QStringLiteral("Lưu file"), dir.path(),
                                                 QStringLiteral("Excel (*.xlsx)"));
        QVERIFY(chosen.isEmpty());
        QCOMPARE(look_in, QStringLiteral("Tìm trong:"));
        QCOMPARE(file_name, QStringLiteral("&Tên tệp:"));
        QCOMPARE(file_type, QStringLiteral("Loại tệp:"));
        // The file dialog sets its own accept label with an access key, a different source text
        // from the plain Save button, hence "&Lưu" here and "Lưu" in standard_buttons_data().
        QCOMPARE(accept_text, QStringLiteral("&Lưu"));
        QCOMPARE(cancel_text, QStringLiteral("Hủy"));
        QCOMPARE(question, QStringLiteral("ung_vien.xlsx đã tồn tại.\nBạn có muốn thay thế tệp này không?"));
    }

    void file_menu_and_its_delete_question()
    {
        QTemporaryDir dir;
        QFile existing(dir.filePath(QStringLiteral("ung_vien.xlsx")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        QFileDialog dialog(nullptr, QStringLiteral("Chọn file"), dir.path());
        dialog.show();
        auto* view = dialog.findChild<QAbstractItemView*>(QStringLiteral("treeView"));
        QVERIFY(view);
        // The dialog lists the folder from its own thread.
        QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 1);
        const QModelIndex row = view->model()->index(0, 0, view->rootIndex());
        // Selects the file, because the delete action at the end works on the selected rows.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(row).center());
        QStringList menu_texts;
        // The menu blocks the emit below in the same way, so its reader has to be waiting already.
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                menu_texts = action_texts(*menu);
                menu->close();
            }
        });
        // What a right click on the file does; the menu also enables the file's actions.
        emit view->customContextMenuRequested(view->visualRect(row).center());
        QCOMPARE(menu_texts, (QStringList{QStringLiteral("Đổi &tên"), QStringLiteral("&Xóa"),
                                          QStringLiteral("Hiện tệp &ẩn"), QStringLiteral("Thư mục &mới")}));
        QString question;
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                question = box->text();
                box->button(QMessageBox::No)->click();
            }
        });
        // A disabled action ignores trigger(), so this works only after the menu above has been
        // opened for the file.
        dialog.findChild<QAction*>(QStringLiteral("qt_delete_action"))->trigger();
        QCOMPARE(question, QStringLiteral("Bạn có chắc muốn xóa 'ung_vien.xlsx'?"));
        // The question was answered No, so the file must still be on disk.
        QVERIFY(existing.exists());
    }

    void open_and_folder_dialogs_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("accept_text");
        QTest::newRow("one file") << QStringLiteral("file") << QStringLiteral("&Mở");
        QTest::newRow("files") << QStringLiteral("files") << QStringLiteral("&Mở");
        QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("&Chọn");
    }
    // The three choosers share one callback, which reads the accept button and rejects the dialog;
    // each chooser must then return an empty result.
    void open_and_folder_dialogs()
    {
        QFETCH(QString, kind);
        QFETCH(QString, accept_text);
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // A folder dialog still uses the Open button and only changes its label, so one lookup
            // serves all three rows.
            shown = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
                        ->button(QDialogButtonBox::Open)->text();
            dialog->reject();
        });
        QtPrompts prompts;
        const QString title = QStringLiteral("Chọn");
        const QString filter = QStringLiteral("Excel (*.xlsx)");
        if (kind == QLatin1String("file"))
            QVERIFY(prompts.open_file(nullptr, title, QDir::tempPath(), filter).isEmpty());
        else if (kind == QLatin1String("files"))
            QVERIFY(prompts.open_files(nullptr, title, QDir::tempPath(), filter, true).isEmpty());
        else
            QVERIFY(prompts.existing_directory(nullptr, title, QDir::tempPath()).isEmpty());
        QCOMPARE(shown, accept_text);
    }

    // The rest of Qt's dialogs the program opens: each text they show has a translation (cleanup).
    void input_progress_and_colour_dialogs()
    {
        // The three dialogs are shown rather than executed, so none blocks and no timer is needed.
        QInputDialog input;
        input.setLabelText(QStringLiteral("Tên:"));
        input.show();
        QProgressDialog progress;
        progress.show();
        // Cancel is the progress dialog's push button, so a search by type finds it without an
        // object name.
        const auto* cancel = progress.findChild<QPushButton*>();
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("Hủy"));
        QColorDialog colour;
        colour.show();
        QCOMPARE(colour.windowTitle(), QStringLiteral("Chọn màu"));
    }
};

// Creates the QApplication before the test object runs; widgets and installed translators both
// need it.
QTEST_MAIN(TestQtTranslation)
#include "tst_qt_translation.moc"
