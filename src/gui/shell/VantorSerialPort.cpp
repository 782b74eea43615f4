#include "shell/VantorSerialPort.h"

#include "base/Pacer.h"

#include <QMetaObject>
#include <QSerialPort>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace tarnix {

namespace {
constexpr int kByteWriteTimeoutMs = 1000;
// How often an open port looks whether its line was hung up.
constexpr int kHangUpCheckMs = 200;
const char* const HungUpText = "the line was hung up (the device went away)";
} // namespace

VantorSerialPort::VantorSerialPort(QObject* parent) : QObject(parent), port_(new QSerialPort(this)) {
    port_->setObjectName("VantorComPort");
    port_->setReadBufferSize(kReadBufferBytes);
    // A device that vanishes or hangs up leaves the port open but dead: the read notifier fires on
    // the hung-up line again and again (a read error each time, the event loop never idle), every
    // write fails, and the same device coming back is never seen. Close it, once the call that ran
    // into the error has returned, so that an open can find the line again.
    connect(port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (e != QSerialPort::ResourceError && e != QSerialPort::ReadError && e != QSerialPort::WriteError)
            return;
        if (port_->isOpen())
            lineLost(port_->errorString());
    });
    // Newer Qt releases (6.5 and on, Debian 13's among them) do not report a hang-up as an error: a read
    // that finds the end of a hung-up line (a USB adapter pulled out, the far end of a pseudo-terminal
    // closed) returns quietly while the read notifier goes on firing. The line's own state tells: a
    // hung-up terminal polls as hung up.
    hangUpCheck_ = new QTimer(this);
    hangUpCheck_->setInterval(kHangUpCheckMs);
    connect(hangUpCheck_, &QTimer::timeout, this, &VantorSerialPort::checkHangUp);
}

bool VantorSerialPort::hungUp() const {
    if (!port_->isOpen())
        return false;
    pollfd line{static_cast<int>(port_->handle()), POLLIN, 0};
    return line.fd >= 0 && ::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL));
}

void VantorSerialPort::checkHangUp() {
    if (!lost_ && hungUp())
        lineLost(HungUpText);
}

// The port is closed once the call that ran into the lost line has returned.
void VantorSerialPort::lineLost(const QString& why) {
    error_ = why;
    const unsigned opening = openings_;
    QMetaObject::invokeMethod(
        this, [this, opening] { dropLostLine(opening); }, Qt::QueuedConnection);
}

// Why a write failed: a hung-up line (which newer Qt releases report only as a time-out) is a lost one.
void VantorSerialPort::writeFailed() {
    if (hungUp())
        lineLost(HungUpText);
    else
        error_ = port_->errorString();
}

void VantorSerialPort::dropLostLine(unsigned opening) {
    if (opening != openings_ || lost_)
        return; // opened again since, or already dropped
    if (port_->isOpen())
        port_->close();
    setOpen(false);
    lost_ = true;
    emit lost();
}

VantorSerialPort::~VantorSerialPort() = default;

bool VantorSerialPort::isOpen() const {
    return port_->isOpen();
}

QString VantorSerialPort::portName() const {
    return port_->portName();
}

void VantorSerialPort::setOpen(bool open) {
    if (open)
        hangUpCheck_->start();
    else
        hangUpCheck_->stop();
    if (open_ == open)
        return;
    open_ = open;
    emit openChanged(open);
}

bool VantorSerialPort::openPort(const QString& name) {
    // The port keeps its own short form of the name ("ttyUSB0" for "/dev/ttyUSB0"), so the name it
    // was opened under is compared.
    if (port_->isOpen() && openedName_ == name)
        return true;
    if (port_->isOpen())
        port_->close();
    setOpen(false);
    error_.clear();
    if (name.isEmpty()) {
        error_ = "no port name";
        return false;
    }
    port_->setPortName(name);
    port_->setBaudRate(QSerialPort::Baud9600);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!port_->open(QIODevice::ReadWrite)) {
        error_ = port_->errorString();
        return false;
    }
    // The open raises both lines; drop them before anything else happens on the port.
    port_->setDataTerminalReady(false);
    port_->setRequestToSend(false);
    openedName_ = name;
    ++openings_;
    lost_ = false;
    setOpen(true);
    return true;
}

bool VantorSerialPort::open() {
    if (port_->isOpen())
        return true;
    return openPort(openedName_.isEmpty() ? defaultName_ : openedName_);
}

bool VantorSerialPort::write(uint8_t byte) {
    const char c = static_cast<char>(byte);
    if (!port_->isOpen()) {
        error_ = "the port is not open";
        return false;
    }
    if (port_->write(&c, 1) != 1) {
        writeFailed();
        return false;
    }
    while (port_->bytesToWrite() > 0) {
        if (!port_->waitForBytesWritten(kByteWriteTimeoutMs)) {
            writeFailed();
            return false;
        }
    }
    return true;
}

bool VantorSerialPort::drain() {
    if (!port_->isOpen())
        return true;
    while (port_->bytesToWrite() > 0) {
        if (!port_->waitForBytesWritten(kByteWriteTimeoutMs)) {
            writeFailed();
            return false;
        }
    }
    const int fd = static_cast<int>(port_->handle());
    if (fd < 0)
        return true;
    // The driver's queue empties at the line rate (about 1 ms a byte at 9600 baud); wait for it with
    // messages running, then for the last byte to leave the chip.
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000 + 2 * queued);
        while (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
            if (hungUp()) {
                lineLost(HungUpText);
                return false;
            }
            if (std::chrono::steady_clock::now() > until) {
                error_ = "the serial line does not send";
                return false;
            }
            pumpMessages();
            QThread::msleep(1);
        }
    }
    while (tcdrain(fd) != 0) {
        if (errno != EINTR) {
            writeFailed();
            return false;
        }
    }
    return true;
}

void VantorSerialPort::close() {
    port_->close();
    setOpen(false);
}

bool VantorSerialPort::readByte(uint8_t& b, int timeoutMs) {
    if (!port_->isOpen())
        return false;
    if (port_->bytesAvailable() == 0 && !port_->waitForReadyRead(timeoutMs))
        return false;
    char c = 0;
    if (!port_->getChar(&c))
        return false;
    b = static_cast<uint8_t>(c);
    return true;
}

size_t VantorSerialPort::available() {
    if (!port_->isOpen())
        return 0;
    port_->waitForReadyRead(0); // take in what the line has delivered so far
    return static_cast<size_t>(port_->bytesAvailable());
}

void VantorSerialPort::discard(size_t n) {
    if (port_->isOpen())
        port_->skip(static_cast<qint64>(n));
}

} // namespace tarnix
