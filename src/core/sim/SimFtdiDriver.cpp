/*
 * Stands in for the FTDI driver with a fixed set of simulated controllers, each held as a Unit
 * with its own SimController and a serial "SIMnnnnn". Listing, opening, reads and writes are
 * routed to the unit's SimController. Time comes from an injected Pacer or the default one, and a
 * virtual pacer is advanced instead of sleeping. EEPROM contents persist in a state file of
 * "[SERIAL]" sections, which is read at construction and rewritten after each write that changes
 * EEPROM. Vanish and write-fail faults are armed in write(). Random vanishes unplug a unit, and
 * the unit is replugged by replugDue(), which runs only from deviceCount() and openBySerial().
 */
#include "sim/SimFtdiDriver.h"
#include "sim/SimFirmware.h"

#include "base/Files.h"
#include "base/Pacer.h"
#include "base/Text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace tarnix {

namespace {

// Serials count from 1 with five zero-padded digits: i = 0 gives "SIM00001" and i = 41 gives
// "SIM00042".
std::string serialFor(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "SIM%05d", i + 1);
    return buf;
}

} // namespace

// Only the address is kept, so the Pacer must outlive its use by this driver.
void SimFtdiDriver::useClock(Pacer& clock) {
    clock_ = &clock;
}

Pacer& SimFtdiDriver::clock() const {
    return clock_ ? *clock_ : pacer();
}

// A virtual pacer jumps forward at once, while a real clock sleeps with microsecond precision;
// zero or negative spans do nothing.
void SimFtdiDriver::passTime(double ms) {
    if (ms <= 0)
        return;
    if (auto* v = dynamic_cast<VirtualPacer*>(&clock()))
        v->advance(ms);
    else
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(ms * 1000)));
}

SimFtdiDriver::SimFtdiDriver(int count, std::string stateFile) : stateFile_(std::move(stateFile)) {
    for (int i = 0; i < count; ++i) {
        Unit u;
        u.sim = std::make_unique<SimController>(serialFor(i));
        u.serial = u.sim->serial();
        units_.push_back(std::move(u));
    }
    // With no file named, or none on disk yet, units keep fresh EEPROM and stateProblem_ stays
    // empty, so saveState will create the file.
    if (stateFile_.empty() || !fileExists(stateFile_))
        return;
    auto text = readFile(stateFile_);
    // A recorded stateProblem_ makes saveState refuse to write, which protects the unreadable
    // file.
    if (!text) {
        stateProblem_ = "cannot read the simulator state file " + stateFile_;
        return;
    }
    // Sections "[SERIAL]" with the EEPROM lines of that controller.
    std::map<std::string, std::string> sections;
    std::string current;
    for (const std::string& raw : splitLines(*text)) {
        std::string line = trim(raw);
        // A bracketed line of three or more characters opens a section. The bare map access
        // creates that section even when no lines follow it.
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            current = line.substr(1, line.size() - 2);
            sections[current];
        } else if (!line.empty()) {
            // Content before any header rejects the whole file.
            if (current.empty()) {
                stateProblem_ = "the simulator state file " + stateFile_ + " does not start with [SERIAL]";
                return;
            }
            sections[current] += line + "\n";
        }
    }
    // Sections naming no unit are ignored. The first load failure stops loading and is kept as the
    // problem.
    for (auto& u : units_) {
        auto it = sections.find(u.sim->serial());
        std::string why;
        if (it != sections.end() && !u.sim->loadEeprom(it->second, &why)) {
            stateProblem_ = "the simulator state file " + stateFile_ + ", [" + it->first + "]: " + why;
            return;
        }
        // fromState marks units whose EEPROM came from the file, so presetDspParams leaves their
        // saved parameters alone.
        u.fromState = it != sections.end();
    }
}

bool SimFtdiDriver::presetDspParams(const Bytes& image) {
    // A wrongly sized image changes nothing and returns false.
    if (image.size() != simfw::ParamImageSize)
        return false;
    for (auto& u : units_)
        if (!u.fromState)
            u.sim->presetDspParams(image);
    return true;
}

SimFtdiDriver::~SimFtdiDriver() = default;

bool SimFtdiDriver::saveState(std::string* error) {
    if (stateFile_.empty())
        return true;
    if (!stateProblem_.empty()) {
        // Never overwrite a file we could not read: it may hold what the user wants to keep.
        if (error)
            *error = stateProblem_;
        return false;
    }
    // Sections are written in unit order in the same format the constructor reads, then stored
    // atomically.
    std::string text;
    for (const auto& u : units_)
        text += "[" + u.sim->serial() + "]\n" + u.sim->saveEeprom();
    return writeFileAtomic(stateFile_, text, error);
}

// The handle goes to gone_ and is cleared, so the host must reopen after a replug. The vanish
// countdown is dropped so it cannot carry over.
void SimFtdiDriver::unplug(int i) {
    Unit& u = units_.at(static_cast<size_t>(i));
    u.plugged = false;
    if (u.handle)
        gone_.insert(u.handle);
    u.handle = 0;
    u.vanishAfter = -1;
}

