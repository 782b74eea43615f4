#pragma once
// Simulated controllers shown as FTDI devices: description "KELVOX simulator", serial numbers
// "SIM00001", "SIM00002", ... They can be unplugged and plugged in again, and carry fault switches.
#include "link/FtdiDriver.h"
#include "sim/SimController.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tarnix {

class Pacer;

class SimFtdiDriver : public FtdiDriver {
public:
    // count controllers; with a state file their EEPROM is loaded from it (when it exists) and
    // written back after every command that changes it.
    explicit SimFtdiDriver(int count = 1, std::string stateFile = {});
    ~SimFtdiDriver() override;

    int controllerCount() const { return static_cast<int>(units_.size()); }
    SimController& controller(int i) { return *units_.at(static_cast<size_t>(i)).sim; }

    // Unplugging closes any open handle (its calls fail from then on); plugging in is a power-on.
    void unplug(int i);
    void replug(int i);
    bool plugged(int i) const { return units_.at(static_cast<size_t>(i)).plugged; }

    // The description a controller shows in the device list (default DescriptionText); lets a run
    // show controllers named in other letter cases, or FTDI devices that are not a Kelvox.
    void setDescription(int i, std::string text) {
        units_.at(static_cast<size_t>(i)).description = std::move(text);
    }
    // The serial number a controller shows in the device list (default its own, "SIM0000n"); FTDI
    // chips without a programmed serial number show an empty one.
    void setListedSerial(int i, std::string text) {
        units_.at(static_cast<size_t>(i)).serial = std::move(text);
    }
    // Another program holds the device: opening it fails as a claimed USB device does.
    void setHeldElsewhere(int i, bool held) { units_.at(static_cast<size_t>(i)).heldElsewhere = held; }
    // Whether controller i is open.
    bool isOpen(int i) const { return units_.at(static_cast<size_t>(i)).handle != 0; }

    // Faults apply to every controller. After a vanish drawn by a rate fault the controller is
    // plugged in again ReplugMs later, as a user would replug it, so long runs keep their controller.
    static constexpr double ReplugMs = 1500;
    void addFault(const SimFault& f);
    void clearFaults();
    // Writes made in a transaction after one of its writes failed by a write fault (its payload going
    // out after a count that did not): 0 when every transaction stopped at the failure.
    long writesAfterFailure() const { return writesAfterFailure_; }

    // The DSP parameter sets of every controller whose EEPROM did not come from the state file (see
    // SimController::presetDspParams); false when the image has the wrong size.
    bool presetDspParams(const Bytes& image);

    // The state file: "" when it loaded fine (or there is none), else why it was not used.
    const std::string& stateProblem() const { return stateProblem_; }
    bool saveState(std::string* error = nullptr);

    FtResult deviceCount(uint32_t& count) override;
    FtStatus description(uint32_t index, std::string& text) override;
    FtStatus serialNumber(uint32_t index, std::string& text) override;
    FtResult openBySerial(const std::string& serial, FtHandle& handle) override;
    FtResult openByIndex(uint32_t index, FtHandle& handle) override;
    // The controllers keep time on the clock of the link they serve (until given one, the program's
    // pacer); on a virtual clock their waits move it on instead of sleeping.
    void useClock(Pacer& clock) override;
    FtStatus close(FtHandle handle) override;
    FtStatus reset(FtHandle handle) override;
    FtStatus purgeRx(FtHandle handle) override;
    FtStatus setTimeouts(FtHandle handle, uint32_t readMs, uint32_t writeMs) override;
    FtStatus queueStatus(FtHandle handle, uint32_t& rxBytes) override;
    FtStatus write(FtHandle handle, const uint8_t* data, uint32_t n, uint32_t& written) override;
    FtStatus read(FtHandle handle, uint8_t* data, uint32_t n, uint32_t& got) override;

    static constexpr const char* DescriptionText = "KELVOX simulator";

private:
    struct Unit {
        std::unique_ptr<SimController> sim;
        std::string description = DescriptionText;
        std::string serial; // as listed
        bool plugged = true;
        bool heldElsewhere = false;
        FtHandle handle = 0; // 0 while closed
        uint32_t readTimeoutMs = 0, writeTimeoutMs = 0;
        long vanishAfter = -1;    // bytes still accepted before vanishing; -1 when not armed
        int failWrite = -1;       // a write fault: writes to go before the one that fails; -1: not armed
        bool failedWrite = false; // a write fault has struck in the present transaction
        double replugAtMs = -1;   // a rate fault's vanish: plugged in again at this time; -1: not due
        bool fromState = false;   // its EEPROM was loaded from the state file
    };
    Unit* unitOf(FtHandle h);
    // Controllers a rate fault took off the bus come back once their moment has passed.
    void replugDue();
    FtResult open(Unit& u, FtHandle& handle);
    Pacer& clock() const;
    // Lets time pass on the clock: a virtual clock is moved on, the real one slept on.
    void passTime(double ms);
    Pacer* clock_ = nullptr;
    long writesAfterFailure_ = 0;
    // The status for a handle that names no open controller: gone from the bus, or never valid.
    FtStatus missing(FtHandle h) const { return gone_.count(h) ? FT_IO_ERROR : FT_INVALID_HANDLE; }
    std::set<FtHandle> gone_;
    std::vector<size_t> listed_; // the units plugged in at the last count
    std::vector<Unit> units_;
    std::vector<SimFault> faults_;
    std::string stateFile_, stateProblem_;
    FtHandle next_ = 1;
};

} // namespace tarnix
