// The SWR meter calibration window and its poller against the simulated controller: points captured
// from the live ADC by double click and typed watts, normalising, saving, reopening, sending with
// both checksums; the menu items of both channels, the grid's drawing, the LED display and refusals.
#include "support/GuiTestEnv.h"
#include "support/ModalDriver.h"

#include "base/ByteOrder.h"
#include "base/Files.h"
#include "calibration/SwrCurve.h"
#include "calibration/UfrmCal.h"
#include "calibration/UfrmCalswr.h"
#include "controller/UfrmDDS.h"
#include "shell/UIniData.h"
#include "shell/UfrmMain.h"
#include "sim/SimFtdiDriver.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <filesystem>
#include <functional>

using namespace tarnix;

namespace {

// A main window with the link up (the scheduler runs the windows' slots).
struct Station {
    GuiTestEnv env{1};
    TfrmMain main{env.ctx()};
    Station() {
        main.show();
        QVERIFY(waitFor([&] { return !env.ctx().needVersion; }));
    }
    SimController& sim() { return env.sim()->controller(0); }
};

// A calibration window of a channel, prepared and shown as the menu shows it (but not modal, so the
// test goes on).
std::unique_ptr<TfrmCal> openCal(Station& s, SwrChannel channel) {
    auto w = std::make_unique<TfrmCal>(s.env.ctx(), &s.main);
    w->Channel = channel;
    w->PrepareWindow();
    w->show();
    return w;
}

int adcOf(TfrmCal& w, int row) {
    return w.Dataset->item(row, TfrmCal::Col_ADC)->data(Qt::DisplayRole).toInt();
}

double wattsOf(TfrmCal& w, int row) {
    return w.Dataset->item(row, TfrmCal::Col_Watts)->data(Qt::DisplayRole).toDouble();
}

// Double-clicks a cell of a row as a user does (a click, then the double click).
void doubleClickCell(TfrmCal& w, int row, int column) {
    QTableView* grid = w.dxDBGridCal;
    const QModelIndex at = w.Dataset->index(row, column);
    grid->scrollTo(at);
    const QPoint centre = grid->visualRect(at).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre);
}

// Double-clicks the Watts cell of a row (which opens the editor and nothing else) and types the
// watts, ending with Return.
void typeWatts(TfrmCal& w, int row, const QString& watts) {
    QTableView* grid = w.dxDBGridCal;
    doubleClickCell(w, row, TfrmCal::Col_Watts);
    auto* editor = grid->findChild<QDoubleSpinBox*>("WattsEditor");
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, watts);
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(waitFor([&] { return !grid->findChild<QDoubleSpinBox*>("WattsEditor"); }));
}

// Takes the live reading into a row by double-clicking its ADC cell, then types the watts.
void captureAndType(TfrmCal& w, int row, const QString& watts) {
    doubleClickCell(w, row, TfrmCal::Col_ADC);
    QVERIFY(!w.dxDBGridCal->findChild<QDoubleSpinBox*>("WattsEditor")); // the ADC cell has no editor
    typeWatts(w, row, watts);
}

// One fresh reading from the simulator at virtual time ms: the poller's timer is stopped by the
// caller, so the reading is the one asked for here.
void pollAt(Station& s, TfrmCal& w, double ms) {
    if (s.env.clock.nowMs() < ms)
        s.env.clock.advance(ms - s.env.clock.nowMs());
    frmCalswr->NoReadingYet = true;
    s.env.ctx().request(SlotPollSwrAdc);
    QVERIFY(waitFor([] { return !frmCalswr->NoReadingYet; }));
    w.TimerAdcTimer();
}

