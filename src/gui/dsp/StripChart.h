#pragma once
// Meters over time: a strip chart of a meter log's channels over the last 1, 5 or 15 minutes, in bands
// of their own scale, with a vertical mark and label at every marked moment (a parameter change), and
// the window around it: span, pause and resume, a check box per channel, and the shown span exported as
// CSV or PNG. The DSP and DDS windows each keep a log and open their chart on it.
#include "base/MeterLog.h"
#include "shell/AccessibleReading.h"

#include <QWidget>

#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace tarnix {

constexpr int StripSpansMinutes[3] = {1, 5, 15};

// Assistive technology reads it as a chart whose value is the newest sample of the first channel shown,
// and whose value text gives the newest sample of every channel shown ("S-meter 64.0 dB, ...").
class TStripChart : public QWidget, public ReadingWidget {
    Q_OBJECT
public:
    explicit TStripChart(const MeterLog& log, QWidget* parent = nullptr);

    void setSpanMinutes(int minutes);
    int spanMinutes() const { return spanMinutes_; }
    // While paused the chart keeps showing the span it showed; the log goes on recording.
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    void setChannelShown(size_t channel, bool shown);
    bool channelShown(size_t channel) const { return shown_.at(channel); }

    // The span shown: from, to in milliseconds since 1970.
    std::pair<long long, long long> shownSpan() const;
    // The marks in the shown span and where their lines are drawn (x in the widget).
    std::vector<std::pair<int, std::string>> visibleMarks() const;
    // The labels above the plot: each stands for one mark in view (its label, shortened where long) or
    // for several close ones ("3 changes"); together they stand for every mark in view, in order. The
    // tool tip over a label or a mark's line gives the time and the whole label of each of its marks.
    struct MarkLabel {
        QRect rect;       // where its text is written
        QString text;     // as written
        int lineFrom = 0; // the lines of its first and last mark
        int lineTo = 0;
        size_t first = 0; // its marks, by index into visibleMarks()
        size_t last = 0;
        QString details; // the tool tip
    };
    std::vector<MarkLabel> markLabels() const;
    // The area the curves are drawn in.
    QRect plotArea() const;

    AccessibleValue accessibleValue() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Chart; }

    QSize sizeHint() const override { return {900, 420}; }
    QSize minimumSizeHint() const override { return {320, 200}; }

public slots:
    // The log has new samples or marks: drawn again unless paused or hidden.
    void logChanged();

protected:
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;

private:
    long long endMs() const;

    const MeterLog& log_;
    int spanMinutes_ = 1;
    bool paused_ = false;
    long long pausedEnd_ = 0;
    std::vector<bool> shown_;
};

// The window: a chart with its controls. The log belongs to the window that feeds it.
class TfrmStripChart : public QWidget {
    Q_OBJECT
public:
    // windowClass: whose help page the Help button opens.
    TfrmStripChart(const MeterLog& log, const QString& title, const char* windowClass,
                   QWidget* parent = nullptr);

    TStripChart* Chart;
    QComboBox* ComboBox_Span;    // "1 minute", "5 minutes", "15 minutes"
    QPushButton* RzBitBtn_Pause; // "Pause" / "Resume"
    QPushButton* RzBitBtn_ExportCsv;
    QPushButton* RzBitBtn_ExportPng;
    QPushButton* RzBitBtn_Help;
    std::vector<QCheckBox*> ChannelBoxes;
    QLabel* RzLabel_Export; // what the last export did

    // The shown span into a file (CSV: MeterLog::csv; PNG: the chart with its legend). False and *error
    // when it cannot be written.
    bool exportCsv(const QString& path, QString* error = nullptr);
    bool exportPng(const QString& path, QString* error = nullptr);
    // The name an export suggests: after the window's title and the shown span's end.
    QString exportFileName(bool png) const;

public slots:
    void logChanged() { Chart->logChanged(); }

private:
    void exportAs(bool png);

    const MeterLog& log_;
    QWidget* picture_; // the chart and its legend: what a PNG shows
};

// The DSP window's meters over time.
class TfrmDspChart : public TfrmStripChart {
    Q_OBJECT
public:
    TfrmDspChart(const MeterLog& log, QWidget* parent);
};

} // namespace tarnix
