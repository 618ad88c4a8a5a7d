#pragma once
// A user's click on a sidebar button of the real main window: its box opened first.
#include "actions/sidebar.h"
#include "app/tervalis_app.h"

#include <QPushButton>
#include <QtTest>

inline void click_sidebar(TervalisApp& app, const QString& box, const QString& label)
{
    CollapsibleSection* section = app.sidebar()->section(box);
    QVERIFY(section);
    section->set_open(true);
    QVERIFY(section->button(label));
    section->button(label)->click();
}