// Answers the next file dialog with a path.
struct FileAnswer {
    explicit FileAnswer(QString answer) : path(std::move(answer)) {}
    QString path;
    QString title;
    QStringList filters;
    QString suffix;
    ModalDriver driver{[this](QWidget* m) {
        if (auto* d = qobject_cast<QFileDialog*>(m)) {
            title = d->windowTitle();
            filters = d->nameFilters();
            suffix = d->defaultSuffix();
            // As a user may: the whole path typed into the name box. (Changing the dialog's folder from
            // here can stall on the folder watcher a dialog of an earlier test left behind.) A file row
            // selected in the lists wins over the typed name, and the file the window preselects gets
            // selected whenever the folder's listing arrives: typing would clear it, as the box has the
            // focus; here it is cleared by hand, in the same step as the accept, so no listing comes in
            // between.
            for (auto* view : d->findChildren<QAbstractItemView*>())
                if (view->selectionModel())
                    view->selectionModel()->clearSelection();
            auto* name = d->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(name);
            name->setText(QFileInfo(path).absoluteFilePath());
            static_cast<QDialog*>(d)->accept();
        }
    }};
};

// The two checksums of the send's information box.
std::pair<int, int> checksums(const std::string& text) {
    const QString t = QString::fromStdString(text);
    QRegularExpression pc("sent from PC  =  (\\d+)"), kx("received by Kelvox  =  (\\d+)");
    auto a = pc.match(t), b = kx.match(t);
    return {a.hasMatch() ? a.captured(1).toInt() : -1, b.hasMatch() ? b.captured(1).toInt() : -2};
}

QColor pixelIn(QTableView* grid, const QModelIndex& at) {
    const QImage shot = grid->viewport()->grab().toImage();
    const QRect r = grid->visualRect(at);
    return shot.pixelColor(r.right() - 3, r.top() + 2);
}

} // namespace

class TestSwr : public QObject {
    Q_OBJECT
private slots:
    void sixLivePointsNormalisedSavedReopenedAndSent();
    void menuItemsOpenTheirChannel();
    void gridDrawsIdAdcAndNoDataRows();
    void ledShowsDashesUntilTheFirstPollEnds();
    void refusedPointsKeepTheDataAsEnteredAndSendNothing();
    void openRefusesAFileOfAnotherSize();
    void commentKeepsAtMost255Characters();
    void startInstallsTheDefaultFilesThePollerReads();
    void editingWattsKeepsTheAdcAndTakingAReadingIsItsOwnAct();
    void newCalibrationStartsFromZeros();
    void openingOverUnsavedEditsAsksFirst();
    void sentFullScaleShowsOnTheDdsWindowsScale();
};

