// The action boxes' tables, the button order file, the progress rule and the dispatch
// of a button to its action module.
#include "support/capturing_console.h"
#include "actions/action_boxes.h"
#include "app/action_modules.h"
#include "actions/button_order.h"
#include "actions/dispatch.h"
#include "actions/progress.h"
#include "core/console.h"
#include "core/settings_file.h"
#include "core/settings_folder.h"
#include "settings/settings_registry.h"
#include "support/fake_host.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// Labels in table order, decoded from UTF-8 so that they compare with the QString literals of the
// tests.
QStringList table_labels(const ActionBox& box)
{
    QStringList out;
    for (const MenuAction& a : box.menu_actions)
        out.append(QString::fromUtf8(a.label));
    return out;
}

// Matches the whole title, including the two spaces after the symbol. An unknown title aborts the
// test program instead of failing one test, which is why no value is returned after the loop.
const ActionBox& box_titled(const QString& title)
{
    for (const ActionBox& box : MODULES_CONFIG)
        if (QString::fromUtf8(box.title) == title)
            return box;
    qFatal("no box %s", qPrintable(title));
}

const QString CAUHINH = QStringLiteral("⚙️  CẤU HÌNH");

} // namespace

// Qt Test runs the private slots in the order declared here, and a slot ending in _data supplies
// the rows for the slot of the same name without that ending. Tests that touch the order file set
// up their own TempEnv, and those that dispatch use their own FakeHost.
class TestActionBoxes : public QObject {
    Q_OBJECT

private slots:
    void boxes_in_sidebar_order();
    void shipped_default_order_matches_the_tables();
    void labels_name_their_modules_data();
    void labels_name_their_modules();
    void registered_modules_have_a_button();

    void ordering_rule_data();
    void ordering_rule();
    void former_labels_keep_their_place_data();
    void former_labels_keep_their_place();

    void order_file_round_trip();
    void order_file_unusable_data();
    void order_file_unusable();
    void order_file_write_failure();

    void progress_rule_data();
    void progress_rule();

    void dispatcher_runs_the_module_data();
    void dispatcher_runs_the_module();
    void dispatcher_reports_missing_module_data();
    void dispatcher_reports_missing_module();
    void run_module_action_reports_escaping_errors();
    void run_module_action_quiet_on_success();
};

// The expected values are written out by hand instead of being read from the table, so a box
// moved, renamed or resized by accident shows up here.
void TestActionBoxes::boxes_in_sidebar_order()
{
    const QStringList titles{"📥  IMPORT", "📤  EXPORT", "📅  CALENDAR", "🎁  OFFER", "📧  EMAIL", "⚙️  CẤU HÌNH", "🔄  RESET"};
    const QStringList dispatchers{"import_action", "export_action", "calendar_action", "offer_action",
                                  "email_action",  "cauhinh_action", "reset_action"};
    const QList<int> counts{10, 10, 10, 10, 10, 13, 2};
    // Checked before the loop because a failing QCOMPARE leaves the function, so the fixed index
    // range below cannot run past a shorter table.
    QCOMPARE(int(std::size(MODULES_CONFIG)), 7);
    for (int i = 0; i < 7; ++i) {
        const ActionBox& box = MODULES_CONFIG[i];
        QCOMPARE(QString::fromUtf8(box.title), titles[i]);
        QCOMPARE(QString::fromUtf8(box.dispatch_module), dispatchers[i]);
        QCOMPARE(int(box.menu_actions.size()), counts[i]);
        // Only the last box, index 6, may count as a danger box.
        QCOMPARE(is_danger_box(box), i == 6);
        // One space after the symbol in the action boxes, two in the settings and reset boxes.
        for (const QString& label : table_labels(box))
            QVERIFY2(label.contains(QLatin1String("  ")) == (i >= 5), qPrintable(label));
    }
}

