#pragma once
// A simulated DSP on a pseudo-terminal, for the serial route. It opens a pty pair and plays the DSP
// on the master side; the slave side is an ordinary serial device (devicePath()) that QSerialPort or
// plain POSIX calls open. It decodes what the PC writes (DspLineDecoder), and sends telemetry frames
// "~~" + 22 bytes, once or as a stream.
//
// It runs either on its own thread (start()) or by hand: each poll() reads what has arrived and sends
// the telemetry that is due. The accessors are safe to call from any thread.
//
// The device the PC opens is a link in a folder of its own that names the current pseudo-terminal,
// so that the line can go away (the link and the pty are gone) and come back under the same name.
// Fault switches (PtyDspFault) lose bytes either way, put noise between telemetry frames and take
// the line away in the middle of a load.
#include "sim/DspLineDecoder.h"
#include "sim/PtyDspFault.h"
#include "sim/SimTelemetry.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tarnix {

// Bytes 2 to 23 of the telemetry record (test points, status, S-meter, gains).
using TelemetryBody = std::array<uint8_t, 22>;
// The frame as the DSP sends it: "~~" then the body.
std::array<uint8_t, 24> telemetryFrame(const TelemetryBody& body);

class PtyDsp {
public:
    PtyDsp();
    ~PtyDsp();
    PtyDsp(const PtyDsp&) = delete;
    PtyDsp& operator=(const PtyDsp&) = delete;

    // False when no pty could be opened (error() says why).
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    // The serial device for the PC: a link to the pty's slave side ("/dev/pts/7"), the same name
    // across a vanish and a comeback.
    const std::string& devicePath() const { return device_; }

    void start(); // background thread
    void stop();
    // One round by hand: waits up to timeoutMs for bytes, decodes them, sends due telemetry.
    // Returns the number of bytes read.
    size_t poll(int timeoutMs);

    // What the DSP received.
    std::vector<uint8_t> received() const;
    std::vector<DspFrame> frames() const;
    std::vector<uint8_t> image() const;
    int starts() const;
    int rejectedLoads() const;
    std::array<uint8_t, 100> params() const;
    bool paramMode() const;
    size_t strayBytes() const;
    // Forget everything received, and the counts of bytes lost.
    void clear();

    // Waits (the thread or poll() must be running the line) until pred holds for the decoder or
    // the time runs out.
    bool waitUntil(const std::function<bool(const DspLineDecoder&)>& pred, int timeoutMs);
    bool waitForBytes(size_t n, int timeoutMs);
    bool waitForFrames(size_t n, int timeoutMs);
    // Waits until `written` bytes the PC wrote since the last clear() have arrived or been lost on the
    // way, or the line is gone. Tests call it in the PC's pauses to keep the PC from running ahead.
    bool waitForArrival(size_t written, int timeoutMs);

    // Telemetry. sendTelemetry writes one frame now; streamTelemetry sends a frame every intervalMs
    // (0 stops) from the body set by setTelemetry, or, when none is set, from a plausible moving
    // receive record. sendRaw writes any bytes (line noise, broken frames).
    void sendTelemetry(const TelemetryBody& body);
    void setTelemetry(const TelemetryBody& body);
    void streamTelemetry(int intervalMs);
    void sendRaw(const std::vector<uint8_t>& bytes);
    size_t telemetryFramesSent() const { return framesSent_; }
    // The generated record for frame number n, of a DSP running the default settings.
    static TelemetryBody movingTelemetry(unsigned n);

    // Faults. Each switch holds until clearFaults(); a count of lost bytes is used up as it goes.
    void addFault(const PtyDspFault& fault);
    void clearFaults();
    // Bytes lost by the faults: written by the PC and never seen (rx), sent and never delivered (tx).
    size_t rxLost() const { return rxLost_; }
    size_t txLost() const { return txLost_; }
    // The line is gone (a vanish fault fired, or goAway()): no device, and the DSP has dropped an
    // unfinished load.
    bool vanished() const { return vanished_; }
    // Takes the line away now.
    void goAway();
    // A new pseudo-terminal under the same device name. False when none could be opened (error()).
    // With the thread running, the thread does it and this waits for it.
    bool comeBack();

private:
    void run();
    size_t readAvailable(int timeoutMs);
    void sendDueTelemetry();
    void writeMaster(const uint8_t* p, size_t n);
    bool openLine();     // a new pty, linked as device_; under lineMu_
    void closeLine();    // under lineMu_
    void vanishNow();    // poll side
    void lineRequests(); // poll side: goAway(), comeBack() and an immediate vanish
    void waitUntilLine(const std::function<bool()>& done);
    bool lose(bool rx);                   // under faultMu_: whether the next byte that way is lost
    std::vector<uint8_t> noise(size_t n); // under faultMu_

    bool ok_ = false;
    // The line: changed only on the polling side (or by hand while no thread runs), under lineMu_.
    std::mutex lineMu_;
    std::atomic<int> master_{-1};
    int slaveHold_ = -1; // keeps the pty alive while the PC side closes and reopens the port
    std::string linkDir_;
    std::string device_;
    std::string error_;
    std::atomic<bool> vanished_{false};
    std::atomic<bool> goAwayWanted_{false};
    std::atomic<bool> comeBackWanted_{false};
    bool comeBackOk_ = false; // guarded by lineMu_

    std::mutex faultMu_;
    std::vector<PtyDspFault> faults_;
    std::mt19937 rng_{23};
    std::atomic<size_t> rxLost_{0}, txLost_{0};

    mutable std::mutex mu_;
    std::condition_variable cv_;
    DspLineDecoder decoder_;
    std::vector<uint8_t> received_;

    std::atomic<int> streamMs_{0};
    bool haveBody_ = false;  // guarded by mu_
    TelemetryBody body_{};   // guarded by mu_
    double nextFrameMs_ = 0; // guarded by mu_
    unsigned generated_ = 0; // guarded by mu_
    SimDspModel model_;      // guarded by mu_: the streamed records answer to the parameters received
    std::atomic<size_t> framesSent_{0};

    std::thread thread_;
    std::atomic<bool> running_{false};
};

} // namespace tarnix