void TestSwr::sixLivePointsNormalisedSavedReopenedAndSent() {
    Station s;
    auto w = openCal(s, SwrChannel::Forward);
    QCOMPARE(w->windowTitle(), QString("Kelvox SWR meter - calibration  [ untitled ]"));
    QVERIFY(frmCalswr);
    frmCalswr->Timer_ADC->stop();
    w->TimerAdc->stop();
    s.sim().state().mox = true;

    // Six points on the rising side of the simulated transmitter's power, typed watts rising too.
    const double at[] = {2300, 2300, 2600, 2900, 3200, 3500};
    const char* watts[] = {"0", "60.5", "64", "72.25", "81", "88.1"};
    std::vector<int> readings;
    for (int row = 0; row < 6; ++row) {
        pollAt(s, *w, at[row]);
        readings.push_back(w->CurrentReading);
        QCOMPARE(w->LedText(), QString::number(w->CurrentReading));
        captureAndType(*w, row, watts[row]);
    }
    QVERIFY(readings[0] > 0); // the zero point is captured as 0 all the same
    QCOMPARE(adcOf(*w, 0), 0);
    for (int row = 1; row < 6; ++row) {
        QCOMPARE(adcOf(*w, row), readings[static_cast<size_t>(row)]);
        QCOMPARE(wattsOf(*w, row), QString(watts[row]).toDouble());
    }
    QVERIFY(readings[1] < readings[5]);
    // The curve follows every edit: six markers, and the line as soon as the points normalise.
    QCOMPARE(w->Curve->markers().size(), 6);
    QCOMPARE(w->Curve->line().size(), 32);

    // Normalised: the grid shows 32 rows every 32 counts; the button is off until "as entered".
    w->RzBitBtn_Cal->click();
    QVERIFY(w->ShowingNormalised);
    QCOMPARE(w->itemIndex(), int(TfrmCal::DataNormalised));
    QVERIFY(!w->RzBitBtn_Cal->isEnabled());
    QCOMPARE(adcOf(*w, 31), 992);
    QCOMPARE(adcOf(*w, 1), 32);
    QVERIFY(s.env.messages.shown().empty());
    const SwrCalRecord normalised = w->Normalised;

    // Save, under a name of our own; the setting follows it.
    const QString file = s.env.path() + "/mine.fwd";
    {
        FileAnswer answer(file);
        w->RzBitBtn_Save->click();
        QCOMPARE(answer.title, QString("Save calibration to disc file"));
        QCOMPARE(answer.filters, QStringList{"Forward calibration files (*.fwd)"});
        QCOMPARE(answer.suffix, QString("fwd"));
    }
    QVERIFY(fileExists(file.toStdString()));
    QCOMPARE(readFile(file.toStdString())->size(), size_t{848});
    QCOMPARE(QString::fromStdString(s.env.ctx().reg().FwdCalFile), file);
    QVERIFY(w->windowTitle().contains("mine.fwd"));
    const SwrCalRecord saved = w->Working;

    // A new calibration, then the file again: the points as entered are back.
    w->RzBitBtn_New->click();
    QCOMPARE(adcOf(*w, 5), 0);
    QCOMPARE(w->windowTitle(), QString("Kelvox SWR meter - calibration  [ untitled ]"));
    {
        FileAnswer answer(file);
        w->RzBitBtn_Open->click();
        QCOMPARE(answer.title, QString("Load calibration from disc file"));
    }
    QCOMPARE(w->Working, saved);
    QCOMPARE(w->itemIndex(), int(TfrmCal::DataAsEntered));
    for (int row = 1; row < 6; ++row)
        QCOMPARE(adcOf(*w, row), readings[static_cast<size_t>(row)]);
    QVERIFY(w->windowTitle().contains("mine.fwd"));

    // Send: slot 38 normalises, shows the table and reports both checksums, which agree; the
    // controller keeps the payload.
    w->RzBitBtn_Vantor->click();
    QVERIFY(waitFor([&] { return !s.env.messages.shown().empty(); }));
    QCOMPARE(s.env.messages.shown().size(), size_t{1});
    const Message& m = s.env.messages.shown()[0];
    QCOMPARE(m.icon, MsgIcon::Information);
    QVERIFY(m.text.rfind("Calibration data sent to Kelvox ... yes its fast!!\r\n\r\n", 0) == 0);
    auto [pc, kelvox] = checksums(m.text);
    QCOMPARE(pc, kelvox);
    QVERIFY(w->ShowingNormalised);
    QCOMPARE(w->Normalised, normalised);
    const auto payload = buildSwrCalPayload(normalised, SwrChannel::Forward);
    QCOMPARE(pc, int(swrPayloadChecksum(payload)));
    QVERIFY(s.sim().eeprom("swrF") == Bytes(payload.begin(), payload.end()));
    QVERIFY(w->RzBitBtn_Vantor->isEnabled());
}

