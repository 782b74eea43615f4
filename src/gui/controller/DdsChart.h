#pragma once
// The DDS window's meters over time: the S-meter while receiving; forward, reflected power and SWR while
// transmitting, drawn by the strip chart.
#include "base/MeterLog.h"
#include "controller/DdsStatus.h"
#include "dsp/StripChart.h"

#include <QObject>
#include <QPointer>

namespace tarnix {

class TfrmDdsChart : public TfrmStripChart {
    Q_OBJECT
public:
    TfrmDdsChart(const MeterLog& log, QWidget* parent);
};

// What the DDS window keeps for its chart: the log, a sample from every status it reads (with the last
// SWR readings while transmitting), and the chart window, opened on first use.
class DdsChartFeed : public QObject {
    Q_OBJECT
public:
    explicit DdsChartFeed(QWidget* window);
    ~DdsChartFeed() override;

    void statusRead(const DdsStatusBlock& block);
    void swrRead(const SwrReadings& readings, const SwrFullScale& scale);
    TfrmDdsChart* open();
    TfrmDdsChart* chart() const { return chart_; }

    MeterLog Log;

private:
    QWidget* window_;
    QPointer<TfrmDdsChart> chart_;
    SwrReadings last_{};
    bool haveReadings_ = false; // readings have come since the transmitter was keyed
    uint16_t fullScale_ = 0;
};

} // namespace tarnix
