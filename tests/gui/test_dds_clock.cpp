// The DDS clock window through the Setup menu against the simulated controller: what it shows from the
// settings image, the increment and spin buttons, the sends and what the controller keeps of them,
// the refusal of negative values, and "&Save" into the image and KelvoxEemem.ini.
#include "support/GuiTestEnv.h"

#include "base/Files.h"
#include "base/Text.h"
#include "config/UEememIni.h"
#include "controller/UfrmDDSclock.h"
#include "shell/UIniData.h"
#include "shell/UfrmMain.h"
#include "sim/SimFtdiDriver.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

using namespace tarnix;

namespace {

// Settings on a copy of the demo Vantor folder (or a folder that does not exist) and no serial port.
QString useSettings(GuiTestEnv& env, bool demoFolder = true) {
    QString vantor = env.path() + "/no-such-folder";
    if (demoFolder)
        vantor = env.useDemoVantorFolder();
    env.ctx().settings().LoadMainSettings();
    env.ctx().reg().VantorFolder = vantor.toStdString();
    env.ctx().reg().ComPort = "none";
    env.ctx().settings().SaveMainSettings();
    return vantor;
}

// The main window with the link up, and the clock window opened from its menu.
struct Opened {
    explicit Opened(GuiTestEnv& env) : main(env.ctx()) {
        main.show();
        ok = waitFor([&] { return !env.ctx().needVersion && main.action("MI_DdsClock")->isEnabled(); });
        if (ok) {
            main.action("MI_DdsClock")->trigger();
            window = frmDDSclock;
        }
    }
    ~Opened() {
        if (window)
            window->close();
        QCoreApplication::processEvents();
    }
    TfrmMain main;
    bool ok = false;
    QPointer<TfrmDDSclock> window;
};

QString text(QWidget* w, const char* name) {
    if (auto* l = w->findChild<QLineEdit*>(name))
        return l->text();
    if (auto* s = w->findChild<QSpinBox*>(name))
        return s->text();
    return "?";
}

void clickSpin(QWidget* w, const char* pair, const char* button) {
    w->findChild<QWidget*>(pair)->findChild<QToolButton*>(button)->click();
}

Bytes bytesOf(const Bytes& b, size_t from, size_t n) {
    return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
}

} // namespace

class TestDdsClock : public QObject {
    Q_OBJECT
private slots:
    void opensWithTheImageAndFollowsEnable();
    void notesShowWholeAtALargerFont();
    void incrementAndSpinButtons();
    void sendsReachTheController();
    void negativeValuesAreRefusedBeforeAnythingIsSent();
    void exitDiscardsAndSaveStoresAndReopens();
    void failedSaveKeepsTheWindow();
};

// At a larger font the wrapped notes need more lines than the layout's size hint allows for: the window
// opens tall enough for every one of them.
void TestDdsClock::notesShowWholeAtALargerFont() {
    const QFont was = QApplication::font();
    QFont big = was;
    big.setPointSize(12);
    QApplication::setFont(big);
    {
        GuiTestEnv env(1);
        useSettings(env, false);
        Opened o(env);
        QVERIFY(o.ok && o.window);
        QTest::qWait(50);
        const auto labels = o.window->findChildren<QLabel*>();
        for (QLabel* l : labels)
            if (l->wordWrap() && l->isVisible())
                QVERIFY2(l->height() >= l->heightForWidth(l->width()),
                         qPrintable(QString("%1: %2 < %3")
                                        .arg(l->objectName())
                                        .arg(l->height())
                                        .arg(l->heightForWidth(l->width()))));
    }
    QApplication::setFont(was);
}