void TestSwr::menuItemsOpenTheirChannel() {
    const struct {
        const char* item;
        QString heading;
        bool mismatchShown;
    } cases[] = {{"MI_FwdCal", "Forward power calibration", false},
                 {"MI_RefCal", "Relfected power calibration", true}};
    for (const auto& c : cases) {
        Station s;
        s.env.ctx().settings().LoadCalSummCoordinates(4000, 4000);
        bool seen = false;
        ModalDriver driver([&](QWidget* m) {
            auto* w = qobject_cast<TfrmCal*>(m);
            if (!w || seen)
                return;
            seen = true;
            QCOMPARE(w->RzLabel_Heading->text(), c.heading);
            QCOMPARE(w->RzSpinEdit_MismatchWatts->isVisible(), c.mismatchShown);
            QCOMPARE(w->RzSpinEdit_MismatchSeconds->isVisible(), c.mismatchShown);
            QCOMPARE(w->RzSpinEdit_FsWatts->value(), 150);
            QCOMPARE(w->RzSpinEdit_MismatchWatts->value(), 30.0);
            QCOMPARE(w->RzSpinEdit_MismatchSeconds->value(), 6);
            QCOMPARE(w->Dataset->rowCount(), 32);
            QVERIFY(frmCalswr && frmCalswr->Timer_ADC->isActive());
            QVERIFY(frmCal == w);
            w->move(123, 145);
            w->RzBitBtn_Exit->click();
        });
        QAction* a = s.main.action(c.item);
        QVERIFY(a && a->isEnabled());
        a->trigger();
        QVERIFY(seen);
        QVERIFY(!frmCal);
        QVERIFY(waitFor([] { return frmCalswr == nullptr; }));
        // The position is kept for the next time.
        QCOMPARE(s.env.ctx().reg().CalLeft, 123);
        QCOMPARE(s.env.ctx().reg().CalTop, 145);
        s.env.ctx().settings().ResetIniData();
        s.env.ctx().settings().LoadCalSummCoordinates(4000, 4000);
        QCOMPARE(s.env.ctx().reg().CalLeft, 123);
    }
}

void TestSwr::gridDrawsIdAdcAndNoDataRows() {
    Station s;
    auto w = openCal(s, SwrChannel::Reflected);
    QTableView* grid = w->dxDBGridCal;
    QVERIFY(waitFor([&] { return grid->isVisible(); }));
    const QColor silver(192, 192, 192), skyBlue(166, 202, 240), aqua(0, 255, 255);
    // Row 1 is the zero point: no "no data" even at 0 W; every other row without watts is silver.
    QVERIFY(pixelIn(grid, w->Dataset->index(0, TfrmCal::Col_Watts)) != silver);
    QCOMPARE(pixelIn(grid, w->Dataset->index(1, TfrmCal::Col_Watts)), silver);
    QCOMPARE(pixelIn(grid, w->Dataset->index(1, TfrmCal::Col_Id)), skyBlue);
    QCOMPARE(pixelIn(grid, w->Dataset->index(1, TfrmCal::Col_ADC)), aqua);
    w->Dataset->item(1, TfrmCal::Col_Watts)->setData(2.5, Qt::DisplayRole);
    QVERIFY(pixelIn(grid, w->Dataset->index(1, TfrmCal::Col_Watts)) != silver);
    // Only the watts are edited in the grid.
    QVERIFY(!w->Dataset->item(1, TfrmCal::Col_ADC)->isEditable());
    QVERIFY(!w->Dataset->item(1, TfrmCal::Col_Id)->isEditable());
}

void TestSwr::ledShowsDashesUntilTheFirstPollEnds() {
    // No controller at all: the first poll fails, and still ends the dashes.
    GuiTestEnv env(0);
    TfrmMain main(env.ctx());
    TfrmCal w(env.ctx(), &main);
    w.PrepareWindow();
    w.show();
    QCOMPARE(w.LedText(), QString("----"));
    QVERIFY(waitFor([&] { return w.LedText() != "----"; }));
    QCOMPARE(w.LedText(), QString("0"));
    QCOMPARE(frmCalswr->ForwardWatts, 0.0f);
    QCOMPARE(w.Curve->reading(), 0);
}

