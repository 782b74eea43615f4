#pragma once
// The benchmark runs of the program, switched on by the environment:
// - TARNIX_BENCH_READY=1 (or "exit") prints "ready-epoch-ns N" when the controller is first reported
//   ready in the version pane (and with "exit" closes the main window then);
// - TARNIX_BENCH_DSP=U (or S) opens the DSP window as soon as the controller answers, lets it poll for
//   TARNIX_BENCH_SECONDS (default 30) and prints how often the status and telemetry polls ran and the
//   processor time it used, then quits. Route S puts a simulated DSP on a pseudo-terminal for the
//   window's serial port.
//   With TARNIX_BENCH_CHART=1 (route U) the window's meters chart is open too, and a parameter is changed
//   (and marked on the chart) every 5 s.
// - TARNIX_BENCH_HISTORY=N writes a history of N changes into the history folder, opens the DSP window
//   and times reading the history, making the panel's rows and showing the panel.
// - TARNIX_BENCH_DDS=rx (or tx) opens the DDS window as soon as the controller answers (with tx the
//   simulated transceiver transmits, so the SWR readings are polled as well), lets it poll for
//   TARNIX_BENCH_SECONDS and prints how often the status and meter polls ran and the processor time.
class QWidget;

namespace tarnix {

class AppContext;

// Does nothing unless one of the switches is set.
void StartBenchmarks(AppContext& ctx, QWidget* mainWindow);

} // namespace tarnix
