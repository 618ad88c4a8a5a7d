/*
 * Builds a real toolbar with buttons, a search box and a count label, gives it different widths
 * and checks the resulting geometry, button texts and tooltips. Bar creates and shows the
 * controls; set_width must run before a test reads any geometry, because it is what settles the
 * layout.
 */
#include "app/theme.h"
#include "app/toolbar.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QtTest>

// The toolbar over the grid keeps every control readable at any width it may get:
// nothing overlaps, no label is cut; buttons give up their labels from the right end.
namespace {

const QStringList LABELS{QStringLiteral("📥  Import Database"), QStringLiteral("➕  Thêm dòng"),
                         QStringLiteral("🗑️  Xóa dòng"),       QStringLiteral("🧰  Bật/Tắt Dòng Lọc"),
                         QStringLiteral("📌  Pin Cột tên"),     QStringLiteral("🔄  Đồng bộ"),
                         QStringLiteral("🆕  Check Update"),    QStringLiteral("🔮  Đọc vị ứng viên")};

// The widgets are owned through their Qt parents, with window at the top, so the raw pointers stay
// valid as long as the Bar does.
struct Bar {
    QWidget window;
    Toolbar* toolbar;
    QList<ToolbarButton*> buttons;
    QLineEdit* search;
    QLabel* count;

    Bar()
    {
        // The real style sheet is applied because styling can change the size hints that the tests
        // compare.
        window.setStyleSheet(main_window_style_sheet());
        toolbar = new Toolbar(&window);
        search = new QLineEdit(toolbar);
        search->setObjectName(QStringLiteral("searchInput"));
        toolbar->set_search_box(search);
        for (const QString& label : LABELS) {
            auto* b = new ToolbarButton(label, toolbar);
            b->set_help(label == LABELS[5] ? QStringLiteral("Nhận trạng thái từ team lead") : QString());
            toolbar->add_button(b);
            buttons << b;
        }
        count = new QLabel(QStringLiteral("Trang 1/2000  •  Tổng 100000 dòng"), toolbar);
        count->setObjectName(QStringLiteral("rowCountLabel"));
        toolbar->set_count_label(count);
        window.show();
    }
    void set_width(int width)
    {
        toolbar->setGeometry(0, 0, width, 54);
        // Delivers the resize first; activate() then settles whatever layout work is still
        // pending.
        QApplication::processEvents();
        toolbar->layout()->activate();
    }
};

} // namespace

class TestToolbar : public QObject {
    Q_OBJECT
private slots:
    void every_control_fits_data()
    {
        QTest::addColumn<int>("width");
        // 85 % of 1366 is about 1161 and of 1600 is 1360; taking off 284 for the sidebar gives 877
        // and 1076.
        QTest::newRow("85 % of 1366 px, minus the sidebar") << 877;
        QTest::newRow("85 % of 1600 px, minus the sidebar") << 1076;
        QTest::newRow("the toolbar's own minimum") << 0;
        QTest::newRow("wide screen") << 2200;
    }
    void every_control_fits()
    {
        QFETCH(int, width);
        Bar bar;
        // 0 stands for the minimum width, which can be measured only once the bar exists.
        if (width == 0)
            width = bar.toolbar->minimumSizeHint().width();
        bar.set_width(width);
        QList<QWidget*> controls{bar.search};
        for (ToolbarButton* b : bar.buttons)
            controls << b;
        controls << bar.count;
        for (int i = 0; i < controls.size(); ++i) {
            // QRect::right() is the last pixel inside, so a control that ends at the toolbar's
            // edge has right() = width - 1 and passes.
            QWidget* c = controls[i];
            // Inside the toolbar, as wide as it asks to be (no cut text), apart from the next.
            QVERIFY2(c->geometry().right() < width, qPrintable(c->objectName()));
            if (c != bar.search)
                QVERIFY2(c->width() >= c->sizeHint().width(), qPrintable(QString::number(i)));
            if (i + 1 < controls.size())
                QVERIFY2(c->geometry().right() < controls[i + 1]->geometry().left(), qPrintable(QString::number(i)));
        }
        // Labels go from the right end first.
        bool seen_compact = false;
        for (ToolbarButton* b : bar.buttons) {
            // After the first compact button each one to its right must be compact too: full,
            // compact, full fails at the third.
            QVERIFY(!seen_compact || b->is_compact());
            seen_compact = seen_compact || b->is_compact();
        }
        QCOMPARE(bar.toolbar->is_compact(), width < 2200);
    }

    void compact_buttons_keep_their_label_in_the_tooltip()
    {
        Bar bar;
        bar.set_width(bar.toolbar->minimumSizeHint().width());
        ToolbarButton* sync = bar.buttons[5];
        QVERIFY(sync->is_compact());
        QCOMPARE(sync->text(), QStringLiteral("🔄"));
        // The label's double space becomes a single one here, and the help text follows on its own
        // line.
        QCOMPARE(sync->toolTip(), QStringLiteral("🔄 Đồng bộ\nNhận trạng thái từ team lead"));
        bar.set_width(2200);
        QCOMPARE(sync->text(), LABELS[5]);
        QCOMPARE(sync->toolTip(), QStringLiteral("Nhận trạng thái từ team lead"));
    }
};

QTEST_MAIN(TestToolbar)
#include "tst_toolbar.moc"
