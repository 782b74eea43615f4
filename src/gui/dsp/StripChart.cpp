/*
 * Draws readings from a MeterLog, which the chart only references, over a window of 1 to 15
 * minutes ending at the last reading, or at a frozen time while paused. Channels are grouped into
 * bands stacked by weight, and each curve is reduced to the first, lowest, highest and last value
 * of each pixel column. Marks in the span become dashed lines, with labels laid out by
 * LayOutMarkLabels in up to three rows above the plot; crowded labels are merged into "N changes",
 * and a tooltip lists them. The window adds a span choice, pause, legend check boxes and CSV/PNG
 * export; the owner must call logChanged when the log grows.
 */
#include "dsp/StripChart.h"

#include "base/Files.h"
#include "base/MarkLabels.h"
#include "base/WallClock.h"
#include "shell/HelpLink.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace tarnix {

namespace {

// The legend grid reuses LeftMargin and RightMargin so its boxes line up with the plot. LeftMargin
// also leaves room for the division values.
constexpr int LeftMargin = 48;
constexpr int RightMargin = 10;
constexpr int BottomMargin = 22;
constexpr int MarkRows = 3;
constexpr int BandGap = 16;
// Mark labels longer than this many pixels are cut short with an ellipsis.
constexpr int MarkLabelWidth = 280;
const QColor MarkColour(0xC0, 0x60, 0x00);

// Unpacks 0xRRGGBB.
QColor colourOf(uint32_t rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Time grid steps by span: every 10 s for a minute, every minute for five, every three for fifteen.
long long gridStepMs(int spanMinutes) {
    return spanMinutes <= 1 ? 10000 : spanMinutes <= 5 ? 60000 : 180000;
}

QString numberText(double v) {
    return QString::number(v, 'g', 4);
}

// Divisions of a band whose steps are whole or half numbers where that can be had (0..125 in steps of 25,
// 1..4 in steps of 1).
int divisionsOf(const MeterBand& b) {
    // Takes the first n among 4, 5, 3, 6, 2 whose step is a multiple of one half. For 0..125, 4
    // gives 31.25, but 5 gives 25. For 1..4, a range of 3, 4 and 5 fail and 3 gives 1. If none
    // fits, 4 is used.
    const double range = b.max - b.min;
    for (int n : {4, 5, 3, 6, 2}) {
        const double twice = 2 * range / n;
        if (std::fabs(twice - std::round(twice)) < 1e-9)
            return n;
    }
    return 4;
}

} // namespace

// One shown flag per channel, seeded from each channel's own default.
TStripChart::TStripChart(const MeterLog& log, QWidget* parent)
    : QWidget(nullptr), log_(log), shown_(log.channels().size()) {
    setObjectName("StripChart");
    setAccessibleName("Meters over time");
    setAttribute(Qt::WA_OpaquePaintEvent);
    for (size_t c = 0; c < shown_.size(); ++c)
        shown_[c] = log.channels()[c].shown;
    adopt(this, parent);
}

// The value and range come from the first shown channel's newest row, or 0 when that is NaN or the
// log is empty. The words list every shown channel that has a number there, as its label, the
// value to one decimal, and its band's label.
AccessibleValue TStripChart::accessibleValue() const {
    AccessibleValue v;
    QStringList words;
    bool first = true;
    const size_t last = log_.size();
    for (size_t c = 0; c < shown_.size(); ++c) {
        if (!shown_[c])
            continue;
        const MeterChannel& ch = log_.channels()[c];
        const MeterBand& band = log_.bands()[static_cast<size_t>(ch.band)];
        const float x = last ? log_.value(last - 1, c) : std::nanf("");
        if (first) {
            v.value = std::isnan(x) ? 0 : x;
            v.minimum = band.min;
            v.maximum = band.max;
            first = false;
        }
        if (!std::isnan(x))
            words << QString("%1 %2 %3")
                         .arg(QString::fromStdString(ch.label))
                         .arg(x, 0, 'f', 1)
                         .arg(QString::fromStdString(band.label));
    }
    v.text = words.isEmpty() ? QString("no readings") : words.join(", ");
    return v;
}

void TStripChart::setSpanMinutes(int minutes) {
    spanMinutes_ = std::clamp(minutes, 1, 15);
    update();
}

void TStripChart::setPaused(bool paused) {
    // The end is frozen only on the change into pause, so a second setPaused(true) does not move
    // it. Resuming returns to the live end.
    if (paused && !paused_)
        pausedEnd_ = endMs();
    paused_ = paused;
    update();
}

void TStripChart::setChannelShown(size_t channel, bool shown) {
    // An index out of range is ignored, but the chart is still repainted.
    if (channel < shown_.size())
        shown_[channel] = shown;
    update();
}

long long TStripChart::endMs() const {
    if (paused_)
        return pausedEnd_;
    // The end follows the last reading, not the clock, so the chart stands still while no readings
    // come. The wall clock is used only before the first reading.
    return log_.size() ? log_.lastTime() : wallClockMs();
}

std::pair<long long, long long> TStripChart::shownSpan() const {
    const long long to = endMs();
    return {to - static_cast<long long>(spanMinutes_) * 60000, to};
}

QRect TStripChart::plotArea() const {
    // Leaves room above the plot for MarkRows rows of label text.
    const int top = 4 + MarkRows * fontMetrics().height();
    return QRect(QPoint(LeftMargin, top), QPoint(width() - RightMargin, height() - BottomMargin));
}

// Uses the same integer mapping as markLabels, so the dashed lines meet their labels exactly. The
// span is at least a minute, so to - from is never zero.
std::vector<std::pair<int, std::string>> TStripChart::visibleMarks() const {
    std::vector<std::pair<int, std::string>> out;
    const auto [from, to] = shownSpan();
    const QRect plot = plotArea();
    for (const MeterMark& m : log_.marks())
        if (m.timeMs >= from && m.timeMs <= to)
            out.emplace_back(plot.left() + static_cast<int>((m.timeMs - from) * plot.width() / (to - from)),
                             m.label);
    return out;
}

std::vector<TStripChart::MarkLabel> TStripChart::markLabels() const {
    const QFontMetrics fm = fontMetrics();
    const auto [from, to] = shownSpan();
    const QRect plot = plotArea();
    std::vector<const MeterMark*> shown;
    std::vector<MarkLabelInput> in;
    std::vector<QString> texts;
    for (const MeterMark& m : log_.marks())
        if (m.timeMs >= from && m.timeMs <= to) {
            shown.push_back(&m);
            // Labels are shortened before they are measured, so the layout uses the width that is
            // actually drawn.
            texts.push_back(fm.elidedText(QString::fromStdString(m.label), Qt::ElideRight, MarkLabelWidth));
            in.push_back({plot.left() + static_cast<int>((m.timeMs - from) * plot.width() / (to - from)),
                          fm.horizontalAdvance(texts.back())});
        }
    auto sharedText = [](size_t n) { return QString("%1 changes").arg(n); };
    // The layout gets MarkRows rows between x 0 and width() - 2, and a way to measure the shared
    // text for any count of merged marks.
    const auto places = LayOutMarkLabels(in, MarkRows, 0, width() - 2,
                                         [&](size_t n) { return fm.horizontalAdvance(sharedText(n)); });
    std::vector<MarkLabel> out;
    for (const MarkLabelPlace& place : places) {
        MarkLabel l;
        l.first = place.first;
        l.last = place.last;
        // A place covering marks 2 to 4 reads "3 changes".
        l.text = place.first == place.last ? texts[place.first] : sharedText(place.last - place.first + 1);
        l.rect = QRect(place.left, 2 + place.row * fm.height(), place.width, fm.height());
        l.lineFrom = in[place.first].x;
        l.lineTo = in[place.last].x;
        QStringList lines;
        for (size_t i = place.first; i <= place.last; ++i)
            lines << QString::fromStdString(localTimeText(shown[i]->timeMs).substr(11, 8)) + "  " +
                         QString::fromStdString(shown[i]->label);
        l.details = lines.join('\n');
        out.push_back(std::move(l));
    }
    return out;
}

// The label layout is worked out again for each tooltip. A hit is the label's rectangle, stretched
// 3 pixels down to take in its underline, or the plot's height within 3 pixels of the label's
// lines. Elsewhere, the tip is hidden and true is returned, so QWidget shows no tooltip of its
// own.
bool TStripChart::event(QEvent* e) {
    if (e->type() != QEvent::ToolTip)
        return QWidget::event(e);
    const QPoint at = static_cast<QHelpEvent*>(e)->pos();
    const QRect plot = plotArea();
    for (const MarkLabel& l : markLabels()) {
        const bool onLabel = l.rect.adjusted(0, 0, 0, 3).contains(at);
        const bool onLines = at.y() >= plot.top() - 2 && at.y() <= plot.bottom() &&
                             at.x() >= l.lineFrom - 3 && at.x() <= l.lineTo + 3;
        if (onLabel || onLines) {
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), l.details, this);
            return true;
        }
    }
    QToolTip::hideText();
    e->ignore();
    return true;
}