void TestSwr::refusedPointsKeepTheDataAsEnteredAndSendNothing() {
    const struct {
        const char* what;
        std::vector<std::pair<int, double>> points; // from point 1
        std::string message;
    } cases[] = {
        {"no data", {}, "No ADC data  - Press OK to continue"},
        {"five points",
         {{0, 0}, {100, 5}, {200, 12}, {300, 20}, {400, 30}},
         "You have only 5 calibration points\n\r  - Press Abort :"},
        {"ADC falling from 4 to 5",
         {{0, 0}, {100, 5}, {200, 12}, {300, 20}, {250, 30}, {500, 42}},
         "ADC value 5 is less than ADC value 4\n\rData cannot be processed.  Press Abort :"},
    };
    for (const auto& c : cases) {
        Station s;
        auto w = openCal(s, SwrChannel::Forward);
        for (size_t i = 0; i < c.points.size(); ++i) {
            w->Dataset->item(static_cast<int>(i), TfrmCal::Col_ADC)
                ->setData(c.points[i].first, Qt::DisplayRole);
            w->Dataset->item(static_cast<int>(i), TfrmCal::Col_Watts)
                ->setData(c.points[i].second, Qt::DisplayRole);
        }
        w->RzBitBtn_Vantor->click();
        QVERIFY2(waitFor([&] { return !s.env.messages.shown().empty(); }), c.what);
        // Let a few more ticks pass: nothing else is shown, nothing is sent.
        QTest::qWait(100);
        QCOMPARE(s.env.messages.texts(), std::vector<std::string>{c.message});
        QCOMPARE(w->itemIndex(), int(TfrmCal::DataAsEntered));
        QVERIFY(!w->ShowingNormalised);
        QVERIFY(w->RzBitBtn_Cal->isEnabled());
        QVERIFY(s.sim().eeprom("swrF") == Bytes(72, 0));
        // The grid still shows the points as entered.
        if (!c.points.empty())
            QCOMPARE(adcOf(*w, 4), c.points[4].first);
    }
}

void TestSwr::openRefusesAFileOfAnotherSize() {
    Station s;
    auto w = openCal(s, SwrChannel::Reflected);
    const std::string odd = s.env.path().toStdString() + "/odd.ref";
    QVERIFY(writeFileAtomic(odd, std::string(849, '\0')));
    w->Dataset->item(1, TfrmCal::Col_ADC)->setData(77, Qt::DisplayRole);
    w->GridToRecord();
    w->OpenFile(QString::fromStdString(odd));
    QCOMPARE(s.env.messages.texts(), std::vector<std::string>{swrWrongSizeText(odd, 849)});
    QCOMPARE(s.env.messages.shown()[0].icon, MsgIcon::Error);
    // The record stays, shown under the new name; the setting names the file.
    QCOMPARE(adcOf(*w, 1), 77);
    QVERIFY(w->windowTitle().contains("odd.ref"));
    QCOMPARE(s.env.ctx().reg().RefCalFile, odd);

    s.env.messages.clear();
    w->OpenFile(s.env.path() + "/missing.ref");
    QCOMPARE(s.env.messages.texts(), std::vector<std::string>{"Faioed to save .. ? file doesn't exist ?"});
}

void TestSwr::commentKeepsAtMost255Characters() {
    Station s;
    auto w = openCal(s, SwrChannel::Forward);
    // Typed or pasted: the memo keeps 255 characters, and so does the record, in whole characters.
    w->RzMemo_Comment->setPlainText(QString(300, QChar(0x00E9)));
    QCOMPARE(w->RzMemo_Comment->toPlainText().size(), 255);
    w->GridToRecord();
    QVERIFY(w->Working.Comment.size() <= 255);
    QCOMPARE(QString::fromStdString(w->Working.Comment), QString(127, QChar(0x00E9)));

    // A file written elsewhere in a one-byte code page shows its letters.
    SwrCalRecord r;
    r.Comment = "Dummy load 50 \xA6 ohm, 25\xB0"
                "C";
    const std::string file = s.env.path().toStdString() + "/latin.fwd";
    QVERIFY(writeSwrCalFile(file, r));
    w->OpenFile(QString::fromStdString(file));
    QCOMPARE(w->RzMemo_Comment->toPlainText(), QString::fromUtf8("Dummy load 50 \u00A6 ohm, 25\u00B0C"));
}

