// The strip chart drawn as a user sees it: readings taken at the polling rate are joined, and where the
// polls stopped (a long operation of ten seconds) the curve breaks instead of crossing the gap; every
// mark in view is labelled.
#include "base/MeterLog.h"
#include "dsp/StripChart.h"

#include <QCheckBox>
#include <QHelpEvent>
#include <QImage>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include <algorithm>

using namespace tarnix;

class TestStripChart : public QObject {
    Q_OBJECT
private slots:
    void aGapInThePollsIsABreak();
    void exportsNameTheWindowAndShowOnlyTheMetersDrawn();
    void everyMarkInViewIsLabelled();
};

void TestStripChart::aGapInThePollsIsABreak() {
    MeterLog log({{"dB", 0, 100, 1}}, {{"a", "A", 0, 0xff0000, true}});
    // 60 s at the end of a minute's span: readings every 400 ms but for 10 s from 20 s on.
    const long long t0 = 1'800'000'000'000;
    for (long long t = t0; t <= t0 + 60'000; t += 400)
        if (t < t0 + 20'000 || t >= t0 + 30'000)
            log.add(t, {50.0f});
    TStripChart chart(log);
    chart.resize(900, 420);
    const QImage image = chart.grab().toImage();
    const QRect plot = chart.plotArea();
    const auto span = chart.shownSpan();
    const long long from = span.first, to = span.second;
    auto xOf = [&](long long t) {
        return plot.left() + int(double(t - from) * plot.width() / double(to - from));
    };
    // Whether the curve's colour is anywhere in the column of time t.
    auto drawnAt = [&](long long t) {
        const int x = xOf(t);
        for (int y = plot.top(); y <= plot.bottom(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                return true;
        }
        return false;
    };
    QVERIFY(drawnAt(t0 + 10'000));
    QVERIFY(drawnAt(t0 + 40'000));
    for (long long t : {t0 + 21'000, t0 + 25'000, t0 + 29'000})
        QVERIFY2(!drawnAt(t), qPrintable(QString("a line across the gap at %1 s").arg((t - t0) / 1000)));
}

// The PNG's legend names only the meters drawn; the files are named after the window, not its code name.
void TestStripChart::exportsNameTheWindowAndShowOnlyTheMetersDrawn() {
    MeterLog log({{"dB", 0, 100, 1}},
                 {{"a", "Red meter", 0, 0xff0000, true}, {"b", "Blue meter", 0, 0x0000ff, true}});
    for (long long t = 1'800'000'000'000; t <= 1'800'000'030'000; t += 400)
        log.add(t, {40.0f, 60.0f});
    TfrmStripChart w(log, "Vantor DSP meters over time", "TfrmDspChart");
    w.setObjectName("frmDspChart");
    w.resize(1000, 560);
    const QString name = w.exportFileName(false);
    QVERIFY2(name.startsWith("vantor-dsp-meters-over-time-") && name.endsWith(".csv"), qPrintable(name));
    QVERIFY(!name.contains(' ') && !name.contains(':'));
    QVERIFY(w.exportFileName(true).endsWith(".png"));

    QTemporaryDir dir;
    auto bluePixels = [&](const QString& file) {
        QString error;
        if (!w.exportPng(dir.filePath(file), &error))
            return -1;
        const QImage image(dir.filePath(file));
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.blue() > 200 && c.red() < 80 && c.green() < 80;
            }
        return n;
    };
    QVERIFY(bluePixels("both.png") > 0);
    w.ChannelBoxes[1]->setChecked(false);
    QCOMPARE(bluePixels("red-only.png"), 0); // neither its curve nor its box
    QVERIFY(!w.ChannelBoxes[1]->isHidden()); // the window still offers it
}

// Twenty changes in the five-minute view, some of them seconds apart: each is labelled, on its own where
// there is room, else by a label shared with its neighbours whose tool tip names each of them.
void TestStripChart::everyMarkInViewIsLabelled() {
    MeterLog log({{"dB", 0, 100, 1}}, {{"a", "A", 0, 0xff0000, true}});
    const long long t0 = 1'800'000'000'000;
    for (long long t = t0; t <= t0 + 300'000; t += 400)
        log.add(t, {50.0f});
    const long long at[20] = {10,  12,  14,  40,  70,  71,  72,  73,  100, 130,
                              160, 161, 190, 200, 210, 240, 250, 260, 280, 295};
    for (int i = 0; i < 20; ++i)
        log.mark(t0 + at[i] * 1000, QString("%1 AGC decay 1.%2 -> 1.%3")
                                        .arg(i)
                                        .arg(i, 2, 10, QChar('0'))
                                        .arg(i + 1, 2, 10, QChar('0'))
                                        .toStdString());
    TStripChart chart(log);
    chart.setSpanMinutes(5);
    chart.resize(900, 420);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    QCOMPARE(chart.visibleMarks().size(), size_t(20));

    const auto labels = chart.markLabels();
    size_t next = 0, shared = 0;
    for (const auto& l : labels) {
        QCOMPARE(l.first, next);
        next = l.last + 1;
        QVERIFY(chart.rect().contains(l.rect));
        QVERIFY(l.rect.bottom() < chart.plotArea().top());
        if (l.first == l.last) {
            QCOMPARE(l.text.toStdString(), log.marks()[l.first].label);
        } else {
            ++shared;
            QCOMPARE(l.text, QString("%1 changes").arg(l.last - l.first + 1));
        }
        for (const auto& other : labels)
            QVERIFY(&other == &l || other.rect.top() != l.rect.top() || !other.rect.intersects(l.rect));
    }
    QCOMPARE(next, size_t(20));
    QVERIFY(shared > 0 && labels.size() > 3);

    // Each label is written where it says.
    const QImage image = chart.grab().toImage();
    for (const auto& l : labels) {
        int drawn = 0;
        for (int y = l.rect.top(); y <= l.rect.bottom(); ++y)
            for (int x = l.rect.left(); x <= l.rect.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                drawn += c.red() > 150 && c.green() > 60 && c.green() < 130 && c.blue() < 60;
            }
        QVERIFY2(drawn > 10, qPrintable(l.text));
    }

    // A shared label's tool tip names its marks, with their times.
    const auto s =
        std::find_if(labels.begin(), labels.end(), [](const auto& l) { return l.first != l.last; });
    QHelpEvent help(QEvent::ToolTip, s->rect.center(), chart.mapToGlobal(s->rect.center()));
    QApplication::sendEvent(&chart, &help);
    QVERIFY(QToolTip::isVisible());
    for (size_t i = s->first; i <= s->last; ++i)
        QVERIFY2(QToolTip::text().contains(QString::fromStdString(log.marks()[i].label)),
                 qPrintable(QToolTip::text()));
    QCOMPARE(QToolTip::text().count('\n'), int(s->last - s->first));
}

QTEST_MAIN(TestStripChart)
#include "test_strip_chart.moc"
