/*
 * Feeds JSON texts of chosen depth and size to the ordered and the unordered parser and checks
 * that both give the same verdict. The rows of limits_data go through limits, which also looks at
 * the start of the error and makes sure a piece of the refused text does not turn up in it. The
 * size limit is passed in by the caller and tested on its own. The last test takes the depth limit
 * through a real file, to show that settings_file::read reports it too.
 */
#include "core/json_input.h"
#include "core/settings_file.h"

#include <QTemporaryDir>
#include <QTest>

// JSON from outside: size and nesting limits, and errors that never quote the text.
class TestJsonInput : public QObject {
    Q_OBJECT
private:
    // The depth counts brackets, not the number in the middle: nested(2, '[', ']') gives [[1]].
    static QByteArray nested(int depth, char open, char close)
    {
        return QByteArray(depth, open) + "1" + QByteArray(depth, close);
    }
    // An object needs a key at each level, so the opening part is built in a loop; depth 2 gives
    // {"a":{"a":1}}.
    static QByteArray nested_objects(int depth)
    {
        QByteArray text;
        for (int i = 0; i < depth; ++i)
            text += "{\"a\":";
        text += "1";
        text += QByteArray(depth, '}');
        return text;
    }

private slots:
    void limits_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error_start");
        QTest::newRow("settings object") << QByteArray(R"({"a": [1, {"b": "Nguyễn"}], "c": null})") << true
                                         << QString();
        QTest::newRow("arrays at the limit") << nested(input_limits::JSON_MAX_DEPTH, '[', ']') << true << QString();
        // With the row above, this pins the limit as inclusive: JSON_MAX_DEPTH levels pass and one
        // more is refused.
        QTest::newRow("arrays one past the limit")
            << nested(input_limits::JSON_MAX_DEPTH + 1, '[', ']') << false << QStringLiteral("JSON lồng nhau quá sâu");
        QTest::newRow("65,000 arrays") << nested(65'000, '[', ']') << false << QStringLiteral("JSON lồng nhau quá sâu");
        QTest::newRow("65,000 objects") << nested_objects(65'000) << false
                                        << QStringLiteral("JSON lồng nhau quá sâu");
        // The object and its 200 arrays make 201 levels, so the row holds while JSON_MAX_DEPTH is
        // below 201.
        QTest::newRow("deep inside a wide object")
            << QByteArray(R"({"ok": 1, "deep": )") + nested(200, '[', ']') + "}" << false
            << QStringLiteral("JSON lồng nhau quá sâu");
        // The value has no quotes, so parsing stops at it; its first word is what limits searches
        // for in the error.
        QTest::newRow("syntax error") << QByteArray(R"({"key": secret-value})") << false
                                      << QStringLiteral("JSON sai cú pháp ở byte");
        QTest::newRow("empty") << QByteArray() << false << QStringLiteral("JSON sai cú pháp ở byte");
    }
    void limits()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(QString, error_start);
        const auto ordered = json_input::parse_ordered(text);
        const auto unordered = json_input::parse_unordered(text);
        QCOMPARE(ordered.ok, ok);
        QCOMPARE(unordered.ok, ok);
        QVERIFY2(ordered.error.startsWith(error_start), qPrintable(ordered.error));
        QVERIFY(!ordered.error.contains(QStringLiteral("secret")));
        if (ok) {
            // The accepted object has its keys in alphabetical order already, so both dumps can
            // match whether or not a parser keeps the order.
            QCOMPARE(QByteArray::fromStdString(ordered.value.dump()), QByteArray::fromStdString(unordered.value.dump()));
            QVERIFY(!ordered.value.is_discarded());
        }
    }

    void size_limit()
    {
        // This text is 19 bytes long: a limit of 19 accepts it and 18 refuses it.
        const QByteArray text = R"({"a": "0123456789"})";
        QVERIFY(json_input::parse_ordered(text, text.size()).ok);
        const auto refused = json_input::parse_ordered(text, text.size() - 1);
        QVERIFY(!refused.ok);
        QVERIFY(refused.error.startsWith(QStringLiteral("dữ liệu JSON quá lớn")));
    }

    void settings_file_refuses_a_deep_file_without_quoting_it()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sync_config.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file is 130,001 bytes; the error expected below names the depth, not the size.
        f.write(nested(65'000, '[', ']'));
        f.close();
        const settings_file::ReadResult r = settings_file::read(path);
        QVERIFY(r.exists);
        QVERIFY(!r.ok);
        QVERIFY(r.error.startsWith(QStringLiteral("JSON lồng nhau quá sâu")));
    }
};

QTEST_GUILESS_MAIN(TestJsonInput)
#include "tst_json_input.moc"