void TStripChart::logChanged() {
    // While paused or hidden, there is no repaint and no announcement, so a paused picture stays
    // as it was.
    if (!paused_ && isVisible()) {
        update();
        readingChanged(this, accessibleValue());
    }
}

void TStripChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QRect plot = plotArea();
    // A plot this small gets only the white background.
    if (plot.width() < 10 || plot.height() < 10)
        return;
    const auto shown = shownSpan();
    const long long from = shown.first;
    const long long to = shown.second;
    const double span = static_cast<double>(to - from);
    auto xOf = [&](long long t) { return plot.left() + static_cast<double>(t - from) * plot.width() / span; };
    const QFontMetrics fm = fontMetrics();

    // The bands of the channels shown that have values in the span (the power while receiving has none),
    // stacked by their weights; all bands of the channels shown while there is nothing to show yet.
    const auto& bands = log_.bands();
    const size_t first = log_.lowerBound(from);
    // Starting one row before the span lets a curve enter from the left edge instead of starting
    // at its first point inside the span.
    const size_t begin = first > 0 ? first - 1 : 0;
    std::vector<bool> bandUsed(bands.size(), false), bandShown(bands.size(), false);
    for (size_t c = 0; c < shown_.size(); ++c) {
        if (!shown_[c])
            continue;
        const size_t b = static_cast<size_t>(log_.channels()[c].band);
        bandShown[b] = true;
        // Scanning stops at the first number, which is enough to mark the band used.
        for (size_t i = begin; i < log_.size() && !bandUsed[b] && log_.timeAt(i) <= to; ++i)
            bandUsed[b] = !std::isnan(log_.value(i, c));
    }
    if (std::none_of(bandUsed.begin(), bandUsed.end(), [](bool u) { return u; }))
        bandUsed = bandShown;
    int weights = 0, used = 0;
    for (size_t b = 0; b < bands.size(); ++b)
        if (bandUsed[b]) {
            weights += bands[b].weight;
            ++used;
        }
    std::vector<QRect> bandRect(bands.size());
    // Gaps go only between used bands. With a plot 300 pixels high and weights 1 and 2, room is
    // 284, and the heights are 94 and 189. Rounding down can leave a pixel or two free at the
    // bottom.
    const int room = plot.height() - BandGap * std::max(0, used - 1);
    int y = plot.top();
    for (size_t b = 0; b < bands.size(); ++b) {
        if (!bandUsed[b])
            continue;
        // max(1, weights) avoids a division by zero when every weight is 0.
        const int h = room * bands[b].weight / std::max(1, weights);
        bandRect[b] = QRect(plot.left(), y, plot.width(), h);
        y += h + BandGap;
    }

    // Time grid and its labels.
    const long long step = gridStepMs(spanMinutes_);
    p.setPen(QColor(0xE0, 0xE0, 0xE0));
    // The first grid line falls on the first multiple of step after from.
    for (long long t = (from / step + 1) * step; t <= to; t += step) {
        const int x = static_cast<int>(xOf(t));
        p.setPen(QColor(0xE0, 0xE0, 0xE0));
        p.drawLine(x, plot.top(), x, plot.bottom());
        const QString label = QString::fromStdString(localTimeText(t).substr(11, 8));
        const int half = fm.horizontalAdvance(label) / 2;
        // The line is drawn in any case. The time is left out when it would start more than half a
        // margin left of the plot, or run past the right edge.
        if (x - half < plot.left() - LeftMargin / 2 || x + half > width())
            continue; // no room for its time
        p.setPen(Qt::darkGray);
        p.drawText(x - half, plot.bottom() + fm.ascent() + 4, label);
    }

    // Each band: its frame, four divisions with their values, its unit.
    for (size_t b = 0; b < bands.size(); ++b) {
        if (!bandUsed[b])
            continue;
        const QRect r = bandRect[b];
        const int n = divisionsOf(bands[b]);
        for (int k = 0; k <= n; ++k) {
            // k = 0 is the band's bottom, at min; k = n is its top, at max.
            const int gy = r.bottom() - r.height() * k / n;
            p.setPen(QColor(0xE8, 0xE8, 0xE8));
            p.drawLine(r.left(), gy, r.right(), gy);
            p.setPen(Qt::darkGray);
            const QString v = numberText(bands[b].min + (bands[b].max - bands[b].min) * k / n);
            p.drawText(r.left() - 4 - fm.horizontalAdvance(v), gy + fm.ascent() / 2, v);
        }
        p.setPen(Qt::gray);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(Qt::black);
        p.drawText(r.left() + 4, r.top() + fm.ascent() + 2, QString::fromStdString(bands[b].label));
    }

    // The curves: per pixel column its first, lowest, highest and last value, so that a quarter of an
    // hour costs no more to draw than a minute.
    QVector<QPointF> line;
    for (size_t c = 0; c < shown_.size(); ++c) {
        if (!shown_[c] || !bandUsed[static_cast<size_t>(log_.channels()[c].band)])
            continue;
        const MeterChannel& ch = log_.channels()[c];
        const MeterBand& band = bands[static_cast<size_t>(ch.band)];
        const QRect r = bandRect[static_cast<size_t>(ch.band)];
        // Values outside the band are clamped, so they lie along its edge instead of spilling into
        // the next band.
        const double scale = r.height() / (band.max - band.min);
        auto yOf = [&](float v) {
            return r.bottom() - (std::clamp(static_cast<double>(v), band.min, band.max) - band.min) * scale;
        };
        p.setPen(QPen(colourOf(ch.rgb), 1));
        // Clipping keeps each curve inside its own band.
        p.setClipRect(r);
        line.clear();
        int column = INT_MIN;
        float lo = 0, hi = 0, last = 0;
        int count = 0;
        // A column with one reading adds only its entry point. With more readings, it adds lowest,
        // highest and last at the same x: 5, 9, 2, 4 give 5, 2, 9, 4, a vertical stroke over the
        // whole range that the line leaves from the last value.
        auto endColumn = [&] {
            if (count > 1) {
                line.append(QPointF(column, yOf(lo)));
                line.append(QPointF(column, yOf(hi)));
                line.append(QPointF(column, yOf(last)));
            }
            count = 0;
        };
        // Draws the run collected so far, as a dot when it is a single point. Resetting column
        // makes the next reading start a new run.
        auto flush = [&] {
            endColumn();
            if (line.size() > 1)
                p.drawPolyline(line.constData(), static_cast<int>(line.size()));
            else if (line.size() == 1)
                p.drawPoint(line.front());
            line.clear();
            column = INT_MIN;
        };
        for (size_t i = begin; i < log_.size(); ++i) {
            const long long t = log_.timeAt(i);
            const float v = log_.value(i, c);
            if (log_.gapBefore(i))
                flush(); // no readings in between: a break, not a line across
            if (std::isnan(v)) {
                flush();
            } else {
                const int x = static_cast<int>(xOf(t));
                if (x != column) {
                    endColumn();
                    column = x;
                    line.append(QPointF(x, yOf(v)));
                    lo = hi = v;
                }
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                last = v;
                ++count;
            }
            // Stopping after the first reading past the end lets the line run on to the right
            // edge, where the clip cuts it.
            if (t > to)
                break;
        }
        flush();
    }
    // Marks are drawn across all bands and above the plot, so the band clip must go.
    p.setClipping(false);

    // The marks: a dashed line through every band, and above the plot the labels, each beside its line
    // and underlined up to it (across all its lines where it stands for several), so that a label left of
    // its line is seen to belong to it.
    const auto marks = visibleMarks();
    for (const auto& [x, label] : marks) {
        p.setPen(QPen(MarkColour, 1, Qt::DashLine));
        p.drawLine(x, plot.top() - 2, x, plot.bottom());
    }
    p.setPen(MarkColour);
    for (const MarkLabel& l : markLabels()) {
        const int baseline = l.rect.top() + fm.ascent();
        p.drawText(l.rect.left(), baseline, l.text);
        // The underline reaches from the leftmost of the label and its first line to the rightmost
        // of the label and its last line.
        p.drawLine(std::min(l.rect.left(), l.lineFrom), baseline + 2, std::max(l.rect.right(), l.lineTo),
                   baseline + 2);
    }

    if (log_.size() == 0) {
        p.setPen(Qt::darkGray);
        p.drawText(plot, Qt::AlignCenter, "Waiting for the first reading");
    }
}