void TestActionBoxes::shipped_default_order_matches_the_tables()
{
    // The default file ships separately; a label changed on one side only would break
    // the saved order of every new installation. A button that took over a free slot
    // is still named by the slot's old label there, as in every order file written
    // before it existed.
    const QString path = QDir(resources_dir()).filePath(QStringLiteral("default_config/button_order.json"));
    const settings_file::ReadResult r = settings_file::read(path);
    QVERIFY2(r.ok, qPrintable(path + QLatin1Char(' ') + r.error));
    QStringList file_titles;
    // Each label of the file goes through current_label before the comparison, so an old slot name
    // counts as the button that now holds the slot. The order within the box must match too, not
    // just the set of labels.
    for (const auto& [title, labels] : r.value.items()) {
        file_titles.append(to_q(title));
        const ActionBox& box = box_titled(to_q(title));
        QStringList current;
        for (const QString& label : json_text_list(labels))
            current.append(current_label(box, label));
        QCOMPARE(current, table_labels(box));
    }
    QStringList titles;
    for (const ActionBox& box : MODULES_CONFIG)
        titles.append(QString::fromUtf8(box.title));
    // The loop above visits only the boxes that the file lists; this comparison catches a box that
    // is absent from it or stands in another position.
    QCOMPARE(file_titles, titles);
}

// Each row gives a box, one of its labels and the module name expected for it. The names are
// compared exactly, so the capital letter in "Email10" matters.
void TestActionBoxes::labels_name_their_modules_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("module");
    QTest::newRow("cv excel") << "📥  IMPORT" << "📄 Import CV file Excel" << "import1";
    QTest::newRow("cv pdf") << "📥  IMPORT" << "📄 Import CV file PDF bằng AI" << "import4";
    QTest::newRow("import list") << "📥  IMPORT" << "👥 Import Danh sách ứng viên" << "import2";
    QTest::newRow("import results") << "📥  IMPORT" << "📝 Import Kết quả phỏng vấn" << "import3";
    QTest::newRow("undo an import") << "📥  IMPORT" << "↩️ Hoàn tác Import" << "import5";
    QTest::newRow("duplicates") << "📥  IMPORT" << "🔎 Tìm ứng viên trùng" << "import6";
    QTest::newRow("import 10") << "📥  IMPORT" << "📥 Import 10" << "import10";
    QTest::newRow("export 2") << "📤  EXPORT" << "📋 Tổng hợp kết quả tuyển dụng" << "export2";
    QTest::newRow("export 3") << "📤  EXPORT" << "📤 Export 3" << "export3";
    QTest::newRow("calendar 10") << "📅  CALENDAR" << "📅 Calendar 10" << "calendar10";
    QTest::newRow("offer HO") << "🎁  OFFER" << "🎁 Offer HO" << "offer5";
    QTest::newRow("offer 6") << "🎁  OFFER" << "🎁 Offer 6" << "offer6";
    QTest::newRow("email 10") << "📧  EMAIL" << "📤 Email 10" << "Email10";
    QTest::newRow("columns") << "⚙️  CẤU HÌNH" << "👁️  Ẩn/Hiện Cột" << "cauhinh2";
    QTest::newRow("api key") << "⚙️  CẤU HÌNH" << "🔑  API Key AI" << "cauhinh4";
    QTest::newRow("results config") << "⚙️  CẤU HÌNH" << "📝  Cấu hình Import Kết quả phỏng vấn" << "cauhinh13";
    QTest::newRow("reset") << "🔄  RESET" << "🗑️  Reset DATA" << "reset1";
    QTest::newRow("backup") << "🔄  RESET" << "🖥️  Backup cấu hình" << "reset2";
    // The label exists, but in the EMAIL box. The lookup is confined to the box it is given, so
    // the answer is an empty name.
    QTest::newRow("label of another box") << "🔄  RESET" << "📤 Email 1" << "";
}

void TestActionBoxes::labels_name_their_modules()
{
    QFETCH(QString, box);
    QFETCH(QString, label);
    QFETCH(QString, module);
    QCOMPARE(module_for_label(box_titled(box), label), module);
}

