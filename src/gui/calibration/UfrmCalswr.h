#pragma once
// The SWR poller: a hidden window that reads both raw ADC values every 200 ms through the scheduler
// (slot 27) and holds both channels' calibration records. The calibration window shows its readings;
// the calibration summary takes its records.
#include "calibration/SwrLink.h"

#include <QWidget>

class QTimer;

namespace tarnix {

class AppContext;

class TfrmCalswr : public QWidget, public SwrPollerState {
    Q_OBJECT
public:
    explicit TfrmCalswr(AppContext& ctx, QWidget* parent = nullptr);
    ~TfrmCalswr() override;

    // Forms the summary's scratch file name (creating the Temp folder), and no reading yet.
    void InitPoller();
    // Raises slot 27.
    void Timer_ADCTimer();
    // Slot 27: the readings, converted through the records.
    void PollSwrAdc();
    // Both records from the files the settings name; a missing file gives its warning.
    void LoadCalibrationFiles();
    // Stops polling and clears the global reference; the poller goes once control returns.
    void FormClose();

    QTimer* Timer_ADC;
    QTimer* Timer_Startup; // never started

private:
    AppContext& ctx_;
};

// The poller, while one exists; the scheduler tests it before running slot 27.
extern TfrmCalswr* frmCalswr;

} // namespace tarnix