// --- the window ------------------------------------------------------------------------------------

TfrmStripChart::TfrmStripChart(const MeterLog& log, const QString& title, const char* windowClass,
                               QWidget* parent)
    : QWidget(parent, Qt::Window), log_(log) {
    setWindowTitle(title);
    auto* top = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    top->addLayout(bar);
    bar->addWidget(new QLabel("Last", this));
    ComboBox_Span = new QComboBox(this);
    ComboBox_Span->setObjectName("ComboBox_Span");
    // Each item carries its span in minutes as data, which the span handler reads.
    for (int m : StripSpansMinutes)
        ComboBox_Span->addItem(m == 1 ? QString("1 minute") : QString("%1 minutes").arg(m), m);
    bar->addWidget(ComboBox_Span);
    RzBitBtn_Pause = new QPushButton("Pause", this);
    RzBitBtn_Pause->setObjectName("RzBitBtn_Pause");
    RzBitBtn_Pause->setCheckable(true);
    RzBitBtn_ExportCsv = new QPushButton("Export CSV...", this);
    RzBitBtn_ExportCsv->setObjectName("RzBitBtn_ExportCsv");
    RzBitBtn_ExportPng = new QPushButton("Export PNG...", this);
    RzBitBtn_ExportPng->setObjectName("RzBitBtn_ExportPng");
    bar->addWidget(RzBitBtn_Pause);
    bar->addWidget(RzBitBtn_ExportCsv);
    bar->addWidget(RzBitBtn_ExportPng);
    RzLabel_Export = new QLabel(this);
    RzLabel_Export->setObjectName("RzLabel_Export");
    bar->addWidget(RzLabel_Export, 1);
    RzBitBtn_Help = new QPushButton("Help", this);
    RzBitBtn_Help->setObjectName("RzBitBtn_Help");
    BindHelpButton(RzBitBtn_Help, windowClass);
    bar->addWidget(RzBitBtn_Help);

    // The chart and legend share one widget so the PNG grab includes the legend. The white palette
    // gives the grab a white background.
    picture_ = new QWidget(this);
    picture_->setObjectName("StripChartPicture");
    picture_->setAutoFillBackground(true);
    QPalette white = picture_->palette();
    white.setColor(QPalette::Window, Qt::white);
    picture_->setPalette(white);
    auto* pic = new QVBoxLayout(picture_);
    pic->setContentsMargins(0, 0, 0, 4);
    Chart = new TStripChart(log, picture_);
    pic->addWidget(Chart, 1);
    auto* legend = new QGridLayout;
    legend->setContentsMargins(LeftMargin, 0, RightMargin, 0);
    legend->setVerticalSpacing(0);
    const auto& channels = log.channels();
    for (size_t c = 0; c < channels.size(); ++c) {
        auto* box = new QCheckBox(QString::fromStdString(channels[c].label), picture_);
        box->setObjectName(QString("RzChBox_") + QString::fromStdString(channels[c].key));
        box->setChecked(channels[c].shown);
        box->setStyleSheet(QString("QCheckBox { color: %1; }").arg(colourOf(channels[c].rgb).name()));
        // Each box carries its channel index c, matching the chart's shown_ order.
        connect(box, &QCheckBox::toggled, this, [this, c](bool on) { Chart->setChannelShown(c, on); });
        // Four boxes per row: channel 5 goes to row 1, column 1.
        legend->addWidget(box, static_cast<int>(c / 4), static_cast<int>(c % 4));
        ChannelBoxes.push_back(box);
    }
    pic->addLayout(legend);
    top->addWidget(picture_, 1);

    connect(ComboBox_Span, &QComboBox::currentIndexChanged, this,
            [this](int i) { Chart->setSpanMinutes(ComboBox_Span->itemData(i).toInt()); });
    connect(RzBitBtn_Pause, &QPushButton::toggled, this, [this](bool on) {
        Chart->setPaused(on);
        RzBitBtn_Pause->setText(on ? "Resume" : "Pause");
    });
    connect(RzBitBtn_ExportCsv, &QPushButton::clicked, this, [this] { exportAs(false); });
    connect(RzBitBtn_ExportPng, &QPushButton::clicked, this, [this] { exportAs(true); });
    resize(1000, 560);
}

