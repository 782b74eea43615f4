/*
 * Front panel of the DDS/CAT transceiver as an MDI child: two VFO panels, a column of buttons, a
 * tuning-rate group and the meters. Control holds the radio state; the widgets pass presses,
 * tuning and typed frequencies to it, and the view is redrawn from the status it decodes.
 * Timer_freq ticks Control, and the registry's slot operations call PollDdsStatus, SendDdsButton
 * and the SWR reads on the window that frmDDS points at. A close is delayed: closeEvent stops the
 * timers, and Timer_Close later leads to CloseNow, which really closes the window.
 */
#include "controller/UfrmDDS.h"

#include "base/MeterWords.h"
#include "base/Pacer.h"
#include "controller/DdsChart.h"
#include "dsp/SegmentMeter.h"
#include "link/UUsb.h"
#include "shell/AppContext.h"
#include "shell/WindowRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <optional>
#include <vector>

namespace tarnix {

// The single DDS window, or null. It is set in the constructor and cleared in CloseNow and the
// destructor, and Open and every slot operation reach the window through it.
TfrmDDS* frmDDS = nullptr;

namespace {

// The indexes matter elsewhere: VFO 0 is A, and the mode and colour orders must match the
// DdsButton offsets that modeAsked and connectControls add to LsbA and GreenA.
const char* const VfoLetter[2] = {"A", "B"};
const char* const ModeNames[4] = {"LSB", "USB", "CWL", "CWH"};
const char* const ColourNames[3] = {"Green", "Yellow", "Red"};

// Gives the colour as "#rrggbb" for use in style sheets.
QString css(const DdsRgb& c) {
    return QColor(c.r, c.g, c.b).name();
}

// A button's caption, face and font; nothing is touched that already shows so (the redraw comes ten
// times a second, and a new style sheet is costly).
void applyLook(QPushButton* b, const DdsButtonLook& l) {
    // An empty caption leaves the button's current text alone.
    if (!l.caption.empty())
        b->setText(QString::fromStdString(l.caption));
    QString sheet =
        QString("QPushButton { color: %1; font-weight: %2;").arg(css(l.font), l.bold ? "bold" : "normal");
    if (l.face)
        sheet += QString(" background-color: %1; border: 1px solid #808080; padding: 3px;").arg(css(*l.face));
    sheet += " }";
    if (b->styleSheet() != sheet)
        b->setStyleSheet(sheet);
}

void setFace(QPushButton* b, const DdsRgb& face) {
    const QString sheet = QString("QPushButton { background-color: %1; color: black; font-weight: bold; "
                                  "border: 1px solid #404040; padding: 3px; }")
                              .arg(css(face));
    if (b->styleSheet() != sheet)
        b->setStyleSheet(sheet);
}

void setVisibleIfChanged(QWidget* w, bool visible) {
    // Compares the widget's own visibility flag, not whether the window is on screen, so a hidden
    // window does not make each redraw call setVisible again.
    if (w->isVisibleTo(w->parentWidget()) != visible)
        w->setVisible(visible);
}

// Not auto-default, so Enter never presses these buttons. Tab focus only, so a click does not take
// the focus from a VFO display whose keys tune.
QPushButton* makeButton(QWidget* parent, const QString& name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// The VFO display's look: its colour, and a frame while it has the focus.
QString vfoSheet(const DdsRgb& font) {
    return QString("QLabel { background-color: black; color: %1; padding: 4px; border: 2px solid black; }"
                   " QLabel:focus { border: 2px dashed white; }")
        .arg(css(font));
}

// Each group is a segment count with its colour. For example the S-meter's 18 yellow and 12 cyan
// make the 30 segments that its tick positions assume.
SegmentMeter* makeMeter(QWidget* parent, const QString& name, const QString& spoken,
                        const QVector<QPair<int, QColor>>& groups) {
    auto* m = new SegmentMeter(parent);
    m->setObjectName(name);
    m->setAccessibleName(spoken);
    m->setSegmentGroups(groups);
    m->setMinimumWidth(240);
    return m;
}

// The tick labels under a meter, each centred where its value lies along the meter (a fraction of
// its length; labels at the ends stay inside).
class TickRow : public QWidget {
public:
    // The row has a fixed height and takes whatever width its meter gets.
    explicit TickRow(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // at is a fraction of the row's width, 0 at the left end and 1 at the right end.
    QLabel* add(const QString& text, double at, const QString& name = {}) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        ticks_.push_back({l, at});
        return l;
    }
    QSize sizeHint() const override { return {120, fontMetrics().height() + 2}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void showEvent(QShowEvent*) override { place(); }
    bool event(QEvent* e) override {
        // A tick's text changed (another full scale): centre it again.
        if (e->type() == QEvent::LayoutRequest)
            place();
        return QWidget::event(e);
    }

private:
    void place() {
        for (const auto& [label, at] : ticks_) {
            label->adjustSize();
            const int w = label->width();
            // Centres the label on its point, clamped inside the row. For example, a 240 px row
            // with at = 1/3 and a 30 px label gives x = 80 − 15 = 65. With at = 1 the result is
            // 225, clamped to 210. The max with 0 keeps the range valid when the row is narrower
            // than the label.
            const int x = std::clamp(static_cast<int>(at * width()) - w / 2, 0, std::max(0, width() - w));
            label->move(x, 0);
        }
    }
    std::vector<std::pair<QLabel*, double>> ticks_;
};

// The three tick labels of a forward or reflected meter: a third, two thirds and all of full scale.
TickRow* powerTicks(QWidget* parent, std::array<QLabel*, 3>& ticks, const QString& name) {
    // Ticks go at 1/3, 2/3 and 1 and are named, for example, RzLabel_FwdTick1 to 3. Their texts
    // stay empty until showSwrScale fills them.
    auto* row = new TickRow(parent);
    for (size_t i = 0; i < ticks.size(); ++i)
        ticks[i] = row->add({}, static_cast<double>(i + 1) / 3, QString("%1%2").arg(name).arg(i + 1));
    return row;
}

} // namespace

// --- spin buttons ---------------------------------------------------------------------------------

DdsSpinButtons::DdsSpinButtons(const QString& name, bool vertical, QWidget* parent) : QWidget(parent) {
    // A pair of arrow buttons, stacked or side by side, whose clicks come out as downClicked and
    // upClicked.
    setObjectName(name);
    QBoxLayout* l = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(this)) : new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    Down = new QToolButton(this);
    Up = new QToolButton(this);
    Down->setObjectName(name + "_Down");
    Up->setObjectName(name + "_Up");
    Down->setArrowType(vertical ? Qt::DownArrow : Qt::LeftArrow);
    Up->setArrowType(vertical ? Qt::UpArrow : Qt::RightArrow);
    for (QToolButton* b : {Down, Up}) {
        // Holding a button repeats its click, so a held arrow keeps tuning or stepping.
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::TabFocus);
    }
    // Vertical puts Up above Down; horizontal puts Down on the left.
    if (vertical) {
        l->addWidget(Up);
        l->addWidget(Down);
    } else {
        l->addWidget(Down);
        l->addWidget(Up);
    }
    connect(Down, &QToolButton::clicked, this, &DdsSpinButtons::downClicked);
    connect(Up, &QToolButton::clicked, this, &DdsSpinButtons::upClicked);
}

// --- VFO display ----------------------------------------------------------------------------------

DdsVfoDisplay::DdsVfoDisplay(const QString& vfoName, QWidget* parent) : QLabel(nullptr) {
    // StrongFocus lets a click or Tab focus the display; the window's event filter tunes by keys
    // only while the display itself is the watched widget.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(vfoName + " frequency");
    setAccessibleDescription("Up and Down tune by the tuning rate, Page Up and Page Down by ten times it; "
                             "digits then Enter type a frequency, Escape cancels; Space selects the VFO");
    adopt(this, parent);
}

// nullopt is passed while the frequency is unknown or while an entry is being typed. Every call
// reports the reading again.
void DdsVfoDisplay::setFrequency(std::optional<int32_t> hz) {
    hz_ = hz;
    readingChanged(this, accessibleValue());
}

AccessibleValue DdsVfoDisplay::accessibleValue() const {
    // While an entry runs, what has been typed.
    const QString shown = text().trimmed();
    // The value falls back to 0 when unknown, within 0 to DdsEntryHighestHz. " Hz" is added only
    // to a known frequency, never to typed digits.
    return {double(hz_.value_or(0)), 0, double(DdsEntryHighestHz), hz_ ? shown + " Hz" : shown};
}

// --- the window -----------------------------------------------------------------------------------

TfrmDDS::TfrmDDS(AppContext& ctx, QWidget* parent)
    : QWidget(parent), Control(ctx.scheduler(), ctx.route), Timer_freq(new QTimer(this)),
      Timer_Close(new QTimer(this)), ctx_(ctx), linkWatch_(new QTimer(this)) {
    // The global is set before anything else, so Open and the slot operations can find this window
    // as soon as it exists.
    frmDDS = this;
    setObjectName("frmDDS");
    setWindowTitle("DDS / CAT transceiver control");
    buildControls();
    connectControls();

    // Creation: the SWR meters hidden, the S-meter at 0, no transmitting, no entry, light colour
    // buttons (showUnknown, below), tuning rate 10 Hz, the meters' full scales asked for (route "U").
    RzPanel_SWR->setVisible(false);
    RzMeter_Smeter->setValue(0);
    StepItems[0]->setChecked(true);
    Control.SelectStep(0);
    Control.Open();
    // Until the controller tells its scales.
    showSwrScale(DdsDefaultFullScale);

    // Typed digits reach the window whichever control has the focus.
    qApp->installEventFilter(this);

    // Timer_freq repeats every DdsPollMs; Timer_Close fires once, 2300 ms after a close request.
    Timer_freq->setInterval(DdsPollMs);
    Timer_Close->setInterval(2300);
    Timer_Close->setSingleShot(true);
    connect(Timer_freq, &QTimer::timeout, this, &TfrmDDS::Timer_freqTimer);
    connect(Timer_Close, &QTimer::timeout, this, &TfrmDDS::Timer_CloseTimer);
    Timer_freq->start();
    // This shared flag mirrors whether Timer_freq runs. syncPollTimer, closeEvent, CloseNow and
    // the destructor keep it matching.
    ctx_.ddsStatus().pollerRunning = true;

    // Nothing is known until the first status; the window watches the link also while its poll
    // waits for a button's answer.
    showUnknown();
    // The link is watched every 250 ms on a separate timer, so a change is seen even while
    // syncPollTimer has stopped Timer_freq.
    linkWatch_->setInterval(250);
    connect(linkWatch_, &QTimer::timeout, this, &TfrmDDS::followLink);
    linkWatch_->start();
}

// The global is cleared only if it still points here; after Open's CloseNow a fresh window may
// already own it while this one is being deleted.
TfrmDDS::~TfrmDDS() {
    ctx_.ddsStatus().pollerRunning = false;
    if (frmDDS == this)
        frmDDS = nullptr;
}

void TfrmDDS::buildControls() {
    Timer_freq->setObjectName("Timer_freq");
    Timer_Close->setObjectName("Timer_Close");
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(6, 6, 6, 6);
    // The front panel never shrinks below what its controls need (the MDI child follows).
    top->setSizeConstraint(QLayout::SetMinimumSize);
    auto* row = new QHBoxLayout;
    // The VFO panels take the spare width; the button column keeps its own size.
    row->addWidget(buildVfo(DdsVfoA), 1);
    row->addWidget(buildMiddle());
    row->addWidget(buildVfo(DdsVfoB), 1);
    top->addLayout(row);

    auto* bottom = new QHBoxLayout;
    RzRG_Step = new QGroupBox("Tuning rate", this);
    RzRG_Step->setObjectName("RzRG_Step");
    auto* steps = new QVBoxLayout(RzRG_Step);
    const char* const stepTexts[4] = {"10Hz", "100Hz", "1kHz", "10kHz"};
    for (size_t i = 0; i < StepItems.size(); ++i) {
        StepItems[i] = new QRadioButton(stepTexts[i], RzRG_Step);
        StepItems[i]->setObjectName(QString("RzRG_Step_%1").arg(i));
        steps->addWidget(StepItems[i]);
    }
    bottom->addWidget(RzRG_Step);
    bottom->addWidget(buildMeters(), 1);
    top->addLayout(bottom);
    top->addStretch(1);

    // The built captions of the buttons that the status rewrites, so showUnknown can put them
    // back.
    for (QPushButton* b : {RzBitBtn_Filter[0], RzBitBtn_Filter[1], RzBitBtn_IP3[0], RzBitBtn_IP3[1],
                           RzBitBtn_RIT, RzBitBtn_XIT, RzBitBtn_Split, RzBitBtn_DNR, RzBitBtn_Atten})
        madeCaptions_.emplace_back(b, b->text());
}

// Builds VFO vfo's panel (0 for A, 1 for B), filling that index of every per-VFO array, with a
// heading, display, modes, filter and IP3, colours and band in grid rows 0 to 5.
QWidget* TfrmDDS::buildVfo(int vfo) {
    const size_t v = static_cast<size_t>(vfo);
    const QString x = VfoLetter[v];
    auto* box = new QGroupBox(this);
    box->setObjectName("RzGroupBox_VFO" + x);
    RzGroupBox_VFO[v] = box;
    auto* grid = new QGridLayout(box);

    RzLabel_Caption[v] = new QLabel(x, box);
    RzLabel_Caption[v]->setObjectName("RzLabel_Caption" + x);
    QFont big = RzLabel_Caption[v]->font();
    big.setPointSize(16);
    big.setBold(true);
    RzLabel_Caption[v]->setFont(big);
    RzBitBtn_Transmit[v] = makeButton(box, "RzBitBtn_Transmit" + x, "Transmit");
    RzBitBtn_Transmit[v]->setStyleSheet(
        "QPushButton { background-color: #ff0000; color: white; font-weight: bold; "
        "border: 1px solid #800000; padding: 2px; }");
    // The transmit mark is kept out of the tab order.
    RzBitBtn_Transmit[v]->setFocusPolicy(Qt::NoFocus);
    // The mark keeps its room while hidden, so both VFOs stay level.
    QSizePolicy keep = RzBitBtn_Transmit[v]->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    RzBitBtn_Transmit[v]->setSizePolicy(keep);
    RzBitBtn_Transmit[v]->setVisible(false);
    auto* head = new QHBoxLayout;
    head->addWidget(RzLabel_Caption[v]);
    head->addStretch(1);
    head->addWidget(RzBitBtn_Transmit[v]);
    grid->addLayout(head, 0, 0, 1, 4);

    box->setAccessibleName("VFO " + x);
    RzLabel_VFO[v] = new DdsVfoDisplay("VFO " + x, box);
    RzLabel_VFO[v]->setObjectName("RzLabel_VFO" + x);
    RzLabel_VFO[v]->setText(QString::fromStdString(DdsFrequencyText(0)));
    RzLabel_VFO[v]->setStyleSheet(vfoSheet(vfo == DdsVfoA ? DdsActiveVfoFont : DdsOtherVfoFont));
    QFont digits("Monospace");
    digits.setStyleHint(QFont::TypeWriter);
    digits.setPointSize(22);
    digits.setBold(true);
    RzLabel_VFO[v]->setFont(digits);
    // The width is the widest frequency text plus 12 px: 4 px of padding and a 2 px border on each
    // side, from vfoSheet.
    RzLabel_VFO[v]->setMinimumWidth(QFontMetrics(digits).horizontalAdvance(" 888.888.888") + 12);
    RzLabel_VFO[v]->setToolTip("Right click (or, focused, just type) and eight digits (Hz), or fewer and "
                               "Enter, to tune; Esc cancels. Focused: Up/Down, Page Up/Down tune");
    RzSpin_VFO[v] = new DdsSpinButtons("RzSpin_VFO" + x, true, box);
    RzSpin_VFO[v]->Down->setAccessibleName("VFO " + x + " down");
    RzSpin_VFO[v]->Up->setAccessibleName("VFO " + x + " up");
    grid->addWidget(RzLabel_VFO[v], 1, 0, 1, 3);
    grid->addWidget(RzSpin_VFO[v], 1, 3);

    auto* modes = new QHBoxLayout;
    for (size_t m = 0; m < 4; ++m) {
        auto* c = new QCheckBox(ModeNames[m], box);
        // Each box gets a name such as RzChBx_LSB_A.
        c->setObjectName(QString("RzChBx_%1_%2").arg(ModeNames[m], x));
        // Space asks the controller for the mode, as a click does (the box shows what it says).
        c->setFocusPolicy(Qt::TabFocus);
        c->setAccessibleName(QString("VFO %1 %2").arg(x, ModeNames[m]));
        RzChBx_Mode[v][m] = c;
        modes->addWidget(c);
    }
    grid->addLayout(modes, 2, 0, 1, 4);

    RzBitBtn_Filter[v] = makeButton(box, "RzBitBtn_Filter" + x, "Wide");
    RzBitBtn_IP3[v] = makeButton(box, "RzBitBtn_IP3" + x, "Best IP3");
    grid->addWidget(RzBitBtn_Filter[v], 3, 0);
    grid->addWidget(RzBitBtn_IP3[v], 3, 1, 1, 2);

    auto* colours = new QHBoxLayout;
    for (size_t k = 0; k < 3; ++k) {
        // Buttons are named, for example, RzBitBtn_Green_A, and listed in the same order as the
        // DdsButton colour offsets.
        RzBitBtn_Colour[v][k] =
            makeButton(box, QString("RzBitBtn_%1_%2").arg(ColourNames[k], x), ColourNames[k]);
        RzBitBtn_Colour[v][k]->setAccessibleName(QString("VFO %1 %2 parameters").arg(x, ColourNames[k]));
        colours->addWidget(RzBitBtn_Colour[v][k]);
    }
    grid->addLayout(colours, 4, 0, 1, 4);

    auto* band = new QHBoxLayout;
    auto* bandCaption = new QLabel("Band", box);
    RzSpinButtons_Band[v] = new DdsSpinButtons("RzSpinButtons_Band" + x, false, box);
    RzSpinButtons_Band[v]->Down->setAccessibleName("VFO " + x + " band down");
    RzSpinButtons_Band[v]->Up->setAccessibleName("VFO " + x + " band up");
    RzLabel_Band[v] = new QLabel(box);
    RzLabel_Band[v]->setObjectName("RzLabel_Band" + x);
    RzLabel_Band[v]->setMinimumWidth(36);
    RzLabel_Band[v]->setAlignment(Qt::AlignCenter);
    QFont bandFont = RzLabel_Band[v]->font();
    bandFont.setBold(true);
    RzLabel_Band[v]->setFont(bandFont);
    band->addWidget(bandCaption);
    band->addWidget(RzSpinButtons_Band[v]);
    band->addWidget(RzLabel_Band[v]);
    band->addWidget(new QLabel("m", box));
    band->addStretch(1);
    grid->addLayout(band, 5, 0, 1, 4);
    return box;
}

// Holds the centre button column; buttonsPanel_ lets enableControls switch the whole column at
// once.
QWidget* TfrmDDS::buildMiddle() {
    auto* w = new QWidget(this);
    w->setObjectName("RzPanel_Buttons");
    buttonsPanel_ = w;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    RzBitBtn_RIT = makeButton(w, "RzBitBtn_RIT", "RIT off");
    RzBitBtn_XIT = makeButton(w, "RzBitBtn_XIT", "XIT off");
    RzBitBtn_Split = makeButton(w, "RzBitBtn_Split", "Split off");
    RzBitBtn_ABswap = makeButton(w, "RzBitBtn_ABswap", "A <> B");
    RzBitBtn_AtoB = makeButton(w, "RzBitBtn_AtoB", "A > B");
    RzBitBtn_BtoA = makeButton(w, "RzBitBtn_BtoA", "B > A");
    RzBitBtn_DNR = makeButton(w, "RzBitBtn_DNR", "NR TK");
    RzBitBtn_Atten = makeButton(w, "RzBitBtn_Atten", "Atten");
    RzBitBtn_MOX = makeButton(w, "RzBitBtn_MOX", "MOX");
    RzBitBtn_MOX->setMinimumHeight(36);
    for (QPushButton* b : {RzBitBtn_RIT, RzBitBtn_XIT, RzBitBtn_Split, RzBitBtn_ABswap, RzBitBtn_AtoB,
                           RzBitBtn_BtoA, RzBitBtn_DNR, RzBitBtn_Atten}) {
        b->setMinimumWidth(90);
        l->addWidget(b);
    }
    l->addSpacing(8);
    l->addWidget(RzBitBtn_MOX);
    l->addStretch(1);
    return w;
}

QWidget* TfrmDDS::buildMeters() {
    // The S-meter, the transmit meters and the no-link text share one place, as large as the largest
    // needs: keying the transmitter or losing the link never changes the window's size.
    auto* w = new QWidget(this);
    w->setObjectName("RzPanel_Meters");
    auto* l = new QGridLayout(w);
    l->setContentsMargins(0, 0, 0, 0);

    RzPanel_Smeter = new QGroupBox("S-meter", w);
    RzPanel_Smeter->setObjectName("RzPanel_Smeter");
    auto* s = new QVBoxLayout(RzPanel_Smeter);
    RzMeter_Smeter =
        makeMeter(RzPanel_Smeter, "RzMeter_Smeter", "S-meter", {{18, Qt::yellow}, {12, Qt::cyan}});
    auto* sRow = new QHBoxLayout;
    sRow->addWidget(RzMeter_Smeter, 1);
    RzLabel_SmeterText = new QLabel(RzPanel_Smeter);
    RzLabel_SmeterText->setObjectName("RzLabel_SmeterText");
    RzLabel_SmeterText->setMinimumWidth(
        RzLabel_SmeterText->fontMetrics().horizontalAdvance("S9 plus 200 dB"));
    sRow->addWidget(RzLabel_SmeterText);
    s->addLayout(sRow);
    // Two segments an S unit up to S9 (segment 18), then one every 5 dB.
    auto* sTicks = new TickRow(RzPanel_Smeter);
    // Each tick's position is its segment divided by 30. For example S1 sits at 2/30, S9 at 18/30
    // = 0.6, and +60 at the right end.
    const std::pair<const char*, int> sUnits[] = {{"1", 2},  {"3", 6},    {"5", 10},   {"7", 14},
                                                  {"9", 18}, {"+20", 22}, {"+40", 26}, {"+60", 30}};
    for (auto [text, segment] : sUnits)
        sTicks->add(text, segment / 30.0);
    s->addWidget(sTicks);
    l->addWidget(RzPanel_Smeter, 0, 0, Qt::AlignTop);

    RzPanel_SWR = new QGroupBox("Forward / reflected power (W), SWR", w);
    RzPanel_SWR->setObjectName("RzPanel_SWR");
    auto* g = new QGridLayout(RzPanel_SWR);
    // Each power meter has 20 + 5 + 5 = 30 segments.
    const QVector<QPair<int, QColor>> power = {{20, Qt::green}, {5, Qt::yellow}, {5, Qt::red}};
    RzMeter_Fwd = makeMeter(RzPanel_SWR, "RzMeter_Fwd", "Forward power", power);
    RzMeter_Ref = makeMeter(RzPanel_SWR, "RzMeter_Ref", "Reflected power", power);
    RzMeter_SWR =
        makeMeter(RzPanel_SWR, "RzMeter_SWR", "SWR", {{10, Qt::green}, {10, Qt::yellow}, {10, Qt::red}});
    g->addWidget(new QLabel("Fwd", RzPanel_SWR), 0, 0);
    g->addWidget(RzMeter_Fwd, 0, 1);
    g->addWidget(powerTicks(RzPanel_SWR, FwdTicks, "RzLabel_FwdTick"), 1, 1);
    g->addWidget(new QLabel("Ref", RzPanel_SWR), 2, 0);
    g->addWidget(RzMeter_Ref, 2, 1);
    g->addWidget(powerTicks(RzPanel_SWR, RefTicks, "RzLabel_RefTick"), 3, 1);
    g->addWidget(new QLabel("SWR", RzPanel_SWR), 4, 0);
    g->addWidget(RzMeter_SWR, 4, 1);
    // 1, 2, 3, 4 at 0, 10, 20 and 30 segments.
    auto* swrTicks = new TickRow(RzPanel_SWR);
    // The four SWR ticks sit at 0, 1/3, 2/3 and 1 of the width.
    for (size_t i = 0; i < DdsSwrTickLabels.size(); ++i)
        swrTicks->add(DdsSwrTickLabels[i], static_cast<double>(i) / 3,
                      QString("RzLabel_SwrTick%1").arg(i + 1));
    g->addWidget(swrTicks, 5, 1);
    // The SWR panel shares cell (0, 0) with the S-meter panel and the no-link label; only one of
    // them is shown at a time.
    l->addWidget(RzPanel_SWR, 0, 0);
    for (QWidget* panel : {static_cast<QWidget*>(RzPanel_Smeter), static_cast<QWidget*>(RzPanel_SWR)}) {
        QSizePolicy keep = panel->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        panel->setSizePolicy(keep);
    }

    RzLabel_NoLink = new QLabel(DdsNoLinkText, this);
    RzLabel_NoLink->setObjectName("RzLabel_NoLink");
    RzLabel_NoLink->setStyleSheet("color: red;");
    RzLabel_NoLink->setWordWrap(true);
    RzLabel_NoLink->setAlignment(Qt::AlignCenter);
    RzLabel_NoLink->setVisible(false);
    l->addWidget(RzLabel_NoLink, 0, 0);

    // The feed is a child of this window, so the chart log and its window go with it.
    ChartFeed = new DdsChartFeed(this);
    RzBitBtn_Chart = new QPushButton("Meters over time", w);
    RzBitBtn_Chart->setObjectName("RzBitBtn_Chart");
    connect(RzBitBtn_Chart, &QPushButton::clicked, ChartFeed, &DdsChartFeed::open);
    l->addWidget(RzBitBtn_Chart, 1, 0, Qt::AlignLeft);
    return w;
}

void TfrmDDS::connectControls() {
    for (int v = 0; v < 2; ++v) {
        const size_t i = static_cast<size_t>(v);
        const bool a = v == DdsVfoA;
        // One click tunes by one step of the current tuning rate.
        connect(RzSpin_VFO[i], &DdsSpinButtons::downClicked, this, [this, v] { tune(v, -1); });
        connect(RzSpin_VFO[i], &DdsSpinButtons::upClicked, this, [this, v] { tune(v, +1); });
        connect(RzSpinButtons_Band[i], &DdsSpinButtons::downClicked, this,
                [this, a] { button(a ? DdsButton::BandADown : DdsButton::BandBDown); });
        connect(RzSpinButtons_Band[i], &DdsSpinButtons::upClicked, this,
                [this, a] { button(a ? DdsButton::BandAUp : DdsButton::BandBUp); });
        connect(RzBitBtn_Filter[i], &QPushButton::clicked, this,
                [this, a] { button(a ? DdsButton::FilterA : DdsButton::FilterB); });
        connect(RzBitBtn_IP3[i], &QPushButton::clicked, this,
                [this, a] { button(a ? DdsButton::IP3A : DdsButton::IP3B); });
        for (int k = 0; k < 3; ++k) {
            // For example, VFO A's Yellow button (k = 1) sends GreenA + 1, so the enum's colour
            // order must match ColourNames.
            const auto b =
                static_cast<DdsButton>(static_cast<int>(a ? DdsButton::GreenA : DdsButton::GreenB) + k);
            connect(RzBitBtn_Colour[i][static_cast<size_t>(k)], &QPushButton::clicked, this,
                    [this, b] { button(b); });
        }
    }
    const std::pair<QPushButton*, DdsButton> plain[] = {
        {RzBitBtn_RIT, DdsButton::Rit},     {RzBitBtn_XIT, DdsButton::Xit},
        {RzBitBtn_Split, DdsButton::Split}, {RzBitBtn_ABswap, DdsButton::ABswap},
        {RzBitBtn_AtoB, DdsButton::AtoB},   {RzBitBtn_BtoA, DdsButton::BtoA},
        {RzBitBtn_DNR, DdsButton::Dnr},     {RzBitBtn_Atten, DdsButton::Atten},
    };
    // b = b copies the structured binding into the lambda, which C++17 cannot capture directly.
    for (auto [w, b] : plain)
        connect(w, &QPushButton::clicked, this, [this, b = b] { button(b); });
    connect(RzBitBtn_MOX, &QPushButton::clicked, this, &TfrmDDS::RzBitBtn_MOXClick);
    // toggled also fires for the button being unchecked; only the newly checked one selects its
    // step.
    for (size_t i = 0; i < StepItems.size(); ++i)
        connect(StepItems[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                Control.SelectStep(static_cast<int>(i));
        });
}

// Brings up the single DDS window, creating it as an MDI child when none exists, and returns it,
// or null when there is no MDI area.
TfrmDDS* TfrmDDS::Open(AppContext& ctx) {
    // A window on its way out is not brought back; it goes now and a fresh one opens.
    if (frmDDS && frmDDS->Closing())
        frmDDS->CloseNow();
    QMdiArea* area = ctx.mdiArea();
    if (!area)
        return nullptr;
    const bool created = !frmDDS;
    if (created) {
        auto* w = new TfrmDDS(ctx);
        QMdiSubWindow* sub = area->addSubWindow(w);
        sub->setObjectName("frmDDS_SubWindow");
        // Closing the subwindow deletes it, and with it the DDS window inside it.
        sub->setAttribute(Qt::WA_DeleteOnClose);
        w->SubWindow = sub;
        // The subwindow is sized to what the panel's minimum layout needs.
        sub->adjustSize();
    }
    frmDDS->SubWindow->show();
    frmDDS->SubWindow->raise();
    area->setActiveSubWindow(frmDDS->SubWindow);
    // A new window starts on VFO A's frequency, so that the keys tune at once; its controls are off
    // until the first status, so the focus goes there when they come on.
    if (created)
        frmDDS->focusVfoWhenKnown_ = true;
    return frmDDS;
}

// --- actions --------------------------------------------------------------------------------------

void TfrmDDS::button(DdsButton b) {
    // Sends a panel press through Control. When Control accepts it, the poll timer is brought in
    // line with what Control now wants.
    if (Control.Button(b))
        syncPollTimer();
}

void TfrmDDS::tune(int vfo, int direction, int steps) {
    // The display is redrawn only when Control reports that it tuned.
    if (Control.Tune(vfo, direction, steps))
        ShowVfoFrequency(vfo);
}

void TfrmDDS::RzBitBtn_MOXClick() {
    // Straight from the click, outside the scheduler; the next status shows the result.
    ctx_.toggleMox();
}

// The poll timer runs only while Control asks for polling and no close is under way. Starting an
// active timer again would restart its interval, hence the isActive test.
void TfrmDDS::syncPollTimer() {
    if (Control.PollTimerEnabled && !closing_) {
        if (!Timer_freq->isActive())
            Timer_freq->start();
    } else {
        Timer_freq->stop();
    }
    ctx_.ddsStatus().pollerRunning = Timer_freq->isActive();
}

// The label keeps a typed entry in progress.
void TfrmDDS::ShowVfoFrequency(int vfo) {
    // Skipped when nothing would change, so an unchanged frequency is neither repainted nor
    // reported again.
    if (Control.EntryShows(vfo))
        return;
    DdsVfoDisplay* d = RzLabel_VFO[static_cast<size_t>(vfo)];
    const QString text = QString::fromStdString(Control.FrequencyText(vfo));
    if (d->text() == text)
        return;
    d->setText(text);
    // A frequency is reported only once a status is known; before that the display reports
    // nullopt.
    d->setFrequency(Control.StatusKnown ? std::optional<int32_t>(Control.Status.vfo(vfo).Freq)
                                        : std::nullopt);
}

// A plain right press starts typing a frequency. Any other press, even Ctrl plus the right button,
// selects the VFO as a left click does. The press is always consumed.
bool TfrmDDS::vfoLabelPressed(int vfo, QMouseEvent* e) {
    // Exactly the right button, no other button held and no modifier key.
    const bool plainRight = e->button() == Qt::RightButton &&
                            (e->buttons() & ~Qt::RightButton) == Qt::NoButton &&
                            e->modifiers() == Qt::NoModifier;
    if (plainRight) {
        startEntry(vfo);
        return true;
    }
    button(vfo == DdsVfoA ? DdsButton::VfoA : DdsButton::VfoB);
    return true;
}

void TfrmDDS::startEntry(int vfo) {
    // When Control refuses the entry, no display changes.
    if (!Control.StartEntry(vfo))
        return;
    // The other VFO's display shows its frequency again when its entry gave way to this one.
    ShowVfoFrequency(1 - vfo);
    DdsVfoDisplay* d = RzLabel_VFO[static_cast<size_t>(vfo)];
    d->setText(QString::fromStdString(Control.Entry.text()));
    d->setFrequency(std::nullopt);
}

bool TfrmDDS::vfoKey(int vfo, const QKeyEvent& e) {
    // The keypad flag is dropped, so keypad digits, plus and minus count as plain keys.
    const Qt::KeyboardModifiers mods = e.modifiers() & ~Qt::KeypadModifier;
    const int key = e.key();
    // If no entry is active after startEntry, entryKey returns false and the digit goes on to the
    // focused widget.
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && mods == Qt::NoModifier) {
        // A digit on the display starts an entry with it.
        startEntry(vfo);
        return entryKey(key);
    }
    // The Menu key, Shift+F10 and F2 start an entry without a mouse.
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && mods == Qt::ShiftModifier) ||
        (key == Qt::Key_F2 && mods == Qt::NoModifier)) {
        startEntry(vfo); // as a right click
        return true;
    }
    // Other keys with a modifier are left to the focused widget.
    if (mods != Qt::NoModifier)
        return false;
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Plus:
        tune(vfo, +1);
        return true;
    case Qt::Key_Down:
    case Qt::Key_Minus:
        tune(vfo, -1);
        return true;
    case Qt::Key_PageUp:
        // Page keys tune by DdsLargeStepFactor steps at once.
        tune(vfo, +1, DdsLargeStepFactor);
        return true;
    case Qt::Key_PageDown:
        tune(vfo, -1, DdsLargeStepFactor);
        return true;
    case Qt::Key_Space:
    case Qt::Key_Select:
        button(vfo == DdsVfoA ? DdsButton::VfoA : DdsButton::VfoB); // as a left click
        return true;
    default:
        return false;
    }
}