void TestSwr::startInstallsTheDefaultFilesThePollerReads() {
    Station s;
    // The settings name the program folder's Caldata files; the start-up step put them there.
    const std::string fwd = toPosixPath(s.env.ctx().reg().FwdCalFile),
                      ref = toPosixPath(s.env.ctx().reg().RefCalFile);
    QVERIFY(fwd.rfind(programFolder() + "Caldata/", 0) == 0);
    QCOMPARE(readFile(fwd), readFile(shareFolder() + "/Caldata/Bramble_default.fwd"));
    QCOMPARE(readFile(ref), readFile(shareFolder() + "/Caldata/Bramble_default.ref"));

    TfrmCalswr poller(s.env.ctx());
    poller.LoadCalibrationFiles();
    QVERIFY(s.env.messages.shown().empty());
    QCOMPARE(poller.ForwardRecord.FullScaleWatts, 150);
    QCOMPARE(poller.ReflectedRecord.FullScaleWatts, 25);
    // Without them: one warning each, the records as they were.
    QVERIFY(std::filesystem::remove(fwd) && std::filesystem::remove(ref));
    poller.LoadCalibrationFiles();
    QCOMPARE(s.env.messages.texts(), (std::vector<std::string>{"Forward calibration file not found",
                                                               "Reflected calibration file not found"}));
    QCOMPARE(poller.ForwardRecord.FullScaleWatts, 150);
}

// Correcting a watt value leaves the row's ADC reading alone; the reading is taken by the row's Id or
// ADC cell, or by Ctrl+R, and row 1 (the zero point) always takes 0.
void TestSwr::editingWattsKeepsTheAdcAndTakingAReadingIsItsOwnAct() {
    Station s;
    auto w = openCal(s, SwrChannel::Forward);
    frmCalswr->Timer_ADC->stop();
    w->TimerAdc->stop();
    s.sim().state().mox = true;
    pollAt(s, *w, 2600);
    const int reading = w->CurrentReading;
    QVERIFY(reading > 0);
    for (int row : {2, 3, 4})
        w->Dataset->item(row, TfrmCal::Col_ADC)->setData(1000, Qt::DisplayRole);

    typeWatts(*w, 2, "150.5"); // a typed correction: the reading of 1000 stays
    QCOMPARE(adcOf(*w, 2), 1000);
    QCOMPARE(wattsOf(*w, 2), 150.5);

    struct Case {
        int row;
        int column; // -1: Ctrl+R with the row's Watts cell current
        int adc;
    } cases[] = {{2, TfrmCal::Col_ADC, reading}, {3, TfrmCal::Col_Id, reading}, {4, -1, reading}, {0, -1, 0}};
    for (const Case& c : cases) {
        if (c.column >= 0) {
            doubleClickCell(*w, c.row, c.column);
        } else {
            w->dxDBGridCal->setCurrentIndex(w->Dataset->index(c.row, TfrmCal::Col_Watts));
            w->dxDBGridCal->setFocus();
            QTest::keyClick(w->dxDBGridCal, Qt::Key_R, Qt::ControlModifier);
        }
        QCOMPARE(adcOf(*w, c.row), c.adc);
    }
    QCOMPARE(wattsOf(*w, 2), 150.5);
    QVERIFY(!w->dxDBGridCal->findChild<QDoubleSpinBox*>("WattsEditor"));
}

