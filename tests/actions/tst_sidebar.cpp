// The sidebar widget: its frame, the accordion of boxes, button clicks through the
// dispatchers, reordering by right-button drag with the saved order, the progress bar
// and the look given by its style sheet.
#include "support/capturing_console.h"
#include "actions/action_boxes.h"
#include "actions/button_order.h"
#include "actions/sidebar.h"
#include "actions/sidebar_style.h"
#include "app/action_modules.h"
#include "core/console.h"
#include "core/settings_file.h"
#include "settings/settings_registry.h"
#include "support/fake_host.h"
#include "support/temp_env.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace {

// table_labels() compares whole titles, so the emoji and the two spaces after it are part of each
// name.
const QString IMPORT = QStringLiteral("📥  IMPORT");
const QString CAUHINH = QStringLiteral("⚙️  CẤU HÌNH");
const QString RESET = QStringLiteral("🔄  RESET");
const QString API_KEY = QStringLiteral("🔑  API Key AI");
const QString CV_CONFIG = QStringLiteral("📋  Cấu hình CV");

// Worked out at each call and not once at start-up, so that a test's TempEnv is already in place
// when the path is resolved.
QString order_file() { return settings_path(QStringLiteral("button_order.json")); }

// The default order of a box, got by passing ordered_labels() an empty saved order. An unknown
// title gives an empty list, which then fails any comparison with a box that has buttons.
QStringList table_labels(const QString& title)
{
    for (const ActionBox& box : MODULES_CONFIG)
        if (QString::fromUtf8(box.title) == title)
            return ordered_labels(box, {});
    return {};
}

// A sidebar on screen, tall enough that every open box has its buttons laid out.
std::unique_ptr<Sidebar> shown_sidebar(FakeHost& host, const ButtonOrder& order = {},
                                       const ActionRegistry* registry = nullptr)
{
    // A null registry stands for the program's own action_modules(). Tests declare the host and
    // their registry before the sidebar, so both outlive it however it keeps them.
    auto sidebar = registry ? std::make_unique<Sidebar>(host, order, *registry)
                            : std::make_unique<Sidebar>(host, order, action_modules());
    sidebar->resize(300, 1400);
    sidebar->show();
    // Visibility and mouse positions need a window that is really on screen. A failure here only
    // warns; the checks of the test itself then decide.
    if (!QTest::qWaitForWindowExposed(sidebar.get()))
        qWarning("sidebar not exposed");
    return sidebar;
}

// The sidebar at its narrowest.
constexpr int SIDEBAR_NARROW = 220;

void open_box(Sidebar& sidebar, const QString& title)
{
    // A click on the title of an open box closes it, so the state is looked at first and an open
    // box is left alone.
    CollapsibleSection* box = sidebar.section(title);
    if (!box->is_open())
        QTest::mouseClick(box->title_button(), Qt::LeftButton);
    // Lets the layout place the newly shown buttons before a caller asks for their centre or
    // clicks them.
    QCoreApplication::processEvents();
}

// Takes a global position, which may lie outside the target. `button` is the one that caused the
// event and `held` are those down after it: Right and Right for a press, NoButton and Right for a
// move, Right and NoButton for a release.
void send_mouse(QWidget* target, QEvent::Type type, const QPoint& global, Qt::MouseButton button,
                Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global), button, held, Qt::NoModifier);
    // sendEvent() delivers before it returns, so an event on the stack is enough and callers can
    // check the effect on the next line.
    QCoreApplication::sendEvent(target, &event);
}

