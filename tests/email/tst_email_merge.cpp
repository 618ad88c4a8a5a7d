/*
 * Checks how a template and the rows of the candidate table become mails ready for sending:
 * placeholders filled from cells, a file found for the row, and rows chosen as recipients. The
 * helpers build a small table and template in memory, and the attachment tests also lay out real
 * files in a temporary folder, because the lookup goes by what the folder holds. Where a slot
 * ending in _data stands beside a test, it lists inputs and results, and QtTest runs the test once
 * per listed row. The last test goes through the saved configuration, so it has to save before it
 * looks anything up.
 */
#include "email/email_merge.h"
#include "support/fake_host.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
CandidateTable table_of(const QStringList& columns, const std::vector<QStringList>& rows)
{
    CandidateTable t;
    t.set_columns(columns);
    for (const QStringList& r : rows)
        t.append_row(r);
    return t;
}

// The files stay empty, as these tests go by name alone. A failed QVERIFY returns from this helper
// but not from the test that called it, which runs on with the failure recorded.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

EmailTemplate template_to(const QString& to_col)
{
    EmailTemplate t;
    t.to_col = to_col;
    return t;
}

QList<int> row_indexes(const std::vector<RecipientRecord>& records)
{
    QList<int> out;
    for (const RecipientRecord& r : records)
        out << r.row_index;
    return out;
}
} // namespace