void SimFtdiDriver::replug(int i) {
    Unit& u = units_.at(static_cast<size_t>(i));
    u.replugAtMs = -1;
    // Replugging a unit that is already plugged only cancels its scheduled replug, without
    // powering it on again.
    if (u.plugged)
        return;
    u.plugged = true;
    u.sim->powerOn();
}

// Every unit receives the full list again, so all controllers share the same faults.
void SimFtdiDriver::addFault(const SimFault& f) {
    faults_.push_back(f);
    for (auto& u : units_)
        u.sim->setFaults(faults_);
}

void SimFtdiDriver::clearFaults() {
    faults_.clear();
    for (auto& u : units_)
        u.sim->setFaults({});
}

// Handle 0 means "not open" and never matches. Unplugged units are skipped even if a handle were
// left on them.
SimFtdiDriver::Unit* SimFtdiDriver::unitOf(FtHandle h) {
    if (h == 0)
        return nullptr;
    for (auto& u : units_)
        if (u.handle == h && u.plugged)
            return &u;
    return nullptr;
}

void SimFtdiDriver::replugDue() {
    const double now = clock().nowMs();
    for (size_t i = 0; i < units_.size(); ++i)
        if (units_[i].replugAtMs >= 0 && now >= units_[i].replugAtMs) {
            units_[i].replugAtMs = -1;
            replug(static_cast<int>(i));
        }
}

// listed_ is a snapshot of plugged unit indices. description, serialNumber and openByIndex index
// into it, and each recheck plugged because a unit may vanish after listing.
FtResult SimFtdiDriver::deviceCount(uint32_t& count) {
    replugDue();
    listed_.clear();
    for (size_t i = 0; i < units_.size(); ++i)
        if (units_[i].plugged)
            listed_.push_back(i);
    count = static_cast<uint32_t>(listed_.size());
    return FT_OK;
}

FtStatus SimFtdiDriver::description(uint32_t index, std::string& text) {
    if (index >= listed_.size() || !units_[listed_[index]].plugged)
        return FT_DEVICE_NOT_FOUND;
    text = units_[listed_[index]].description;
    return FT_OK;
}

FtStatus SimFtdiDriver::serialNumber(uint32_t index, std::string& text) {
    if (index >= listed_.size() || !units_[listed_[index]].plugged)
        return FT_DEVICE_NOT_FOUND;
    text = units_[listed_[index]].serial;
    return FT_OK;
}

// A unit held by another process reports inUse, and a second open of the same unit fails. next_
// gives each open a new handle, so stale handles never match. Time-outs start at 0.
FtResult SimFtdiDriver::open(Unit& u, FtHandle& handle) {
    if (u.heldElsewhere) {
        FtResult r(FT_DEVICE_NOT_OPENED);
        r.inUse = true;
        return r;
    }
    if (u.handle != 0)
        return FT_DEVICE_NOT_OPENED; // already open
    u.handle = next_++;
    u.readTimeoutMs = u.writeTimeoutMs = 0;
    u.vanishAfter = -1;
    handle = u.handle;
    return FT_OK;
}

FtResult SimFtdiDriver::openBySerial(const std::string& serial, FtHandle& handle) {
    if (serial.empty())
        return FT_INVALID_PARAMETER;
    replugDue();
    for (auto& u : units_)
        if (u.plugged && u.serial == serial)
            return open(u, handle);
    return FT_DEVICE_NOT_FOUND;
}

FtResult SimFtdiDriver::openByIndex(uint32_t index, FtHandle& handle) {
    if (index >= listed_.size() || !units_[listed_[index]].plugged)
        return FT_DEVICE_NOT_FOUND;
    return open(units_[listed_[index]], handle);
}

FtStatus SimFtdiDriver::close(FtHandle handle) {
    Unit* u = unitOf(handle);
    if (!u)
        return missing(handle);
    u->handle = 0;
    return FT_OK;
}

// Reset and purgeRx act the same here: both purge the controller at the current time.
FtStatus SimFtdiDriver::reset(FtHandle handle) {
    Unit* u = unitOf(handle);
    if (!u)
        return missing(handle);
    u->sim->purge(clock().nowMs());
    return FT_OK;
}

FtStatus SimFtdiDriver::purgeRx(FtHandle handle) {
    Unit* u = unitOf(handle);
    if (!u)
        return missing(handle);
    u->sim->purge(clock().nowMs());
    return FT_OK;
}

FtStatus SimFtdiDriver::setTimeouts(FtHandle handle, uint32_t readMs, uint32_t writeMs) {
    Unit* u = unitOf(handle);
    if (!u)
        return missing(handle);
    u->readTimeoutMs = readMs;
    // The read time-out is also passed to the controller, while the write time-out is only
    // recorded.
    u->sim->setReadTimeout(readMs);
    u->writeTimeoutMs = writeMs;
    return FT_OK;
}

