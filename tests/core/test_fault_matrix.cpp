// Every controller transaction against every fault switch of the simulated controller. The matrix is
// driven by the command catalogue: each catalogue command is one test, which runs every transaction
// below that sends the command, once without a fault and once under each fault bound to that command
// (among them a write that fails while the controller stays: nothing of the transaction may follow it).
// A command that no transaction sends fails its test, so a new command cannot slip past the matrix.
//
// Each pair must end as the transaction's failure handling says (no success on a reply that did not
// come whole or whose check fails; what the caller keeps stays as it was), within the time the
// catalogue's pauses and the link's time-outs allow, and without changing a file it must not change:
// the scratch Vantor folder, settings file and program folder are compared byte for byte.
#include "LinkTestSupport.h"

#include "base/Files.h"
#include "calibration/SwrCal.h"
#include "calibration/SwrLink.h"
#include "cat/CatLinkSide.h"
#include "config/UEememIni.h"
#include "config/UParams.h"
#include "controller/DdsClock.h"
#include "controller/DdsTransactions.h"
#include "controller/EememTransfer.h"
#include "controller/Hardware.h"
#include "diagnostics/DebugLists.h"
#include "diagnostics/I2cDevices.h"
#include "diagnostics/LumoDisplay.h"
#include "diagnostics/PortDiag.h"
#include "diagnostics/RtcClock.h"
#include "diagnostics/TftFlash.h"
#include "dsp/CalCurve.h"
#include "dsp/DspTelemetry.h"
#include "dsp/DspTransactions.h"
#include "dsp/LoadImage.h"
#include "dsp/LoaderRun.h"
#include "dsp/UsbLoader.h"
#include "link/CommandCatalogue.h"
#include "link/UUsb.h"
#include "shell/StatusPoll.h"
#include "sim/SimFault.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <unistd.h>

using namespace tarnix;
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------------
// The scratch world a transaction may touch: a copy of the demo Vantor folder, a settings file and a
// program folder with the default calibration files, all below one root.

struct Scratch {
    fs::path root;
    std::string vantor;    // root/vantor
    std::string flashFile; // a display flash file in the Vantor folder
    std::string calFile;   // the forward calibration file in the program folder
    size_t codeImageBytes = 0;
    size_t flashBytes = 0;

    std::string rel(const std::string& path) const { return fs::relative(path, root).generic_string(); }
};

using Snapshot = std::map<std::string, std::string>; // relative path -> contents