// Feeds one key to the running entry and redraws that entry's display. It returns false when no
// entry runs or Control ignores the key, so the key goes on to the focused widget.
bool TfrmDDS::entryKey(int key) {
    if (!Control.Entry.active())
        return false;
    DdsEntryKey k = DdsEntryKey::Other;
    char digit = 0;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        k = DdsEntryKey::Digit;
        digit = static_cast<char>('0' + (key - Qt::Key_0));
    } else if (key == Qt::Key_Escape) {
        k = DdsEntryKey::Escape;
    } else if (key == Qt::Key_Backspace) {
        k = DdsEntryKey::Backspace;
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        k = DdsEntryKey::Enter;
    }
    // The display drawn is the entry's own VFO's, which need not be the widget that got the key.
    const int vfo = Control.Entry.vfo();
    QLabel* label = RzLabel_VFO[static_cast<size_t>(vfo)];
    switch (Control.EntryKey(k, digit)) {
    case DdsEntryOutcome::Ignored:
        return false;
    case DdsEntryOutcome::Changed:
        label->setText(QString::fromStdString(Control.Entry.text()));
        return true;
    case DdsEntryOutcome::Cancelled:
        ShowVfoFrequency(vfo);
        return true;
    case DdsEntryOutcome::Completed: {
        // If the window was deleted during the pause, no member is touched afterwards.
        QPointer<TfrmDDS> self(this);
        if (k == DdsEntryKey::Digit) {
            // The complete number stays in view for a moment, then goes to the controller; Enter
            // sends at once.
            label->setText(QString::fromStdString(Control.Entry.text()));
            // repaint paints at once, so the complete number is on screen before the pause blocks;
            // update would wait until after it.
            label->repaint();
            pacer().pause(DdsEntryHoldMs);
            if (!self)
                return true;
        }
        // CompleteEntry gives the VFO whose display is drawn again.
        ShowVfoFrequency(Control.CompleteEntry());
        return true;
    }
    }
    return false;
}