FtStatus SimFtdiDriver::queueStatus(FtHandle handle, uint32_t& rxBytes) {
    Unit* u = unitOf(handle);
    if (!u)
        return missing(handle);
    rxBytes = static_cast<uint32_t>(u->sim->available(clock().nowMs()));
    // A queue query is a round trip on the bus. On a virtual clock, let it cost a little time so that
    // a loop that polls until bytes arrive sees time pass.
    if (rxBytes == 0 && dynamic_cast<VirtualPacer*>(&clock()))
        passTime(1);
    return FT_OK;
}

FtStatus SimFtdiDriver::write(FtHandle handle, const uint8_t* data, uint32_t n, uint32_t& written) {
    written = 0;
    Unit* u = unitOf(handle);
    if (!u)
        return missing(handle);
    // A vanish fault is armed by the write that carries its command.
    if (u->vanishAfter < 0) {
        // A command is NUL-terminated text within the first 16 bytes. With no NUL there, the write
        // is taken as transaction data. An already armed vanish is not re-armed.
        std::string head(reinterpret_cast<const char*>(data), std::min<uint32_t>(n, 16));
        size_t nul = head.find('\0');
        if (nul != std::string::npos) {
            head.resize(nul);
            for (const SimFault& f : faults_)
                if (f.kind == SimFault::Vanish && findCommand(head) && f.matches(head))
                    u->vanishAfter = std::max(f.n, 0);
        }
    }
    // A write fault is armed by the write that carries its command as well: the Nth write of the
    // command's transaction (the command itself the first) fails, taking nothing; the controller stays.
    {
        std::string head(reinterpret_cast<const char*>(data), std::min<uint32_t>(n, 16));
        const size_t nul = head.find('\0');
        const bool isCommand = nul != std::string::npos && findCommand(head.substr(0, nul));
        if (isCommand) {
            // Each new command clears any earlier write-fail state. max(n, 1) - 1 counts the
            // writes allowed through first: writefail=3 lets the command and one more write pass,
            // then the third fails.
            u->failWrite = -1;
            u->failedWrite = false;
            for (const SimFault& f : faults_)
                if (f.kind == SimFault::WriteFail && f.matches(head.substr(0, nul)))
                    u->failWrite = std::max(f.n, 1) - 1;
        } else if (u->failedWrite) {
            // Non-command writes that follow a failed write are counted until the next command.
            ++writesAfterFailure_;
        }
        // The failing write returns before receive(), so the controller sees none of it and
        // written stays 0.
        if (u->failWrite == 0) {
            u->failWrite = -1;
            u->failedWrite = true;
            return FT_IO_ERROR;
        }
        if (u->failWrite > 0)
            --u->failWrite;
    }
    // Only the remaining vanish budget is delivered. For example, vanish=5 with a 9-byte command
    // accepts 5 bytes, unplugs the unit, and returns FT_IO_ERROR with written = 5.
    uint32_t accept = n;
    if (u->vanishAfter >= 0)
        accept = static_cast<uint32_t>(std::min<long>(n, u->vanishAfter));
    u->sim->receive(data, accept, clock().nowMs());
    written = accept;
    // The state file is rewritten as soon as a write changes EEPROM.
    if (u->sim->takeEepromChanged())
        saveState();
    // A rate-drawn vanish keeps the bytes already received, unplugs the unit, and schedules its
    // return ReplugMs later for replugDue.
    if (u->sim->takeRandomVanish()) {
        const int i = static_cast<int>(u - units_.data());
        unplug(i);
        units_[static_cast<size_t>(i)].replugAtMs = clock().nowMs() + ReplugMs;
        return FT_IO_ERROR;
    }
    if (u->vanishAfter >= 0) {
        u->vanishAfter -= accept;
        if (u->vanishAfter == 0) {
            unplug(static_cast<int>(u - units_.data()));
            // A write that used up exactly the budget still reports FT_OK, even though the unit is
            // gone afterwards.
            return accept == n ? FT_OK : FT_IO_ERROR;
        }
    }
    return FT_OK;
}

FtStatus SimFtdiDriver::read(FtHandle handle, uint8_t* data, uint32_t n, uint32_t& got) {
    got = 0;
    Unit* u = unitOf(handle);
    if (!u)
        return missing(handle);
    double now = clock().nowMs();
    // When fewer than n bytes are waiting, time passes up to the earlier of the read time-out and
    // the moment the controller gives for n bytes. The take that follows may return fewer than n
    // bytes, still with FT_OK, as a timed-out read does.
    if (u->sim->available(now) < n) {
        // Wait for the count or the read time-out, whichever comes first.
        double deadline = now + u->readTimeoutMs;
        double until = std::min(deadline, u->sim->readyAt(n));
        passTime(until - now);
    }
    got = static_cast<uint32_t>(u->sim->take(data, n, clock().nowMs()));
    return FT_OK;
}

} // namespace tarnix
