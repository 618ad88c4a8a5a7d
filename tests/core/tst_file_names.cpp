/*
 * Checks how a candidate's name becomes a file name that can be written. safe_stem cleans the
 * text, fitted_name shortens the stem so that stem and tail stay within 255 units, and unique_path
 * adds a counter until the name is free. is_plain_file_name is the opposite check: it changes
 * nothing and refuses names with folder parts or control characters. The last unique_path test
 * sends an overlong stem through cleaning, fitting and counting, and then creates the files.
 */
#include "core/file_names.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using file_names::Units;

class TestFileNames : public QObject {
    Q_OBJECT

    static void touch(const QDir& dir, const QString& name) { QVERIFY(QFile(dir.filePath(name)).open(QIODevice::WriteOnly)); }

private slots:
    void safe_stem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stem");
        QTest::newRow("plain") << QStringLiteral("Nguyễn Văn A") << QStringLiteral("Nguyễn Văn A");
        QTest::newRow("every forbidden character")
            << QStringLiteral("a\\b/c:d*e?f\"g<h>i|j") << QStringLiteral("a_b_c_d_e_f_g_h_i_j");
        // Replaced characters count as content, so two underscores remain and the fallback is not
        // used.
        QTest::newRow("only slashes") << QStringLiteral("//") << QStringLiteral("__");
        QTest::newRow("blanks at the ends") << QStringLiteral("  Lê B  ") << QStringLiteral("Lê B");
        QTest::newRow("nothing left") << QStringLiteral("   ") << QStringLiteral("Ung_vien");
        // Line breaks and tabs become blanks one for one, so CR LF leaves two. Other control
        // characters vanish without a blank, as the rows below show.
        QTest::newRow("line break and tab keep words apart")
            << QStringLiteral("Trần\r\nThị\tB") << QStringLiteral("Trần  Thị B");
        // The explicit length of 4 is needed because fromUtf16 would otherwise stop at the NUL.
        QTest::newRow("NUL in the middle") << QString::fromUtf16(u"Lê\0B", 4) << QStringLiteral("LêB");
        QTest::newRow("DEL and C1") << QStringLiteral("A\u007fB\u0085C\u009fD") << QStringLiteral("ABCD");
        QTest::newRow("other C0") << QStringLiteral("\u0001A\u001bB\u001f") << QStringLiteral("AB");
        // The line break and tab turn into blanks, the NUL goes, and trimming leaves nothing, so
        // the fallback is used.
        QTest::newRow("only controls") << QStringLiteral("\n\t\u0000") << QStringLiteral("Ung_vien");
        // A surrogate without its partner is dropped. The literal is split because B is a hex
        // digit and would be read as part of the escape.
        QTest::newRow("broken surrogate") << QString::fromUtf16(u"A\xD800" u"B", 3) << QStringLiteral("AB");
        QTest::newRow("whole surrogate pair") << QStringLiteral("A😀B") << QStringLiteral("A😀B");
        // Dots and blanks at the end are stripped in any mixture, not just one run of each.
        QTest::newRow("trailing dots and blanks") << QStringLiteral("Lê B. . .") << QStringLiteral("Lê B");
        QTest::newRow("dots inside stay") << QStringLiteral("Mr. A.B") << QStringLiteral("Mr. A.B");
        QTest::newRow("device name") << QStringLiteral("con") << QStringLiteral("con_");
        // Windows reserves device names even with an extension, so the underscore goes before the
        // first dot; at the end of the whole name it would not help.
        QTest::newRow("device name with extension") << QStringLiteral("NUL.txt") << QStringLiteral("NUL_.txt");
        // The blank before the dot does not hide the device name, and it is kept after the
        // underscore.
        QTest::newRow("device name with blank") << QStringLiteral("AUX .a") << QStringLiteral("AUX_ .a");
        QTest::newRow("numbered device") << QStringLiteral("COM1") << QStringLiteral("COM1_");
        QTest::newRow("printer port") << QStringLiteral("Lpt9") << QStringLiteral("Lpt9_");
        // Windows also treats the superscript digits as port numbers.
        QTest::newRow("superscript port") << QStringLiteral("COM¹") << QStringLiteral("COM¹_");
        QTest::newRow("PRN") << QStringLiteral("PRN") << QStringLiteral("PRN_");
        // The whole part before the first dot has to match: "Console" merely begins with a device
        // name, "A.CON" has it after the dot, and "COM" lacks its digit.
        QTest::newRow("device name as a prefix") << QStringLiteral("Console") << QStringLiteral("Console");
        QTest::newRow("device name later") << QStringLiteral("A.CON") << QStringLiteral("A.CON");
        QTest::newRow("COM without number") << QStringLiteral("COM") << QStringLiteral("COM");
    }
    void safe_stem()
    {
        QFETCH(QString, text);
        QFETCH(QString, stem);
        QCOMPARE(file_names::safe_stem(text, QStringLiteral("Ung_vien")), stem);
    }

    void fitted_name_data()
    {
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QString>("tail");
        // Carried as int and cast back to Units in the test, so the enum itself need not be a
        // metatype.
        QTest::addColumn<int>("units");
        QTest::addColumn<QString>("name");
        // 250 letters and the 5 of ".xlsm" make exactly 255, the longest name left uncut.
        const QString a250 = QString(250, QLatin1Char('a'));
        QTest::newRow("short") << QStringLiteral("Lê B") << QStringLiteral(".xlsm") << int(Units::Utf8Bytes)
                               << QStringLiteral("Lê B.xlsm");
        QTest::newRow("exactly 255 bytes") << a250 << QStringLiteral(".xlsm") << int(Units::Utf8Bytes)
                                           << a250 + QStringLiteral(".xlsm");
        QTest::newRow("one byte over") << a250 + QLatin1Char('b') << QStringLiteral(".xlsm") << int(Units::Utf8Bytes)
                                       << a250 + QStringLiteral(".xlsm");
        // "ễ" is three bytes of UTF-8: 100 of them are 300 bytes, 83 fit beside ".xlsm" (249 bytes).
        QTest::newRow("cut between letters of UTF-8")
            << QString(100, QChar(0x1EC5)) << QStringLiteral(".xlsm") << int(Units::Utf8Bytes)
            << QString(83, QChar(0x1EC5)) + QStringLiteral(".xlsm");
        // Here the name is 100 + 5 = 105 units, so the same stem that was cut above stays whole.
        QTest::newRow("the same counted in UTF-16 fits")
            << QString(100, QChar(0x1EC5)) << QStringLiteral(".xlsm") << int(Units::Utf16)
            << QString(100, QChar(0x1EC5)) + QStringLiteral(".xlsm");
        // "e" + combining circumflex + combining tilde: one letter of 5 bytes; 50 letters are 250.
        const QString letter = QStringLiteral("e\u0302\u0303");
        // 51 letters and ".pdf" are 259 bytes, 50 are 254. One byte is left, enough for the bare
        // "e" of the next letter, so a cut by code points would leave an "e" without its accents.
        QTest::newRow("a letter keeps its accents")
            << letter.repeated(51) << QStringLiteral(".pdf") << int(Units::Utf8Bytes)
            << letter.repeated(50) + QStringLiteral(".pdf");
        // 😀 is two UTF-16 units: 126 of them are 252 units, 125 fit beside ".xlsm".
        QTest::newRow("a surrogate pair stays whole")
            << QStringLiteral("😀").repeated(126) << QStringLiteral(".xlsm") << int(Units::Utf16)
            << QStringLiteral("😀").repeated(125) + QStringLiteral(".xlsm");
        // ".xlsx" leaves room for 250 bytes, which ends the cut on the first blank. That blank is
        // removed too, giving 249 letters and a name of 254 bytes.
        QTest::newRow("a cut does not end in a blank")
            << QString(249, QLatin1Char('a')) + QStringLiteral("  bb") << QStringLiteral(".xlsx") << int(Units::Utf8Bytes)
            << QString(249, QLatin1Char('a')) + QStringLiteral(".xlsx");
        // The tail is kept whole and the stem pays for it: 255 - 9 = 246.
        QTest::newRow("the counter counts") << a250 << QStringLiteral("(12).xlsm") << int(Units::Utf8Bytes)
                                            << QString(246, QLatin1Char('a')) + QStringLiteral("(12).xlsm");
    }
    void fitted_name()
    {
        QFETCH(QString, stem);
        QFETCH(QString, tail);
        QFETCH(int, units);
        QFETCH(QString, name);
        QCOMPARE(file_names::fitted_name(stem, tail, Units(units)), name);
    }

    void unique_path_counts_up_without_a_blank()
    {
        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        QCOMPARE(file_names::unique_path(dir.path(), QStringLiteral("Ứng viên A"), QStringLiteral(".xlsm")),
                 dir.filePath(QStringLiteral("Ứng viên A.xlsm")));
        // The first two names block the plain one and "(1)". The third has another extension, so
        // "(2).xlsm" is still free.
        for (const char* taken : {"Ứng viên A.xlsm", "Ứng viên A(1).xlsm", "Ứng viên A(2).pdf"})
            touch(dir, QString::fromUtf8(taken));
        QCOMPARE(file_names::unique_path(dir.path(), QStringLiteral("Ứng viên A"), QStringLiteral(".xlsm")),
                 dir.filePath(QStringLiteral("Ứng viên A(2).xlsm")));
        // A path promised to a write still running is taken too.
        QCOMPARE(file_names::unique_path(dir.path(), QStringLiteral("Ứng viên A"), QStringLiteral(".xlsm"),
                                         {dir.filePath(QStringLiteral("Ứng viên A(2).xlsm"))}),
                 dir.filePath(QStringLiteral("Ứng viên A(3).xlsm")));
    }

    // A name far over the limit, and its numbered twin, are both written by the system.
    void long_names_and_their_counters_are_written()
    {
        QTemporaryDir tmp;
        // 300 letters of three bytes are 900 bytes; the shortening is left to unique_path.
        const QString stem = file_names::safe_stem(QString(300, QChar(0x1EC5)), QStringLiteral("x"));
        for (const QString& suffix : {QString(), QStringLiteral("(1)")}) {
            // Nothing is reserved in the list here. The second pass gets "(1)" because the first
            // one has created its file, and the stem must be cut again to make room for the
            // counter.
            const QString path = file_names::unique_path(tmp.path(), stem, QStringLiteral(".xlsm"));
            QVERIFY(path.endsWith(suffix + QStringLiteral(".xlsm")));
            QFile file(path);
            // NewOnly fails if the file exists, so opening shows both that the path was free and
            // that the system accepts its length.
            QVERIFY2(file.open(QIODevice::NewOnly), qPrintable(file.errorString()));
        }
    }

    void plain_file_names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("plain") << QStringLiteral("UV100000.pdf") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("folder part") << QStringLiteral("a/b.pdf") << false;
        QTest::newRow("backslash") << QStringLiteral("a\\b.pdf") << false;
        // A colon is refused as well, since "C:" names a drive on Windows without any slash.
        QTest::newRow("drive") << QStringLiteral("C:b.pdf") << false;
        // Refused although it contains no separator.
        QTest::newRow("up") << QStringLiteral("...pdf") << false;
        QTest::newRow("line break") << QStringLiteral("UV1\n.pdf") << false;
        // The length of 8 keeps the characters after the NUL in the string; without it the name
        // would end at "UV1" and the row would test something else.
        QTest::newRow("NUL") << QString::fromUtf16(u"UV1\0.pdf", 8) << false;
        QTest::newRow("DEL") << QStringLiteral("UV1\u007f.pdf") << false;
        QTest::newRow("C1") << QStringLiteral("UV1\u0085.pdf") << false;
    }
    void plain_file_names()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(file_names::is_plain_file_name(name), plain);
    }
};

QTEST_GUILESS_MAIN(TestFileNames)
#include "tst_file_names.moc"
