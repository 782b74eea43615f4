// The choice of one Kelvox among several, as TUsb shows it.
#include "base/Pacer.h"
#include "link/UUsb.h"
#include "link/UfrmSelectKelvox.h"
#include "sim/SimFtdiDriver.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace tarnix;

namespace {

// Each entry is an index, a serial number and a description; the dialog shows description, two
// spaces, "s/n: " and serial.
std::vector<TUsbDeviceEntry> twoEntries() {
    return {{0, "SIM00001", "KELVOX simulator"}, {1, "SIM00002", "Kelvox Mk2"}};
}

// Runs f on the modal dialog once it is shown.
void whenShown(std::function<void(TfrmSelectKelvox*)> f) {
    // A zero timer runs once the event loop turns, here inside choose()'s modal loop; a failing
    // QVERIFY leaves only this lambda.
    QTimer::singleShot(0, [f] {
        auto* dlg = qobject_cast<TfrmSelectKelvox*>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        f(dlg);
    });
}

// Clicks before double-clicking, both at the row's centre, as a user would.
void doubleClickRow(QListWidget* list, int row) {
    QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

} // namespace

class TestSelectKelvox : public QObject {
    Q_OBJECT
private slots:
    void textsAndLines() {
        TfrmSelectKelvox dlg;
        dlg.setEntries(twoEntries());
        QCOMPARE(dlg.windowTitle(), QString("Tarnix   -  Multiple Kelvoxs found "));
        QStringList texts;
        for (QLabel* l : dlg.findChildren<QLabel*>())
            texts << l->text();
        QVERIFY(texts.contains("Tarnix scans the PC USB ports for FTDI USB devices."));
        QVERIFY(texts.contains(
            "It responds only to FTDI devices which have KELVOX in their identification string "
            "(case insensitive)."));
        QVERIFY(texts.contains(
            "Multiple Kelvoxs have been found - please select the Kelvox which you wish to "
            "connect to by double-clicking or select and then click the Select Kelvox button."));
        QVERIFY(texts.contains(
            "Later, if you wish to change to another Kelvox you will have to restart Tarnix and reselect."));
        auto* list = dlg.findChild<QListWidget*>("RzEditListBox_Kelvox");
        QVERIFY(list);
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QString("KELVOX simulator  s/n: SIM00001"));
        QCOMPARE(list->item(1)->text(), QString("Kelvox Mk2  s/n: SIM00002"));
        QCOMPARE(dlg.findChild<QPushButton*>("RzBitBtn_Select")->text(), QString("Select Kelvox"));
        QCOMPARE(dlg.findChild<QPushButton*>("RzBitBtn_Exit")->text(), QString("Exit Tarnix"));
        QVERIFY(!(dlg.windowFlags() & Qt::WindowCloseButtonHint));
    }

    // choose() gives the chosen row plus one: row 1 gives 2, and Select with no row chosen leaves
    // the dialog open.
    void selectNeedsALine() {
        int result = -1;
        whenShown([](TfrmSelectKelvox* dlg) {
            dlg->RzBitBtn_Select->click();
            QVERIFY(dlg->isVisible()); // nothing selected: stays open
            dlg->RzEditListBox_Kelvox->setCurrentRow(1);
            dlg->RzBitBtn_Select->click();
        });
        result = TfrmSelectKelvox::choose(twoEntries());
        QCOMPARE(result, 2);
    }

    // Neither Escape, on the dialog or the list, nor close() ends the dialog, and choice() stays 0
    // with row 0 current until Select is clicked, which gives 1.
    void escAndCloseLeaveItOpen() {
        whenShown([](TfrmSelectKelvox* dlg) {
            dlg->RzEditListBox_Kelvox->setCurrentRow(0);
            QTest::keyClick(dlg, Qt::Key_Escape);
            QVERIFY(dlg->isVisible());
            QTest::keyClick(dlg->RzEditListBox_Kelvox, Qt::Key_Escape);
            QVERIFY(dlg->isVisible());
            dlg->close();
            QVERIFY(dlg->isVisible());
            QCOMPARE(dlg->choice(), 0);
            dlg->RzBitBtn_Select->click();
        });
        QCOMPARE(TfrmSelectKelvox::choose(twoEntries()), 1);
    }

    void doubleClickChooses() {
        whenShown([](TfrmSelectKelvox* dlg) { doubleClickRow(dlg->RzEditListBox_Kelvox, 0); });
        QCOMPARE(TfrmSelectKelvox::choose(twoEntries()), 1);
    }

    // exitProgram is replaced so the test process is not ended, then restored; Exit gives 0 even
    // with row 1 selected.
    void exitChoosesNothingAndEndsTheProgram() {
        bool ended = false;
        auto saved = TfrmSelectKelvox::exitProgram;
        TfrmSelectKelvox::exitProgram = [&] { ended = true; };
        whenShown([](TfrmSelectKelvox* dlg) {
            dlg->RzEditListBox_Kelvox->setCurrentRow(1);
            dlg->RzBitBtn_Exit->click();
        });
        QCOMPARE(TfrmSelectKelvox::choose(twoEntries()), 0);
        QVERIFY(ended);
        TfrmSelectKelvox::exitProgram = saved;
    }

    // Two simulated controllers on a virtual clock, with the dialog as TUsb's chooser:
    // double-clicking row 1 links to the second one, SIM00002. The link is closed and the driver
    // and pacer detached before the locals they point to go away.
    void theLinkOpensTheChosenController() {
        VirtualPacer clock;
        setPacer(&clock);
        SimFtdiDriver sim(2);
        TUsb usb;
        usb.setDriver(&sim);
        usb.setChooser(TfrmSelectKelvox::chooser());
        whenShown([](TfrmSelectKelvox* dlg) { doubleClickRow(dlg->RzEditListBox_Kelvox, 1); });
        QVERIFY(usb.CheckLink());
        QCOMPARE(QString::fromStdString(usb.LinkText()), QString("USB: KELVOX simulator  s/n: SIM00002"));
        QCOMPARE(QString::fromStdString(usb.QueryVersion()), QString("1.20"));
        usb.CloseLink();
        usb.setDriver(nullptr);
        setPacer(nullptr);
    }
};

QTEST_MAIN(TestSelectKelvox)
#include "test_select_kelvox.moc"