void TestActionBoxes::registered_modules_have_a_button()
{
    // A module listed under a name no button uses would never run.
    QStringList modules;
    for (const ActionBox& box : MODULES_CONFIG)
        for (const MenuAction& a : box.menu_actions)
            modules.append(QString::fromUtf8(a.module));
    // removeDuplicates returns how many entries it dropped, so 0 proves that no two buttons, even
    // in different boxes, share a module.
    QCOMPARE(modules.removeDuplicates(), 0);
    // Checked in one direction only: a button may name a module that is not registered, and the
    // dispatcher then reports it, as dispatcher_reports_missing_module expects.
    for (const QString& name : action_modules().names())
        QVERIFY2(modules.contains(name), qPrintable(name));
}

void TestActionBoxes::ordering_rule_data()
{
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<QStringList>("expected_start"); // the rest follows in table order

    QTest::newRow("nothing saved") << QStringList{} << QStringList{"📋  Cấu hình CV", "👁️  Ẩn/Hiện Cột"};
    QTest::newRow("saved order first")
        << QStringList{"🔑  API Key AI", "📋  Cấu hình CV"} << QStringList{"🔑  API Key AI", "📋  Cấu hình CV", "👁️  Ẩn/Hiện Cột"};
    // Of the four saved labels one is unknown, one is a repeat and one belongs to EMAIL. Only the
    // API key label takes effect, and the others of the box follow from the top of the table.
    QTest::newRow("unknown and repeated labels ignored")
        << QStringList{"🧹  Dọn dẹp", "🔑  API Key AI", "🔑  API Key AI", "📤 Email 1"}
        << QStringList{"🔑  API Key AI", "📋  Cấu hình CV", "👁️  Ẩn/Hiện Cột"};
}

void TestActionBoxes::ordering_rule()
{
    QFETCH(QStringList, saved);
    QFETCH(QStringList, expected_start);
    const ActionBox& box = box_titled(CAUHINH);
    const QStringList labels = ordered_labels(box, saved);
    QStringList table = table_labels(box);
    // Equal sizes show that no button was lost or added, whatever the saved list holds.
    QCOMPARE(labels.size(), table.size());
    QCOMPARE(labels.mid(0, expected_start.size()), expected_start);
    // Taking the expected start out of the table leaves the other labels in table order, which the
    // tail has to equal. With "saved order first", 3 of the 13 labels are removed and the last 10
    // are compared.
    for (const QString& l : expected_start)
        table.removeOne(l);
    QCOMPARE(labels.mid(expected_start.size()), table);
}

void TestActionBoxes::former_labels_keep_their_place_data()
{
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<QStringList>("expected_start");
    const QString undo = QStringLiteral("↩️ Hoàn tác Import");
    const QString twins = QStringLiteral("🔎 Tìm ứng viên trùng");
    // "Import 6" and "Import 5" are old slot names: the first is now the duplicates button, the
    // second the undo button. Saved as 6, Excel, 5, they come out as duplicates, Excel, undo, and
    // then the first table entry not yet placed.
    QTest::newRow("old labels placed as saved")
        << QStringList{"📥 Import 6", "📄 Import CV file Excel", "📥 Import 5"}
        << QStringList{twins, "📄 Import CV file Excel", undo, "📄 Import CV file PDF bằng AI"};
    // The undo label and "Import 5" mean the same button. The first mention fixes its place and
    // the later one is dropped, so the table order resumes right after "Import 7".
    QTest::newRow("old and new label of one button")
        << QStringList{undo, "📥 Import 7", "📥 Import 5"} << QStringList{undo, "📥 Import 7", "📄 Import CV file Excel"};
    // "Export 5" names nothing in the IMPORT box and is skipped, while "Import 8" is still a
    // current label and goes first.
    QTest::newRow("old label of another box ignored")
        << QStringList{"📤 Export 5", "📥 Import 8"} << QStringList{"📥 Import 8", "📄 Import CV file Excel"};
}

