#pragma once
// The one serial port to the DSP ("VantorComPort"): the loaders' byte-by-byte writes, the DSP window's
// parameter frames and its telemetry reads all go through it, with the same waits.
#include "dsp/DspTelemetry.h"
#include "dsp/SerialPlan.h"

#include <QObject>
#include <QString>

class QSerialPort;
class QTimer;

namespace tarnix {

class VantorSerialPort : public QObject, public SerialSink, public TelemetryByteSource {
    Q_OBJECT
public:
    explicit VantorSerialPort(QObject* parent = nullptr);
    ~VantorSerialPort() override;

    // Opens name at 9600 baud, 8 data bits, no parity, one stop bit, no flow control, and drops DTR
    // and RTS straight after the open. A port already open under that name is left as it is, so its
    // lines do not pulse again. False with error() set when it cannot be opened.
    bool openPort(const QString& name);
    // True while the port is open: the one truth about it.
    bool isOpen() const;
    QString portName() const;
    // Why the last open or write failed.
    QString error() const { return error_; }
    // The line went away under the open port (the device vanished or hung up) and the port was closed
    // for it; cleared by the next open that succeeds.
    bool isLost() const { return lost_; }
    QSerialPort* device() const { return port_; }

    // The name open() uses when the port is closed (the "Comport" setting).
    void setDefaultName(const QString& name) { defaultName_ = name; }

    // SerialSink: the loaders' plans and the DSP window's frames.
    bool open() override;
    bool write(uint8_t byte) override;
    // Waits until the line has sent every byte written, letting messages run meanwhile, so that a
    // pause after it is a pause on the wire.
    bool drain() override;
    void close() override;

    // TelemetryByteSource: the DSP window's telemetry reads.
    bool readByte(uint8_t& b, int timeoutMs) override;
    size_t available() override;
    void discard(size_t n) override;

    // The most bytes kept waiting for a reader; a streaming DSP with nobody reading must not pile up.
    static constexpr qint64 kReadBufferBytes = 4096;

signals:
    // The port was opened or closed (by anyone: a loader closes it after a direct load).
    void openChanged(bool open);
    // The line went away and the port is closed (error() says why).
    void lost();

private:
    void setOpen(bool open);
    void dropLostLine(unsigned opening);
    bool hungUp() const;
    void checkHangUp();
    void lineLost(const QString& why);
    void writeFailed();

    QSerialPort* port_;
    QTimer* hangUpCheck_ = nullptr;
    QString defaultName_;
    QString openedName_; // the name the port was last opened under, as given
    QString error_;
    bool open_ = false;
    bool lost_ = false;
    unsigned openings_ = 0; // counts the opens, so that a late notice of a lost line spares a new one
};

} // namespace tarnix