// Writes the log's CSV for the span on screen, frozen while paused. error may be null; when given,
// it receives writeFileAtomic's reason on failure.
bool TfrmStripChart::exportCsv(const QString& path, QString* error) {
    const auto [from, to] = Chart->shownSpan();
    std::string why;
    if (!writeFileAtomic(path.toStdString(), log_.csv(from, to), &why)) {
        if (error)
            *error = QString::fromStdString(why);
        return false;
    }
    return true;
}

bool TfrmStripChart::exportPng(const QString& path, QString* error) {
    // The legend of the picture names only the meters drawn: the boxes of the others are left out
    // while it is taken.
    std::vector<QCheckBox*> hidden;
    // Only boxes hidden here are shown again afterwards, so a box hidden elsewhere stays hidden.
    for (QCheckBox* box : ChannelBoxes)
        if (!box->isChecked() && !box->isHidden()) {
            box->hide();
            hidden.push_back(box);
        }
    // Activating the layout now lets the grab see the legend without the hidden boxes, before the
    // event loop runs.
    picture_->layout()->activate();
    const QPixmap picture = picture_->grab();
    for (QCheckBox* box : hidden)
        box->show();
    // The picture is encoded into memory first, so the file itself is written only through
    // writeFileAtomic.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) {
        if (error)
            *error = "the picture could not be made";
        return false;
    }
    std::string why;
    if (!writeFileAtomic(path.toStdString(), std::string_view(bytes.constData(), bytes.size()), &why)) {
        if (error)
            *error = QString::fromStdString(why);
        return false;
    }
    return true;
}