// Installed on the whole application, so every event passes here. inside limits keys, Space and
// the wheel to this window's widgets, and final_ stops that handling once the close is final.
bool TfrmDDS::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    auto* w = qobject_cast<QWidget*>(watched);
    const bool inside = w && (w == this || isAncestorOf(w));
    if (inside && !final_) {
        if (t == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            // A running entry takes keys from any widget in the window, for example digits typed
            // while a button has focus.
            if (entryKey(k->key()))
                return true;
            // Tuning keys work only while a VFO display itself has the focus.
            for (int v = 0; v < 2; ++v)
                if (watched == RzLabel_VFO[static_cast<size_t>(v)] && vfoKey(v, *k))
                    return true;
        }
        // Space on a mode box asks for the mode, as a click does; the box itself does not toggle.
        if ((t == QEvent::KeyPress || t == QEvent::KeyRelease) &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
            for (int v = 0; v < 2; ++v)
                for (size_t m = 0; m < 4; ++m) {
                    if (watched != RzChBx_Mode[static_cast<size_t>(v)][m])
                        continue;
                    // Both the press and the release are swallowed, so the box never toggles
                    // itself; auto-repeated presses do not ask again.
                    if (t == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
                        modeAsked(v, static_cast<int>(m));
                    return true;
                }
        }
        if (t == QEvent::Wheel) {
            // Over a VFO's panel the wheel tunes that VFO; elsewhere the selected one.
            std::optional<int> over;
            for (int v = 0; v < 2; ++v) {
                QGroupBox* box = RzGroupBox_VFO[static_cast<size_t>(v)];
                // Matches the VFO's group box or any widget inside it.
                if (w == box || box->isAncestorOf(w))
                    over = v;
            }
            // One step per notch; finer wheels add up to a notch first.
            wheelRest_ += static_cast<QWheelEvent*>(event)->angleDelta().y();
            // A standard notch is 120. For example three touchpad events of 40 make one step on
            // the third. A 360 event makes three steps, and 150 makes one step with 30 kept for
            // later.
            while (wheelRest_ >= 120 || wheelRest_ <= -120) {
                const int direction = wheelRest_ > 0 ? +1 : -1;
                wheelRest_ -= direction * 120;
                if (const auto tuned = Control.Wheel(direction, over))
                    ShowVfoFrequency(*tuned);
            }
            event->accept();
            return true;
        }
    }
    // The comparisons with this window's own displays and mode boxes already limit this part to
    // the window.
    if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease ||
        t == QEvent::MouseButtonDblClick) {
        for (int v = 0; v < 2; ++v) {
            const size_t i = static_cast<size_t>(v);
            if (watched == RzLabel_VFO[i]) {
                if (t == QEvent::MouseButtonPress)
                    return vfoLabelPressed(v, static_cast<QMouseEvent*>(event));
                // Releases and double clicks on a display go on to the QLabel.
                return false;
            }
            for (size_t m = 0; m < 4; ++m) {
                if (watched != RzChBx_Mode[i][m])
                    continue;
                // The box shows what the controller says; a press asks for the mode.
                if (t == QEvent::MouseButtonPress &&
                    static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                    modeAsked(v, static_cast<int>(m));
                // Every mouse press, release or double click on a mode box is swallowed, so its
                // check state changes only from the status.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmDDS::modeAsked(int vfo, int mode) {
    const size_t i = static_cast<size_t>(vfo);
    // With a known status, VFO B's box is unchecked at once; the next status checks it again if
    // the controller reports that mode.
    if (vfo == DdsVfoB && Control.StatusKnown)
        RzChBx_Mode[i][static_cast<size_t>(mode)]->setChecked(false);
    // Adds the mode index to LsbA or LsbB; for example CWL (2) on VFO B sends LsbB + 2.
    const int first = static_cast<int>(vfo == DdsVfoA ? DdsButton::LsbA : DdsButton::LsbB);
    button(static_cast<DdsButton>(first + mode));
}

// --- polling and the redraw -----------------------------------------------------------------------

void TfrmDDS::Timer_freqTimer() {
    // Ignored once a close is under way. The route is copied from the context on each tick, so a
    // route change takes effect at the next poll.
    if (closing_)
        return;
    Control.Route = ctx_.route;
    Control.FreqTimerTick(ctx_.linkUp());
}

// The transfer may delete the window, so the QPointer is checked after it. On success the shared
// status gets the new block with the pacer's time, and the chart gets a sample.
void TfrmDDS::PollDdsStatus() {
    QPointer<TfrmDDS> self(this);
    if (Control.RunPollDdsStatus(ctx_.usb()) && self) {
        ctx_.ddsStatus().update(Control.StatusBuffer, pacer().nowMs());
        ChartFeed->statusRead(Control.StatusBuffer);
    }
    // A failed read leaves the buffer as it was: the previous status is drawn again.
    if (self)
        redraw();
}

// Without a known status every control shows the neutral unknown state. Otherwise the status is
// drawn and the controls are enabled.
void TfrmDDS::redraw() {
    if (!Control.StatusKnown) {
        showUnknown();
        return;
    }
    QPointer<TfrmDDS> self(this);
    // With a status known the controller answers, so the no-link text goes.
    setVisibleIfChanged(RzLabel_NoLink, false);
    ShowDdsStatus();
    // ShowDdsStatus pumps messages and the window can be gone afterwards.
    if (!self)
        return;
    enableControls(true);
    // Done once after Open. The focus moves to VFO A's display only if nothing, or something in
    // this window, has it, so no other window loses its focus.
    if (focusVfoWhenKnown_) {
        focusVfoWhenKnown_ = false;
        QWidget* f = QApplication::focusWidget();
        if (!f || f == this || isAncestorOf(f))
            RzLabel_VFO[0]->setFocus(Qt::OtherFocusReason);
    }
}

void TfrmDDS::followLink() {
    if (closing_)
        return;
    // When Control reports a link change, the poll timer follows it.
    if (Control.FollowLink(ctx_.linkUp()))
        syncPollTimer();
    if (!Control.StatusKnown)
        showUnknown();
}

// Puts every status-driven widget back to neutral: the controls off, no active VFO, start colours,
// no modes, no transmit mark, built captions, meters at zero, and the S-meter or the no-link text
// by the link state.
void TfrmDDS::showUnknown() {
    const bool linkUp = ctx_.linkUp();
    enableControls(false);
    HighlightActiveVfo(-1); // neither is known to be active
    for (size_t i = 0; i < 2; ++i) {
        ShowVfoFrequency(static_cast<int>(i));
        for (QCheckBox* c : RzChBx_Mode[i])
            c->setChecked(false);
        // The colour buttons get the looks they have before any status.
        const auto looks = DdsColourButtonsAtStart();
        for (size_t k = 0; k < looks.size(); ++k)
            applyLook(RzBitBtn_Colour[i][k], looks[k]);
        setVisibleIfChanged(RzBitBtn_Transmit[i], false);
        RzLabel_Caption[i]->setText(VfoLetter[i]);
        RzLabel_Band[i]->clear();
    }
    // The captions saved at build time come back, and any style sheet is cleared, skipping ones
    // already empty.
    for (const auto& [b, caption] : madeCaptions_) {
        b->setText(caption);
        if (!b->styleSheet().isEmpty())
            b->setStyleSheet({});
    }
    // Neither receiving nor transmitting is known.
    if (!RzBitBtn_MOX->styleSheet().isEmpty())
        RzBitBtn_MOX->setStyleSheet({});
    // In the meters' place: the S-meter at rest, or that no controller answers.
    for (SegmentMeter* m : {RzMeter_Smeter, RzMeter_Fwd, RzMeter_Ref, RzMeter_SWR})
        m->setValue(0);
    // Assistive technology hears "not known" instead of a zero reading.
    for (SegmentMeter* m : {RzMeter_Smeter, RzMeter_Fwd, RzMeter_Ref, RzMeter_SWR})
        m->setReading(0, 0, 0, "not known");
    RzLabel_SmeterText->clear();
    setVisibleIfChanged(RzPanel_SWR, false);
    // Both share one cell: the resting S-meter while the link is up, the red no-link text while it
    // is down.
    setVisibleIfChanged(RzPanel_Smeter, linkUp);
    setVisibleIfChanged(RzLabel_NoLink, !linkUp);
}

// Switches the VFO panels, the button column and the SWR panel. The S-meter panel is only ever
// disabled here; ShowSmeter enables it from the status.
void TfrmDDS::enableControls(bool on) {
    // The meters' chart stays at hand: it shows what was read before.
    for (QWidget* w : {static_cast<QWidget*>(RzGroupBox_VFO[0]), static_cast<QWidget*>(RzGroupBox_VFO[1]),
                       buttonsPanel_, static_cast<QWidget*>(RzPanel_SWR)})
        if (w->isEnabled() != on)
            w->setEnabled(on);
    // With a status the S-meter's panel follows it (off while transmitting).
    if (!on && RzPanel_Smeter->isEnabled())
        RzPanel_Smeter->setEnabled(false);
}

// No redraw; the display already shows the frequency being sent.
void TfrmDDS::SendVfoFrequency() {
    Control.RunSendVfoFrequency(ctx_.usb());
}

void TfrmDDS::SendDdsButton() {
    QPointer<TfrmDDS> self(this);
    const bool sent = Control.RunSendDdsButton(ctx_.usb());
    // Nothing follows an unsent button. redraw can delete the window through ShowDdsStatus's
    // message pump, so the pointer is checked again before the timer is touched.
    if (!self || !sent)
        return;
    redraw();
    if (self)
        syncPollTimer();
}

// The tick texts are set from Control.FullScale whether or not the read succeeded.
void TfrmDDS::ReadSwrScale() {
    Control.RunReadSwrScale(ctx_.usb());
    showSwrScale(Control.FullScale);
}

// Gives each meter three tick texts from its own full scale, at a third, two thirds and all of it.
void TfrmDDS::showSwrScale(const SwrFullScale& fs) {
    const auto fwd = SwrScaleLabels(fs.Fwd);
    const auto ref = SwrScaleLabels(fs.Ref);
    for (size_t i = 0; i < 3; ++i) {
        FwdTicks[i]->setText(QString::fromStdString(fwd[i]));
        RefTicks[i]->setText(QString::fromStdString(ref[i]));
    }
}

void TfrmDDS::ReadSwrMeter() {
    QPointer<TfrmDDS> self(this);
    const bool read = Control.RunReadSwrMeter(ctx_.usb());
    // A failed read keeps the meters as they were.
    if (self && read) {
        showSwrMeters();
        // The chart keeps these readings for the samples of the following statuses.
        ChartFeed->swrRead(Control.LastReadings, Control.FullScale);
    }
}

void TfrmDDS::showSwrMeters() {
    const SwrMeterValues m = Control.Meters();
    RzMeter_Fwd->setValue(m.Fwd);
    RzMeter_Ref->setValue(m.Ref);
    RzMeter_SWR->setValue(m.Swr);
    // The readings themselves for assistive technology: watts against the full scales, the SWR to 4.
    const SwrReadings& r = Control.LastReadings;
    // Until the controller has sent a forward full scale (0 until then), the default scale sets
    // the readings' range.
    const SwrFullScale& fs = Control.FullScale.Fwd ? Control.FullScale : DdsDefaultFullScale;
    // Readings and scales are divided by 10; for example 250 reads as 25.0 against a full scale of
    // 1000, shown as 100.0.
    RzMeter_Fwd->setReading(r.Fwd / 10.0, 0, fs.Fwd / 10.0, QString::fromStdString(PowerWords(r.Fwd)));
    RzMeter_Ref->setReading(r.Ref / 10.0, 0, fs.Ref / 10.0, QString::fromStdString(PowerWords(r.Ref)));
    // The SWR word is in hundredths and is raised to at least 100; for example 150 reads 1.5 and
    // 80 reads 1.0, within 1 to 4.
    RzMeter_SWR->setReading(std::max(r.Swr, uint16_t{100}) / 100.0, 1, 4,
                            QString::fromStdString(SwrWords(r.Swr)));
}

// Decodes the status buffer into a view and draws every part of it. applyLook and
// setVisibleIfChanged skip widgets that already show the right thing.
void TfrmDDS::ShowDdsStatus() {
    Control.DecodeStatus();
    const DdsView v = DdsViewOf(Control.Status);

    HighlightActiveVfo(v.activeVfo);
    ShowVfoFrequency(DdsVfoA);
    ShowVfoFrequency(DdsVfoB);

    for (size_t i = 0; i < 2; ++i) {
        for (size_t m = 0; m < 4; ++m)
            RzChBx_Mode[i][m]->setChecked(v.mode[i] == static_cast<int>(m));
        if (i == 0) {
            QPointer<TfrmDDS> self(this);
            // Messages are pumped once, after VFO A's modes, and the window can be deleted there,
            // hence the check.
            pumpMessages();
            if (!self)
                return;
        }
    }
    for (size_t i = 0; i < 2; ++i) {
        RzBitBtn_Filter[i]->setText(v.filter[i]);
        RzBitBtn_IP3[i]->setText(v.ip3[i]);
        // Colour looks change only when the view carries them; otherwise the buttons keep their
        // last look.
        if (v.colours[i])
            for (size_t k = 0; k < 3; ++k)
                applyLook(RzBitBtn_Colour[i][k], (*v.colours[i])[k]);
    }
    applyLook(RzBitBtn_XIT, v.xit);
    applyLook(RzBitBtn_RIT, v.rit);
    applyLook(RzBitBtn_Split, v.split);
    setFace(RzBitBtn_MOX, v.moxFace);
    for (size_t i = 0; i < 2; ++i) {
        // Only the index that transmitMark names shows its mark; any other value, such as −1,
        // hides both.
        setVisibleIfChanged(RzBitBtn_Transmit[i], v.transmitMark == static_cast<int>(i));
        RzLabel_Caption[i]->setText(v.vfoCaption[i]);
        RzLabel_Band[i]->setText(QString::fromStdString(v.band[i]));
    }
    applyLook(RzBitBtn_DNR, v.nr);
    applyLook(RzBitBtn_Atten, v.atten);

    // Transmitting swaps the S-meter panel for the SWR panel in their shared cell.
    setVisibleIfChanged(RzPanel_Smeter, !v.swrPanel);
    setVisibleIfChanged(RzPanel_SWR, v.swrPanel);
    ShowSmeter(v.smeter, v.swrPanel);
    showSmeterWords(Control.Status.Smeter, v.swrPanel);
}

// The reading runs from 0 to 114 dB. While transmitting it is 0, with the word "transmitting".
void TfrmDDS::showSmeterWords(int db, bool transmitting) {
    // dB above S0; full scale (segment 30) is S9 plus 60 dB.
    const QString words = transmitting ? QString("transmitting") : QString::fromStdString(SmeterWords(db));
    if (RzLabel_SmeterText->text() != words)
        RzLabel_SmeterText->setText(words);
    RzMeter_Smeter->setReading(transmitting ? 0 : db, 0, 114, words);
}

// An index of −1, or any value other than 0 or 1, draws both displays in the inactive colour.
void TfrmDDS::HighlightActiveVfo(int active) {
    for (size_t i = 0; i < 2; ++i) {
        const DdsRgb font = static_cast<int>(i) == active ? DdsActiveVfoFont : DdsOtherVfoFont;
        const QString sheet = vfoSheet(font);
        if (RzLabel_VFO[i]->styleSheet() != sheet)
            RzLabel_VFO[i]->setStyleSheet(sheet);
    }
}

void TfrmDDS::ShowSmeter(int value, bool transmitting) {
    // While transmitting the meter reads 0 and its panel is disabled.
    RzMeter_Smeter->setValue(value);
    // The test avoids resetting an unchanged enabled state.
    if (RzPanel_Smeter->isEnabled() == transmitting)
        RzPanel_Smeter->setEnabled(!transmitting);
}

// --- closing --------------------------------------------------------------------------------------

void TfrmDDS::closeEvent(QCloseEvent* e) {
    // Once final_ is set, the close goes through. The first request is refused: the timers stop,
    // messages are pumped, and Timer_Close is armed. Further requests during the wait are refused
    // and do nothing more.
    if (final_) {
        e->accept();
        return;
    }
    // The close waits until transactions already on their way are done.
    e->ignore();
    if (closing_)
        return;
    closing_ = true;
    Timer_freq->stop();
    linkWatch_->stop();
    ctx_.ddsStatus().pollerRunning = false;
    QPointer<TfrmDDS> self(this);
    pumpMessages();
    if (self)
        Timer_Close->start();
}

// Runs 2300 ms after the request, then pauses a further 1200 ms and pumps messages before the real
// close.
void TfrmDDS::Timer_CloseTimer() {
    Timer_Close->stop();
    QPointer<TfrmDDS> self(this);
    pacer().pause(1200);
    pumpMessages();
    if (self)
        CloseNow();
}

// Also called directly by Open and CloseDdsWindowInReceive to skip the delay. final_ makes the
// closeEvent from SubWindow->close accept.
void TfrmDDS::CloseNow() {
    Timer_freq->stop();
    linkWatch_->stop();
    ctx_.ddsStatus().pollerRunning = false;
    Timer_Close->stop();
    closing_ = true;
    final_ = true;
    if (frmDDS == this)
        frmDDS = nullptr;
    if (SubWindow)
        SubWindow->close(); // deletes itself and this window
    else
        deleteLater();
}

// --- the registry entry ---------------------------------------------------------------------------

WindowEntry ddsEntry() {
    // A toolbar button and a View menu item, both on Ctrl+2, open the window as an MDI child.
    WindowEntry e;
    e.windowClass = "TfrmDDS";
    e.place = "ToolBar1";
    e.item = "RzBitBtn_DDS";
    e.caption = "DDS";
    e.menuPlace = "Menu_View";
    e.menuItem = "MI_DDS";
    e.menuCaption = "DDS / CAT transceiver control";
    e.shortcut = "Ctrl+2";
    e.kind = WindowKind::MdiChild;
    e.open = [](AppContext& c) { TfrmDDS::Open(c); };
    // Wraps a member function into an action that runs it on frmDDS, doing nothing when no window
    // exists; alive reports whether one exists.
    auto op = [](void (TfrmDDS::*fn)()) {
        return [fn] {
            if (frmDDS)
                (frmDDS->*fn)();
        };
    };
    auto alive = [] { return frmDDS != nullptr; };
    e.slotOps = {
        {SlotPollDdsStatus, op(&TfrmDDS::PollDdsStatus), alive},
        {SlotSendVfoFrequency, op(&TfrmDDS::SendVfoFrequency), alive},
        {SlotSendDdsButton, op(&TfrmDDS::SendDdsButton), alive},
        {SlotReadSwrScale, op(&TfrmDDS::ReadSwrScale), alive},
        {SlotReadSwrMeter, op(&TfrmDDS::ReadSwrMeter), alive},
    };
    e.requestClose = [] {
        if (frmDDS)
            frmDDS->close(); // it goes after its delay
    };
    return e;
}

// Returns the radio to receive with MOX, tagged as a Tour source, if the last decoded status was
// transmitting, then closes the window at once without the close delay.
void CloseDdsWindowInReceive() {
    if (!frmDDS)
        return;
    if (frmDDS->Control.Status.Transmitting)
        frmDDS->context().toggleMox(TxSource::Tour); // back to receive
    frmDDS->CloseNow();
}

} // namespace tarnix