void TestDdsClock::opensWithTheImageAndFollowsEnable() {
    GuiTestEnv env(1);
    useSettings(env, false); // no settings file: the image's defaults
    QStringList opened;
    auto saved = TfrmMain::WebPageOpener();
    TfrmMain::WebPageOpener() = [&](const QString& url) { opened << url; };
    Opened o(env);
    QVERIFY(o.ok && o.window);
    TfrmDDSclock* w = o.window;
    QCOMPARE(w->windowTitle(), QString("DDS clock, IF offsets"));
    QVERIFY(w->isVisible());
    QVERIFY(!w->isModal());
    QCOMPARE(w->parentWidget(), &o.main); // kept above the main window
    QCOMPARE(text(w, "RzSpinEdit_DDSclock"), QString("175,000,000"));
    QCOMPARE(text(w, "RzNumEdit_LSBoffset"), QString("10,751,000"));
    QCOMPARE(text(w, "RzNumEdit_USBoffset"), QString("10,753,700"));
    QCOMPARE(text(w, "RzNumEdit_CWoffset"), QString("10,752,350"));
    QVERIFY(!w->RzChBox_EnableCWoffset->isChecked());
    for (const char* name : {"RzNumEdit_CWoffset", "RzSpinButtons_CWoffset", "RzLabel_CWoffset"})
        QVERIFY2(!w->findChild<QWidget*>(name)->isEnabled(), name);
    QVERIFY(w->findChild<QRadioButton*>("RzRG_Step_1")->isChecked());
    QCOMPARE(w->RzSpinEdit_DDSclock->singleStep(), 10);
    QCOMPARE(w->RzSpinEdit_DDSclock->minimum(), 5000000);
    QCOMPARE(w->RzSpinEdit_DDSclock->maximum(), 500000000);

    w->RzChBox_EnableCWoffset->click();
    for (const char* name : {"RzNumEdit_CWoffset", "RzSpinButtons_CWoffset", "RzLabel_CWoffset"})
        QVERIFY2(w->findChild<QWidget*>(name)->isEnabled(), name);
    w->RzChBox_EnableCWoffset->click();
    QVERIFY(!w->RzNumEdit_CWoffset->isEnabled());

    // The menu again brings this window forward rather than a second one with other values.
    o.main.action("MI_DdsClock")->trigger();
    QCOMPARE(frmDDSclock, w);
    QCOMPARE(o.main.findChildren<TfrmDDSclock*>().size(), 1);

    w->RzBitBtn_Help->click();
    QCOMPARE(opened.size(), 1);
    // The window's own page of the help.
    QCOMPARE(opened[0], QString("qthelp://org.ornwerks.tarnix/doc/dds-clock.html"));
    TfrmMain::WebPageOpener() = saved;
}

void TestDdsClock::incrementAndSpinButtons() {
    GuiTestEnv env(1);
    useSettings(env, false);
    Opened o(env);
    QVERIFY(o.ok && o.window);
    TfrmDDSclock* w = o.window;
    w->findChild<QRadioButton*>("RzRG_Step_2")->click();
    QCOMPARE(w->Step(), 100);
    QCOMPARE(w->RzSpinEdit_DDSclock->singleStep(), 100);
    clickSpin(w, "RzSpinButtons_offsets", "DownLeft");
    QCOMPARE(text(w, "RzNumEdit_LSBoffset"), QString("10,751,100"));
    QCOMPARE(text(w, "RzNumEdit_USBoffset"), QString("10,753,800"));
    QCOMPARE(text(w, "RzNumEdit_CWoffset"), QString("10,752,350"));

    // A typed value is where the buttons start from (a key that is no part of a number is not
    // taken); up/right subtracts.
    w->findChild<QRadioButton*>("RzRG_Step_3")->click();
    w->RzNumEdit_LSBoffset->clear();
    QTest::keyClicks(w->RzNumEdit_LSBoffset, "5x00");
    QCOMPARE(w->RzNumEdit_LSBoffset->text(), QString("500"));
    clickSpin(w, "RzSpinButtons_offsets", "UpRight");
    QCOMPARE(text(w, "RzNumEdit_LSBoffset"), QString("(500)"));
    QCOMPARE(text(w, "RzNumEdit_USBoffset"), QString("10,752,800"));

    w->RzChBox_EnableCWoffset->click();
    w->findChild<QRadioButton*>("RzRG_Step_0")->click();
    clickSpin(w, "RzSpinButtons_CWoffset", "DownLeft");
    QCOMPARE(text(w, "RzNumEdit_CWoffset"), QString("10,752,351"));
    clickSpin(w, "RzSpinButtons_CWoffset", "UpRight");
    clickSpin(w, "RzSpinButtons_CWoffset", "UpRight");
    QCOMPARE(text(w, "RzNumEdit_CWoffset"), QString("10,752,349"));

    // The clock's spin edit steps by the increment and stays within its range.
    w->findChild<QRadioButton*>("RzRG_Step_3")->click();
    w->RzSpinEdit_DDSclock->stepBy(1);
    QCOMPARE(w->RzSpinEdit_DDSclock->value(), 175001000);
    w->RzSpinEdit_DDSclock->setValue(1000);
    QCOMPARE(w->RzSpinEdit_DDSclock->value(), 5000000);

    // Nothing of it was sent or stored.
    QCOMPARE(env.ctx().eemem().lsboffset, 10751000);
    QVERIFY(!env.ctx().scheduler().requested(SlotSendLsbOffset));
}

