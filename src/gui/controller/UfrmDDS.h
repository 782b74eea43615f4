#pragma once
// The DDS / CAT window: a remote front panel for the transceiver. Every 100 ms it asks the controller
// for its state and redraws itself from the answer; every action is a small command to the controller
// whose result the next poll shows. Tuning by spin buttons, mouse wheel and typed frequencies.
#include "controller/DdsControl.h"
#include "shell/AccessibleReading.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QMdiSubWindow;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;

namespace tarnix {

class AppContext;
class DdsChartFeed;
class SegmentMeter;
struct WindowEntry;

// A pair of small arrow buttons, down and up (the band and VFO spin buttons).
class DdsSpinButtons : public QWidget {
    Q_OBJECT
public:
    DdsSpinButtons(const QString& name, bool vertical, QWidget* parent = nullptr);
    QToolButton* Down;
    QToolButton* Up;

signals:
    void downClicked();
    void upClicked();
};

// A VFO's frequency display. It takes the focus: the window tunes its VFO from the keys (Up and Down
// by the tuning rate, Page Up and Down by ten of it, digits then Enter for a typed frequency), and
// assistive technology reads the frequency as its value.
class DdsVfoDisplay : public QLabel, public ReadingWidget {
    Q_OBJECT
public:
    DdsVfoDisplay(const QString& vfoName, QWidget* parent);
    // The frequency the label shows, when it is known and no entry runs.
    void setFrequency(std::optional<int32_t> hz);
    AccessibleValue accessibleValue() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::SpinBox; }

private:
    std::optional<int32_t> hz_;
};

class TfrmDDS : public QWidget {
    Q_OBJECT
public:
    explicit TfrmDDS(AppContext& ctx, QWidget* parent = nullptr);
    ~TfrmDDS() override;

    // The tool bar's "DDS": the one window, created on first use as an MDI child, then shown.
    static TfrmDDS* Open(AppContext& ctx);
    // Destroys the window at once (the tour; the ordinary close is delayed).
    void CloseNow();
    bool Closing() const { return closing_; }
    AppContext& context() const { return ctx_; }

    DdsControl Control;
    QMdiSubWindow* SubWindow = nullptr;

    // Per VFO (index 0 = A, 1 = B).
    std::array<QGroupBox*, 2> RzGroupBox_VFO{};  // each VFO's panel
    std::array<DdsVfoDisplay*, 2> RzLabel_VFO{}; // RzLabel_VFOA, RzLabel_VFOB: the frequencies
    std::array<QLabel*, 2> RzLabel_Caption{};    // "A" / "B", or "R" / "T"
    std::array<QPushButton*, 2> RzBitBtn_Transmit{};
    std::array<DdsSpinButtons*, 2> RzSpin_VFO{};
    std::array<std::array<QCheckBox*, 4>, 2> RzChBx_Mode{}; // LSB, USB, CWL, CWH
    std::array<QPushButton*, 2> RzBitBtn_Filter{};
    std::array<QPushButton*, 2> RzBitBtn_IP3{};
    std::array<std::array<QPushButton*, 3>, 2> RzBitBtn_Colour{}; // green, yellow, red
    std::array<DdsSpinButtons*, 2> RzSpinButtons_Band{};
    std::array<QLabel*, 2> RzLabel_Band{};

    QPushButton* RzBitBtn_RIT;
    QPushButton* RzBitBtn_XIT;
    QPushButton* RzBitBtn_Split;
    QPushButton* RzBitBtn_ABswap;
    QPushButton* RzBitBtn_AtoB;
    QPushButton* RzBitBtn_BtoA;
    QPushButton* RzBitBtn_DNR;
    QPushButton* RzBitBtn_Atten;
    QPushButton* RzBitBtn_MOX;
    QGroupBox* RzRG_Step;
    std::array<QRadioButton*, 4> StepItems{};

    QWidget* RzPanel_Smeter;
    SegmentMeter* RzMeter_Smeter;
    QLabel* RzLabel_SmeterText; // the S-meter in words: "S9 plus 10 dB"
    QWidget* RzPanel_SWR;
    SegmentMeter* RzMeter_Fwd;
    SegmentMeter* RzMeter_Ref;
    SegmentMeter* RzMeter_SWR;
    std::array<QLabel*, 3> FwdTicks{};
    std::array<QLabel*, 3> RefTicks{};
    // Says, in the meters' place, that no controller answers.
    QLabel* RzLabel_NoLink;
    // The meters over time: the button that opens the chart, and what feeds it.
    QPushButton* RzBitBtn_Chart;
    DdsChartFeed* ChartFeed;

    QTimer* Timer_freq;
    QTimer* Timer_Close;

    // Scheduler slots.
    void PollDdsStatus();    // 16
    void SendVfoFrequency(); // 18
    void SendDdsButton();    // 19
    void ReadSwrScale();     // 33
    void ReadSwrMeter();     // 34

    // The redraw from the status buffer, and its parts.
    void ShowDdsStatus();
    void HighlightActiveVfo(int active);
    void ShowVfoFrequency(int vfo);
    void ShowSmeter(int value, bool transmitting);

public slots:
    void Timer_freqTimer();
    void Timer_CloseTimer();
    void RzBitBtn_MOXClick();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    QWidget* buildVfo(int vfo);
    QWidget* buildMiddle();
    QWidget* buildMeters();
    void connectControls();
    void button(DdsButton b);
    void tune(int vfo, int direction, int steps = 1);
    // A key while the window has the focus somewhere inside it; true when the entry took it.
    bool entryKey(int key);
    // A key on a focused VFO display: tuning, a typed frequency, selecting the VFO.
    bool vfoKey(int vfo, const QKeyEvent& e);
    void startEntry(int vfo);
    // A mode box pressed or given Space: the mode is asked of the controller.
    void modeAsked(int vfo, int mode);
    // The S-meter's reading in words beside it and for assistive technology.
    void showSmeterWords(int db, bool transmitting);
    bool vfoLabelPressed(int vfo, QMouseEvent* e);
    // Timer_freq follows the control's poll switch.
    void syncPollTimer();
    void showSwrMeters();
    void showSwrScale(const SwrFullScale& fs);
    // The link as it is now: a lost one makes the state unknown.
    void followLink();
    // The redraw after a poll: the status, or that it is not known.
    void redraw();
    // Nothing known: the window as created, frequencies unknown, the controls off.
    void showUnknown();
    void enableControls(bool on);

    AppContext& ctx_;
    bool closing_ = false;
    bool final_ = false;
    int wheelRest_ = 0;              // wheel movement not yet worth a step
    bool focusVfoWhenKnown_ = false; // a new window: VFO A's display takes the focus with the first status
    QTimer* linkWatch_;
    QWidget* buttonsPanel_ = nullptr;
    // The buttons a status redraws, with the captions they were made with.
    std::vector<std::pair<QPushButton*, QString>> madeCaptions_;
};

// What the window says while the controller does not answer.
constexpr const char* DdsNoLinkText =
    "No Kelvox answers: the transceiver's state is not known and cannot be changed until it is connected.";

// The one DDS window, while it exists.
extern TfrmDDS* frmDDS;

// The tool bar's "DDS" entry of the window registry.
WindowEntry ddsEntry();
// Closes the DDS window at once (a tour stop's end), back to receive first when it transmits.
void CloseDdsWindowInReceive();

} // namespace tarnix
