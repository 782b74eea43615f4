#pragma once
// The calibration curve beside the grid: watts against ADC reading, the entered points as markers, the
// normalised table as a line, and the live reading as a vertical line.
#include "calibration/SwrCal.h"

#include <QWidget>

class QChart;
class QChartView;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace tarnix {

class SwrCurve : public QWidget {
    Q_OBJECT
public:
    explicit SwrCurve(QWidget* parent = nullptr);

    // The entered points with data (the zero point and every point with an ADC value or watts), and
    // the normalised table when there is one (nullptr: the points cannot be normalised as they are).
    void setCalibration(const SwrCalRecord& entered, const SwrCalRecord* normalised);
    // The live ADC reading, or -1 for none yet.
    void setReading(int adc);

    // What is drawn, for tests: marker and line points, the reading line's ADC (-1 when hidden).
    QList<QPointF> markers() const;
    QList<QPointF> line() const;
    int reading() const { return reading_; }

private:
    void rescale();

    QChart* chart_;
    QChartView* view_;
    QScatterSeries* points_;
    QLineSeries* table_;
    QLineSeries* live_;
    QValueAxis* axisX_;
    QValueAxis* axisY_;
    int reading_ = -1;
};

} // namespace tarnix
