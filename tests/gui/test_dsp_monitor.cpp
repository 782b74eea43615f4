// The DSP monitor panel fed with telemetry records: every display's texts, visibility and meter
// values, the extremes and their reset, the power scale labels, and the bars drawn to the pixel.
#include "base/ByteOrder.h"
#include "dsp/DspMonitorGrids.h"
#include "dsp/DspMonitorPanel.h"
#include "dsp/SegmentMeter.h"
#include "shell/VantorSerialPort.h"
#include "sim/PtyDsp.h"
#include "sim/SimTelemetry.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <algorithm>

using namespace tarnix;

namespace {

// Entry i of the table holds 10 + i, so DAC code 25 sits at index 15; the receive tests expect
// this to read as "AD603 gain 15dB".
Ad603Table risingTable() {
    Ad603Table t{};
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = static_cast<uint8_t>(10 + i);
    return t;
}

// A receive record: S-meter n dB, DAC code 25 (15 dB on the rising table), ADC 3 steps (4 dB),
// AGC byte 48 (20 dB), rx input at full scale, Rx AF out at half.
DspTelemetry receiveRecord(uint8_t n = 70) {
    DspTelemetry t;
    // Bits 0x80 and 0x40 of byte 4 stay clear here. transmitRecord sets both of them, and the
    // receive test ORs in 0x40 to make Hang show.
    t.Telemetry[4] = 25;
    // Bytes 2..3 hold a big-endian word. 32768 is full scale, which the grid shows as hex 8000,
    // 1.00 and 90 dB in row 0.
    putBe16(&t.Telemetry[2], 32768);
    // Bytes 5..6 hold 16384, half of full scale, which row 7 shows as 0.50 and 84 dB.
    putBe16(&t.Telemetry[5], 16384);
    t.Telemetry[19] = n;
    // The high nibble of byte 21 is 0x3 and its low nibble carries the bar's upper bits, with byte
    // 22 holding the low byte. The receive test rebuilds them as 0x30 | (bar >> 8) and bar & 0xFF,
    // so these two bytes give bar 0x800.
    t.Telemetry[21] = 0x38;
    t.Telemetry[22] = 0x00;
    t.Telemetry[23] = 48;
    return t;
}

// A transmit record. Forward, reflected and SWR are little-endian words at bytes 24, 26 and 28,
// unlike the big-endian test-point words.
DspTelemetry transmitRecord() {
    DspTelemetry t;
    t.Telemetry[4] = 0x80 | 0x40;
    t.Telemetry[20] = 1;
    t.Telemetry[23] = 70;
    // 3277 is about a tenth of 32768; the transmit test expects 70 dB here, 20 dB under the 90 dB
    // of full scale.
    putBe16(&t.Telemetry[2], 3277);
    putLe16(&t.Telemetry[24], 75);
    putLe16(&t.Telemetry[26], 30);
    // The tests read 150 as SWR 1.5 and 100 as SWR 1.0, which lights no segment.
    putLe16(&t.Telemetry[28], 150);
    return t;
}

// Returns the display-role text of one cell, as the grid would render it.
QString cell(QTableView* v, int row, int col) {
    return v->model()->index(row, col).data().toString();
}

// The viewport as an image and the cell rectangle in it.
QImage viewportImage(QTableView* v) {
    // visualRect gives rectangles in viewport coordinates, so pixel positions taken from it index
    // this image directly.
    return v->viewport()->grab().toImage();
}

QRgb rgb(uint32_t c) {
    // Builds an opaque QRgb from 0xRRGGBB with alpha 0xFF, so it compares equal to pixel() on the
    // grabbed image.
    return qRgb((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

} // namespace

// Qt Test runs each private slot as one test, and receiveRecord_data supplies the rows that
// receiveRecord runs once each.
class TestDspMonitor : public QObject {
    Q_OBJECT
private slots:
    void startsWithReceiveNamesAndZeros();
    void receiveRecord_data();
    void receiveRecord();
    void transmitRecordShowsPowerAndHidesTheGainChain();
    void gainChainWaitsForTheFirstReceiveRecord();
    void extremesAndZeroMaxMin();
    void powerScaleLabelsAndZeroFullScale();
    void testPointBarIsDrawnToThePixel();
    void gainBarIsDrawnToThePixel();
    void segmentMeterClampsAndColours();
    void serialRouteOverThePseudoTerminal();
};

void TestDspMonitor::startsWithReceiveNamesAndZeros() {
    TDspMonitorPanel p;
    QTableView* grid = p.findChild<QTableView*>("dxDBGrid_Meter");
    QVERIFY(grid);
    // Eight test-point rows exist before any telemetry arrives, all showing zero values.
    QCOMPARE(grid->model()->rowCount(), 8);
    QCOMPARE(cell(grid, 0, TestPointModel::ColName), QString("Rx input"));
    QCOMPARE(cell(grid, 7, TestPointModel::ColName), QString("Rx AF out"));
    QCOMPARE(cell(grid, 3, TestPointModel::ColHex), QString("0000"));
    QCOMPARE(cell(grid, 3, TestPointModel::ColPercent), QString("0.00"));
    QCOMPARE(cell(grid, 3, TestPointModel::ColDb), QString("0"));
    QStringList headers;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        headers << grid->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, QStringList({"test point", "hex", "%", "dB", "", "min", "max", "dif"}));
    QVERIFY(p.findChild<QPushButton*>("RzBitBtn_ZeroMaxMin"));
    QCOMPARE(p.RzBitBtn_ZeroMaxMin->text(), QString("&Zero maxmin"));
    QCOMPARE(p.RzMeter_Smeter->segments(), 12);
    for (SegmentMeter* m : {p.RzMeter_Fwd, p.RzMeter_Ref, p.RzMeter_SWR})
        QCOMPARE(m->segments(), 31);
    // The gain meter is 0 until a receive record arrives.
    QCOMPARE(p.monitor().display().gain.METER, 0);
    QVERIFY(p.RzPanel_RT->isHidden());
    // Fall-back scale until the window reads the controller's.
    QCOMPARE(p.RzLabel_Fwd3->text(), QString("150"));
}

// Each row gives the S-meter byte, the bar value, the AGC byte, and the expected S-meter text,
// segment count and AGC label. Bar 0x800 fills all 12 segments, bar 1 lights one and bar 0 none.
void TestDspMonitor::receiveRecord_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("bar");
    QTest::addColumn<int>("gainByte");
    QTest::addColumn<QString>("ss");
    QTest::addColumn<int>("segments");
    QTest::addColumn<QString>("agc");
    QTest::newRow("70 dB, bar 0x800, AGC 20")
        << 70 << 0x800 << 20 << "70dB/S0  =  S9+10dB" << 12 << "AGC 0dB";
    QTest::newRow("59 dB, bar 1, AGC 120") << 59 << 1 << 120 << "59dB/S0  =  S9" << 1 << "AGC 72dB";
    QTest::newRow("0 dB, bar 0, AGC 48") << 0 << 0 << 48 << "0dB/S0  =  S0" << 0 << "AGC 20dB";
}

void TestDspMonitor::receiveRecord() {
    QFETCH(int, n);
    QFETCH(int, bar);
    QFETCH(int, gainByte);
    QFETCH(QString, ss);
    QFETCH(int, segments);
    QFETCH(QString, agc);
    TDspMonitorPanel p;
    p.setAd603Table(risingTable());
    p.show();
    // The test starts from the default receive record and overrides only the bar and AGC bytes.
    // Byte 4 therefore stays at DAC code 25 and the ADC steps stay as built.
    DspTelemetry t = ::receiveRecord(static_cast<uint8_t>(n));
    // For bar 0x800 this gives bytes 0x38 and 0x00; for bar 1 it gives 0x30 and 0x01.
    t.Telemetry[21] = static_cast<uint8_t>(0x30 | (bar >> 8));
    t.Telemetry[22] = static_cast<uint8_t>(bar & 0xFF);
    t.Telemetry[23] = static_cast<uint8_t>(gainByte);
    p.showTelemetry(t);

    QCOMPARE(p.RzLabel_ss->text(), ss);
    QCOMPARE(p.RzMeter_Smeter->value(), segments);
    QVERIFY(p.RzLabel_S1->isVisible() && p.RzLabel_S5->isVisible() && p.RzLabel_S9->isVisible());
    QCOMPARE(p.RzLabel_S930->text(), QString("S9 + 30dB"));
    QVERIFY(!p.RzLabel_Hang->isVisible());
    QVERIFY(!p.RzLabel_Spike->isVisible());
    QVERIFY(!p.RzPanel_RT->isVisible());

    QTableView* grid = p.dxDBGrid_Meter;
    QCOMPARE(cell(grid, 0, TestPointModel::ColDb), QString("90"));
    QCOMPARE(cell(grid, 0, TestPointModel::ColHex), QString("8000"));
    QCOMPARE(cell(grid, 0, TestPointModel::ColPercent), QString("1.00"));
    QCOMPARE(cell(grid, 7, TestPointModel::ColDb), QString("84"));
    QCOMPARE(cell(grid, 7, TestPointModel::ColPercent), QString("0.50"));
    // Row 1 has no word set in the record, so its dB reads 0.
    QCOMPARE(cell(grid, 1, TestPointModel::ColDb), QString("0"));
    // BarValueRole carries the dB value that the meter column draws as cells; 90 dB gives the 90
    // cells checked pixel by pixel further down.
    QCOMPARE(grid->model()->index(0, TestPointModel::ColMeter).data(BarValueRole).toInt(), 90);

    QCOMPARE(p.RzLabel_AD603->text(), QString("AD603"));
    QCOMPARE(p.RzLabel_DAC->text(), QString("dac 38"));
    QCOMPARE(p.RzLabel_AD603gain->text(), QString("AD603 gain 15dB"));
    QCOMPARE(p.RzLabel_ADC->text(), QString("ADC 4dB"));
    QCOMPARE(p.RzLabel_AGC->text(), agc);
    // The total is the AD603 gain plus the ADC gain plus the AGC dB. With AGC at 20 dB the total
    // is 39, so the left label reads "Gain 39dB" and the right one "84dB" (123 − 39).
    const int total = 15 + 4 + p.monitor().display().gain.AGCDB;
    QCOMPARE(p.RzLabel_GainLeft->text(), QString("Gain %1dB").arg(total));
    QCOMPARE(p.RzLabel_GainRight->text(), QString("%1dB").arg(123 - total));
    QVERIFY(p.dxDBGrid_Gain->isVisible());
    QCOMPARE(p.RzMeter_Fwd->value(), 0);
    QCOMPARE(p.RzMeter_SWR->value(), 0);

    // Hang and spike show in receive.
    t.Telemetry[4] |= 0x40;
    t.Telemetry[20] = 1;
    p.showTelemetry(t);
    QVERIFY(p.RzLabel_Hang->isVisible());
    QVERIFY(p.RzLabel_Spike->isVisible());
}

void TestDspMonitor::transmitRecordShowsPowerAndHidesTheGainChain() {
    TDspMonitorPanel p;
    p.setAd603Table(risingTable());
    // The forward full scale is 150 and the reflected full scale is 75, matching the worked
    // divisions below.
    p.setPowerScale({150, 75});
    p.show();
    // A receive record goes first so that the gain chain is already shown, and the transmit record
    // then has something to hide.
    p.showTelemetry(::receiveRecord());
    p.showTelemetry(transmitRecord());
    QVERIFY(p.RzPanel_RT->isVisible());
    QCOMPARE(p.RzPanel_RT->text(), QString("Transmit"));
    QCOMPARE(p.RzLabel_ss->text(), QString());
    QVERIFY(!p.RzLabel_S1->isVisible() && !p.RzLabel_S5->isVisible() && !p.RzLabel_S9->isVisible());
    QCOMPARE(p.RzLabel_S930->text(), QString("Tx out"));
    QVERIFY(!p.RzLabel_Hang->isVisible());
    QVERIFY(!p.RzLabel_Spike->isVisible());
    QCOMPARE(cell(p.dxDBGrid_Meter, 0, TestPointModel::ColName), QString("Mic input"));
    QCOMPARE(cell(p.dxDBGrid_Meter, 6, TestPointModel::ColName), QString("Tx monitor out"));
    QCOMPARE(cell(p.dxDBGrid_Meter, 0, TestPointModel::ColDb), QString("70"));
    QCOMPARE(p.RzLabel_AD603gain->text(), QString("VOGAD gain 6dB"));
    for (QLabel* l : {p.RzLabel_DAC, p.RzLabel_AD603, p.RzLabel_ADC, p.RzLabel_AGC})
        QCOMPARE(l->text(), QString());
    QVERIFY(!p.RzLabel_GainLeft->isVisible());
    QVERIFY(!p.RzLabel_GainRight->isVisible());
    QVERIFY(!p.dxDBGrid_Gain->isVisible());
    QCOMPARE(p.RzMeter_Fwd->value(), 15); // 75 x 30 div 150
    QCOMPARE(p.RzMeter_Ref->value(), 12); // 30 x 30 div 75
    QCOMPARE(p.RzMeter_SWR->value(), 5);  // SWR 1.5

    // SWR 1.0 gives no segment; power over full scale fills the meter and no more.
    DspTelemetry t = transmitRecord();
    // With the SWR word at 100 the meter shows no segment. Forward 1000 on scale 150 would give
    // 1000 × 30 / 150 = 200, which is clamped to the meter's 31 segments.
    putLe16(&t.Telemetry[28], 100);
    putLe16(&t.Telemetry[24], 1000);
    p.showTelemetry(t);
    QCOMPARE(p.RzMeter_SWR->value(), 0);
    QCOMPARE(p.RzMeter_Fwd->value(), 31);

    // Back to receive: the meters rest, the chain comes back.
    p.showTelemetry(::receiveRecord());
    QVERIFY(!p.RzPanel_RT->isVisible());
    QCOMPARE(p.RzMeter_Fwd->value(), 0);
    QVERIFY(p.dxDBGrid_Gain->isVisible());
    QCOMPARE(cell(p.dxDBGrid_Meter, 0, TestPointModel::ColName), QString("Rx input"));
}

// A panel opened while the DSP transmits never offers the gain table to Tab only to take it away: the
// chain shows from the first receive record on.
void TestDspMonitor::gainChainWaitsForTheFirstReceiveRecord() {
    TDspMonitorPanel p;
    p.setAd603Table(risingTable());
    p.show();
    // The lambda returns three states so that labels and table disagreeing shows as its own
    // failure text, not as a plain true or false.
    auto chainShown = [&] {
        const bool grid = p.dxDBGrid_Gain->isVisible();
        if (p.RzLabel_GainLeft->isVisible() != grid || p.RzLabel_GainRight->isVisible() != grid)
            return QString("the labels and the table apart");
        return QString(grid ? "shown" : "hidden");
    };
    QCOMPARE(chainShown(), QString("hidden"));
    // A transmit record on a fresh panel must not show the chain, even briefly.
    p.showTelemetry(transmitRecord());
    QCOMPARE(chainShown(), QString("hidden"));
    p.showTelemetry(::receiveRecord());
    QCOMPARE(chainShown(), QString("shown"));
}

void TestDspMonitor::extremesAndZeroMaxMin() {
    TDspMonitorPanel p;
    DspTelemetry t = ::receiveRecord();
    // 16384 gives 84 dB, 32768 gives 90 dB and 3277 gives 70 dB, so the extremes end at min 70,
    // max 90 and dif 20.
    for (uint16_t w : {16384, 32768, 3277}) {
        putBe16(&t.Telemetry[2], w);
        p.showTelemetry(t);
    }
    QTableView* grid = p.dxDBGrid_Meter;
    QCOMPARE(cell(grid, 0, TestPointModel::ColMin), QString("70"));
    QCOMPARE(cell(grid, 0, TestPointModel::ColMax), QString("90"));
    QCOMPARE(cell(grid, 0, TestPointModel::ColDiff), QString("20"));

    QTest::mouseClick(p.RzBitBtn_ZeroMaxMin, Qt::LeftButton);
    // Zeroing sets each maximum to 0 and each minimum to 90, so the next record replaces both
    // extremes.
    QCOMPARE(int(p.monitor().PeakMax()[0]), 0);
    QCOMPARE(int(p.monitor().PeakMin()[0]), 90);
    // The record still carries 3277, so min and max both become 70 and dif becomes 0.
    p.showTelemetry(t);
    QCOMPARE(cell(grid, 0, TestPointModel::ColMin), QString("70"));
    QCOMPARE(cell(grid, 0, TestPointModel::ColMax), QString("70"));
    QCOMPARE(cell(grid, 0, TestPointModel::ColDiff), QString("0"));
}

void TestDspMonitor::powerScaleLabelsAndZeroFullScale() {
    TDspMonitorPanel p;
    // The labels mark thirds of the full scale divided by ten: 75 gives 2.5, 5.0 and 7.5, and 750
    // gives 25, 50 and 75.
    p.setPowerScale({75, 750});
    QCOMPARE(QStringList({p.RzLabel_Fwd1->text(), p.RzLabel_Fwd2->text(), p.RzLabel_Fwd3->text()}),
             QStringList({"2.5", "5.0", "7.5"}));
    QCOMPARE(QStringList({p.RzLabel_Ref1->text(), p.RzLabel_Ref2->text(), p.RzLabel_Ref3->text()}),
             QStringList({"25", "50", "75"}));

    // A full scale of 0: no division, the meter shows 0 and says why.
    p.setPowerScale({0, 300});
    // With a full scale of 0 the forward labels keep the fall-back 150. The reflected scale of 300
    // still gives 30.
    QCOMPARE(p.RzLabel_Fwd3->text(), QString("150"));
    QCOMPARE(p.RzLabel_Ref3->text(), QString("30"));
    p.showTelemetry(transmitRecord());
    QCOMPARE(p.RzMeter_Fwd->value(), 0);
    // The reflected meter shows 3, from 30 × 30 / 300.
    QCOMPARE(p.RzMeter_Ref->value(), 3);
    QVERIFY(!p.RzMeter_Fwd->toolTip().isEmpty());
}

void TestDspMonitor::testPointBarIsDrawnToThePixel() {
    TDspMonitorPanel p;
    // The panel is made wide enough for a 90-cell bar, and the test waits until the window is
    // exposed so the grab shows painted pixels.
    p.resize(1200, 400);
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    DspTelemetry t = ::receiveRecord();
    // Bytes 17..18 feed row 1 of the model, the grid's second row.
    putBe16(&t.Telemetry[17], 100); // row 2: 40 dB
    p.showTelemetry(t);
    QTableView* grid = p.dxDBGrid_Meter;
    const QImage img = viewportImage(grid);
    const QColor base = grid->palette().color(QPalette::Base);

    // Row 1 at 90 dB: 90 cells.
    const QRect r = grid->visualRect(grid->model()->index(0, TestPointModel::ColMeter));
    const int mid = r.top() + r.height() / 2;
    // x counts from the meter cell's left edge, while y is an absolute viewport row.
    auto at = [&](int x, int y) { return img.pixel(r.left() + x, y); };
    // Cell k spans x 4k − 2 to 4k − 1 with a 2-pixel gap after it. Cell 11 therefore starts at 42,
    // cell 90 covers 358..359, and the colour changes every ten cells.
    QCOMPARE(at(2, mid), rgb(0x808080)); // cell 1: x 2..3, gray
    QCOMPARE(at(3, mid), rgb(0x808080));
    QCOMPARE(at(4, mid), base.rgb()); // the gap between cells
    QCOMPARE(at(5, mid), base.rgb());
    QCOMPARE(at(42, mid), rgb(0x808000));  // cell 11: olive
    QCOMPARE(at(82, mid), rgb(0x008080));  // cell 21: teal
    QCOMPARE(at(122, mid), rgb(0x800000)); // cell 31: maroon
    QCOMPARE(at(162, mid), rgb(0x000080)); // cell 41: navy
    QCOMPARE(at(202, mid), rgb(0x800080)); // cell 51: purple
    QCOMPARE(at(242, mid), rgb(0x008000)); // cell 61: green
    QCOMPARE(at(282, mid), rgb(0x0000FF)); // cell 71: blue
    QCOMPARE(at(322, mid), rgb(0xFF0000)); // cell 81: red
    QCOMPARE(at(359, mid), rgb(0xFF0000)); // cell 90 ends at 360
    QCOMPARE(at(362, mid), base.rgb());    // no cell 91
    // 3 pixels inside the top and bottom edges; ticks 2 pixels long at 40, 80, ...
    QCOMPARE(at(2, r.top() + 3), rgb(0x808080));
    QCOMPARE(at(2, r.top() + 2), base.rgb());
    QCOMPARE(at(2, r.bottom() - 3), rgb(0x808080));
    QCOMPARE(at(2, r.bottom() - 2), base.rgb());
    // Ticks fall every 40 pixels, once per ten cells, at both the top and bottom edges.
    QCOMPARE(at(40, r.top()), qRgb(0, 0, 0));
    QCOMPARE(at(40, r.top() + 1), qRgb(0, 0, 0));
    QCOMPARE(at(40, r.bottom()), qRgb(0, 0, 0));
    QCOMPARE(at(360, r.top()), qRgb(0, 0, 0));
    QCOMPARE(at(41, r.top()), base.rgb());

    // Row 2 at 40 dB stops after cell 40.
    const QRect r2 = grid->visualRect(grid->model()->index(1, TestPointModel::ColMeter));
    const int mid2 = r2.top() + r2.height() / 2;
    // Cell 40 starts at 4 × 40 − 2 = 158; at 162, where cell 41 would be, only the base colour
    // shows.
    QCOMPARE(img.pixel(r2.left() + 158, mid2), rgb(0x800000)); // cell 40
    QCOMPARE(img.pixel(r2.left() + 162, mid2), base.rgb());

    // Names green by default, blue when the status says so; the dB column maroon, the rest navy.
    auto fg = [&](int col) { return grid->model()->index(0, col).data(Qt::ForegroundRole).value<QColor>(); };
    QCOMPARE(fg(TestPointModel::ColName), QColor(0x00, 0x80, 0x00));
    // setNameColourBlue changes only the name column's colour; the dB and hex colours checked next
    // stay fixed.
    p.setNameColourBlue(true);
    QCOMPARE(fg(TestPointModel::ColName), QColor(0x00, 0x00, 0xFF));
    QCOMPARE(fg(TestPointModel::ColDb), QColor(0x80, 0x00, 0x00));
    QCOMPARE(fg(TestPointModel::ColHex), QColor(0x00, 0x00, 0x80));
}

void TestDspMonitor::gainBarIsDrawnToThePixel() {
    TDspMonitorPanel p;
    p.setAd603Table(risingTable());
    p.resize(1200, 400);
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    p.showTelemetry(::receiveRecord()); // g 15, adc 4, agc 20
    QTableView* grid = p.dxDBGrid_Gain;
    const QImage img = viewportImage(grid);
    const QColor base = grid->palette().color(QPalette::Base);
    const QRect r = grid->visualRect(grid->model()->index(0, GainModel::ColMeter));
    // 123 cells of 4 pixels need 492 pixels.
    QVERIFY(r.width() >= 492);
    const int mid = r.top() + r.height() / 2;
    // at(a) is the first pixel of gain cell a, at 4a − 2.
    auto at = [&](int a, int y) { return img.pixel(r.left() + 4 * a - 2, y); };
    // Cells 1..15 are the AD603 gain in blue and 16..19 the ADC's 4 dB in red. Cells 20..39 are
    // the AGC's 20 dB in gray, and the rest up to 123 is green.
    QCOMPARE(at(1, mid), rgb(0x0000FF));
    QCOMPARE(at(15, mid), rgb(0x0000FF));
    QCOMPARE(at(16, mid), rgb(0xFF0000));
    QCOMPARE(at(19, mid), rgb(0xFF0000));
    QCOMPARE(at(20, mid), rgb(0x808080));
    QCOMPARE(at(39, mid), rgb(0x808080));
    QCOMPARE(at(40, mid), rgb(0x008000));
    QCOMPARE(at(123, mid), rgb(0x008000));
    // Cell 123 covers 490..491, so 494 is where a 124th cell would begin.
    QCOMPARE(img.pixel(r.left() + 4 * 123 + 2, mid), base.rgb()); // nothing after cell 123
    // The gain cells 5 pixels inside, the rest 3.
    QCOMPARE(at(1, r.top() + 5), rgb(0x0000FF));
    QCOMPARE(at(1, r.top() + 4), base.rgb());
    QCOMPARE(at(40, r.top() + 3), rgb(0x008000));
    QCOMPARE(at(40, r.top() + 2), base.rgb());
    // Ticks up to 520.
    QCOMPARE(img.pixel(r.left() + 520, r.top()), qRgb(0, 0, 0));
}

void TestDspMonitor::segmentMeterClampsAndColours() {
    SegmentMeter m;
    // Groups fill in order: segments 0..3 are green, 4..7 yellow and 8..11 red.
    m.setSegmentGroups({{4, Qt::green}, {4, Qt::yellow}, {4, Qt::red}});
    QCOMPARE(m.segments(), 12);
    QCOMPARE(m.segmentColour(3), QColor(Qt::green));
    QCOMPARE(m.segmentColour(4), QColor(Qt::yellow));
    QCOMPARE(m.segmentColour(11), QColor(Qt::red));
    // setValue clamps to the range 0 to segments(): −5 becomes 0 and 40 becomes 12.
    m.setValue(-5);
    QCOMPARE(m.value(), 0);
    m.setValue(40);
    QCOMPARE(m.value(), 12);
    // Lit segments drawn in their colour, dark ones dimmed.
    m.resize(120, 16);
    m.setValue(6);
    const QImage img = m.grab().toImage();
    // If the 12 segments share the 120 pixels evenly, x 5, 55, 75 and 115 fall in segments 0, 5, 7
    // and 11. With value 6 only the first two of these are lit.
    QCOMPARE(QColor(img.pixel(5, 8)), QColor(Qt::green));
    QCOMPARE(QColor(img.pixel(55, 8)), QColor(Qt::yellow));
    QVERIFY(QColor(img.pixel(75, 8)) != QColor(Qt::yellow));
    QVERIFY(QColor(img.pixel(115, 8)) != QColor(Qt::red));
}

void TestDspMonitor::serialRouteOverThePseudoTerminal() {
    PtyDsp dsp;
    // The test stops here with the pseudo-terminal's error if it could not be created.
    QVERIFY2(dsp.ok(), dsp.error().c_str());
    dsp.start();
    VantorSerialPort port;
    QVERIFY(port.openPort(QString::fromStdString(dsp.devicePath())));

    // One frame: bytes 2..23 replaced, the power bytes of an earlier USB record kept.
    DspTelemetry t;
    // Forward power is set before the read so the test can check that bytes from 24 on survive a
    // serial frame.
    putLe16(&t.Telemetry[24], 99);
    const TelemetryBody body = SimTelemetryBody(4000, false);
    // The reader has to skip these two bytes to find the frame start.
    dsp.sendRaw({0x00, 0x13}); // line noise before the frame
    dsp.sendTelemetry(body);
    QCOMPARE(ReadTelemetrySerial(port, t), SerialTelemetryResult::Frame);
    // The frame body lands in Telemetry from index 2, so body[17] is byte 19, the S-meter byte.
    QVERIFY(std::equal(body.begin(), body.end(), t.Telemetry.begin() + 2));
    QCOMPARE(int(t.forward()), 99);

    TDspMonitorPanel p;
    p.showTelemetry(t);
    QCOMPARE(p.RzLabel_ss->text(), QString::fromStdString(SmeterText(body[17])));

    // A broken sync drops the frame.
    const auto before = t.Telemetry;
    // After a start character, a wrong following byte counts as a lost sync.
    dsp.sendRaw({'~', 'x', 1, 2, 3});
    QCOMPARE(ReadTelemetrySerial(port, t), SerialTelemetryResult::NoSync);
    // A dropped frame leaves every byte of the record as it was.
    QCOMPARE(t.Telemetry, before);

    // A silent DSP costs one bounded wait, not a hung window.
    QElapsedTimer timer;
    timer.start();
    // With nothing sent, the read returns NoStart after a wait, and the timer bounds that wait
    // below one second.
    QCOMPARE(ReadTelemetrySerial(port, t), SerialTelemetryResult::NoStart);
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));

    // A DSP streaming faster than the poll: each read shows a recent frame and the backlog stays small.
    dsp.streamTelemetry(20);
    // The 400 ms wait lets frames pile up in the port before the read.
    QTest::qWait(400);
    QCOMPARE(ReadTelemetrySerial(port, t), SerialTelemetryResult::Frame);
    // Fewer than 48 bytes may remain buffered after the read.
    QVERIFY2(port.available() < 48, qPrintable(QString::number(port.available())));
    // Streaming stops before stop() so no further frames are written.
    dsp.streamTelemetry(0);
    dsp.stop();
}

// QTEST_MAIN supplies main() with an application object; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestDspMonitor)
#include "test_dsp_monitor.moc"