// The scratch's own files are written plainly: they are not under test and need not reach the disk.
void put(const fs::path& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

Snapshot snapshot(const fs::path& root) {
    Snapshot s;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            s[fs::relative(e.path(), root).generic_string()] = readFile(e.path().string()).value_or("");
    return s;
}

// The files that differ (changed, new or gone).
std::vector<std::string> changedFiles(const Snapshot& before, const Snapshot& after) {
    std::vector<std::string> out;
    for (const auto& [path, data] : after) {
        auto it = before.find(path);
        if (it == before.end() || it->second != data)
            out.push_back(path);
    }
    for (const auto& [path, data] : before)
        if (!after.count(path))
            out.push_back(path);
    return out;
}

// Puts the scratch back as it was (so that each pair starts from the same files).
void restore(const fs::path& root, const Snapshot& before) {
    const Snapshot now = snapshot(root);
    for (const std::string& path : changedFiles(before, now)) {
        auto it = before.find(path);
        if (it == before.end())
            fs::remove(root / path);
        else
            put(root / path, it->second);
    }
}

// ---------------------------------------------------------------------------------------------------
// Time: the transactions run on a virtual clock. A transaction that keeps waiting far beyond its bound
// is stopped by an exception out of the clock, so that a hang shows as a failure instead of a stuck test.

struct Hung : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class WatchedPacer : public VirtualPacer {
public:
    // From now on a transaction may run for ms before it counts as stuck.
    void watch(double ms) {
        startMs_ = VirtualPacer::nowMs();
        limitMs_ = startMs_ + ms;
    }
    void unwatch() { limitMs_ = std::numeric_limits<double>::infinity(); }
    double nowMs() const override {
        const double t = VirtualPacer::nowMs();
        if (t > limitMs_)
            throw Hung("still running after " + std::to_string(t - startMs_) + " ms");
        return t;
    }

protected:
    void doPause(int ms) override {
        VirtualPacer::doPause(ms);
        nowMs();
    }

private:
    double startMs_ = 0;
    double limitMs_ = std::numeric_limits<double>::infinity();
};

// One command a transaction sends, with its payload size (-1: the catalogue's).
struct Send {
    std::string_view command;
    long payload = -1;
};

// The longest a command's exchange may take: every pause the catalogue gives it, the write time-out
// for each write, the read time-out for each read (a text reply is polled for its reply pause).
double commandBoundMs(const CommandInfo& c, long payload) {
    if (payload < 0)
        payload = std::max(c.payloadBytes, 0);
    const long chunk = c.chunkBytes > 0 ? c.chunkBytes : std::max<long>(payload, 1);
    const long chunks = payload > 0 ? (payload + chunk - 1) / chunk : 0;
    const long writes = 1 + (c.count != CountField::None ? 1 : 0) + chunks;
    const long reads = c.reply == ReplyKind::Block ? c.replyBlocks : c.reply == ReplyKind::None ? 0 : 1;
    return c.pauseBeforeCommand + c.pauseBeforePayload + c.pauseAfterCount +
           static_cast<double>(chunks) * c.pauseAfterChunk + c.pauseBeforeReply + c.pauseAfterReply +
           static_cast<double>(writes + reads) * UsbTimeoutMs;
}

double transactionBoundMs(const std::vector<Send>& sends) {
    double ms = 0;
    for (const Send& s : sends)
        ms += commandBoundMs(command(s.command), s.payload);
    return ms;
}

// ---------------------------------------------------------------------------------------------------
// The transactions.

struct Outcome {
    Outcome(bool ok_ = false, std::string text_ = {}, bool kept_ = true)
        : ok(ok_), text(std::move(text_)), kept(kept_) {}
    bool ok;          // the transaction reports success
    std::string text; // the text it ends with, where it gives one
    bool kept;        // on failure: what the caller handed in to be filled is as it was
};

// A read into dest that must leave dest alone unless it succeeded.
template <class T, class F> Outcome readInto(T sentinel, F read) {
    T dest = sentinel;
    const bool ok = read(dest);
    return Outcome(ok, {}, ok || dest == sentinel);
}

Outcome step(DiagStep s) {
    return {s == DiagStep::Ok, {}, true};
}

using Tolerated = std::vector<std::pair<std::string_view, SimFault::Kind>>;

struct Transaction {
    using Run = std::function<Outcome(TUsb&, const Scratch&)>;
    Transaction(std::string name_, std::vector<Send> sends_, Run run_, Tolerated tolerated_ = {},
                std::vector<std::string> writes_ = {}, std::string failText_ = {},
                std::function<void(SimController&)> prepare_ = {})
        : name(std::move(name_)), sends(std::move(sends_)), run(std::move(run_)),
          tolerated(std::move(tolerated_)), writes(std::move(writes_)), failText(std::move(failText_)),
          prepare(std::move(prepare_)) {}

    std::string name;
    std::vector<Send> sends;
    Run run;
    // Faults the transaction's documented handling lets through as success: garbage in a reply whose
    // layout has no check, a reply one byte short of which only the head is read.
    Tolerated tolerated;
    // Files (relative to the scratch root; a trailing "/" for a folder) the transaction writes when it
    // succeeds. Everything else stays as it was, and a failure changes nothing at all.
    std::vector<std::string> writes;
    std::string failText; // the text a failure ends with, when the transaction gives one
    std::function<void(SimController&)> prepare; // puts the controller in the state the transaction expects
};

// Garbage passes where the reply has no check of its own.
Tolerated blind(std::initializer_list<std::string_view> cmds) {
    Tolerated v;
    for (auto c : cmds)
        v.emplace_back(c, SimFault::Garbage);
    return v;
}

std::vector<Send> sendsOf(const std::vector<std::string_view>& cmds) {
    std::vector<Send> v;
    for (auto c : cmds)
        v.push_back({c});
    return v;
}

// Every core transaction that talks to the controller, with the commands it sends in order.
std::vector<Transaction> transactions(const Scratch& s) {
    std::vector<Transaction> t;
    auto add = [&t](Transaction x) { t.push_back(std::move(x)); };
    const auto transmitting = [](SimController& c) { c.state().mox = true; };

    add({"firmware version", {{"$$$CFG_Z"}}, [](TUsb& u, const Scratch&) {
             return Outcome{!u.QueryVersion().empty()};
         }});

    // MOX: the button and the CAT server read the DSP's transmit flag from the first 24 bytes of its
    // telemetry (a reply one byte short still has them; the flag has no check) and send the opposite.
    const Tolerated telemetryHead{{"$$$DSP_T", SimFault::Garbage}, {"$$$DSP_T", SimFault::Short}};
    add({"MOX button from receive",
         {{"$$$DSP_T"}, {"$$$CTL_T"}},
         [](TUsb& u, const Scratch&) { return Outcome{ToggleMox(u, DspRoute::Usb)}; },
         telemetryHead});
    add({"MOX button from transmit",
         {{"$$$DSP_T"}, {"$$$CTL_R"}},
         [](TUsb& u, const Scratch&) { return Outcome{ToggleMox(u, DspRoute::Usb)}; },
         telemetryHead,
         {},
         {},
         transmitting});
    add({"CAT transmit",
         {{"$$$DSP_T"}, {"$$$CTL_T"}},
         [](TUsb& u, const Scratch&) { return Outcome{CatSetPtt(u, DspRoute::Usb, true)}; },
         telemetryHead});
    add({"CAT receive",
         {{"$$$DSP_T"}, {"$$$CTL_R"}},
         [](TUsb& u, const Scratch&) { return Outcome{CatSetPtt(u, DspRoute::Usb, false)}; },
         telemetryHead,
         {},
         {},
         transmitting});
    add({"DDS window to transmit", {{"$$$CTL_T"}}, [](TUsb& u, const Scratch&) {
             return Outcome{DdsSendMox(u, true)};
         }});
    add({"DDS window to receive", {{"$$$CTL_R"}}, [](TUsb& u, const Scratch&) {
             return Outcome{DdsSendMox(u, false)};
         }});

    // Real-time clock.
    add({"clock set", {{"$$$RTC_S"}}, [](TUsb& u, const Scratch&) {
             return step(SendRtcDateTime(u, rtcBlockOf({2026, 12, 12, 17, 30, 5})));
         }});
    add({"clock read",
         {{"$$$RTC_R"}},
         [](TUsb& u, const Scratch&) {
             return readInto(RtcBlock{9, 9, 9, 9, 9, 9, 9},
                             [&](RtcBlock& b) { return ReadRtcDateTime(u, b) == DiagStep::Ok; });
         },
         blind({"$$$RTC_R"})});
    add({"clock chip kind",
         {{"$$$CFG_R"}},
         [](TUsb& u, const Scratch&) {
             return readInto(std::array<uint8_t, 96>{9},
                             [&](auto& b) { return ReadRtcHardware(u, b) == DiagStep::Ok; });
         },
         blind({"$$$CFG_R"})});
    for (RtcRegister r : {RtcRegister::Fout, RtcRegister::Atr, RtcRegister::Aging, RtcRegister::Offset}) {
        const RtcRegisterInfo& info = rtcRegister(r);
        // Set, then read back, as the clock window does; the read alone is the read-back's second half.
        add({"clock register " + std::string(info.setCommand) + " set and read back",
             {{info.setCommand}, {info.readCommand}},
             [r](TUsb& u, const Scratch&) {
                 if (SendRtcRegister(u, r, 3) != DiagStep::Ok)
                     return Outcome{false, rtcRegister(r).setFailedText};
                 Outcome o = readInto(uint8_t{0xEE},
                                      [&](uint8_t& b) { return ReadRtcRegister(u, r, b) == DiagStep::Ok; });
                 if (!o.ok)
                     o.text = rtcRegister(r).readFailedText;
                 return o;
             },
             blind({info.readCommand})});
    }

    // Hardware block, TFT board address and signature row.
    add({"hardware block read",
         {{"$$$CFG_R"}},
         [](TUsb& u, const Scratch&) {
             return readInto(HardwareBlock{7, 7, 7},
                             [&](HardwareBlock& b) { return ReadHardwareBlock(u, b); });
         },
         blind({"$$$CFG_R"})});
    add({"hardware block write", {{"$$$CFG_W"}}, [](TUsb& u, const Scratch&) {
             HardwareBlock b{};
             b[0] = 1;
             return Outcome{WriteHardwareBlock(u, b)};
         }});
    add({"TFT board address read",
         {{"$$$CFG_P"}},
         [](TUsb& u, const Scratch&) {
             return readInto(uint8_t{0xEE}, [&](uint8_t& a) { return ReadLumoAddress(u, a); });
         },
         blind({"$$$CFG_P"})});
    add({"TFT board address write", {{"$$$CFG_Q"}}, [](TUsb& u, const Scratch&) {
             return Outcome{SendLumoAddress(u, 0x3C)};
         }});
    add({"signature row read",
         {{"$$$CFG_M"}},
         [](TUsb& u, const Scratch&) {
             return readInto(std::array<uint8_t, SigRowBytes>{5},
                             [&](auto& row) { return ReadSignatureRow(u, row); });
         },
         blind({"$$$CFG_M"})});
    add({"signature row byte write", {{"$$$CFG_N"}}, [](TUsb& u, const Scratch&) {
             return Outcome{SendSignatureByte(u, 3, 0x42)};
         }});

    // DDS window.
    add({"DDS status",
         {{"$$$DDS_S"}},
         [](TUsb& u, const Scratch&) {
             return readInto(DdsStatusBlock{1, 2, 3}, [&](DdsStatusBlock& b) { return DdsReadStatus(u, b); });
         },
         blind({"$$$DDS_S"})});
    add({"VFO frequency", {{"$$$DDS_F"}}, [](TUsb& u, const Scratch&) {
             return Outcome{DdsSendFrequency(u, 7050000, 0)};
         }});
    add({"band button", {{"$$$DDS_B"}}, [](TUsb& u, const Scratch&) {
             return Outcome{DdsSendButton(u, {2, 4, 0})};
         }});
    add({"DDS meter full scale",
         {{"$$$SWR_F"}},
         [](TUsb& u, const Scratch&) {
             bool ok = false;
             const SwrFullScale fs = DdsReadSwrScale(u, &ok);
             // A failed read falls back to the fixed full scale.
             return Outcome{ok, {}, ok || fs == DdsDefaultFullScale};
         },
         blind({"$$$SWR_F"})});
    add({"DDS SWR readings",
         {{"$$$SWR_S"}},
         [](TUsb& u, const Scratch&) {
             return readInto(SwrReadings{1, 2, 3}, [&](SwrReadings& r) { return DdsReadSwrMeter(u, r); });
         },
         blind({"$$$SWR_S"})});

    // DDS clock and offsets.
    add({"DDS clock frequency", {{"$$$CFG_D"}}, [](TUsb& u, const Scratch&) {
             return Outcome{SendDdsClock(u, 180000000)};
         }});
    add({"USB IF offset", {{"$$$CFG_U"}}, [](TUsb& u, const Scratch&) {
             return Outcome{SendUsbOffset(u, 1500)};
         }});
    add({"LSB IF offset", {{"$$$CFG_L"}}, [](TUsb& u, const Scratch&) {
             return Outcome{SendLsbOffset(u, 1500)};
         }});
    add({"CW offset", {{"$$$CFG_C"}}, [](TUsb& u, const Scratch&) {
             return Outcome{SendCwOffset(u, 700, true)};
         }});

    // Controller EEPROM to and from KelvoxEemem.ini. The blocks carry no check of their own.
    std::vector<std::string_view> saves(eepromSaveCommands().begin(), eepromSaveCommands().end());
    std::vector<std::string_view> loads(eepromLoadCommands().begin(), eepromLoadCommands().end());
    {
        Tolerated unchecked;
        for (auto c : saves)
            unchecked.emplace_back(c, SimFault::Garbage);
        add({"EEPROM save to KelvoxEemem.ini",
             sendsOf(saves),
             [](TUsb& u, const Scratch& sc) {
                 EememIniData_type img;
                 const EememSaveOutcome o = EememSaveToFile(u, img, EememIniPath(sc.vantor), 1765560000);
                 return Outcome{o.status == EememSaveOutcome::Status::Saved, EememSaveMessage(o)};
             },
             unchecked,
             {"vantor/KelvoxEemem.ini", "vantor/Backups/"},
             EememSaveFailedText});
    }
    {
        // The controller's three band stacks are read first for their 60 m slots; a stack that does not
        // come whole gets the default slot, and the load goes on.
        const std::vector<std::string_view> stacks{"$$$S_STK_L", "$$$S_STK_S", "$$$S_STK_C"};
        std::vector<std::string_view> sends = stacks;
        sends.insert(sends.end(), loads.begin(), loads.end());
        Tolerated unread;
        for (auto c : stacks)
            for (SimFault::Kind k : {SimFault::NoReply, SimFault::Short, SimFault::Garbage, SimFault::Delay})
                unread.emplace_back(c, k);
        add({"EEPROM load from KelvoxEemem.ini", sendsOf(sends),
             [](TUsb& u, const Scratch& sc) {
                 EememIniData_type img;
                 const EememLoadOutcome o = EememLoadFromFile(u, img, EememIniPath(sc.vantor));
                 return Outcome{o.status == EememLoadOutcome::Status::Loaded};
             },
             unread});
    }

    // SWR meter.
    add({"SWR live readings",
         {{"$$$SWR_A"}},
         [](TUsb& u, const Scratch&) {
             SwrPollerState st;
             st.ForwardAdc = 111;
             st.ReflectedAdc = 22;
             Outcome o{PollSwrAdc(u, st)};
             // A failed read shows zero watts and keeps the last readings.
             o.kept = o.ok || (st.ForwardAdc == 111 && st.ReflectedAdc == 22 && st.ForwardWatts == 0 &&
                               st.ReflectedWatts == 0);
             return o;
         },
         blind({"$$$SWR_A"})});
    add({"SWR calibration send", {{"$$$SWR_C"}}, [](TUsb& u, const Scratch& sc) {
             SwrFileRead read = readSwrCalFile(sc.calFile);
             SwrCalRecord normalised;
             if (read.status != SwrFileStatus::Ok || !Normalise(read.record, normalised).ok)
                 throw std::runtime_error("the default calibration file does not normalise");
             const SwrSendResult r =
                 SendSwrCalibration(u, buildSwrCalPayload(normalised, SwrChannel::Forward));
             return Outcome{r.headerSent && r.kelvoxChecksum == r.pcChecksum, swrSendText(r)};
         }});

    // DSP window.
    add({"DSP status",
         {{"$$$DSP_A"}},
         [](TUsb& u, const Scratch&) {
             return readInto(DspStatusRecord{4, 4}, [&](DspStatusRecord& r) { return DspReadStatus(u, r); });
         },
         blind({"$$$DSP_A"})});
    add({"DSP stored set",
         {{"$$$DSP_G"}},
         [](TUsb& u, const Scratch&) {
             return readInto(DspStoredSet{4, 4}, [&](DspStoredSet& r) { return DspReadStoredSet(u, r); });
         },
         blind({"$$$DSP_G"})});
    add({"DSP telemetry",
         {{"$$$DSP_T"}},
         [](TUsb& u, const Scratch&) {
             DspTelemetry t;
             t.Telemetry.fill(0x33);
             const auto before = t.Telemetry;
             Outcome o{ReadTelemetryUsb(u, t)};
             o.kept = o.ok || t.Telemetry == before;
             return o;
         },
         blind({"$$$DSP_T"})});
    add({"DSP power scale",
         {{"$$$SWR_F"}},
         [](TUsb& u, const Scratch&) {
             bool ok = false;
             const PowerScale p = ReadPowerScaleUsb(u, &ok);
             return Outcome{ok,
                            {},
                            ok || (p.FwdFullScale == DefaultPowerScale.FwdFullScale &&
                                   p.RefFullScale == DefaultPowerScale.RefFullScale)};
         },
         blind({"$$$SWR_F"})});
    add({"DSP parameter value", {{"$$$DSP_Q"}}, [](TUsb& u, const Scratch&) {
             return Outcome{DspSendParamValue(u, 12, 40)};
         }});
    add({"DSP parameter restore", {{"$$$DSP_B"}}, [](TUsb& u, const Scratch&) {
             return Outcome{DspRestoreParam(u, 12, 1, 1)};
         }});
    add({"DSP colour set", {{"$$$DSP_L"}}, [](TUsb& u, const Scratch&) {
             return Outcome{DspSelectColourSet(u, 2)};
         }});
    add({"DSP backup copy", {{"$$$DSP_W"}}, [](TUsb& u, const Scratch&) {
             return Outcome{DspCopyToBackup(u)};
         }});

    // The loader: code, parameter sets, and the upload of the sets back into the files.
    auto loader = [](int flags) {
        return [flags](TUsb& u, const Scratch& sc) {
            TParams params(sc.vantor, "User2B2.KVQ");
            LoaderRequest r = MakeLoaderRequest(LoadTarget::Usb, flags,
                                                loadPaths(sc.vantor, "VANTOR2b1x.kvq"), params, &u, nullptr);
            const LoaderResult res = RunLoader(r);
            bool ok = !res.failed && !res.refused;
            if (flags & LoaderCode)
                ok = ok && res.codeCompleted && res.kelvoxChecksum == res.pcChecksum;
            return Outcome{ok, res.view.checksum.text};
        };
    };
    add({"DSP code load", {{"$$$DSP_C", static_cast<long>(s.codeImageBytes)}}, loader(LoaderCode)});
    add({"DSP parameter load", {{"$$$DSP_P"}}, loader(LoaderParams)});
    add({"DSP parameter upload",
         {{"$$$DSP_S"}},
         loader(LoaderUpload),
         {},
         {"vantor/User2B2.KVQ", "vantor/Filters/xparams.kvq", "vantor/Filters/xparams.dat"},
         DspParamsReceptionFailedText});
    add({"AD603 curve", {{"$$$DSP_V"}}, [](TUsb& u, const Scratch& sc) {
             TParams params(sc.vantor, "User2B2.KVQ");
             if (!LoadAD603TableAndReport(params))
                 throw std::runtime_error("the demo AD603 table does not load");
             std::array<uint8_t, 42> curve{};
             std::copy(params.AD603Table.begin(), params.AD603Table.end(), curve.begin());
             return Outcome{SendCalCurve(u, curve)};
         }});

    // Diagnostics.
    add({"port registers write", {{"$$$DIA_W"}}, [](TUsb& u, const Scratch&) {
             return step(WritePortImage(u, PortImage{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
         }});
    add({"port registers read",
         {{"$$$DIA_R"}},
         [](TUsb& u, const Scratch&) {
             return readInto(PortImage{0xEE},
                             [&](PortImage& p) { return ReadPortImage(u, p) == DiagStep::Ok; });
         },
         blind({"$$$DIA_R"})});
    add({"mixer DAC", {{"$$$L_I2C_M"}}, [](TUsb& u, const Scratch&) {
             return Outcome{SendDacValue(u, 'M', 1234)};
         }});
    add({"squarer DAC", {{"$$$L_I2C_S"}}, [](TUsb& u, const Scratch&) {
             return Outcome{SendDacValue(u, 'S', 321)};
         }});
    add({"DAC values read",
         {{"$$$S_I2C_C"}},
         [](TUsb& u, const Scratch&) { return Outcome{ReadDacValues(u).has_value()}; },
         blind({"$$$S_I2C_C"})});
    add({"TFT flash", {{"$$$CFG_F", static_cast<long>(s.flashBytes)}}, [](TUsb& u, const Scratch& sc) {
             FlashFile f = LoadFlashFile(sc.flashFile);
             if (!f.ok())
                 throw std::runtime_error("the flash file is refused: " + f.refusal);
             const FlashResult r = SendFlashImage(u, f.image, {});
             return Outcome{r.ok() && r.controllerChecksum == r.checksum, r.failure};
         }});
    for (DebugList list : {DebugList::Vars, DebugList::Ports})
        add({std::string("debug list ") + DebugCommand(list),
             {{DebugCommand(list)}},
             [list](TUsb& u, const Scratch&) {
                 DebugListReader reader;
                 const DebugExchange e = reader.RequestDebugList(u, list);
                 return Outcome{e.replied && e.parse.endFound && e.parse.countMatches &&
                                e.warning == DebugWarning::None};
             }});
    return t;
}

// ---------------------------------------------------------------------------------------------------
// The faults of one command: none (the transaction must work), each switch with its default, a reply
// late by less than the read time-out (which must still be taken), and for a command with a payload
// the controller vanishing halfway through it.

struct FaultCase {
    std::string label;
    std::optional<SimFault> fault;
};

std::vector<FaultCase> faultCases(const CommandInfo& c, long payload) {
    const std::string cmd(c.text);
    std::vector<FaultCase> v{{"no fault", std::nullopt}};
    for (const char* kind : {"noreply", "short", "garbage", "delay", "vanish"})
        v.push_back({cmd + ":" + kind, parseSimFault(cmd + ":" + kind)});
    if (c.reply != ReplyKind::None) {
        const std::string text = cmd + ":delay=" + std::to_string(UsbTimeoutMs / 2);
        v.push_back({text, parseSimFault(text)});
    }
    if (payload < 0)
        payload = c.payloadBytes;
    // A write that fails while the controller stays: the command's own, and its count's (the payload
    // must not follow a count that did not go out).
    v.push_back({cmd + ":writefail", parseSimFault(cmd + ":writefail")});
    if (c.count != CountField::None)
        v.push_back({cmd + ":writefail=2", parseSimFault(cmd + ":writefail=2")});
    if (payload >= 2) {
        const long countBytes = c.count == CountField::Be16 ? 2 : c.count == CountField::Le32 ? 4 : 0;
        const long n = static_cast<long>(c.text.size()) + 1 + countBytes + payload / 2;
        const std::string text = cmd + ":vanish=" + std::to_string(n);
        v.push_back({text, parseSimFault(text)});
    }
    return v;
}

// Whether the fault, bound to cmd, must make the transaction fail.
bool bites(const Transaction& t, const CommandInfo& c, const SimFault& f) {
    if (f.kind == SimFault::Vanish)
        return true;
    if (f.kind == SimFault::WriteFail) {
        // A question whose write failed went unanswered: where no reply is tolerated, so is this.
        for (const auto& [cmd, kind] : t.tolerated)
            if (cmd == c.text && kind == SimFault::NoReply)
                return false;
        return true;
    }
    if (f.kind == SimFault::Delay && f.n >= 0 && f.n < UsbTimeoutMs)
        return false; // late, but within the read's time-out
    if (c.reply == ReplyKind::None)
        return false; // nothing is waited for: a missing, short, late or unasked reply goes unnoticed
    for (const auto& [cmd, kind] : t.tolerated)
        if (cmd == c.text && kind == f.kind)
            return false;
    return true;
}

bool allowedWrite(const Transaction& t, const std::string& path) {
    for (const std::string& w : t.writes)
        if (w.back() == '/' ? path.rfind(w, 0) == 0 : path == w)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------------

class FaultMatrix : public test::LinkTest, public ::testing::WithParamInterface<size_t> {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        setPacer(&watched);
        s.root = fs::temp_directory_path() / ("tarnix-faults-" + std::to_string(getpid()));
        fs::remove_all(s.root);
        fs::create_directories(s.root / "config/ornwerks");
        fs::copy(TARNIX_DEMO_DIR, s.root / "vantor", fs::copy_options::recursive);
        fs::create_directories(s.root / "data/tarnix/Caldata");
        fs::copy(fs::path(TARNIX_DEMO_DIR) / "../Caldata", s.root / "data/tarnix/Caldata",
                 fs::copy_options::recursive);
        setenv("XDG_CONFIG_HOME", (s.root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (s.root / "data").c_str(), 1);
        s.vantor = (s.root / "vantor").string();
        put(settingsFilePath(), "[Vantor]\r\nVantorFolder=" + s.vantor + "\r\n[Files]\r\nfwdcalfile=" +
                                    programFolder() + "Caldata/Bramble_default.fwd\r\n");
        s.calFile = programFolder() + "Caldata/Bramble_default.fwd";
        // A display image that is not a whole number of pieces, with a checksum that is not 0.
        std::string flash(1000, '\0');
        for (size_t i = 0; i < flash.size(); ++i)
            flash[i] = static_cast<char>(i * 7 + 1);
        s.flashFile = s.vantor + "/Display.DF";
        s.flashBytes = flash.size();
        put(s.flashFile, flash);
        auto built = buildLoadImage(loadPaths(s.vantor, "VANTOR2b1x.kvq"), LoadTarget::Usb);
        ASSERT_TRUE(built.ok()) << built.refusal.message;
        s.codeImageBytes = built.value->bytes.size();
    }
    void TearDown() override {
        LinkTest::TearDown();
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        fs::remove_all(s.root);
    }

    // One pair, on a freshly plugged-in controller.
    void runPair(const Transaction& t, const CommandInfo& c, const FaultCase& f) {
        SCOPED_TRACE(t.name + " under " + f.label);
        if (usb.IsOpen)
            usb.CloseLink();
        connected();
        if (t.prepare)
            t.prepare(sim->controller(0));
        if (f.fault)
            sim->addFault(*f.fault);
        const Snapshot before = snapshot(s.root);
        const double bound = transactionBoundMs(t.sends);

        const long writesAfterFailure = sim->writesAfterFailure();
        Outcome o;
        bool hung = false;
        shown.clear();
        watched.clear();
        const double v0 = watched.nowMs();
        watched.watch(2 * bound);
        try {
            o = t.run(usb, s);
        } catch (const Hung& h) {
            hung = true;
            ADD_FAILURE() << "no end within twice its bound of " << bound << " ms: " << h.what();
        }
        watched.unwatch();
        const double virtualMs = watched.nowMs() - v0;
        if (hung)
            return restore(s.root, before);

        EXPECT_LE(virtualMs, bound) << "its pauses: " << ::testing::PrintToString(watched.pauses());

        EXPECT_EQ(sim->writesAfterFailure(), writesAfterFailure) << "it wrote on after a failed write";
        const bool mustFail = f.fault && bites(t, c, *f.fault);
        EXPECT_EQ(o.ok, !mustFail) << (o.ok ? "succeeded" : "failed") << "; its text: " << o.text;
        if (!o.ok) {
            EXPECT_TRUE(o.kept) << "a failed read changed what it was to fill";
            if (!t.failText.empty()) {
                EXPECT_EQ(o.text, t.failText);
            }
        }
        // The caller decides what the user sees; a transaction shows nothing itself.
        EXPECT_EQ(shown.texts(), std::vector<std::string>{});
        for (const std::string& path : changedFiles(before, snapshot(s.root)))
            EXPECT_TRUE(o.ok && allowedWrite(t, path)) << path << " changed";
        restore(s.root, before);
    }

    WatchedPacer watched;
    Scratch s;
};

TEST_P(FaultMatrix, EveryTransactionSendingTheCommandFailsSafely) {
    const CommandInfo& c = commandCatalogue()[GetParam()];
    int found = 0;
    for (const Transaction& t : transactions(s)) {
        auto it =
            std::find_if(t.sends.begin(), t.sends.end(), [&](const Send& x) { return x.command == c.text; });
        if (it == t.sends.end())
            continue;
        ++found;
        for (const FaultCase& f : faultCases(c, it->payload))
            runPair(t, c, f);
    }
    EXPECT_GT(found, 0) << c.text << " (" << c.purpose
                        << ") is in the command catalogue, but no transaction of the fault matrix sends it: "
                           "add the core transaction that does to transactions() in "
                        << __FILE__;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, FaultMatrix, ::testing::Range<size_t>(0, commandCatalogue().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name(commandCatalogue()[info.param].text.substr(3));
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
                             return name;
                         });

} // namespace