void TestActionBoxes::former_labels_keep_their_place()
{
    QFETCH(QStringList, saved);
    QFETCH(QStringList, expected_start);
    const ActionBox& box = box_titled(QStringLiteral("📥  IMPORT"));
    const QStringList labels = ordered_labels(box, saved);
    QCOMPARE(labels.mid(0, expected_start.size()), expected_start);
    // Together with the set size below, this shows that each button appears exactly once, even
    // when the saved list names it by both labels.
    QCOMPARE(labels.size(), table_labels(box).size());
    QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
    // Old labels never reach the sidebar, so a saved order names the buttons anew.
    QVERIFY(!labels.contains(QStringLiteral("📥 Import 5")));
    QVERIFY(!labels.contains(QStringLiteral("📥 Import 6")));
}

void TestActionBoxes::order_file_round_trip()
{
    // The first check needs settings without an order file, so the environment is set up before
    // anything is read.
    TempEnv env;
    CapturingConsole console;
    QVERIFY(_load_button_order_config().isEmpty()); // missing file: quietly the default

    // A saved order lacking labels (say, written before they existed): the rest follow.
    ButtonOrder order;
    // RESET goes in before CẤU HÌNH, yet the expected file lists CẤU HÌNH first: insertion order
    // must not reach the file.
    order.insert(QStringLiteral("🔄  RESET"), {"🖥️  Backup cấu hình", "🗑️  Reset DATA"});
    order.insert(CAUHINH, {"🔑  API Key AI"});
    QVERIFY(save_button_order_config(order));

    QFile f(settings_path(QStringLiteral("button_order.json")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Compares the whole text: two spaces per level, Vietnamese letters and symbols unescaped, and
    // no newline after the closing brace.
    QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("{\n"
                                                            "  \"⚙️  CẤU HÌNH\": [\n"
                                                            "    \"🔑  API Key AI\"\n"
                                                            "  ],\n"
                                                            "  \"🔄  RESET\": [\n"
                                                            "    \"🖥️  Backup cấu hình\",\n"
                                                            "    \"🗑️  Reset DATA\"\n"
                                                            "  ]\n"
                                                            "}"));
    const ButtonOrder loaded = _load_button_order_config();
    QCOMPARE(loaded, order);
    // The saved list holds one label, so it comes first and the table order starts right behind
    // it, without that label.
    const QStringList labels = ordered_labels(box_titled(CAUHINH), loaded.value(CAUHINH));
    QCOMPARE(labels.first(), QStringLiteral("🔑  API Key AI"));
    QCOMPARE(labels.mid(1, 3), (QStringList{"📋  Cấu hình CV", "👁️  Ẩn/Hiện Cột", "📁  Đổi vị trí Database"}));
    // Covers the whole test: neither the missing file nor a successful save and load may print
    // anything.
    QVERIFY(console.lines().isEmpty());
}

// The first row fails while parsing. The second is valid JSON of the wrong shape, so it gets past
// the parser and has to be refused by a check of the type.
void TestActionBoxes::order_file_unusable_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("broken json") << QByteArray("{\"📥  IMPORT\": [");
    QTest::newRow("not an object") << QByteArray("[\"📥 Import 5\"]");
}

void TestActionBoxes::order_file_unusable()
{
    QFETCH(QByteArray, content);
    TempEnv env;
    CapturingConsole console;
    const QString path = settings_path(QStringLiteral("button_order.json"));
    // QFile does not create folders, so the one for the settings has to exist before the file is
    // opened for writing.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    // Closing flushes the content, so the loader below reads all of it.
    f.close();

    QVERIFY(_load_button_order_config().isEmpty());
    // Exactly one message is expected, and this check also guards the first() calls below against
    // an empty list.
    QCOMPARE(console.lines().size(), 1);
    // Only the fixed start is compared, because the reason that follows depends on what went
    // wrong.
    QVERIFY2(console.lines().first().startsWith(QStringLiteral("Không đọc được thứ tự nút, dùng thứ tự mặc định: ")),
             qPrintable(console.lines().first()));
}

