/*
 * Plays a DSP on the master side of a pseudo-terminal: bytes the PC writes pass through the fault
 * switches, go to the line decoder and are kept in received_, while telemetry frames are written
 * back on a schedule. Three mutexes split the state: lineMu_ guards the descriptors and the device
 * link, faultMu_ the fault list and random generator, and mu_ the decoder, received bytes and
 * telemetry settings, with cv_ waking waiters when bytes arrive or the line vanishes. Each poll()
 * round, from run() or from waitUntil() by hand, first serves goAway()/comeBack() requests and
 * pending vanish faults, then reads with a timeout cut to the next telemetry deadline, then sends
 * what is due.
 */
#include "sim/PtyDsp.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace tarnix {

namespace {
// Milliseconds on the steady clock, so deadlines do not move when the wall clock is set.
double steadyMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

// Bytes 0 and 1 are "~" and the 22-byte body fills bytes 2 to 23, exactly the 24 of the frame.
std::array<uint8_t, 24> telemetryFrame(const TelemetryBody& body) {
    std::array<uint8_t, 24> f{};
    f[0] = '~';
    f[1] = '~';
    std::memcpy(f.data() + 2, body.data(), body.size());
    return f;
}

// Frame n sits at n * 100 ms of model time, e.g. frame 5 at 500 ms.
TelemetryBody PtyDsp::movingTelemetry(unsigned n) {
    // The same receiver the simulated controller reports, one frame every 100 ms of its time.
    return SimTelemetryBody(n * 100.0, false);
}

// mkdtemp makes a fresh folder from the XXXXXX pattern; on failure ok_ stays false, so start() and
// poll() do nothing.
PtyDsp::PtyDsp() {
    char dir[] = "/tmp/tarnix-dsp-XXXXXX";
    if (!mkdtemp(dir)) {
        error_ = std::string("cannot make a folder for the DSP's device: ") + std::strerror(errno);
        return;
    }
    linkDir_ = dir;
    device_ = linkDir_ + "/ttyDSP";
    std::lock_guard<std::mutex> lock(lineMu_);
    ok_ = openLine();
}

// The thread is joined before the line closes so that no poll round touches the descriptors
// meanwhile; rmdir removes the folder only once closeLine has unlinked the device.
PtyDsp::~PtyDsp() {
    stop();
    {
        std::lock_guard<std::mutex> lock(lineMu_);
        closeLine();
    }
    if (!linkDir_.empty())
        ::rmdir(linkDir_.c_str());
}

// The slave gets raw mode at 9600 baud; the master is non-blocking so that readAvailable's loop
// ends once the pty is drained and writeMaster cannot hang on a full buffer.
bool PtyDsp::openLine() {
    termios raw{};
    cfmakeraw(&raw);
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    char name[128] = {};
    int master = -1, slave = -1;
    if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
        error_ = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // The new link replaces any old one in one step.
    const std::string tmp = device_ + ".new";
    ::unlink(tmp.c_str());
    // rename replaces device_ in one step, so a PC opening it finds the old link or the new one,
    // never none.
    if (::symlink(name, tmp.c_str()) != 0 || ::rename(tmp.c_str(), device_.c_str()) != 0) {
        error_ = "cannot link " + device_ + " to " + name + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        ::close(slave);
        ::close(master);
        return false;
    }
    slaveHold_ = slave;
    master_ = master;
    // Clearing vanished_ lets poll() read and send again.
    vanished_ = false;
    return true;
}

// Unlinking first takes the name away from the PC; the descriptors set to -1 make a second call
// harmless and tell writeMaster the line is gone.
void PtyDsp::closeLine() {
    if (!device_.empty())
        ::unlink(device_.c_str());
    if (slaveHold_ >= 0)
        ::close(slaveHold_);
    slaveHold_ = -1;
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}

void PtyDsp::vanishNow() {
    {
        std::lock_guard<std::mutex> lock(lineMu_);
        // Checked under lineMu_ so that goAway() and a vanish fault close the line and notify the
        // decoder once.
        if (vanished_)
            return;
        closeLine();
        vanished_ = true;
    }
    {
        std::lock_guard<std::mutex> lock(mu_);
        // The decoder rejects an unfinished load, and notify_all wakes waits whose predicates
        // check vanished_.
        decoder_.lineLost();
    }
    cv_.notify_all();
}

// With the thread running only the polling side closes the line; this sets the request and waits
// up to 5 s for it.
void PtyDsp::goAway() {
    if (running_) {
        goAwayWanted_ = true;
        waitUntilLine([this] { return vanished_.load(); });
    } else {
        vanishNow();
    }
}

bool PtyDsp::comeBack() {
    if (!ok_)
        return false;
    if (running_) {
        comeBackWanted_ = true;
        // The thread clears comeBackWanted_ after storing its result in comeBackOk_, which is read
        // under lineMu_.
        waitUntilLine([this] { return !comeBackWanted_; });
        std::lock_guard<std::mutex> lock(lineMu_);
        return comeBackOk_;
    }
    std::lock_guard<std::mutex> lock(lineMu_);
    if (!vanished_)
        return true;
    return openLine();
}

// Checks done every millisecond for up to 5000 ms, and gives up at once when stop() clears
// running_.
void PtyDsp::waitUntilLine(const std::function<bool()>& done) {
    const double end = steadyMs() + 5000;
    while (!done() && running_ && steadyMs() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void PtyDsp::start() {
    if (!ok() || running_)
        return;
    running_ = true;
    thread_ = std::thread([this] { run(); });
}

void PtyDsp::stop() {
    running_ = false;
    if (thread_.joinable())
        thread_.join();
}

void PtyDsp::run() {
    // The wait ends at once when the PC writes and when a telemetry frame is due; between those the
    // thread looks at the line's requests and at stop() only now and then, so that a simulated DSP
    // that streams does not wake its process a hundred times a second.
    constexpr int kIdleWaitMs = 50;
    while (running_)
        poll(kIdleWaitMs);
}

void PtyDsp::lineRequests() {
    // exchange reads and clears the request in one step, so one goAway() causes one vanish.
    if (goAwayWanted_.exchange(false))
        vanishNow();
    if (comeBackWanted_) {
        std::lock_guard<std::mutex> lock(lineMu_);
        comeBackOk_ = !vanished_ || openLine();
        comeBackWanted_ = false;
    }
    bool now = false;
    {
        std::lock_guard<std::mutex> lock(faultMu_);
        // A vanish fault with count 0 fires here even when no bytes arrive; erasing it makes it
        // fire once. Counted ones are used up in readAvailable.
        auto at = std::find_if(faults_.begin(), faults_.end(), [](const PtyDspFault& f) {
            return f.kind == PtyDspFault::Vanish && f.count == 0;
        });
        if (at != faults_.end()) {
            faults_.erase(at);
            now = true;
        }
    }
    if (now)
        vanishNow();
}

size_t PtyDsp::poll(int timeoutMs) {
    if (!ok())
        return 0;
    lineRequests();
    if (vanished_) {
        // Nothing to read or send until the line comes back.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, timeoutMs)));
        return 0;
    }
    int wait = timeoutMs;
    // e.g. timeout 50 ms with a frame due in 12.7 ms gives a 12 ms wait; a round that wakes just
    // short of the deadline sends nothing, and the next one waits 0 ms and sends.
    if (streamMs_ > 0) {
        std::lock_guard<std::mutex> lock(mu_);
        double due = nextFrameMs_ - steadyMs();
        wait = std::max(0, std::min(wait, static_cast<int>(due)));
    }
    size_t n = readAvailable(wait);
    sendDueTelemetry();
    return n;
}

bool PtyDsp::waitForArrival(size_t written, int timeoutMs) {
    return waitUntil(
        [&](const DspLineDecoder&) { return vanished_ || received_.size() + rxLost_ >= written; }, timeoutMs);
}

bool PtyDsp::lose(bool rx) {
    // Faults are tried in order and the first to lose the byte ends the walk, so a later fault's
    // skip or count is not used on it. A percent fault draws per byte (10 loses about one in ten);
    // otherwise, e.g. skip 2 and count 3, bytes 1 and 2 pass, 3 to 5 are lost and later ones pass.
    for (PtyDspFault& f : faults_) {
        if (f.kind != (rx ? PtyDspFault::RxLose : PtyDspFault::TxLose))
            continue;
        if (f.percent >= 0) {
            if (std::uniform_real_distribution<double>(0, 100)(rng_) < f.percent)
                return true;
            continue;
        }
        if (f.skip > 0) {
            --f.skip;
            continue;
        }
        if (f.count > 0) {
            --f.count;
            return true;
        }
    }
    return false;
}

// n = 0 gives no bytes, and with n = 1 the single byte is never "~".
std::vector<uint8_t> PtyDsp::noise(size_t n) {
    std::vector<uint8_t> out;
    std::uniform_int_distribution<int> byte(0, 255);
    while (out.size() < n) {
        const auto b = static_cast<uint8_t>(byte(rng_));
        // A "~" never at either end nor beside another: the noise cannot pass for a frame start.
        if (b == '~' && (out.empty() || out.size() + 1 == n || out.back() == '~'))
            continue;
        out.push_back(b);
    }
    return out;
}

size_t PtyDsp::readAvailable(int timeoutMs) {
    pollfd pfd{master_, POLLIN, 0};
    // Waits up to timeoutMs for the first byte; the loop below then drains everything queued
    // without waiting again.
    int r = ::poll(&pfd, 1, timeoutMs);
    if (r <= 0 || !(pfd.revents & POLLIN))
        return 0;
    size_t total = 0;
    uint8_t buf[4096];
    bool gone = false;
    while (!gone) {
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0)
            break;
        // What the faults let through, up to the byte after which the line goes away.
        std::vector<uint8_t> kept;
        {
            std::lock_guard<std::mutex> lock(faultMu_);
            for (ssize_t i = 0; i < n; ++i) {
                auto vanish = std::find_if(faults_.begin(), faults_.end(), [](const PtyDspFault& f) {
                    return f.kind == PtyDspFault::Vanish;
                });
                // Only the first vanish fault counts down. With count 3 and five bytes read, bytes
                // 1 to 3 go through the loss faults and bytes 4 and 5 are counted lost.
                if (gone || (vanish != faults_.end() && vanish->count == 0)) {
                    // The line went with the byte before: the rest never arrives.
                    gone = true;
                    ++rxLost_;
                    continue;
                }
                if (lose(true))
                    ++rxLost_;
                else
                    kept.push_back(buf[i]);
                // The count drops for each byte that reaches the line, whether or not a loss fault
                // drops it.
                if (vanish != faults_.end() && --vanish->count == 0) {
                    faults_.erase(vanish);
                    gone = true;
                }
            }
        }
        {
            // Kept bytes reach the decoder before vanishNow below, so the load they belong to is
            // the one rejected.
            std::lock_guard<std::mutex> lock(mu_);
            received_.insert(received_.end(), kept.begin(), kept.end());
            decoder_.feed(kept.data(), kept.size());
        }
        total += kept.size();
    }
    if (total)
        cv_.notify_all();
    if (gone)
        vanishNow();
    return total;
}

void PtyDsp::sendDueTelemetry() {
    int every = streamMs_;
    if (every <= 0)
        return;
    TelemetryBody body;
    {
        std::lock_guard<std::mutex> lock(mu_);
        double now = steadyMs();
        if (now < nextFrameMs_)
            return;
        // The next deadline steps from the last one so frames keep their spacing, but never lies
        // in the past, so a stall sends no burst: interval 100 and deadline 1000 sent at 1030
        // gives 1100, sent at 1350 gives 1350.
        nextFrameMs_ = std::max(nextFrameMs_ + every, now);
        if (haveBody_) {
            body = body_;
        } else {
            // The parameters the PC has sent so far (0: none yet) change the model's defaults.
            SimDspSettings now;
            const auto& sent = decoder_.params();
            // A received value of 0 counts as not sent and leaves the model's default.
            auto take = [&sent](int& setting, int param) {
                if (sent[static_cast<size_t>(param)] != 0)
                    setting = sent[static_cast<size_t>(param)];
            };
            take(now.agcDecay, 14);
            take(now.agcAttack, 15);
            take(now.agcHang, 16);
            take(now.agcThreshold, 63);
            take(now.rfGain, 67);
            take(now.afGain, 11);
            take(now.nrStrength, 22);
            take(now.smeterOffset, 68);
            take(now.smeterSlope, 69);
            // generated_ steps model time 100 ms per frame whatever the interval; bytes 2 to 23 of
            // the record are the part the body holds.
            const auto r = model_.record(generated_++ * 100.0, false, now);
            std::copy(r.begin() + 2, r.begin() + 24, body.begin());
        }
    }
    // Written after mu_ is released, so readers of the decoder do not wait on the pty.
    sendTelemetry(body);
}

void PtyDsp::writeMaster(const uint8_t* p, size_t n) {
    std::vector<uint8_t> kept;
    {
        // Losses are decided before lineMu_ is taken; holding lineMu_ through the writes keeps
        // closeLine from closing fd in the middle of them.
        std::lock_guard<std::mutex> lock(faultMu_);
        for (size_t i = 0; i < n; ++i) {
            if (lose(false))
                ++txLost_;
            else
                kept.push_back(p[i]);
        }
    }
    std::lock_guard<std::mutex> lock(lineMu_);
    const int fd = master_;
    if (fd < 0)
        return; // the line is gone
    const uint8_t* q = kept.data();
    size_t left = kept.size();
    while (left > 0) {
        ssize_t w = ::write(fd, q, left);
        // An interrupted write is retried and a partial one advances q, so every kept byte is
        // offered.
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return; // nobody reads and the line's buffer is full: the bytes are lost, as on a real line
        q += w;
        left -= static_cast<size_t>(w);
    }
}

void PtyDsp::addFault(const PtyDspFault& fault) {
    std::lock_guard<std::mutex> lock(faultMu_);
    faults_.push_back(fault);
}

void PtyDsp::clearFaults() {
    std::lock_guard<std::mutex> lock(faultMu_);
    faults_.clear();
}

void PtyDsp::sendTelemetry(const TelemetryBody& body) {
    std::vector<uint8_t> garbage;
    {
        std::lock_guard<std::mutex> lock(faultMu_);
        // Each garbage fault puts count random bytes ahead of every frame; framesSent_ counts only
        // the frames.
        for (const PtyDspFault& f : faults_)
            if (f.kind == PtyDspFault::Garbage) {
                auto n = noise(f.count);
                garbage.insert(garbage.end(), n.begin(), n.end());
            }
    }
    if (!garbage.empty())
        writeMaster(garbage.data(), garbage.size());
    auto f = telemetryFrame(body);
    writeMaster(f.data(), f.size());
    ++framesSent_;
}

void PtyDsp::setTelemetry(const TelemetryBody& body) {
    std::lock_guard<std::mutex> lock(mu_);
    body_ = body;
    haveBody_ = true;
}

void PtyDsp::streamTelemetry(int intervalMs) {
    std::lock_guard<std::mutex> lock(mu_);
    // The first frame is due at once; a negative interval becomes 0, which stops the stream.
    nextFrameMs_ = steadyMs();
    streamMs_ = std::max(0, intervalMs);
}

void PtyDsp::sendRaw(const std::vector<uint8_t>& bytes) {
    writeMaster(bytes.data(), bytes.size());
}

std::vector<uint8_t> PtyDsp::received() const {
    std::lock_guard<std::mutex> lock(mu_);
    return received_;
}
std::vector<DspFrame> PtyDsp::frames() const {
    std::lock_guard<std::mutex> lock(mu_);
    return decoder_.frames();
}
std::vector<uint8_t> PtyDsp::image() const {
    std::lock_guard<std::mutex> lock(mu_);
    return decoder_.image();
}
int PtyDsp::starts() const {
    std::lock_guard<std::mutex> lock(mu_);
    return decoder_.starts();
}
int PtyDsp::rejectedLoads() const {
    std::lock_guard<std::mutex> lock(mu_);
    return decoder_.rejected();
}
std::array<uint8_t, 100> PtyDsp::params() const {
    std::lock_guard<std::mutex> lock(mu_);
    return decoder_.params();
}
bool PtyDsp::paramMode() const {
    std::lock_guard<std::mutex> lock(mu_);
    return decoder_.paramMode();
}
size_t PtyDsp::strayBytes() const {
    std::lock_guard<std::mutex> lock(mu_);
    return decoder_.strayBytes();
}
void PtyDsp::clear() {
    std::lock_guard<std::mutex> lock(mu_);
    // The reset also forgets the parameters, image and counts of starts and rejections; the faults
    // stay.
    decoder_.reset();
    received_.clear();
    rxLost_ = 0;
    txLost_ = 0;
}

// With the thread running this waits on cv_ in slices of at most 21 ms, checking pred under mu_
// each time; otherwise it runs poll() itself for the same slices. The +1 keeps a slice from being
// 0 ms while under 1 ms remains.
bool PtyDsp::waitUntil(const std::function<bool(const DspLineDecoder&)>& pred, int timeoutMs) {
    const double end = steadyMs() + timeoutMs;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mu_);
            if (pred(decoder_))
                return true;
            if (running_) {
                double left = end - steadyMs();
                if (left <= 0)
                    return false;
                cv_.wait_for(lock, std::chrono::milliseconds(static_cast<int>(std::min(left, 20.0)) + 1));
                continue;
            }
        }
        // Driven by hand: run the line ourselves.
        double left = end - steadyMs();
        if (left <= 0)
            return false;
        poll(static_cast<int>(std::min(left, 20.0)) + 1);
    }
}

bool PtyDsp::waitForBytes(size_t n, int timeoutMs) {
    // The decoder does not count bytes; received_ is guarded by the same mutex.
    return waitUntil([&](const DspLineDecoder&) { return received_.size() >= n; }, timeoutMs);
}

bool PtyDsp::waitForFrames(size_t n, int timeoutMs) {
    // Rejected loads are frames too, so they count toward n.
    return waitUntil([&](const DspLineDecoder& d) { return d.frames().size() >= n; }, timeoutMs);
}

} // namespace tarnix