QString TfrmStripChart::exportFileName(bool png) const {
    // After the window's title ("Vantor DSP meters over time": vantor-dsp-meters-over-time-...), with
    // the end of the shown span.
    QString stem;
    // Lower-cases the title and turns each run of other characters into one hyphen, never a
    // leading one: "Meters over time" gives "meters-over-time-".
    for (const QChar c : windowTitle().toLower())
        if (c.isLetterOrNumber())
            stem += c;
        else if (!stem.isEmpty() && !stem.endsWith('-'))
            stem += '-';
    if (!stem.endsWith('-'))
        stem += '-';
    // The stamp is the first 19 characters of localTimeText for the span's end, with spaces turned
    // into hyphens and colons removed.
    const QString stamp = QString::fromStdString(localTimeText(Chart->shownSpan().second))
                              .left(19)
                              .replace(' ', '-')
                              .remove(':');
    return stem + stamp + (png ? ".png" : ".csv");
}

void TfrmStripChart::exportAs(bool png) {
    const QString suggested = QDir::homePath() + "/" + exportFileName(png);
    const QString path =
        QFileDialog::getSaveFileName(this, png ? "Export the chart as PNG" : "Export the shown span as CSV",
                                     suggested, png ? "PNG pictures (*.png)" : "CSV files (*.csv)");
    // A cancelled dialog changes nothing, and the label keeps its last result.
    if (path.isEmpty())
        return;
    QString error;
    const bool ok = png ? exportPng(path, &error) : exportCsv(path, &error);
    RzLabel_Export->setStyleSheet(ok ? QString() : QString("color: red;"));
    RzLabel_Export->setText(ok ? "Written: " + path : "Not written: " + error);
}

TfrmDspChart::TfrmDspChart(const MeterLog& log, QWidget* parent)
    : TfrmStripChart(log, "Vantor DSP meters over time", "TfrmDspChart", parent) {
    setObjectName("frmDspChart");
}

} // namespace tarnix