void TestDdsClock::sendsReachTheController() {
    GuiTestEnv env(1);
    const QString vantor = useSettings(env);
    const std::string ini = readFile((vantor + "/KelvoxEemem.ini").toStdString()).value_or("");
    Opened o(env);
    QVERIFY(o.ok && o.window);
    TfrmDDSclock* w = o.window;
    SimController& sim = env.sim()->controller(0);

    w->RzBitBtn_SendOffsets->click();
    QVERIFY(env.ctx().scheduler().requested(SlotSendUsbOffset));
    QVERIFY(env.ctx().scheduler().requested(SlotSendLsbOffset));
    QVERIFY(waitFor([&] {
        return bytesOf(sim.eeprom("config"), 4, 8) == Bytes{0x18, 0x0C, 0xA4, 0x00, 0xA4, 0x16, 0xA4, 0x00};
    }));

    // The demo file enables the CW offset.
    w->RzBitBtn_SendCWoffset->click();
    QVERIFY(waitFor([&] { return sim.eeprom("cwoffset") == Bytes{0x5E, 0x11, 0xA4, 0x00, 0x01}; }));
    w->RzChBox_EnableCWoffset->click();
    w->RzBitBtn_SendCWoffset->click();
    QVERIFY(waitFor([&] { return sim.eeprom("cwoffset") == Bytes{0x5E, 0x11, 0xA4, 0x00, 0x00}; }));

    w->RzSpinEdit_DDSclock->setValue(180000000);
    w->RzBitBtn_SendDDS->click();
    QVERIFY(waitFor([&] { return bytesOf(sim.eeprom("config"), 0, 4) == Bytes{0x00, 0x95, 0xBA, 0x0A}; }));

    // Sending does not save.
    QCOMPARE(env.ctx().eemem().ddsclock, 175000000);
    QCOMPARE(env.ctx().eemem().cwoffsetenable, 1);
    QCOMPARE(readFile((vantor + "/KelvoxEemem.ini").toStdString()).value_or(""), ini);
    QVERIFY(env.messages.shown().empty());
}

void TestDdsClock::negativeValuesAreRefusedBeforeAnythingIsSent() {
    struct Case {
        const char* edit;
        const char* typed;
        const char* button;
        const char* field;
    };
    const Case cases[] = {
        {"RzNumEdit_LSBoffset", "-100", "RzBitBtn_SendOffsets", "LSB offset (Hz)"},
        {"RzNumEdit_USBoffset", "(10,753,700)", "RzBitBtn_SendOffsets", "USB offset (Hz)"},
        {"RzNumEdit_CWoffset", "-1", "RzBitBtn_SendCWoffset", "CWU/CWL offset (Hz)"},
    };
    GuiTestEnv env(1);
    useSettings(env, false);
    Opened o(env);
    QVERIFY(o.ok && o.window);
    TfrmDDSclock* w = o.window;
    w->RzChBox_EnableCWoffset->click();
    SimController& sim = env.sim()->controller(0);
    const Bytes config = sim.eeprom("config"), cw = sim.eeprom("cwoffset");
    for (const Case& c : cases) {
        auto* edit = w->findChild<ClockNumEdit*>(c.edit);
        const QString kept = edit->text();
        edit->clear();
        QTest::keyClicks(edit, c.typed);
        env.messages.clear();
        w->findChild<QPushButton*>(c.button)->click();
        QCOMPARE(env.messages.shown().size(), size_t(1));
        const std::string shown = env.messages.shown()[0].text;
        QVERIFY2(startsWith(shown, std::string(c.field) + " is negative"), shown.c_str());
        for (int slot : {SlotSendUsbOffset, SlotSendLsbOffset, SlotSendCwOffset})
            QVERIFY2(!env.ctx().scheduler().requested(slot), c.edit);
        edit->setText(kept);
    }
    // Some ticks later nothing of it has reached the controller.
    QTest::qWait(100);
    QCOMPARE(sim.eeprom("config"), config);
    QCOMPARE(sim.eeprom("cwoffset"), cw);
}

