/*
 * Checks a combo box filled from a table's column names when the stored name may be absent from
 * that table. The data-driven test makes a new box for each row and compares the visible text, the
 * picked name and the missing flag. The other test keeps one box through a fill, a change of entry
 * and a refill, so anything left over from an earlier step shows up.
 */
#include "actions/column_picker.h"

#include <QComboBox>
#include <QTest>

// The column drop-down of the settings dialogs keeps a stored column the table lacks.
class TestColumnPicker : public QObject {
    Q_OBJECT
private slots:
    void stored_column_is_chosen_or_kept_as_missing_data()
    {
        QTest::addColumn<QString>("none_label");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<bool>("missing");
        const QString none = QStringLiteral("— Không dùng —");
        QTest::newRow("present") << none << QStringLiteral("Email") << QStringLiteral("Email")
                                 << QStringLiteral("Email") << false;
        // The visible text and the picked name differ here: the none entry is shown, yet the
        // picked column reads as empty, so the label is not taken for a column.
        QTest::newRow("nothing stored") << none << QString() << none << QString() << false;
        // The suffix is for display only; picked_column must give back the bare stored name.
        QTest::newRow("missing") << none << QStringLiteral("Tổng hợp kết quả tuyển dụng")
                                 << QStringLiteral("Tổng hợp kết quả tuyển dụng (không có trong database)")
                                 << QStringLiteral("Tổng hợp kết quả tuyển dụng") << true;
        QTest::newRow("missing, no none entry") << QString() << QStringLiteral("Phân loại kinh nghiệm")
                                                << QStringLiteral("Phân loại kinh nghiệm (không có trong database)")
                                                << QStringLiteral("Phân loại kinh nghiệm") << true;
    }
    void stored_column_is_chosen_or_kept_as_missing()
    {
        QFETCH(QString, none_label);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QString, picked);
        QFETCH(bool, missing);
        QComboBox* box = make_column_picker({QStringLiteral("Mã ứng viên"), QStringLiteral("Email")}, stored, none_label);
        QCOMPARE(box->currentText(), shown);
        QCOMPARE(picked_column(*box), picked);
        QCOMPARE(picked_column_is_missing(*box), missing);
        delete box;
    }

    void picking_another_column_drops_the_missing_mark()
    {
        QComboBox box;
        // "Cũ" is not among the two columns, so the box starts out missing and styled. Without
        // that start the later checks would prove nothing.
        fill_column_picker(box, {QStringLiteral("Mã ứng viên"), QStringLiteral("Email")}, QStringLiteral("Cũ"));
        QVERIFY(picked_column_is_missing(box));
        QVERIFY(!box.styleSheet().isEmpty());
        box.setCurrentIndex(box.findText(QStringLiteral("Email")));
        QCOMPARE(picked_column(box), QStringLiteral("Email"));
        QVERIFY(!picked_column_is_missing(box));
        QVERIFY(box.styleSheet().isEmpty());
        // Refilled (the table changed): the first column, never a silent stand-in for a stored one.
        fill_column_picker(box, {QStringLiteral("Mã ứng viên")}, QString());
        QCOMPARE(picked_column(box), QStringLiteral("Mã ứng viên"));
        // A count of one shows that the refill replaces the old entries, the missing one included.
        QCOMPARE(box.count(), 1);
    }
};

QTEST_MAIN(TestColumnPicker)
#include "tst_column_picker.moc"