// "New cal." after a file starts from a record of zeros: nothing of the file (its PowerStep, step
// tables, normalised table) stays, so a save whose normalisation is refused writes none of it either.
void TestSwr::newCalibrationStartsFromZeros() {
    Station s;
    auto w = openCal(s, SwrChannel::Forward);
    const SwrCalRecord fresh = w->Working;
    QCOMPARE(fresh.PowerStep, 0);
    QCOMPARE(fresh.FullScaleWatts, 150);

    const SwrFileRead read = readSwrCalFile(shareFolder() + "/Caldata/Bramble_default.fwd");
    QVERIFY(read.status == SwrFileStatus::Ok);
    SwrCalRecord a = read.record;
    a.PowerStep = 50;
    SwrCalRecord table;
    QVERIFY(Normalise(a, table).ok); // fills a's normalised and step tables
    QVERIFY(a.StepAdcCoarse[0] != 0 && a.NormalisedCentiWatts[5] != 0);
    const QString fileA = s.env.path() + "/A.fwd";
    QVERIFY(writeSwrCalFile(fileA.toStdString(), a));
    w->OpenFile(fileA);
    QCOMPARE(w->Working, a);

    w->RzBitBtn_New->click();
    QVERIFY(s.env.messages.shown().empty()); // nothing was edited: no question
    QCOMPARE(w->Working, fresh);
    QCOMPARE(w->Normalised, SwrCalRecord{});

    // Points 2 to 4: the save's normalisation is refused, and the file holds the points and zeros.
    for (int row = 1; row <= 3; ++row) {
        w->Dataset->item(row, TfrmCal::Col_ADC)->setData(100 * row, Qt::DisplayRole);
        w->Dataset->item(row, TfrmCal::Col_Watts)->setData(10.0 * row, Qt::DisplayRole);
    }
    // The Save button's steps, its file dialog answered with B.fwd.
    const QString fileB = s.env.path() + "/B.fwd";
    w->NormaliseForSave();
    w->SaveFile(fileB);
    QCOMPARE(s.env.messages.texts(),
             std::vector<std::string>{"You have only 4 calibration points\n\r  - Press Abort :"});
    const SwrFileRead b = readSwrCalFile(fileB.toStdString());
    QVERIFY(b.status == SwrFileStatus::Ok);
    QCOMPARE(b.record.PowerStep, 0);
    QCOMPARE(b.record.Points[3].Adc, 300);
    QCOMPARE(b.record.NormalisedCentiWatts, (std::array<int32_t, SwrCalPoints>{}));
    QCOMPARE(b.record.StepAdcCoarse, (std::array<int32_t, SwrStepEntries>{}));
    QCOMPARE(b.record.StepAdcFine, (std::array<int32_t, SwrStepEntries>{}));
}