void TestDdsClock::exitDiscardsAndSaveStoresAndReopens() {
    GuiTestEnv env(1);
    const QString vantor = useSettings(env);
    const std::string ini = (vantor + "/KelvoxEemem.ini").toStdString();
    // A line of the user's own in the file survives the save.
    QVERIFY(writeFileAtomic(ini, "; my clock notes\n" + readFile(ini).value_or("")));
    Opened o(env);
    QVERIFY(o.ok && o.window);
    TfrmDDSclock* w = o.window;
    QVERIFY(w->RzChBox_EnableCWoffset->isChecked()); // the demo file enables the CW offset
    QVERIFY(w->RzNumEdit_CWoffset->isEnabled());

    // Exit discards the edits.
    w->RzNumEdit_LSBoffset->setValue(1);
    w->RzBitBtn_Exit->click();
    QVERIFY(waitFor([&] { return !o.window || !o.window->isVisible(); }));
    o.main.action("MI_DdsClock")->trigger();
    o.window = frmDDSclock;
    QVERIFY(o.window);
    w = o.window;
    QCOMPARE(text(w, "RzNumEdit_LSBoffset"), QString("10,751,000"));

    const std::string before = readFile(ini).value_or("");
    w->RzSpinEdit_DDSclock->setValue(180000000);
    w->RzNumEdit_LSBoffset->setText("10,750,000.9");
    w->RzNumEdit_USBoffset->setValue(10755000);
    w->RzNumEdit_CWoffset->setValue(10752000);
    w->RzChBox_EnableCWoffset->click();
    w->RzBitBtn_Save->click();
    QVERIFY(waitFor([&] { return !o.window || !o.window->isVisible(); }));
    QVERIFY(env.messages.shown().empty());

    const EememIniData_type& img = env.ctx().eemem();
    QCOMPARE(img.ddsclock, 180000000);
    QCOMPARE(img.lsboffset, 10750000);
    QCOMPARE(img.usboffset, 10755000);
    QCOMPARE(img.cwoffset, 10752000);
    QCOMPARE(img.cwoffsetenable, 0);
    const std::string after = readFile(ini).value_or("");
    QVERIFY(startsWith(after, "; my clock notes\n"));
    QVERIFY(after.find("[rfconfig]\nddsclock=180000000\nlsboffset=10750000\nusboffset=10755000\n"
                       "cwoffset=10752000\ncwoffsetenable=0\n") != std::string::npos);
    // Only the five lines changed.
    const auto a = splitLines(before), b = splitLines(after);
    QCOMPARE(a.size(), b.size());
    int changed = 0;
    for (size_t i = 0; i < a.size(); ++i)
        changed += a[i] != b[i];
    QCOMPARE(changed, 5);

    // Reopening shows the saved values, also after the image is read again from the file.
    ReadEememIni(env.ctx().eemem(), ini);
    o.main.action("MI_DdsClock")->trigger();
    o.window = frmDDSclock;
    QVERIFY(o.window);
    w = o.window;
    QCOMPARE(text(w, "RzSpinEdit_DDSclock"), QString("180,000,000"));
    QCOMPARE(text(w, "RzNumEdit_LSBoffset"), QString("10,750,000"));
    QCOMPARE(text(w, "RzNumEdit_USBoffset"), QString("10,755,000"));
    QCOMPARE(text(w, "RzNumEdit_CWoffset"), QString("10,752,000"));
    QVERIFY(!w->RzChBox_EnableCWoffset->isChecked());
    QVERIFY(!w->RzNumEdit_CWoffset->isEnabled());
}

void TestDdsClock::failedSaveKeepsTheWindow() {
    GuiTestEnv env(1);
    useSettings(env, false);
    Opened o(env);
    QVERIFY(o.ok && o.window);
    o.window->RzNumEdit_USBoffset->setValue(10760000);
    o.window->RzBitBtn_Save->click();
    QVERIFY(waitFor([&] { return !env.messages.shown().empty(); }));
    QVERIFY(env.messages.shown()[0].icon == MsgIcon::Error);
    QVERIFY(env.messages.contains("Cannot write KelvoxEemem.ini"));
    QVERIFY(o.window && o.window->isVisible());
    QVERIFY(!fileExists(env.ctx().eememIniPath()));

    // An offset that sending refuses (a negative one) is refused by name; the image keeps what it had.
    env.messages.clear();
    o.window->RzNumEdit_LSBoffset->setText("(25)");
    const int32_t lsb = env.ctx().eemem().lsboffset;
    o.window->RzBitBtn_Save->click();
    QVERIFY(env.messages.contains("LSB offset (Hz) is negative (-25)"));
    QVERIFY(env.messages.contains("nothing was saved"));
    QCOMPARE(env.ctx().eemem().lsboffset, lsb);
    QVERIFY(o.window && o.window->isVisible());
}

QTEST_MAIN(TestDdsClock)
#include "test_dds_clock.moc"
