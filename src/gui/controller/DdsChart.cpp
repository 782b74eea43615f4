/*
 * Gathers the DDS window's meter log and owns its chart window. Each status read adds one sample
 * to Log. The sample combines the status with the last SWR readings that swrRead stored, and an
 * open chart is told the log changed. The chart is created on the first open, is drawn from Log,
 * and is deleted with the feed.
 */
#include "controller/DdsChart.h"

#include "base/WallClock.h"
#include "controller/DdsMeters.h"

#include <algorithm>

namespace tarnix {

TfrmDdsChart::TfrmDdsChart(const MeterLog& log, QWidget* parent)
    : TfrmStripChart(log, "DDS meters over time", "TfrmDdsChart", parent) {
    setObjectName("frmDdsChart");
}

// The feed is a child of the DDS window, so it and its chart go when that window is destroyed.
DdsChartFeed::DdsChartFeed(QWidget* window) : QObject(window), Log(DdsMeterLog()), window_(window) {
    setObjectName("DdsChartFeed");
}

DdsChartFeed::~DdsChartFeed() {
    delete chart_; // it draws from Log
}

// Once a status shows receive, stored readings count as stale, so no sample reuses readings from
// an earlier transmission.
void DdsChartFeed::statusRead(const DdsStatusBlock& block) {
    const DdsStatus s = DecodeDdsStatus(block);
    if (!s.Transmitting)
        haveReadings_ = false;
    Log.add(wallClockMs(), DdsMeterSample(s, last_, haveReadings_));
    if (chart_)
        chart_->logChanged();
}

void DdsChartFeed::swrRead(const SwrReadings& readings, const SwrFullScale& scale) {
    last_ = readings;
    haveReadings_ = true;
    // The power band is reset only when a new positive forward full scale arrives, with its top at
    // a tenth of it and at least 1. For example 1000 gives 0 to 100.
    if (scale.Fwd != fullScale_ && scale.Fwd > 0) {
        fullScale_ = scale.Fwd;
        Log.setBandRange(DdsBandPower, 0, std::max(1.0, scale.Fwd / 10.0));
    }
}

TfrmDdsChart* DdsChartFeed::open() {
    if (!chart_)
        chart_ = new TfrmDdsChart(Log, window_);
    chart_->show();
    chart_->raise();
    chart_->activateWindow();
    return chart_;
}

} // namespace tarnix
