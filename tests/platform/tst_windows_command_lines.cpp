// Command lines and environments the Windows shell functions hand to CreateProcess.
#include "platform/windows/command_lines.h"

#include <QtTest>

namespace {
QString qs(const std::wstring& s) { return QString::fromStdWString(s); }
// Paths are written with '/' here for reading's sake; Windows gets backslashes.
std::wstring win_path(QString s) { return s.replace(QLatin1Char('/'), QLatin1Char('\\')).toStdWString(); }
// Same swap as win_path, but the result stays a QString for expected texts that are compared as
// QString.
QString win_text(QString s) { return s.replace(QLatin1Char('/'), QLatin1Char('\\')); }
const QString CMD = QStringLiteral("C:/Windows/system32/cmd.exe");
const QString ATTRIB = QStringLiteral("C:/Windows/system32/attrib.exe");
} // namespace

// Qt Test runs each private slot as a test; a slot with a `_data` twin runs once per row that the
// twin adds, with QFETCH reading the columns by name.
class TstWindowsCommandLines : public QObject {
    Q_OBJECT
private slots:
    // cmd strips the outer quotes of `/c ""…""` and runs the quoted path whatever it holds.
    void the_update_script_runs_through_cmd_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "C:/Temp/Varnelle_apply_update.bat"
                               << "\"C:\\Windows\\system32\\cmd.exe\" /c \"\"C:\\Temp\\Varnelle_apply_update.bat\"\"";
        QTest::newRow("spaces, parentheses, ampersand, Vietnamese")
            << "C:/Users/Nguyễn Văn (A) & B/Temp/Varnelle_apply_update.bat"
            << "\"C:\\Windows\\system32\\cmd.exe\" /c \"\"C:\\Users\\Nguyễn Văn (A) & B\\Temp\\Varnelle_apply_update.bat\"\"";
        // A null QString compares equal to an empty one, so this row passes when the function
        // returns an empty string instead of a command line.
        QTest::newRow("a quote cannot be in a path") << "C:/Temp/a\" & del x.bat" << QString();
        QTest::newRow("no script") << QString() << QString();
    }
    void the_update_script_runs_through_cmd()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        // The expected text is already written with backslashes, since win_text would also turn
        // the switch `/c` into `\c`.
        QCOMPARE(qs(win::batch_command_line(win_path(CMD), win_path(script))), expected);
    }

    void attrib_hides_the_folder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        const QString attrib = QStringLiteral("\"C:/Windows/system32/attrib.exe\" +h ");
        QTest::newRow("plain") << "C:/Program Files/Varnelle/_internal"
                               << attrib + "\"C:/Program Files/Varnelle/_internal\"";
        // A backslash before the closing quote would escape it.
        QTest::newRow("trailing backslashes") << "C:/App/_internal//" << attrib + "\"C:/App/_internal\"";
        QTest::newRow("quote") << "C:/App/x\" /s /d" << QString();
        // Once the separators are trimmed no folder name is left, so the result is empty and not a
        // pair of bare quotes.
        QTest::newRow("only separators") << "//" << QString();
    }
    void attrib_hides_the_folder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        QCOMPARE(qs(win::attrib_hide_command_line(win_path(ATTRIB), win_path(folder))), win_text(expected));
    }

    void the_bundle_variables_are_left_out()
    {
        // Prefixes match the start of an entry whatever the case: `_PYI` drops
        // `_pyi_application_home_dir`, while `X_MEI` and the value of `Path2` hold `_MEI` too late
        // to count.
        const std::vector<std::wstring> entries{L"=C:=C:\\Users\\a", L"PATH=C:\\Windows", L"_MEI12345=C:\\x",
                                                L"_pyi_application_home_dir=C:\\y", L"_MEIPASS2=z", L"X_MEI=kept",
                                                L"MEI=kept", L"Path2=_MEI"};
        const std::vector<std::wstring> expected{L"=C:=C:\\Users\\a", L"PATH=C:\\Windows", L"X_MEI=kept", L"MEI=kept",
                                                 L"Path2=_MEI"};
        QVERIFY(win::environment_without(entries, {L"_MEI", L"_PYI"}) == expected);
        QVERIFY(win::environment_without(entries, {}) == entries);
    }

    void the_environment_block_ends_with_two_nuls()
    {
        // The length must be given, because a constructor from the pointer alone would stop at the
        // first NUL: two entries of 3 characters plus a NUL each make 8, and the closing NUL makes
        // 9.
        QVERIFY(win::environment_block({L"A=1", L"B=2"}) == std::wstring(L"A=1\0B=2\0\0", 9));
        // With no entries only the closing NUL remains.
        QVERIFY(win::environment_block({}) == std::wstring(1, L'\0'));
    }
};

QTEST_APPLESS_MAIN(TstWindowsCommandLines)
#include "tst_windows_command_lines.moc"
