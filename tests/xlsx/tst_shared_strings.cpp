#include "xlsx/shared_strings.h"

#include <QTest>

// The shared-string part of the database workbook, byte for byte: each text once in order
// of first use, header names first, a cell equal to a header sharing its entry, white
// space at either end kept, and the part written in ranges that join to the whole.
class TestSharedStrings : public QObject {
    Q_OBJECT
private:
    static CandidateTable table()
    {
        CandidateTable t;
        t.insert_rows_at_top({QStringLiteral("Họ tên"), QString(), QStringLiteral("Ghi chú")},
                             {{QStringLiteral("An"), QStringLiteral("x"), QStringLiteral(" cách ")},
                              {QStringLiteral("Họ tên"), QString(), QStringLiteral("An & <Bình>")},
                              {QStringLiteral("An"), QStringLiteral("x\r\ny"), QString()}});
        return t;
    }
    static QByteArray xml_of(const xlsx::SharedStrings& shared, const CandidateTable& t,
                             std::vector<std::size_t> cuts = {})
    {
        const xlsx::SharedStringsXml part(shared, t.pool());
        xlsx::XmlBuffer out;
        cuts.insert(cuts.begin(), 0);
        cuts.push_back(shared.unique_count());
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
            part.render(cuts[i], cuts[i + 1], i == 0, i + 2 == cuts.size(), out);
        return QByteArray(out.view().data(), qsizetype(out.view().size()));
    }

private slots:
    void the_part_as_written()
    {
        const CandidateTable t = table();
        const xlsx::SharedStrings shared = xlsx::collect_shared_strings(t, false);
        const QByteArray expected = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"9\" uniqueCount=\"7\">"
            "<si><t>Họ tên</t></si><si><t>Ghi chú</t></si><si><t>An</t></si><si><t>x</t></si>"
            "<si><t xml:space=\"preserve\"> cách </t></si><si><t>An &amp; &lt;Bình&gt;</t></si>"
            "<si><t>x_x000D_\ny</t></si></sst>").toUtf8();
        QCOMPARE(xml_of(shared, t), expected);
        QCOMPARE(xml_of(shared, t, {1, 4, 5}), expected); // pieces join to the same part
        // Each column's header entry, none for the unnamed column.
        QCOMPARE(shared.header_index, (std::vector<std::uint32_t>{0, xlsx::SharedStrings::UNUSED, 1}));
    }

    void rows_written_last_first_number_their_texts_in_that_order()
    {
        const CandidateTable t = table();
        const xlsx::SharedStrings shared = xlsx::collect_shared_strings(t, true);
        QCOMPARE(shared.text(2, t.pool()), std::string_view("An"));
        QCOMPARE(shared.text(3, t.pool()), std::string_view("x\r\ny"));
    }

    void an_empty_table_writes_an_empty_list()
    {
        const CandidateTable t;
        QCOMPARE(xml_of(xlsx::collect_shared_strings(t, false), t),
                 QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                            "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"0\" "
                            "uniqueCount=\"0\"/>"));
    }
};

QTEST_MAIN(TestSharedStrings)
#include "tst_shared_strings.moc"