class TestEmailMerge : public QObject {
    Q_OBJECT

private slots:
    void merging_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("merged");
        QTest::newRow("value at the end") << "vị trí {{Vị trí ứng tuyển}}..." << "vị trí Kế toán...";
        QTest::newRow("blanks inside the braces") << "{{ Vị trí ứng tuyển }}" << "Kế toán";
        QTest::newRow("line break inside the braces") << "{{\nHọ và tên\t}}" << "Nguyễn Văn Ánh";
        // Column names are matched with their letter case. The small v finds no column, and a name
        // without a column gives empty text, so just the square brackets are left.
        QTest::newRow("other letter case") << "[{{vị trí ứng tuyển}}]" << "[]";
        QTest::newRow("missing column") << "a{{Lương}}b" << "ab";
        QTest::newRow("no placeholder") << "Thư mời phỏng vấn" << "Thư mời phỏng vấn";
        QTest::newRow("triple braces") << "{{{Họ và tên}}}" << "{Nguyễn Văn Ánh}";
        // A name cannot hold a brace, so the first opening pair finds no end before the next one
        // begins. It stays as written, while the second pair is still filled.
        QTest::newRow("unclosed") << "Dear {{Họ và tên, hẹn {{Vị trí ứng tuyển}}" << "Dear {{Họ và tên, hẹn Kế toán";
        QTest::newRow("unclosed at the end") << "Dear {{Họ và tên" << "Dear {{Họ và tên";
        // An empty pair is kept as text, unlike a well-formed name without a column, which
        // vanishes.
        QTest::newRow("empty pair") << "x{{}}y" << "x{{}}y";
        QTest::newRow("brace inside") << "{{Họ {và} tên}}" << "{{Họ {và} tên}}";
        QTest::newRow("two in a row") << "{{Họ và tên}}{{Vị trí ứng tuyển}}" << "Nguyễn Văn ÁnhKế toán";
        // The cell itself holds a placeholder. It comes out unchanged, so the merge makes one pass
        // and does not read its own output again.
        QTest::newRow("value holding braces is not merged again") << "{{Ghi chú}}" << "{{Họ và tên}}";
        QTest::newRow("empty text") << "" << "";
    }
    void merging()
    {
        QFETCH(QString, text);
        QFETCH(QString, merged);
        const CandidateTable t = table_of({QStringLiteral("Họ và tên"), QStringLiteral("Vị trí ứng tuyển"), QStringLiteral("Ghi chú")},
                                          {{QStringLiteral("Nguyễn Văn Ánh"), QStringLiteral("Kế toán"), QStringLiteral("{{Họ và tên}}")}});
        QCOMPARE(render_placeholders(text, t, 0), merged);
    }

    // The test below lays out CV_001.pdf, CV_003.PDF, ĐƠN_ÁNH.pdf, sub/CV_002.pdf and a directory
    // named CV_DIR.pdf, with secret.pdf one level above. A row joins a cell value and an
    // extension, and says which file is attached and which name, if any, is reported as not found.
    void the_row_attachment_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<bool>("folder_ends_with_separator");
        QTest::addColumn<QString>("attached"); // file name in the folder, "" for none
        QTest::addColumn<QString>("missing");  // what the record says was not found
        QTest::newRow("plain") << "CV_001" << "pdf" << false << "CV_001.pdf" << "";
        QTest::newRow("leading dots of the extension") << "CV_001" << "..pdf" << false << "CV_001.pdf" << "";
        // Blanks around the cell, the extension and the folder are cut, and after that the leading
        // dot: " CV_001 " with " .pdf" gives CV_001.pdf.
        QTest::newRow("folder ending in a separator") << " CV_001 " << " .pdf" << true << "CV_001.pdf" << "";
        // Names match without regard to letter case, and the folder's own name is used.
        QTest::newRow("extension in capitals") << "CV_001" << "PDF" << false << "CV_001.pdf" << "";
        QTest::newRow("name in other letters") << "cv_001" << "Pdf" << false << "CV_001.pdf" << "";
        QTest::newRow("file in capitals") << "cv_003" << "pdf" << false << "CV_003.PDF" << "";
        QTest::newRow("Vietnamese capitals") << "đơn_ánh" << "pdf" << false << "ĐƠN_ÁNH.pdf" << "";
        QTest::newRow("file missing") << "CV_404" << "PDF" << false << "" << "CV_404.PDF";
        QTest::newRow("a folder of that name") << "CV_DIR" << "pdf" << false << "" << "CV_DIR.pdf";
        // Without an extension no file is asked for, so nothing is attached and nothing is
        // reported. An empty cell, in the next row, is reported with the name of its column.
        QTest::newRow("no extension") << "CV_001" << "" << false << "" << "";
        QTest::newRow("empty cell") << "" << "pdf" << false << "" << "ô Mã trống";
        // The name comes from a cell: only a plain file name in the folder.
        QTest::newRow("parent folder") << "../secret" << "pdf" << false << "" << "../secret.pdf";
        QTest::newRow("sub folder") << "sub/CV_002" << "pdf" << false << "" << "sub/CV_002.pdf";
        QTest::newRow("backslash") << "sub\\CV_002" << "pdf" << false << "" << "sub\\CV_002.pdf";
        QTest::newRow("absolute") << "/etc/passwd" << "pdf" << false << "" << "/etc/passwd.pdf";
        QTest::newRow("drive") << "C:CV_001" << "pdf" << false << "" << "C:CV_001.pdf";
    }
    void the_row_attachment()
    {
        QFETCH(QString, value);
        QFETCH(QString, ext);
        QFETCH(bool, folder_ends_with_separator);
        QFETCH(QString, attached);
        QFETCH(QString, missing);
        TempEnv env;
        const QString folder = env.path(QStringLiteral("cv"));
        touch(folder + QStringLiteral("/CV_001.pdf"));
        touch(folder + QStringLiteral("/CV_003.PDF"));
        touch(folder + QStringLiteral("/ĐƠN_ÁNH.pdf"));
        touch(folder + QStringLiteral("/sub/CV_002.pdf"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/CV_DIR.pdf")));
        // This file and the one in sub really exist, so a path that leads to them is turned down
        // for its form and not because the file is absent.
        touch(env.path(QStringLiteral("secret.pdf")));
        EmailTemplate tab = template_to(QStringLiteral("Email"));
        tab.attachments = QStringList{QStringLiteral("/nowhere/JD.pdf")}; // fixed files go unchecked
        tab.dyn_attach_col = QStringLiteral("Mã");
        tab.dyn_attach_ext = ext;
        // The blank after the folder must be cut and a closing separator must not be doubled: the
        // expected path has one slash between folder and file.
        tab.dyn_attach_folder = folder + (folder_ends_with_separator ? QStringLiteral("/ ") : QStringLiteral(" "));
        const CandidateTable t = table_of({QStringLiteral("Email"), QStringLiteral("Mã")}, {{QStringLiteral("a@x.vn"), value}});
        QStringList expected{QStringLiteral("/nowhere/JD.pdf")};
        if (!attached.isEmpty())
            expected << folder + QLatin1Char('/') + attached;
        QCOMPARE(resolve_attachments(tab, t, 0), expected);
        const RecipientRecord record = recipients_at(t, tab, {0})[0];
        QCOMPARE(record.attachments, expected);
        QCOMPARE(record.missing_attachment, missing);
    }

    // Names that differ only in letter case: the one written exactly so, else the first by name.
    void the_exact_name_wins_among_letter_cases_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("attached");
        QTest::newRow("exact, capitals") << "UV1" << "PDF" << "UV1.PDF";
        QTest::newRow("exact, small letters") << "uv1" << "pdf" << "uv1.pdf";
        // No file is written exactly Uv1.Pdf. Capitals sort before small letters, so UV1.PDF is
        // the first by name.
        QTest::newRow("neither") << "Uv1" << "Pdf" << "UV1.PDF";
    }
    void the_exact_name_wins_among_letter_cases()
    {
        QFETCH(QString, value);
        QFETCH(QString, ext);
        QFETCH(QString, attached);
        TempEnv env;
        const QString folder = env.path(QStringLiteral("cv"));
        touch(folder + QStringLiteral("/uv1.pdf"));
        touch(folder + QStringLiteral("/UV1.PDF"));
        EmailTemplate tab = template_to(QStringLiteral("Email"));
        tab.dyn_attach_col = QStringLiteral("Mã");
        tab.dyn_attach_ext = ext;
        tab.dyn_attach_folder = folder;
        const CandidateTable t = table_of({QStringLiteral("Email"), QStringLiteral("Mã")}, {{QStringLiteral("a@x.vn"), value}});
        QCOMPARE(resolve_attachments(tab, t, 0), QStringList{folder + QLatin1Char('/') + attached});
    }

    void the_row_attachment_needs_a_column()
    {
        TempEnv env;
        touch(env.path(QStringLiteral("cv/CV_001.pdf")));
        EmailTemplate tab = template_to(QStringLiteral("Email"));
        tab.dyn_attach_ext = QStringLiteral("pdf");
        tab.dyn_attach_folder = env.path(QStringLiteral("cv"));
        const CandidateTable t = table_of({QStringLiteral("Email"), QStringLiteral("Mã")}, {{QStringLiteral("a@x.vn"), QStringLiteral("CV_001")}});
        // A null name, the constant for no column and a name the table lacks give no file. The
        // last value stays in the template after the loop, and the check that follows relies on
        // it.
        for (const QString& column : {QString(), NO_COLUMN, QStringLiteral("Không có cột này")}) {
            tab.dyn_attach_col = column;
            QCOMPARE(resolve_attachments(tab, t, 0), QStringList());
        }
        // A column gone from the table leaves every row without its file, and says so.
        QCOMPARE(recipients_at(t, tab, {0})[0].missing_attachment, QStringLiteral("không có cột Không có cột này"));
        // Having no column chosen is a valid setting, so nothing is reported for it.
        tab.dyn_attach_col = NO_COLUMN;
        QCOMPARE(recipients_at(t, tab, {0})[0].missing_attachment, QString());
    }

    // Rows 1, 4 and 7 (i % 3 == 1) have a blank address and drop out, which leaves seven of ten.
    // The record at position 1 is therefore table row 2, the one the checks read.
    void recipients_without_ticks_are_every_row_with_an_address()
    {
        FakeHost host;
        host.main_table.set_columns({QStringLiteral("Email"), QStringLiteral("CC"), QStringLiteral("Họ và tên"), QStringLiteral("Giới tính")});
        for (int i = 0; i < 10; ++i)
            host.main_table.append_row({i % 3 == 1 ? QStringLiteral("  ") : QStringLiteral(" u%1@x.vn ").arg(i),
                                        QStringLiteral(" cc%1@x.vn").arg(i), QStringLiteral("Tên %1 ").arg(i), QStringLiteral("Nữ")});
        EmailTemplate tab = template_to(QStringLiteral("Email"));
        tab.cc_col = QStringLiteral("CC");
        tab.name_col = QStringLiteral("Họ và tên");
        tab.gender_col = NO_COLUMN;
        tab.subject = QStringLiteral("Chào {{Họ và tên}}");
        const std::vector<RecipientRecord> records = get_recipients(host, tab);
        QCOMPARE(row_indexes(records), (QList<int>{0, 2, 3, 5, 6, 8, 9}));
        QCOMPARE(records[1].to, QStringLiteral("u2@x.vn"));
        QCOMPARE(records[1].cc, QStringLiteral("cc2@x.vn"));
        QCOMPARE(records[1].name, QStringLiteral("Tên 2"));
        QCOMPARE(records[1].gender, QString());
        // The record's own fields are trimmed, but a placeholder takes the cell as it stands, so
        // the blank after the name stays in the subject.
        QCOMPARE(records[1].subject, QStringLiteral("Chào Tên 2 "));
    }

    void recipients_choice_data()
    {
        QTest::addColumn<QList<int>>("ticked");
        QTest::addColumn<bool>("explicit_rows");
        QTest::addColumn<QList<int>>("indexes");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("ticked, one without address") << QList<int>{3, 1} << false << QList<int>{} << QList<int>{3};
        // Row 42 is not in the table. With no ticked row left, the choice falls back to the rows
        // with an address, as if nothing had been ticked.
        QTest::newRow("ticked rows gone") << QList<int>{42} << false << QList<int>{} << QList<int>{0, 2, 3};
        // A given list goes before the ticks: row 0 is ticked but not taken. Row 99 does not exist
        // and is dropped, and the order 3, 2 is kept, not sorted.
        QTest::newRow("explicit, one gone") << QList<int>{0} << true << QList<int>{3, 99, 2} << QList<int>{3, 2};
        // An empty list that was given means nobody, while a list left out means the ticks decide.
        QTest::newRow("explicit, none") << QList<int>{} << true << QList<int>{} << QList<int>{};
    }
    void recipients_choice()
    {
        QFETCH(QList<int>, ticked);
        QFETCH(bool, explicit_rows);
        QFETCH(QList<int>, indexes);
        QFETCH(QList<int>, expected);
        FakeHost host;
        host.main_table.set_columns({QStringLiteral("Email")});
        for (const QString& to : {QStringLiteral("a@x.vn"), QString(), QStringLiteral("c@x.vn"), QStringLiteral("d@x.vn")})
            host.main_table.append_row({to});
        host.checked_rows.assign(ticked.begin(), ticked.end());
        const auto records = explicit_rows
                                 ? get_recipients(host, template_to(QStringLiteral("Email")),
                                                  std::vector<CandidateTable::RowIndex>(indexes.begin(), indexes.end()))
                                 : get_recipients(host, template_to(QStringLiteral("Email")));
        QCOMPARE(row_indexes(records), expected);
    }

    void a_to_column_missing_from_the_table_gives_nobody()
    {
        FakeHost host;
        host.main_table.set_columns({QStringLiteral("Email")});
        host.main_table.append_row({QStringLiteral("a@x.vn")});
        QVERIFY(get_recipients(host, template_to(QStringLiteral("E-mail"))).empty());
        QVERIFY(get_recipients(host, template_to(QString())).empty());
    }

    void the_first_template_on_a_button_wins()
    {
        TempEnv env;
        EmailConfig cfg;
        for (const QString& button : {QStringLiteral("Email2"), QStringLiteral("Email3"), QStringLiteral("Email3")}) {
            EmailTemplate t = template_to(QStringLiteral("Email"));
            // size() is read before the push, so the names count 1, 2, 3 and the first template on
            // Email3 is number 2.
            t.name = QStringLiteral("Mẫu Email %1").arg(cfg.tabs.size() + 1);
            t.action_button = button;
            cfg.tabs.push_back(t);
        }
        // The lookup is given just a button name and goes by the saved configuration, so the save
        // must come first.
        QVERIFY(save_email_config(cfg));
        QCOMPARE(find_tab_by_action_button(QStringLiteral("Email3"))->name, QStringLiteral("Mẫu Email 2"));
        QVERIFY(!find_tab_by_action_button(QStringLiteral("Email4")));
        QVERIFY(!find_tab_by_action_button(QString()));
    }
};

// QTEST_MAIN supplies main and runs the private slots. The moc output has to be included below the
// class, because a class with Q_OBJECT is defined in this .cpp file.
QTEST_MAIN(TestEmailMerge)
#include "tst_email_merge.moc"
