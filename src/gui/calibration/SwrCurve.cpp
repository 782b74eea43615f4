/*
 * Plots a calibration in a chart: a scatter series for the entered points, a line series for the
 * normalised table and a two-point line for the live ADC reading, all on the same two value axes.
 * setCalibration and setReading replace series data and then call rescale, which sets the Y range
 * from the data and redraws the reading line up to the new top. The constructor calls rescale
 * once, so an empty chart starts at 0 to 10 W.
 */
#include "calibration/SwrCurve.h"

#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QLineSeries>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace tarnix {

SwrCurve::SwrCurve(QWidget* parent)
    : QWidget(parent), chart_(new QChart), view_(new QChartView(chart_, this)), points_(new QScatterSeries),
      table_(new QLineSeries), live_(new QLineSeries), axisX_(new QValueAxis), axisY_(new QValueAxis) {
    view_->setObjectName("SwrCurveView");
    view_->setAccessibleName("Calibration curve");
    // A picture of the points in the table beside it: nothing to do there from the keyboard.
    view_->setFocusPolicy(Qt::NoFocus);
    view_->viewport()->setFocusPolicy(Qt::NoFocus);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setMinimumSize(380, 300);
    chart_->setTitle("Calibration curve");
    chart_->legend()->setAlignment(Qt::AlignBottom);

    points_->setName("Points as entered");
    points_->setMarkerSize(9);
    points_->setColor(QColor(128, 0, 0));
    table_->setName("Normalised table");
    table_->setColor(QColor(0, 0, 160));
    live_->setName("Live ADC");
    QPen livePen(QColor(0, 160, 0));
    livePen.setWidth(2);
    livePen.setStyle(Qt::DashLine);
    live_->setPen(livePen);

    axisX_->setTitleText("ADC reading");
    axisX_->setRange(0, 1024);
    axisX_->setLabelFormat("%d");
    axisX_->setTickCount(5);
    axisY_->setTitleText("Power (W)");
    axisY_->setLabelFormat("%.0f");
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    // Room for the legend's entries in one row at the font in use: each its marker and its name.
    const QFontMetrics legend(chart_->legend()->font());
    int legendWidth = 0;
    for (QXYSeries* s : std::initializer_list<QXYSeries*>{table_, points_, live_}) {
        chart_->addSeries(s);
        s->attachAxis(axisX_);
        s->attachAxis(axisY_);
        // Each legend entry needs its text plus room for its marker, counted as three line
        // heights.
        legendWidth += legend.horizontalAdvance(s->name()) + 3 * legend.height();
    }
    // This leaves 40 pixels spare beyond the legend, and keeps the 380 minimum set above if that
    // is larger.
    view_->setMinimumWidth(std::max(view_->minimumWidth(), legendWidth + 40));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    rescale();
}

void SwrCurve::setCalibration(const SwrCalRecord& entered, const SwrCalRecord* normalised) {
    QList<QPointF> marks;
    for (size_t i = 0; i < SwrCalPoints; ++i) {
        const SwrCalPoint& p = entered.Points[i];
        // Index 0 always shows, even at zero; other points with both values zero count as unfilled
        // and are left off.
        if (i == 0 || p.Adc != 0 || p.CentiWatts != 0)
            marks.append(QPointF(p.Adc, p.CentiWatts / 100.0));
    }
    points_->replace(marks);
    QList<QPointF> line;
    if (normalised)
        for (const SwrCalPoint& p : normalised->Points)
            line.append(QPointF(p.Adc, p.CentiWatts / 100.0));
    table_->replace(line);
    rescale();
}

void SwrCurve::setReading(int adc) {
    // An unchanged reading skips the rescale.
    if (adc == reading_)
        return;
    reading_ = adc;
    rescale();
}

QList<QPointF> SwrCurve::markers() const {
    return points_->points();
}

QList<QPointF> SwrCurve::line() const {
    return table_->points();
}

void SwrCurve::rescale() {
    double top = 0;
    for (const QXYSeries* s : std::initializer_list<const QXYSeries*>{points_, table_})
        for (const QPointF& p : s->points())
            top = std::max(top, p.y());
    // A round number of watts above the highest point.
    top = top <= 0 ? 10 : top * 1.1;
    // This rounds up to the next multiple of the top's power of ten. A highest point of 150 W
    // gives 165, unit 100 and top 200; no points gives 10, unit 10 and top 10.
    const double unit = std::pow(10.0, std::floor(std::log10(top)));
    top = std::ceil(top / unit) * unit;
    axisY_->setRange(0, top);
    // The X axis widens past 1024 only when the live reading lies beyond it.
    axisX_->setRange(0, std::max(1024, reading_));
    // The reading line spans the whole new Y range, which is why it is rebuilt on every rescale;
    // -1 hides it.
    if (reading_ >= 0)
        live_->replace(QList<QPointF>{QPointF(reading_, 0), QPointF(reading_, top)});
    else
        live_->clear();
}

} // namespace tarnix