void TestActionBoxes::order_file_write_failure()
{
    TempEnv env;
    CapturingConsole console;
    // A file where the database folder should be: the folder cannot be made.
    const QString folder = QFileInfo(settings_path(QStringLiteral("button_order.json"))).absolutePath();
    // Only the parent is created, which leaves the name of the folder itself free for the blocking
    // file.
    QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
    QFile blocker(folder);
    // Opening for writing is enough to create the file; it stays empty.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QVERIFY(!save_button_order_config({{CAUHINH, {"🔑  API Key AI"}}}));
    QCOMPARE(console.lines().size(), 1);
    QVERIFY2(console.lines().first().startsWith(QStringLiteral("Không lưu được thứ tự nút: ")),
             qPrintable(console.lines().first()));
    // The message must be longer than its fixed start, so that a reason for the failure follows
    // it.
    QVERIFY(console.lines().first().size() > QStringLiteral("Không lưu được thứ tự nút: ").size());
}

// Each row gives a raw value and a text, then the whole percentage and the bar format they must
// produce. %p is the placeholder that QProgressBar replaces with the percentage; an empty text
// leaves it without the " - " separator.
void TestActionBoxes::progress_rule_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("format");
    // Rounding would give 43, so this row tells truncation from rounding.
    QTest::newRow("fraction truncated") << 42.9 << "Đang xử lý" << 42 << "Đang xử lý - %p%";
    // The bar must not look finished before the work is, so 99.99 stays at 99.
    QTest::newRow("just below full") << 99.99 << "" << 99 << "%p%";
    QTest::newRow("above full") << 150.0 << "Đang ghi file Excel" << 100 << "Đang ghi file Excel - %p%";
    QTest::newRow("negative") << -3.0 << "" << 0 << "%p%";
    QTest::newRow("small negative toward zero") << -0.7 << "" << 0 << "%p%";
    // Converting such a value to int is undefined behaviour, so the limit has to be applied while
    // it is still a double.
    QTest::newRow("beyond int") << 1e300 << "" << 100 << "%p%";
    // Comparisons with NaN are false, so an ordinary clamp would let it through; it needs to end
    // up as 0 explicitly.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "" << 0 << "%p%";
}

void TestActionBoxes::progress_rule()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QFETCH(int, shown);
    QFETCH(QString, format);
    const ProgressDisplay d = progress_display(value, text);
    QCOMPARE(d.value, shown);
    QCOMPARE(d.format, format);
}

void TestActionBoxes::dispatcher_runs_the_module_data()
{
    QTest::addColumn<int>("box");
    // One row for each box, named after its dispatch module, so a box added to the table is
    // covered without a change here.
    for (int i = 0; i < int(std::size(MODULES_CONFIG)); ++i)
        QTest::newRow(MODULES_CONFIG[i].dispatch_module) << i;
}

void TestActionBoxes::dispatcher_runs_the_module()
{
    QFETCH(int, box);
    FakeHost host;
    // Index 1 exists in every box: the smallest, RESET, has two buttons.
    const QString module = QString::fromUtf8(MODULES_CONFIG[box].menu_actions[1].module);
    QList<HostWindow*> called;
    const ActionRegistry registry{{module, [&](HostWindow& h) { called.append(&h); }},
                                  {QStringLiteral("other"), [](HostWindow&) { QFAIL("wrong module"); }}};
    MODULES_CONFIG[box].execute(host, module, registry);
    // One comparison covers two rules: the action ran exactly once, and it received this very
    // host, not a copy.
    QCOMPARE(called, QList<HostWindow*>{&host});
    QVERIFY(host.scripted_prompts.records().isEmpty());
}