// Edits not saved to a file are not lost without a question: "Open from file" and "New cal." ask, and
// No keeps them (and opens no dialog).
void TestSwr::openingOverUnsavedEditsAsksFirst() {
    Station s;
    auto w = openCal(s, SwrChannel::Reflected);
    w->TimerAdc->stop(); // the reading stays what the test sets
    QVERIFY(!w->Modified);
    const QString file = s.env.path() + "/other.ref";
    QVERIFY(writeSwrCalFile(file.toStdString(), SwrCalRecord{}));

    const struct {
        const char* what;
        std::function<void(TfrmCal&)> edit;
    } edits[] = {
        {"a watt value", [](TfrmCal& c) { typeWatts(c, 1, "7.5"); }},
        {"the full scale", [](TfrmCal& c) { c.RzSpinEdit_FsWatts->setValue(75); }},
        {"the comment", [](TfrmCal& c) { c.RzMemo_Comment->setPlainText("dummy load 2"); }},
        {"a reading",
         [](TfrmCal& c) {
             c.CurrentReading = 345;
             doubleClickCell(c, 2, TfrmCal::Col_ADC);
         }},
    };
    for (const auto& e : edits) {
        w->RzBitBtn_New->click(); // a clean start (answered Yes when it asks)
        s.env.messages.clear();
        QVERIFY2(!w->Modified, e.what);
        e.edit(*w);
        QVERIFY2(w->Modified, e.what);
        int dialogs = 0;
        ModalDriver driver([&](QWidget* m) {
            if (auto* d = qobject_cast<QFileDialog*>(m)) {
                ++dialogs;
                d->reject();
            }
        });
        s.env.messages.answerNext(MsgResult::No);
        w->RzBitBtn_Open->click();
        QCOMPARE(s.env.messages.texts(), std::vector<std::string>{SwrUnsavedEditsText});
        QCOMPARE(s.env.messages.shown()[0].buttons, MsgButtons::YesNo);
        QCOMPARE(dialogs, 0);
        QVERIFY2(w->Modified, e.what);
        s.env.messages.answerNext(MsgResult::No);
        w->RzBitBtn_New->click();
        QVERIFY2(w->Modified, e.what); // kept
    }
    // Yes: the edits go; then nothing is unsaved and no question comes. A file opened (the Open
    // button's step after its dialog) or saved leaves nothing unsaved either.
    s.env.messages.clear();
    w->RzBitBtn_New->click();
    QCOMPARE(s.env.messages.texts(), std::vector<std::string>{SwrUnsavedEditsText});
    QVERIFY(!w->Modified);
    s.env.messages.clear();
    w->RzBitBtn_New->click();
    QVERIFY(s.env.messages.shown().empty());
    w->RzSpinEdit_FsWatts->setValue(60);
    w->OpenFile(file);
    QVERIFY(w->windowTitle().contains("other.ref"));
    QVERIFY(!w->Modified);
    w->RzSpinEdit_FsWatts->setValue(61);
    w->NormaliseForSave();
    s.env.messages.clear();
    w->SaveFile(s.env.path() + "/saved.ref");
    QVERIFY(!w->Modified);
    QVERIFY(w->MayDiscardEdits()); // nothing unsaved: Open goes straight to its dialog
    QVERIFY(s.env.messages.shown().empty());
}

// A calibration sent with a full scale in whole watts is what the DDS window's meter scales show
// afterwards: the controller answers "$$$SWR_F" in tenths of a watt, the unit of the scale labels.
void TestSwr::sentFullScaleShowsOnTheDdsWindowsScale() {
    Station s;
    const struct {
        SwrChannel channel;
        const char* file;
        int watts;
    } sends[] = {{SwrChannel::Forward, "Bramble_default.fwd", 75},
                 {SwrChannel::Reflected, "Bramble_default.ref", 30}};
    for (const auto& c : sends) {
        auto w = openCal(s, c.channel);
        w->OpenFile(QString::fromStdString(shareFolder() + "/Caldata/" + c.file));
        w->RzSpinEdit_FsWatts->setValue(c.watts);
        s.env.messages.clear();
        w->RzBitBtn_Vantor->click();
        QVERIFY(waitFor([&] { return !s.env.messages.shown().empty(); }));
        auto [pc, kelvox] = checksums(s.env.messages.shown()[0].text);
        QCOMPARE(pc, kelvox);
        w->close();
    }
    s.main.RzBitBtn_DDS->click();
    QVERIFY(frmDDS);
    QVERIFY(waitFor([] { return frmDDS->Control.FullScale.Fwd != 0; }));
    QCOMPARE(frmDDS->Control.FullScale.Fwd, uint16_t(750));
    QCOMPARE(frmDDS->Control.FullScale.Ref, uint16_t(300));
    const QStringList fwd{frmDDS->FwdTicks[0]->text(), frmDDS->FwdTicks[1]->text(),
                          frmDDS->FwdTicks[2]->text()};
    const QStringList ref{frmDDS->RefTicks[0]->text(), frmDDS->RefTicks[1]->text(),
                          frmDDS->RefTicks[2]->text()};
    QCOMPARE(fwd, (QStringList{"25", "50", "75"}));
    QCOMPARE(ref, (QStringList{"10", "20", "30"}));
    frmDDS->CloseNow();
}

QTEST_MAIN(TestSwr)
#include "test_swr.moc"
