// A scroll area as a screen reader walks it: the reader counts the children while a scroll bar is
// shown and asks for the last one after the bar went (the window grew, or closed meanwhile). The answer
// is nothing, not a read past the end of the list, which crashed the program.
#include "shell/AccessibleScrollArea.h"

#include <QAccessible>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

using namespace tarnix;

class TestAccessibleScrollArea : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallAccessibleScrollAreas(); }
    void aStaleIndexFindsNothing();
    void itemViewsKeepTheirOwnObject();
};

void TestAccessibleScrollArea::aStaleIndexFindsNothing() {
    QScrollArea area;
    auto* content = new QLabel("a large page");
    content->setMinimumSize(2000, 2000);
    area.setWidget(content);
    area.resize(200, 150);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QVERIFY(area.horizontalScrollBar()->isVisible() && area.verticalScrollBar()->isVisible());

    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(&area);
    QVERIFY(i);
    const int counted = i->childCount();
    QCOMPARE(counted, 3); // the viewport and both scroll bars' holders
    QCOMPARE(i->child(0)->object(), area.viewport());
    QCOMPARE(i->indexOfChild(i->child(2)), 2);

    area.resize(2100, 2100); // the bars go
    QTRY_VERIFY(!area.horizontalScrollBar()->isVisible() && !area.verticalScrollBar()->isVisible());
    QCOMPARE(i->childCount(), 1);
    for (int stale : {counted - 1, counted, -1})
        QVERIFY2(!i->child(stale), qPrintable(QString::number(stale)));
    QCOMPARE(i->child(0)->object(), area.viewport());
}

void TestAccessibleScrollArea::itemViewsKeepTheirOwnObject() {
    // A table is a scroll area too, but its cells are what a reader needs: Qt's own table object.
    QTableView view;
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(i);
    QCOMPARE(i->role(), QAccessible::Table);
}

QTEST_MAIN(TestAccessibleScrollArea)
#include "test_accessible_scroll_area.moc"