// The box column is an index into MODULES_CONFIG, so it has to follow the order that
// boxes_in_sidebar_order fixes.
void TestActionBoxes::dispatcher_reports_missing_module_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("module");
    QTest::newRow("calendar") << 2 << "calendar1";
    QTest::newRow("import") << 0 << "import5";
    QTest::newRow("export") << 1 << "export3";
    QTest::newRow("settings") << 5 << "cauhinh7";
    QTest::newRow("reset") << 6 << "reset2";
}

void TestActionBoxes::dispatcher_reports_missing_module()
{
    QFETCH(int, box);
    QFETCH(QString, module);
    FakeHost host;
    // The registry is not empty: it holds a module that no row asks for, so running some other
    // entry instead of reporting the missing one would be noticed.
    const ActionRegistry registry{{QStringLiteral("calendar2"), [](HostWindow&) { QFAIL("wrong module"); }}};
    MODULES_CONFIG[box].execute(host, module, registry);
    // The user must get exactly one message, and it has to name the module that was asked for.
    QCOMPARE(host.scripted_prompts.records().size(), 1);
    const ScriptedPrompts::Record r = host.scripted_prompts.last();
    QCOMPARE(r.kind, QStringLiteral("critical"));
    QCOMPARE(r.title, QStringLiteral("Lỗi File"));
    QCOMPARE(r.text, QStringLiteral("Không tìm thấy file %1 trong hệ thống!").arg(module));
}

void TestActionBoxes::run_module_action_reports_escaping_errors()
{
    FakeHost host;
    // The action moves the bar before it throws, so the test can tell whether the error path
    // changes the bar afterwards.
    _run_module_action(host, [](HostWindow& h) {
        h.set_progress(35, QStringLiteral("Đang đọc"));
        throw std::runtime_error("Không mở được tệp «a.xlsx»");
    });
    // Empty bar at the start; afterwards the bar stays where the feature left it.
    QCOMPARE(host.progress_calls.size(), 2);
    // The first call comes from _run_module_action itself, 0 with an empty text, before the action
    // starts. The second is the 35 set by the action, and a third would mean that the bar was
    // touched after the error.
    QCOMPARE(host.progress_calls[0].value, 0.0);
    QCOMPARE(host.progress_calls[0].text, QString());
    QCOMPARE(host.progress_calls[1].value, 35.0);
    QCOMPARE(host.scripted_prompts.records().size(), 1);
    const ScriptedPrompts::Record r = host.scripted_prompts.last();
    QCOMPARE(r.kind, QStringLiteral("critical"));
    QCOMPARE(r.title, QStringLiteral("Lỗi"));
    // The text of the exception follows a fixed first line and is read as UTF-8, so Vietnamese
    // letters and the quotation marks come through intact.
    QCOMPARE(r.text, QStringLiteral("Đã xảy ra lỗi khi thực hiện chức năng:\nKhông mở được tệp «a.xlsx»"));

    // Something that is not a std::exception must not end the program either.
    host.scripted_prompts.clear_records();
    // An int has no what(), so a handler for std::exception alone would miss it. Only the number
    // of messages and the title are checked, as there is no reason text to compare.
    _run_module_action(host, [](HostWindow&) { throw 42; });
    QCOMPARE(host.scripted_prompts.records().size(), 1);
    QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Lỗi"));
}

void TestActionBoxes::run_module_action_quiet_on_success()
{
    FakeHost host;
    bool ran = false;
    _run_module_action(host, [&](HostWindow&) { ran = true; });
    // Without this check the test would also pass if the action were never called, since that
    // shows no message either.
    QVERIFY(ran);
    QVERIFY(host.scripted_prompts.records().isEmpty());
    // The single call is the reset at the start; success does not fill or clear the bar on its
    // own.
    QCOMPARE(host.progress_calls.size(), 1);
}

// Supplies main(). The class with Q_OBJECT is declared in a .cpp file, so the code that moc
// generates for it has to be included below, or the program would not link.
QTEST_MAIN(TestActionBoxes)
#include "tst_action_boxes.moc"
