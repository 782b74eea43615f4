#pragma once
// Long unattended runs of the program (soak runs, demonstrations): windows opened by name once the
// controller answers, buttons clicked in them, a count of the messages shown, and a heartbeat file
// that shows the event loop is still turning.
#include "base/Messages.h"

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace tarnix {

class AppContext;

// Passes every message on and counts them.
class CountingMessages : public Messages {
public:
    explicit CountingMessages(Messages& inner) : inner_(inner) {}
    MsgResult show(const Message& m) override;
    Withdraw ask(const Message& m, std::function<void(MsgResult)> answered) override;
    long shown() const { return shown_; }

private:
    Messages& inner_;
    long shown_ = 0;
};

// Once the controller has answered with its version (at most 30 s after the start): opens each window
// of the registry named in windows (its class, e.g. "TfrmDSP") as its menu item or button does, then
// clicks each button named in clicks (its objectName, e.g. "RzCheckBox_AutoVars") in the open windows.
// A name that finds nothing is reported on standard error; the program goes on.
void OpenWindowsWhenReady(AppContext& ctx, QWidget* mainWindow, const QStringList& windows,
                          const QStringList& clicks);

// Every second, rewrites file with one line "beat N messages M faults F": N counts the beats since the
// start, M the messages counted so far (nullptr: 0), F the faults the simulated controllers injected so
// far (faults empty: 0). A watcher that sees N stand still knows the program hangs.
void StartHeartbeat(QWidget* mainWindow, const QString& file, const CountingMessages* counted,
                    std::function<long()> faults = {});

} // namespace tarnix
