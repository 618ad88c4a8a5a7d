/*
 * Runs cell texts through the XML text functions and compares the UTF-8 bytes that come out. Qt
 * Test runs each method once per row of the table filled by the method of the same name ending in
 * _data. One table feeds both markup modes, which may differ only in how & and angle brackets are
 * written. The other tests cover malformed UTF-8 input and the cut at a cell's maximum length.
 */
#include "xlsx/cell_xml_text.h"

#include <QTest>

using xlsx::Markup;

// The one way a cell's text becomes XML character data, for the database and for the
// workbooks handed to others.
class TestCellXmlText : public QObject {
    Q_OBJECT
private slots:
    void texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("escaped");     // markup escaped here
        QTest::addColumn<QByteArray>("for_a_writer"); // markup left to the XML writer
        const QByteArray vietnamese = QStringLiteral("Nguyễn Thị Hà").toUtf8();
        QTest::newRow("plain text") << QStringLiteral("Nguyễn Thị Hà") << vietnamese << vietnamese;
        QTest::newRow("markup") << QStringLiteral("a & b <c>") << QByteArray("a &amp; b &lt;c&gt;")
                                << QByteArray("a & b <c>");
        QTest::newRow("tab and line feed stay") << QStringLiteral("a\tb\nc") << QByteArray("a\tb\nc")
                                                << QByteArray("a\tb\nc");
        // XML parsers turn a raw carriage return into a line feed, so it is written as _x000D_,
        // while the line feed stays as it is.
        QTest::newRow("carriage return survives readers")
            << QStringLiteral("x\r\ny\r") << QByteArray("x_x000D_\ny_x000D_") << QByteArray("x_x000D_\ny_x000D_");
        QTest::newRow("control characters") << QStringLiteral("\x01\x08\x1f") << QByteArray("_x0001__x0008__x001F_")
                                            << QByteArray("_x0001__x0008__x001F_");
        // A reader would decode a typed "_x0041_" to "A". Writing its first underscore as _x005F_
        // keeps the typed text. Lower-case hex digits and a place inside a word count too.
        QTest::newRow("a literal escape is protected")
            << QStringLiteral("_x0041_ x_x00e9_y") << QByteArray("_x005F_x0041_ x_x005F_x00e9_y")
            << QByteArray("_x005F_x0041_ x_x005F_x00e9_y");
        // An escape needs four hex digits between "_x" and "_"; anything else cannot be mistaken
        // for one and needs no protection.
        QTest::newRow("what only looks like one stays") << QStringLiteral("_x41_ _xZZ00_ _x")
                                                        << QByteArray("_x41_ _xZZ00_ _x") << QByteArray("_x41_ _xZZ00_ _x");
        QTest::newRow("non-characters") << QString(QChar(0xFFFF)) + QChar(0xFFFE) << QByteArray("_xFFFF__xFFFE_")
                                        << QByteArray("_xFFFF__xFFFE_");
        // Half a surrogate pair has no valid UTF-8 form.
        QTest::newRow("a lone surrogate becomes a question mark")
            << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") << QByteArray("a?b") << QByteArray("a?b");
        QTest::newRow("a character beyond the basic plane") << QStringLiteral("😀") << QStringLiteral("😀").toUtf8()
                                                            << QStringLiteral("😀").toUtf8();
    }
    void texts()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, escaped);
        QFETCH(QByteArray, for_a_writer);
        QCOMPARE(QByteArray::fromStdString(xlsx::cell_xml_text_within_limit(text, Markup::Escape)), escaped);
        QCOMPARE(QByteArray::fromStdString(xlsx::cell_xml_text_within_limit(text, Markup::LeaveToWriter)),
                 for_a_writer);
    }

    void bytes_that_are_not_utf8_become_the_replacement_character()
    {
        std::string out;
        // ff gives one replacement character. c3 lacks its second byte and gives one, while the
        // "(" after it is kept. The cut-off e2 82 at the end gives two, one for each byte.
        xlsx::append_cell_xml_text(out, std::string_view("ab\xff\xc3(cd\xe2\x82"), Markup::Escape);
        QCOMPARE(QByteArray::fromStdString(out), QByteArray("ab\xEF\xBF\xBD\xEF\xBF\xBD(cd\xEF\xBF\xBD\xEF\xBF\xBD"));
    }

    void a_text_is_cut_to_what_a_cell_holds_data()
    {
        QTest::addColumn<QString>("text");
        // The limit counts UTF-16 units but this column counts bytes. An emoji is two units and
        // four bytes, so 32765 letters and one emoji fill the 32767 units exactly, take 32769
        // bytes, and the "b" is dropped.
        QTest::addColumn<int>("length"); // UTF-8 bytes written
        QTest::newRow("at the limit") << QString(32767, QLatin1Char('a')) << 32767;
        QTest::newRow("over it") << QString(200000, QLatin1Char('a')) << 32767;
        // The cut would split a surrogate pair: the whole character goes.
        QTest::newRow("a pair across the limit") << QString(32766, QLatin1Char('a')) + QStringLiteral("😀") << 32766;
        QTest::newRow("a pair just inside") << QString(32765, QLatin1Char('a')) + QStringLiteral("😀b") << 32765 + 4;
    }
    void a_text_is_cut_to_what_a_cell_holds()
    {
        QFETCH(QString, text);
        QFETCH(int, length);
        QCOMPARE(int(xlsx::cell_xml_text_within_limit(text, Markup::Escape).size()), length);
    }
};

QTEST_MAIN(TestCellXmlText)
#include "tst_cell_xml_text.moc"