QPoint centre_of(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

// Recognises the drag ghost by two traits, letting mouse events through and being visible. A null
// result therefore means that no ghost is showing, even if a hidden label still exists.
QLabel* ghost_of(Sidebar& sidebar)
{
    for (QLabel* label : sidebar.findChildren<QLabel*>())
        if (label->testAttribute(Qt::WA_TransparentForMouseEvents) && label->isVisible())
            return label;
    return nullptr;
}

// Right press on `dragged`, moves to `to` in steps, right release there; the events go to
// the pressed button as the mouse grab would deliver them.
void right_drag(ReorderableButton* dragged, const QPoint& to)
{
    // Taken once, before the press, so all the steps are measured from the same start even if the
    // button is moved later.
    const QPoint from = centre_of(dragged);
    send_mouse(dragged, QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
    // Multiplies before dividing, so rounding does not add up: for a drag of 80 px the moves are
    // at 20, 40, 60 and 80, and the last one is exactly `to`.
    for (int step = 1; step <= 4; ++step)
        send_mouse(dragged, QEvent::MouseMove, from + (to - from) * step / 4, Qt::NoButton, Qt::RightButton);
    send_mouse(dragged, QEvent::MouseButtonRelease, to, Qt::RightButton, Qt::NoButton);
}

} // namespace

// Each test builds its own host and sidebar, so no state passes from one to the next. The tests
// that drag also create a TempEnv first, since a drop can write the order file.
class TestSidebar : public QObject {
    Q_OBJECT

private slots:
    void frame_and_boxes();
    void saved_order_is_applied();
    void accordion_keeps_one_box_open();
    void every_button_runs_its_own_module();
    void missing_module_reports_file_error();
    void escaping_error_reports_error_box();

    void right_drag_reorders_and_saves_data();
    void right_drag_reorders_and_saves();
    void drag_shows_ghost_and_drop_marker();
    void small_right_moves_change_nothing_data();
    void small_right_moves_change_nothing();

    void progress_bar_data();
    void progress_bar();
    void long_progress_line_keeps_count_and_percentage();
    void style_sheet_paints_the_sidebar();
};

void TestSidebar::frame_and_boxes()
{
    // This sidebar is never shown: the structure checked here has to be in place as soon as the
    // constructor is done.
    FakeHost host;
    Sidebar sidebar(host, {}, action_modules());
    QCOMPARE(sidebar.objectName(), QStringLiteral("sidebar"));
    QCOMPARE(sidebar.minimumWidth(), 220);
    QCOMPARE(sidebar.findChild<QLabel*>(QStringLiteral("logoText"))->text(), QStringLiteral("⬢  MODULE CHỨC NĂNG"));
    QVERIFY(sidebar.findChild<QFrame*>(QStringLiteral("brandFrame")));
    auto* scroll = sidebar.findChild<QScrollArea*>(QStringLiteral("scrollArea"));
    QVERIFY(scroll);
    QCOMPARE(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(scroll->widgetResizable());
    QCOMPARE(scroll->widget()->objectName(), QStringLiteral("scrollContent"));
    QVERIFY(sidebar.findChild<QFrame*>(QStringLiteral("resetFrame")));
    QProgressBar* bar = sidebar.progress_bar();
    QCOMPARE(bar->objectName(), QStringLiteral("progressBar"));
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 0);
    QVERIFY(bar->isTextVisible());

    // The boxes in sidebar order, closed, with their bare titles and default button order.
    QCOMPARE(sidebar.sections().size(), 7);
    // The layout is read as well as sections(), so a box that is listed but placed elsewhere in
    // the column fails. Items 0 to 6 are the boxes and item 7 is the stretch.
    auto* content_layout = qobject_cast<QVBoxLayout*>(scroll->widget()->layout());
    for (int i = 0; i < 7; ++i) {
        CollapsibleSection* box = sidebar.sections()[i];
        const QString title = QString::fromUtf8(MODULES_CONFIG[i].title);
        QCOMPARE(box->title(), title);
        QCOMPARE(content_layout->itemAt(i)->widget(), box);
        QCOMPARE(box->title_button()->text(), title);
        // RESET alone has the danger name, which lets a style sheet select its title separately.
        QCOMPARE(box->title_button()->objectName(),
                 title == RESET ? QStringLiteral("sectionButtonDanger") : QStringLiteral("sectionButton"));
        QVERIFY(box->title_button()->isCheckable());
        QCOMPARE(box->title_button()->height(), 46);
        QVERIFY(!box->is_open());
        // isHidden() tells whether the content itself was hidden. isVisible() would be false for
        // every child here, because the window is not on screen.
        QVERIFY(box->content()->isHidden());
        QCOMPARE(box->content()->objectName(), QStringLiteral("sectionContent"));
        QCOMPARE(box->labels(), table_labels(title));
        for (ReorderableButton* b : box->buttons())
            QCOMPARE(b->objectName(), QStringLiteral("subButton"));
    }
    QVERIFY(content_layout->itemAt(7)->spacerItem()); // the stretch below the boxes
}

void TestSidebar::saved_order_is_applied()
{
    FakeHost host;
    // The middle label belongs to no button of this box. The expected result drops it, moves
    // API_KEY and CV_CONFIG to the front in the saved order, and lets the labels that were not
    // saved follow.
    const ButtonOrder order{{CAUHINH, {API_KEY, QStringLiteral("🧹  Gỡ bỏ"), CV_CONFIG}},
                            {QStringLiteral("🧪  KHÁC"), {"📤 Export 3"}}};
    Sidebar sidebar(host, order, action_modules());
    const QStringList labels = sidebar.section(CAUHINH)->labels();
    QCOMPARE(labels.mid(0, 3), (QStringList{API_KEY, CV_CONFIG, QStringLiteral("👁️  Ẩn/Hiện Cột")}));
    // All 13 buttons are still there: a saved list of three entries neither hides the others nor
    // adds one for the unknown label.
    QCOMPARE(labels.size(), 13);
    // A box that the saved order does not mention keeps its default order.
    QCOMPARE(sidebar.section(IMPORT)->labels(), table_labels(IMPORT));
    // The sidebar reports the merged order it shows, not the list it was given, so the unknown
    // label is gone here too.
    QCOMPARE(sidebar.button_order().value(CAUHINH), labels);
}

void TestSidebar::accordion_keeps_one_box_open()
{
    FakeHost host;
    auto sidebar = shown_sidebar(host);
    CollapsibleSection* import_box = sidebar->section(IMPORT);
    CollapsibleSection* settings_box = sidebar->section(CAUHINH);

    QTest::mouseClick(import_box->title_button(), Qt::LeftButton);
    QVERIFY(import_box->is_open());
    QVERIFY(import_box->content()->isVisible());
    // A new sidebar has bare titles. Once a box has been opened its title carries an arrow, ▾
    // while open and ▸ after closing.
    QCOMPARE(import_box->title_button()->text(), QStringLiteral("▾  ") + IMPORT);

    // Only this title is clicked, yet both boxes must change: opening one closes the other.
    QTest::mouseClick(settings_box->title_button(), Qt::LeftButton);
    QVERIFY(settings_box->is_open());
    QVERIFY(settings_box->content()->isVisible());
    QVERIFY(!import_box->is_open());
    QVERIFY(!import_box->content()->isVisible());
    QCOMPARE(import_box->title_button()->text(), QStringLiteral("▸  ") + IMPORT);
    QCOMPARE(settings_box->title_button()->text(), QStringLiteral("▾  ") + CAUHINH);

    // A second click on the open title closes it and opens nothing in its place, so having every
    // box closed is a valid state.
    QTest::mouseClick(settings_box->title_button(), Qt::LeftButton);
    for (CollapsibleSection* box : sidebar->sections())
        QVERIFY2(!box->is_open() && !box->content()->isVisible(), qPrintable(box->title()));
    QCOMPARE(settings_box->title_button()->text(), QStringLiteral("▸  ") + CAUHINH);
}

void TestSidebar::every_button_runs_its_own_module()
{
    FakeHost host;
    QStringList ran;
    ActionRegistry registry;
    for (const ActionBox& box : MODULES_CONFIG)
        for (const MenuAction& a : box.menu_actions) {
            const QString name = QString::fromUtf8(a.module);
            // `name` is copied into the lambda because it is gone when the button is clicked.
            // `ran` and `host` outlive the sidebar and are held by reference.
            registry.add(name, [&ran, &host, name](HostWindow& h) {
                // Compares addresses: a module called with another window records nothing, and the
                // check after the click fails.
                if (&h == &host)
                    ran.append(name);
            });
        }
    auto sidebar = shown_sidebar(host, {}, &registry);
    for (const ActionBox& box : MODULES_CONFIG) {
        CollapsibleSection* section = sidebar->section(QString::fromUtf8(box.title));
        open_box(*sidebar, section->title());
        for (const MenuAction& a : box.menu_actions) {
            // Emptied for each button, so the one-element comparison catches a missing call, a
            // wrong module and a double call alike.
            ran.clear();
            QTest::mouseClick(section->button(QString::fromUtf8(a.label)), Qt::LeftButton);
            QCOMPARE(ran, QStringList{QString::fromUtf8(a.module)});
        }
    }
    // Any prompt would mean that a module was not found or that an error came out of one.
    QVERIFY(host.scripted_prompts.records().isEmpty());
}

void TestSidebar::missing_module_reports_file_error()
{
    FakeHost host;
    // Uses the program's own registry. The test depends on it having nothing under calendar3, the
    // module behind the button clicked below.
    auto sidebar = shown_sidebar(host);
    open_box(*sidebar, QStringLiteral("📅  CALENDAR"));
    // Gives the progress a value other than 0, so that the reset is a real change. The record of
    // this call is then cleared, which leaves only what the click causes to be counted.
    host.set_progress(70, QStringLiteral("Đang gửi"));
    host.progress_calls.clear();

    QTest::mouseClick(sidebar->section(QStringLiteral("📅  CALENDAR"))->button(QStringLiteral("📅 Calendar 3")),
                      Qt::LeftButton);
    QCOMPARE(host.progress_calls.size(), 1);
    // The failed click must take the progress back to 0, or the bar would go on showing 70.
    QCOMPARE(host.progress_calls[0].value, 0.0);
    QCOMPARE(host.scripted_prompts.records().size(), 1);
    const ScriptedPrompts::Record r = host.scripted_prompts.last();
    QCOMPARE(r.kind, QStringLiteral("critical"));
    QCOMPARE(r.title, QStringLiteral("Lỗi File"));
    QCOMPARE(r.text, QStringLiteral("Không tìm thấy file calendar3 trong hệ thống!"));
}

void TestSidebar::escaping_error_reports_error_box()
{
    FakeHost host;
    // The one entry is the module behind the API_KEY button, and it throws. Qt does not support
    // exceptions passing through its event handling, so the error has to be caught before the
    // click handler returns.
    const ActionRegistry registry{
        {QStringLiteral("cauhinh4"), [](HostWindow&) { throw std::runtime_error("khóa không hợp lệ"); }}};
    auto sidebar = shown_sidebar(host, {}, &registry);
    open_box(*sidebar, CAUHINH);
    QTest::mouseClick(sidebar->section(CAUHINH)->button(API_KEY), Qt::LeftButton);
    QCOMPARE(host.scripted_prompts.records().size(), 1);
    QCOMPARE(host.scripted_prompts.last().title, QStringLiteral("Lỗi"));
    // The text of the exception follows a fixed first line. Its accented letters also show that
    // the bytes of what() are read as UTF-8.
    QCOMPARE(host.scripted_prompts.last().text, QStringLiteral("Đã xảy ra lỗi khi thực hiện chức năng:\nkhóa không hợp lệ"));
}

void TestSidebar::right_drag_reorders_and_saves_data()
{
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("landed_at");
    // `landed_at` is the index after the drop. Moving up, the button takes the target's own place:
    // API_KEY goes from 3 to 0.
    QTest::newRow("up onto the first") << API_KEY << CV_CONFIG << 0;
    // Moving down it lands just above the target, i.e. one place before the target's old place.
    QTest::newRow("down") << CV_CONFIG << API_KEY << 2;
    // The box has 13 buttons, so the target stands at 12 and the dragged one lands at 12 - 1 = 11.
    // The target stays last.
    QTest::newRow("down to the last") << CV_CONFIG << QStringLiteral("📝  Cấu hình Import Kết quả phỏng vấn") << 11;
}

void TestSidebar::right_drag_reorders_and_saves()
{
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(int, landed_at);
    TempEnv env;
    FakeHost host;
    // Declared outside the block because it is needed after the first sidebar is destroyed at the
    // block's end. The saved file is then the only thing that carries the order to the second
    // sidebar.
    QStringList expected;
    {
        auto sidebar = shown_sidebar(host);
        open_box(*sidebar, CAUHINH);
        CollapsibleSection* box = sidebar->section(CAUHINH);
        expected = box->labels();
        // The index counts in the list without the dragged label. In the "down" row, taking
        // CV_CONFIG out moves API_KEY from 3 to 2, and inserting at 2 puts CV_CONFIG just above
        // it.
        expected.removeOne(dragged);
        expected.insert(landed_at, dragged);

        right_drag(box->button(dragged), centre_of(box->button(target)));
        QCOMPARE(box->labels(), expected);
        // The labels have changed as soon as the release is handled, but the buttons get their new
        // positions only when the layout has run.
        QCoreApplication::processEvents();
        // Read apart from labels(), since the list of buttons and the layout each hold an order
        // and a drop must change both.
        auto* layout = box->content()->layout();
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(static_cast<QPushButton*>(layout->itemAt(i)->widget())->text(), expected[i]);
        // Laid out in the new order too: each button below the one before.
        for (int i = 1; i < box->buttons().size(); ++i)
            QVERIFY(box->buttons()[i]->y() > box->buttons()[i - 1]->y());
        QVERIFY(host.scripted_prompts.records().isEmpty()); // a drag runs nothing
        QCOMPARE(sidebar->button_order().value(CAUHINH), expected);
    }

    // The file lists every box, in sidebar order.
    const settings_file::ReadResult r = settings_file::read(order_file());
    QVERIFY(r.ok);
    QStringList titles;
    // Titles are collected in the order the object yields them and compared with the table below,
    // so the key order has to survive both writing and reading.
    for (const auto& [title, labels] : r.value.items()) {
        titles.append(to_q(title));
        // A drop saves all the boxes: the changed one with its new order, the others with their
        // defaults.
        QCOMPARE(json_text_list(labels), to_q(title) == CAUHINH ? expected : table_labels(to_q(title)));
    }
    QStringList all_titles;
    for (const ActionBox& box : MODULES_CONFIG)
        all_titles.append(QString::fromUtf8(box.title));
    QCOMPARE(titles, all_titles);

    // After a restart the sidebar shows the same order.
    Sidebar restarted(host, _load_button_order_config(), action_modules());
    // The labels are there without showing the sidebar, because the saved order is applied when it
    // is built.
    QCOMPARE(restarted.section(CAUHINH)->labels(), expected);
    QCOMPARE(restarted.section(IMPORT)->labels(), table_labels(IMPORT));
}

void TestSidebar::drag_shows_ghost_and_drop_marker()
{
    TempEnv env;
    FakeHost host;
    auto sidebar = shown_sidebar(host);
    open_box(*sidebar, CAUHINH);
    CollapsibleSection* box = sidebar->section(CAUHINH);
    ReorderableButton* dragged = box->button(API_KEY);
    ReorderableButton* target = box->button(CV_CONFIG);
    ReorderableButton* passed = box->button(QStringLiteral("👁️  Ẩn/Hiện Cột"));
    const QPoint from = centre_of(dragged);

    send_mouse(dragged, QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
    // A single move is enough to start the drag when it goes far enough; here it reaches another
    // button at once.
    send_mouse(dragged, QEvent::MouseMove, centre_of(passed), Qt::NoButton, Qt::RightButton);
    QVERIFY(dragged->is_dragging());
    // This pointer is used only before the release. Later checks search again, because the label
    // need not exist after the drop.
    QLabel* ghost = ghost_of(*sidebar);
    QVERIFY(ghost);
    QCOMPARE(ghost->styleSheet(), QStringLiteral("border: 1px solid #4f46e5; background: white;"));
    QVERIFY(!ghost->pixmap().isNull());
    // Centred on the pointer (give or take the rounding of an even size).
    QVERIFY((ghost->geometry().center() - sidebar->mapFromGlobal(centre_of(passed))).manhattanLength() <= 2);
    // The marker is the target's own style sheet. The line is at the top edge because that is
    // where the dragged button will be inserted.
    QCOMPARE(passed->styleSheet(), QStringLiteral("border-top: 2px solid #4f46e5;"));

    // Sideways off the buttons: only the height picks the target.
    const QPoint beside_target(sidebar->mapToGlobal(QPoint(sidebar->width() + 200, 0)).x(), centre_of(target).y());
    send_mouse(dragged, QEvent::MouseMove, beside_target, Qt::NoButton, Qt::RightButton);
    // The old marker is taken off when the target changes, so no two buttons are marked together.
    QCOMPARE(passed->styleSheet(), QString());
    QCOMPARE(target->styleSheet(), QStringLiteral("border-top: 2px solid #4f46e5;"));

    // Over the dragged button itself: no marker anywhere.
    send_mouse(dragged, QEvent::MouseMove, from, Qt::NoButton, Qt::RightButton);
    QCOMPARE(target->styleSheet(), QString());
    QCOMPARE(dragged->styleSheet(), QString());

    // Brings the marker back, so that the release happens with one showing and its removal can be
    // checked.
    send_mouse(dragged, QEvent::MouseMove, beside_target, Qt::NoButton, Qt::RightButton);
    send_mouse(dragged, QEvent::MouseButtonRelease, beside_target, Qt::RightButton, Qt::NoButton);
    QVERIFY(!dragged->is_dragging());
    QVERIFY(!ghost_of(*sidebar));
    QCOMPARE(target->styleSheet(), QString());
    // The release was 200 px to the right of the sidebar and still counts: the drop picks its
    // target by height, just as the moves do.
    QCOMPARE(box->labels().mid(0, 2), (QStringList{API_KEY, CV_CONFIG}));
    // The order is written on the drop itself, while the sidebar is still open.
    QVERIFY(QFile::exists(order_file()));
}

void TestSidebar::small_right_moves_change_nothing_data()
{
    QTest::addColumn<QPoint>("move");
    QTest::addColumn<bool>("drags");
    QTest::newRow("no move") << QPoint(0, 0) << false;
    // The distance is the sum of both offsets: 3 + 2 = 5 here and 4 + 2 = 6 in the next row, where
    // the drag begins. The straight-line lengths would be about 3.6 and 4.5.
    QTest::newRow("5 px") << QPoint(3, -2) << false;
    // 6 px starts a drag, but dropping on the button itself moves nothing.
    QTest::newRow("6 px onto itself") << QPoint(-4, 2) << true;
}

void TestSidebar::small_right_moves_change_nothing()
{
    QFETCH(QPoint, move);
    QFETCH(bool, drags);
    TempEnv env;
    // Set up before the sidebar, so the check at the end covers what is printed while it is built
    // as well as during the clicks.
    CapturingConsole console;
    FakeHost host;
    auto sidebar = shown_sidebar(host);
    open_box(*sidebar, CAUHINH);
    CollapsibleSection* box = sidebar->section(CAUHINH);
    ReorderableButton* button = box->button(API_KEY);
    const QStringList before = box->labels();

    const QPoint from = centre_of(button);
    send_mouse(button, QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
    send_mouse(button, QEvent::MouseMove, from + move, Qt::NoButton, Qt::RightButton);
    // The state is read between move and release, because the release ends a drag in either row.
    QCOMPARE(button->is_dragging(), drags);
    QCOMPARE(bool(ghost_of(*sidebar)), drags);
    send_mouse(button, QEvent::MouseButtonRelease, from + move, Qt::RightButton, Qt::NoButton);

    QCOMPARE(box->labels(), before);
    QVERIFY(!ghost_of(*sidebar));
    // Holds for the 6 px row too: a drag that leaves the order as it was writes no file.
    QVERIFY(!QFile::exists(order_file()));
    QVERIFY(host.scripted_prompts.records().isEmpty()); // a right click runs nothing
    QVERIFY(host.progress_calls.isEmpty());
    QVERIFY(console.lines().isEmpty());
}

void TestSidebar::progress_bar_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("reads");
    // The fraction is cut off, not rounded: 42.9 gives 42, where rounding would give 43.
    QTest::newRow("truncated") << 42.9 << "Đang xử lý" << 42 << "Đang xử lý - 42%";
    QTest::newRow("clamped high") << 150.0 << "Đang ghi file Excel" << 100 << "Đang ghi file Excel - 100%";
    // Values are held between 0 and 100, so 150 shows as 100 and -3 as 0. With an empty text the
    // separator goes as well, leaving "0%" and not " - 0%".
    QTest::newRow("clamped low, no text") << -3.0 << "" << 0 << "0%";
}

void TestSidebar::progress_bar()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QFETCH(int, shown);
    QFETCH(QString, reads);
    FakeHost host;
    auto sidebar = shown_sidebar(host);
    // Puts another value and text in first. Without it the row that expects 0 would pass on a new
    // bar even if the call did nothing.
    sidebar->set_progress(77, QStringLiteral("Trước đó"));

    // Pending events are handled before set_progress returns.
    bool handled = false;
    // Posted to the event queue, so it can run only if set_progress() handles events itself; the
    // test does not do so before checking.
    QMetaObject::invokeMethod(sidebar.get(), [&] { handled = true; }, Qt::QueuedConnection);
    sidebar->set_progress(value, text);
    QVERIFY(handled);
    QCOMPARE(sidebar->progress_bar()->value(), shown);
    QCOMPARE(sidebar->progress_bar()->text(), reads);
}

void TestSidebar::long_progress_line_keeps_count_and_percentage()
{
    FakeHost host;
    auto sidebar = shown_sidebar(host);
    // Applied before measuring, since a style sheet can change the font and the margins that
    // decide how much text fits.
    sidebar->setStyleSheet(sidebar_style_sheet());
    sidebar->resize(SIDEBAR_NARROW, 900);
    // The bar has its narrow width only after the layout has run, and the line is shortened to
    // that width.
    QCoreApplication::processEvents();
    ProgressLineBar* bar = sidebar->progress_bar();
    const QString line = QStringLiteral("Offer 37/176: Nguyễn Văn A - Tôn Nữ Hoàng Phương Thảo.xlsm");

    sidebar->set_progress(21, line);
    const QString shown = bar->text();
    // The cut has to fall in the names: the count at the front and the percentage at the end stay
    // readable, with an ellipsis between them.
    QVERIFY2(shown.startsWith(QStringLiteral("Offer 37/176")) && shown.endsWith(QStringLiteral("… - 21%")),
             qPrintable(shown));
    // Measured with the bar's own font against its inner width, so a shortened line that would
    // still be clipped fails.
    QVERIFY(bar->fontMetrics().horizontalAdvance(shown) <= bar->contentsRect().width());
    QCOMPARE(bar->toolTip(), line + QStringLiteral(" - 21%"));

    // Wide enough again: the whole line, no tooltip.
    sidebar->resize(SIDEBAR_NARROW + bar->fontMetrics().horizontalAdvance(line) + 100, 900);
    // The added width is that of the whole line plus 100 px for the percentage and margins.
    // set_progress() is not called again, so the bar must work out its text anew from the new
    // size.
    QCoreApplication::processEvents();
    QCOMPARE(bar->text(), line + QStringLiteral(" - 21%"));
    QCOMPARE(bar->toolTip(), QString());

    // A short line at the narrow width, too.
    sidebar->resize(SIDEBAR_NARROW, 900);
    // No separate event handling is needed after the resize, since set_progress() handles pending
    // events before it returns.
    sidebar->set_progress(40, QStringLiteral("Đang ghi file Excel"));
    QCOMPARE(bar->text(), QStringLiteral("Đang ghi file Excel - 40%"));
    // The tooltip is there only to give a shortened line in full, so it must be empty when
    // everything fits.
    QCOMPARE(bar->toolTip(), QString());
}

void TestSidebar::style_sheet_paints_the_sidebar()
{
    FakeHost host;
    auto sidebar = shown_sidebar(host);
    sidebar->setStyleSheet(sidebar_style_sheet());
    sidebar->resize(280, 900);
    open_box(*sidebar, IMPORT);
    // Fills the bar to 42 percent, which the two samples at the end rely on.
    sidebar->set_progress(42.9, QStringLiteral("Đang xử lý"));
    QCoreApplication::processEvents();
    const QImage shot = sidebar->grab().toImage();
    // Saves the picture to the path in this variable when it is set, for looking at by eye; the
    // checks run either way.
    if (qEnvironmentVariableIsSet("SIDEBAR_SHOT"))
        shot.save(qEnvironmentVariable("SIDEBAR_SHOT"));

    auto colour_at = [&](QWidget* w, QPoint local) {
        // The point is given in the widget's coordinates and mapped to the sidebar's. It is then
        // multiplied by the device pixel ratio, because on a scaled screen the picture has more
        // pixels than the widget has units.
        const QPoint p = w->mapTo(sidebar.get(), local);
        return shot.pixelColor(p * shot.devicePixelRatio()).name();
    };
    CollapsibleSection* open = sidebar->section(IMPORT);
    CollapsibleSection* closed = sidebar->section(QStringLiteral("📤  EXPORT"));
    CollapsibleSection* danger = sidebar->section(RESET);
    QWidget* scroll_content = sidebar->findChild<QWidget*>(QStringLiteral("scrollContent"));
    // Sample points lie near corners and edges, where the plain background shows and no letter can
    // change the colour.
    QCOMPARE(colour_at(sidebar->findChild<QWidget*>(QStringLiteral("brandFrame")), QPoint(3, 3)), QStringLiteral("#0b1220"));
    QCOMPARE(colour_at(scroll_content, QPoint(2, 2)), QStringLiteral("#0f172a")); // transparent over the sidebar
    // Height 23 is half of the 46 px title, and 12 px from the right edge keeps clear of the text.
    QCOMPARE(colour_at(closed->title_button(), QPoint(closed->title_button()->width() - 12, 23)), QStringLiteral("#1e293b"));
    QCOMPARE(colour_at(open->title_button(), QPoint(open->title_button()->width() - 12, 23)), QStringLiteral("#172554"));
    QCOMPARE(colour_at(open->content(), QPoint(4, 4)), QStringLiteral("#111c30"));
    // Same background as an ordinary closed title, so any danger look has to come from something
    // other than this colour.
    QCOMPARE(colour_at(danger->title_button(), QPoint(danger->title_button()->width() - 12, 23)), QStringLiteral("#1e293b"));
    QCOMPARE(colour_at(sidebar->findChild<QWidget*>(QStringLiteral("resetFrame")), QPoint(3, 5)), QStringLiteral("#0b1220"));
    QProgressBar* bar = sidebar->progress_bar();
    // One fifth of the width is 20 percent, inside the filled 42. Four fifths is 80 percent,
    // beyond the fill, so the next check sees the empty groove.
    QCOMPARE(colour_at(bar, QPoint(bar->width() / 5, bar->height() / 2)), QStringLiteral("#22d3ee"));
    QCOMPARE(colour_at(bar, QPoint(bar->width() * 4 / 5, bar->height() / 2)), QStringLiteral("#1e293b"));
}

QTEST_MAIN(TestSidebar)
#include "tst_sidebar.moc"
