/*
 * Implements the hidden SWR poller. The constructor makes it the global frmCalswr and connects the
 * 200 ms timer, which only asks the scheduler for slot 27. When the scheduler runs that slot,
 * PollSwrAdc hands the link and this object's polling state to the shared free function.
 * InitPoller resets that state before polling starts.
 */
#include "calibration/UfrmCalswr.h"

#include "base/Messages.h"
#include "shell/AppContext.h"
#include "shell/Globals.h"
#include "shell/UIniData.h"

#include <QTimer>

namespace tarnix {

TfrmCalswr* frmCalswr = nullptr;

TfrmCalswr::TfrmCalswr(AppContext& ctx, QWidget* parent)
    : QWidget(parent), Timer_ADC(new QTimer(this)), Timer_Startup(new QTimer(this)), ctx_(ctx) {
    frmCalswr = this;
    setObjectName("frmCalswr");
    setAttribute(Qt::WA_DontShowOnScreen);
    Timer_ADC->setObjectName("Timer_ADC");
    Timer_ADC->setInterval(200);
    Timer_Startup->setObjectName("Timer_Startup");
    connect(Timer_ADC, &QTimer::timeout, this, &TfrmCalswr::Timer_ADCTimer);
}

// Clears the global only while it still points here, so a newer poller that has since taken the
// global keeps it.
TfrmCalswr::~TfrmCalswr() {
    if (frmCalswr == this)
        frmCalswr = nullptr;
}

void TfrmCalswr::InitPoller() {
    ctx_.dataFileName = FormTempFiles();
    NoReadingYet = true;
}

void TfrmCalswr::Timer_ADCTimer() {
    ctx_.request(SlotPollSwrAdc);
}

void TfrmCalswr::PollSwrAdc() {
    tarnix::PollSwrAdc(ctx_.usb(), *this);
}

void TfrmCalswr::LoadCalibrationFiles() {
    tarnix::LoadCalibrationFiles(*this, ctx_.reg().FwdCalFile, ctx_.reg().RefCalFile, messages());
}

void TfrmCalswr::FormClose() {
    Timer_ADC->stop();
    if (frmCalswr == this)
        frmCalswr = nullptr;
    deleteLater();
}

} // namespace tarnix
