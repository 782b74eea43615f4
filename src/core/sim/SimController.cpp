/*
 * Simulates the controller's firmware: its EEPROM layout and factory defaults, a power-on that
 * rebuilds live state from the EEPROM, a text form of the EEPROM, and the byte-level command
 * receiver with its reply queue. receive runs a small state machine. Outside a command it gathers
 * text up to a zero byte and looks up the last '$$$' command. startCommand and finishCommand then
 * collect the count field and payload, run the handler from handlers(), apply the configured
 * faults and queue the reply with a ready time. available, readyAt, take and purge read that queue
 * by pacer time.
 */
#include "sim/SimController.h"
#include "sim/SimFirmware.h"

#include "base/ByteOrder.h"
#include "base/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

namespace tarnix {

namespace {

using namespace simfw;

// A payload whose first byte comes more than this long after the previous one is not waited for any
// more: the firmware drops the half-received command and listens for a new one.
constexpr double PayloadGiveUpMs = 2500;
// Caps the stored payload. finishCommand still fires when received_ reaches count_, so a handler
// of a larger transfer sees only the first 128 KiB plus payloadSum().
constexpr size_t PayloadKeepLimit = 128 * 1024;

// F+M slot: frequency (32-bit), mode, filter, IP3, colour.
void putSlot(uint8_t* p, uint32_t hz, uint8_t mode, uint8_t filter = 0, uint8_t ip3 = 1, uint8_t colour = 1) {
    // A slot is eight bytes: a little-endian frequency at 0..3, then mode, filter, IP3 and colour
    // at 4..7. Every slot writer in these files uses a stride of 8.
    putLe32(p, hz);
    p[4] = mode;
    p[5] = filter;
    p[6] = ip3;
    p[7] = colour;
}

} // namespace

// eeprom() creates missing blocks at these sizes. loadEeprom refuses any name not listed here, and
// any size other than the listed one unless the listed size is 0 (dspcode), which takes any
// length.
const std::vector<SimEepromBlock>& SimController::eepromBlocks() {
    static const std::vector<SimEepromBlock> v{
        {"config", 124},    {"cwoffset", 5},  {"bandlast", 80}, {"bandssb", 80},
        {"bandcw", 80},     {"mem67", 48},    {"mem68", 48},    {"mem69", 48},
        {"mem60", 48},      {"vfo", 64},      {"i2ctasks", 40}, {"i2clabels", 96},
        {"i2coptions", 24}, {"hardware", 96}, {"dspcode", 0},   {"dspparams", ParamImageSize},
        {"ad603", 42},      {"swrF", 72},     {"swrR", 72},     {"lumoaddress", 1},
        {"sigrow", 16},     {"rtc", 3},       {"rtcclock", 8},
    };
    return v;
}

SimController::SimController(std::string serial, std::string version)
    : serial_(std::move(serial)), version_(std::move(version)) {
    // Pads or cuts the version to exactly four characters, so '1.2' becomes '1.2 '.
    version_.resize(4, ' ');
    // Mixing in the serial's hash gives each simulated controller its own noise sequence. A zero
    // state is replaced by 1, because xorshift32 would otherwise stay at 0 for ever.
    noise_ ^= static_cast<uint32_t>(std::hash<std::string>{}(serial_));
    if (noise_ == 0)
        noise_ = 1;
    fillDefaults();
    powerOn();
    // Neither the defaults nor powerOn count as a change, so a fresh controller starts with
    // takeEepromChanged() false.
    eepromChanged_ = false;
}

// A missing block is created zero-filled at its listed size. An unlisted name gets an empty block,
// which is stored as well and then appears in saveEeprom.
Bytes& SimController::eeprom(const std::string& name) {
    auto it = state_.eeprom.find(name);
    if (it != state_.eeprom.end())
        return it->second;
    size_t size = 0;
    for (const auto& b : eepromBlocks())
        if (name == b.name)
            size = b.size;
    return state_.eeprom[name] = Bytes(size, 0);
}

uint32_t SimController::noise() {
    // xorshift32
    noise_ ^= noise_ << 13;
    noise_ ^= noise_ >> 17;
    noise_ ^= noise_ << 5;
    // The new state itself is returned; from a nonzero seed these shifts run through every nonzero
    // 32-bit value before repeating.
    return noise_;
}

// Each filler writes at fixed offsets into blocks that eeprom() sizes, so those offsets must stay
// within the sizes in eepromBlocks().
void SimController::fillDefaults() {
    fillConfigDefaults();
    fillMemoryDefaults();
    fillI2cDefaults();
    fillHardwareDefaults();
    fillDspDefaults();
    fillDisplayAndClockDefaults();
}

// The configuration and CW offset blocks: clock, IF offsets, encoders, display and meter settings.
void SimController::fillConfigDefaults() {
    Bytes& cfg = eeprom("config");
    putLe32(&cfg[0], 400000000); // DDS clock
    putLe32(&cfg[4], 8998500);   // LSB offset
    putLe32(&cfg[8], 9001500);   // USB offset
    // Bytes 12..21 get 11..20, and bytes 22..47 and 48..73 each get 0..25.
    for (int i = 0; i < 10; ++i)
        cfg[12 + static_cast<size_t>(i)] = static_cast<uint8_t>(11 + i); // encoders and pots: parameters
    for (int i = 0; i < 26; ++i) {
        cfg[22 + static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        cfg[48 + static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }
    cfg[78] = 12; // display bright
    cfg[79] = 4;  // dimmed
    cfg[80] = 30; // auto-dim seconds
    cfg[83] = 10; // menu time-out
    putLe16(&cfg[84], 600);
    putLe16(&cfg[86], 150);
    putLe16(&cfg[88], 3900);
    putLe16(&cfg[90], 200);
    putLe16(&cfg[92], 3800);

    Bytes& cw = eeprom("cwoffset");
    putLe32(&cw[0], 700);
    cw[4] = 1;
}

// Band stacks, memory groups and the power-on VFO memories.
void SimController::fillMemoryDefaults() {
    // The ten slots of each stack come from BandCentreHz. The CW stack sits 80000 Hz lower and
    // uses filter 1. Below 10 MHz the mode is 0 (SSB stacks) or 2 (CW); above it, 1 or 3.
    for (const char* name : {"bandlast", "bandssb", "bandcw"}) {
        Bytes& b = eeprom(name);
        bool isCw = std::strcmp(name, "bandcw") == 0;
        for (int i = 0; i < 10; ++i) {
            uint32_t hz = BandCentreHz[i] - (isCw ? 80000u : 0u);
            uint8_t mode = isCw ? (hz < 10000000 ? 2 : 3) : (hz < 10000000 ? 0 : 1);
            putSlot(&b[8 * static_cast<size_t>(i)], hz, mode, isCw ? 1 : 0);
        }
    }
    const char* groups[] = {"mem67", "mem68", "mem69", "mem60"};
    for (int g = 0; g < 4; ++g) {
        Bytes& b = eeprom(groups[g]);
        for (int n = 0; n < 6; ++n) {
            // Group g, slot n uses band (g*6+n) mod 10 plus n kHz. For example, group 1, slot 5
            // uses band 1 plus 5000 Hz.
            uint32_t hz = BandCentreHz[(g * 6 + n) % 10] + 1000u * static_cast<uint32_t>(n);
            putSlot(&b[8 * static_cast<size_t>(n)], hz, hz < 10000000 ? 0 : 1);
        }
    }
    Bytes& vfo = eeprom("vfo");
    // Slot 0 starts at 7100000 Hz in mode 0, and slots 1..7 take bands 3..9, with mode 0 below
    // band 5. powerOn copies only slots 0 and 1 into the DDS block.
    putSlot(&vfo[0], 7100000, 0);
    for (int n = 1; n < 8; ++n)
        putSlot(&vfo[8 * static_cast<size_t>(n)], BandCentreHz[n + 2], n + 2 < 5 ? 0 : 1);
}

// The I2C tasks, their labels and the device settings: a station's PCA9555 at pins 0 0 1 choosing one
// of three antennas (three "set" tasks sharing group 1), switching a preamplifier and an attenuator,
// keying a PA relay while transmitting, with a start-up word; the BPF PCA9555 at 0 1 0, the roofer
// PCF8574A at 0 0 1, the squarer DAC at 0 1 and the mixer DAC at 1 0.
void SimController::fillI2cDefaults() {
    struct Task {
        uint8_t operation, group;
        uint16_t dataword;
        const char* label;
    };
    const Task tasks[8] = {
        {10, 0, 0x0001, "Start"},    // load data word at system start: antenna 1
        {1, 1, 0x0001, "Ant 1"},     // set bits, group 1
        {1, 1, 0x0002, "Ant 2"},     //
        {1, 1, 0x0004, "Ant 3"},     //
        {3, 0, 0x0100, "Preamp"},    // toggle bits
        {3, 0, 0x0200, "Att 10dB"},  //
        {11, 0, 0x8000, "PA relay"}, // set bits, transmit only
        {0, 0, 0x0000, "Spare"},     // inactive
    };
    Bytes& block = eeprom("i2ctasks");
    Bytes& labels = eeprom("i2clabels");
    // The 40-byte block holds operations at 0..7, groups at 8..15, addresses at 16..23 and 16-bit
    // words at 24..39. Labels take 12 bytes each of the 96-byte label block and are copied without
    // a terminator into zeroed bytes.
    for (size_t n = 0; n < 8; ++n) {
        block[n] = tasks[n].operation;
        block[8 + n] = tasks[n].group;
        block[16 + n] = 1; // A2 A1 A0 = 0 0 1
        putLe16(&block[24 + 2 * n], tasks[n].dataword);
        std::memcpy(&labels[12 * n], tasks[n].label, std::strlen(tasks[n].label));
    }
    Bytes& opt = eeprom("i2coptions");
    opt[0] = 2; // BPF type: Welkin
    opt[1] = 2; // BPF PCA9555: 0 1 0
    opt[2] = 1; // roofer PCF8574A: 0 0 1
    opt[3] = 1; // squarer DAC: 0 1
    opt[4] = 2; // mixer DAC: 1 0
    opt[5] = 1; // mixer control on
    opt[6] = 1; // roofer switching on
    // powerOn reads bytes 7..8 back as mixerDac and bytes 9..10 as squarerDac.
    putLe16(&opt[7], 2048);
    putLe16(&opt[9], 1900);
    opt[11] = 1;
}

// The hardware block: a colour display and a DS3231 clock.
void SimController::fillHardwareDefaults() {
    Bytes& hw = eeprom("hardware");
    hw[0] = 4; // TFT colour display
    hw[1] = 1;
    // Byte 5 holds the complement of byte 4, here 0xFF.
    hw[4] = 0;
    hw[5] = static_cast<uint8_t>(~hw[4]);
    std::memcpy(&hw[8], "SIM1KX", 6);
    std::memcpy(&hw[19], "Kelvox simulator", 16);
    std::memcpy(&hw[48], "no radio attached", 17);
    hw[80] = 3; // DS3231
}

// The stored DSP parameter image and the AD603 curve.
void SimController::fillDspDefaults() {
    Bytes& img = eeprom("dspparams");
    // The image holds ten blocks of 104 bytes. Each block starts with 13 '#' and the value 13,
    // then parameters 10..99 placed by paramOffset; block 1, parameter 75, for example, gets 20 +
    // 75 % 50 = 45.
    for (int b = 1; b <= 10; ++b) {
        size_t off = 104 * static_cast<size_t>(b - 1);
        std::memset(&img[off], '#', 13);
        img[off + 13] = 13;
        for (int p = 10; p <= 99; ++p) {
            uint8_t v = 0;
            switch (b) {
            case 1:
            case 6:
                v = static_cast<uint8_t>(20 + p % 50);
                break;
            case 2:
            case 3:
            case 7:
            case 8:
                v = 254; // as green
                break;
            case 4:
                v = 100;
                break;
            case 5:
                v = 0;
                break;
            case 9:
                v = static_cast<uint8_t>(p % 10);
                break;
            case 10:
                v = 100;
                break;
            }
            img[paramOffset(b, p)] = v;
        }
    }
    // 1040 is 10 × 104, so eight '#' follow the last block.
    std::memset(&img[1040], '#', 8);

    Bytes& ad = eeprom("ad603");
    // The values rise by 1.5 per byte, truncated: 0, 1, 3, 4, and so on up to 61 for byte 41.
    for (size_t i = 0; i < ad.size(); ++i)
        ad[i] = static_cast<uint8_t>(i * 6 / 4);
}

// The TFT board address, its signature row, the clock and the blocks that start empty.
void SimController::fillDisplayAndClockDefaults() {
    eeprom("lumoaddress")[0] = 0x6F;
    Bytes& sig = eeprom("sigrow");
    std::fill(sig.begin(), sig.end(), 0xFF);
    sig[0] = 0x6F;
    Bytes& rtc = eeprom("rtc");
    rtc[0] = 0;
    rtc[1] = 0;
    rtc[2] = 0;
    // These calls only create the blocks, zero-filled (dspcode empty), so they are in the map and
    // in saveEeprom.
    eeprom("dspcode");
    eeprom("swrF");
    eeprom("swrR");
}

void SimController::powerOn() {
    // Clearing these drops any half-received command and every queued reply byte, including those
    // not yet due.
    text_.clear();
    current_ = nullptr;
    out_.clear();
    command_.clear();
    commandsDone_ = 0;

    SimState& s = state_;
    s.mox = false;
    s.dds.fill(0);
    const Bytes& vfo = eeprom("vfo");
    std::memcpy(&s.dds[0], &vfo[0], 8);
    std::memcpy(&s.dds[8], &vfo[8], 8);
    // The band bytes are derived from the VFO frequencies, not stored.
    s.dds[22] = bandOf(static_cast<int32_t>(le32(&s.dds[0])));
    s.dds[23] = bandOf(static_cast<int32_t>(le32(&s.dds[8])));

    s.dsp.fill(0);
    // The DSP mode follows VFO A's mode byte. Parameters 11..99 come from the first set of that
    // mode's group in the stored image, and 101..110 come from config bytes 12..21.
    s.dsp[2] = s.dds[4];
    s.dsp[10] = 1;
    s.dspSets = eeprom("dspparams");
    int group = groupOfMode(s.dsp[2]);
    for (int p = 11; p <= 99; ++p)
        s.dsp[static_cast<size_t>(p)] = s.dspSets[paramOffset(setBlock(group, 1), p)];
    for (int k = 1; k <= 10; ++k)
        s.dsp[100 + static_cast<size_t>(k)] = eeprom("config")[11 + static_cast<size_t>(k)];
    s.dspModel = SimDspModel{};
    // The baseline is taken after the parameters are loaded, so the model reacts only to later
    // changes.
    s.dspBaseline = SimDspSettingsFrom(s.dsp);

    s.ports.fill(0);
    const Bytes& opt = eeprom("i2coptions");
    s.mixerDac = le16(&opt[7]);
    s.squarerDac = le16(&opt[9]);
    s.button.fill(0);
}

bool SimController::presetDspParams(const Bytes& image) {
    // The size is checked first, so a wrong image leaves both the EEPROM and the live state
    // untouched. powerOn also empties the reply queue.
    if (image.size() != ParamImageSize)
        return false;
    eeprom("dspparams") = image;
    powerOn();
    return true;
}

bool SimController::takeEepromChanged() {
    bool c = eepromChanged_;
    // The flag is read and cleared together, so a second call without a new change returns false.
    eepromChanged_ = false;
    return c;
}

std::string SimController::saveEeprom() const {
    std::string out;
    // std::map iterates by name, so blocks come out sorted by name rather than in eepromBlocks()
    // order; loadEeprom accepts any order.
    for (const auto& [name, bytes] : state_.eeprom)
        out += name + "=" + hexBytes(bytes.data(), bytes.size()) + "\n";
    return out;
}

bool SimController::loadEeprom(const std::string& text, std::string* error) {
    // Works on a copy, so a bad line leaves the EEPROM as it was. Blocks absent from the text keep
    // their current contents.
    std::map<std::string, Bytes> blocks = state_.eeprom;
    int lineNo = 0;
    for (const std::string& raw : splitLines(text)) {
        // Blank lines are skipped but still counted, so the line number in the message matches the
        // text.
        ++lineNo;
        std::string line = trim(raw);
        if (line.empty())
            continue;
        size_t eq = line.find('=');
        auto bytes = eq == std::string::npos ? std::nullopt : parseHexBytes(line.substr(eq + 1));
        std::string name = eq == std::string::npos ? std::string() : trim(line.substr(0, eq));
        const SimEepromBlock* known = nullptr;
        for (const auto& b : eepromBlocks())
            if (name == b.name)
                known = &b;
        // A line fails if it has no '=', its hex part does not parse, its name is unknown, or its
        // byte count differs from a nonzero listed size. An rtc line with two bytes fails because
        // rtc is listed at 3.
        if (!bytes || !known || (known->size && bytes->size() != known->size)) {
            if (error)
                *error = "line " + std::to_string(lineNo) + " is not a block of the controller's EEPROM";
            return false;
        }
        blocks[name] = Bytes(bytes->begin(), bytes->end());
    }
    state_.eeprom = std::move(blocks);
    // Rebuilds the live state from the loaded blocks and drops pending input and output.
    powerOn();
    return true;
}

// --- input --------------------------------------------------------------------------------------

void SimController::receive(const uint8_t* data, size_t n, double nowMs) {
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = data[i];
        // A gap longer than PayloadGiveUpMs abandons the command being received. This byte is then
        // read as command text.
        if (current_ && nowMs - lastByteMs_ > PayloadGiveUpMs)
            current_ = nullptr;
        lastByteMs_ = nowMs;
        if (current_) {
            // Be16 and Le32 commands send the payload length first. For other commands,
            // startCommand has already set a fixed count_.
            size_t countSize = current_->count == CountField::Be16   ? 2
                               : current_->count == CountField::Le32 ? 4
                                                                     : 0;
            if (countBytes_.size() < countSize) {
                countBytes_.push_back(b);
                if (countBytes_.size() == countSize) {
                    count_ = countSize == 2 ? be16(countBytes_.data())
                                            : static_cast<long>(le32(countBytes_.data()));
                    // A zero count finishes the command at once with an empty payload.
                    if (count_ == 0)
                        finishCommand(nowMs);
                }
                continue;
            }
            if (payload_.size() < PayloadKeepLimit)
                payload_.push_back(b);
            sum_ += b;
            if (++received_ >= count_)
                finishCommand(nowMs);
            continue;
        }
        // Outside a command, a zero byte ends the text. Only the part from the last '$$$' is
        // looked up, so bytes before it are ignored, and text_ is cleared whether or not it
        // matched.
        if (b == 0) {
            size_t at = text_.rfind("$$$");
            if (at != std::string::npos)
                if (const CommandInfo* c = findCommand(std::string_view(text_).substr(at)))
                    startCommand(*c, nowMs);
            text_.clear();
            continue;
        }
        text_.push_back(static_cast<char>(b));
        // Keeps only the last 32 characters, which bounds memory when no zero byte arrives.
        if (text_.size() > 32)
            text_.erase(0, text_.size() - 32);
    }
}

void SimController::startCommand(const CommandInfo& c, double nowMs) {
    current_ = &c;
    command_ = std::string(c.text);
    countBytes_.clear();
    payload_.clear();
    sum_ = 0;
    received_ = 0;
    // A fixed-length command uses payloadBytes, with a negative value taken as 0. A counted
    // command holds -1 until its count field is read, and a fixed length of 0 finishes
    // immediately.
    count_ = c.count == CountField::None ? std::max(c.payloadBytes, 0) : -1;
    if (c.count == CountField::None && count_ == 0)
        finishCommand(nowMs);
}

void SimController::finishCommand(double nowMs) {
    const CommandInfo& c = *current_;
    // current_ is cleared before the handler runs, so receive treats the following bytes as
    // command text again.
    current_ = nullptr;
    ++commandsDone_;
    Bytes reply;
    // The reply is pre-sized: Block gives replyBytes × replyBlocks zeros (4 blocks of 16 give 64),
    // Word gives two, and other kinds start empty.
    if (c.reply == ReplyKind::Block)
        reply.assign(static_cast<size_t>(c.replyBytes) * static_cast<size_t>(c.replyBlocks), 0);
    else if (c.reply == ReplyKind::Word)
        reply.assign(2, 0);
    // A command without a handler still sends its zeroed reply.
    auto it = handlers().find(c.text);
    if (it != handlers().end())
        it->second(*this, payload_, reply, nowMs);

    double delay = 0;
    // Every matching fault is applied in turn to the same reply, so faults combine and their
    // delays add up.
    for (const SimFault& f : faults_) {
        if (!f.matches(c.text))
            continue;
        if (f.kind != SimFault::Random) {
            applyFault(f.kind, f.n, reply, delay);
            continue;
        }
        const std::optional<SimFault::Kind> drawn = drawRandomFault(f);
        if (!drawn)
            continue;
        ++randomCounts_[*drawn];
        if (*drawn == SimFault::Delay)
            // Just past what the PC waits for this reply, so it turns up as stale bytes afterwards.
            applyFault(*drawn, c.pauseBeforeReply + static_cast<int>(readTimeoutMs_) + 50, reply, delay);
        else if (*drawn == SimFault::Vanish) {
            // A drawn vanish sends nothing and raises randomVanish_, which takeRandomVanish()
            // hands to the bus side.
            reply.clear();
            randomVanish_ = true;
        } else
            applyFault(*drawn, -1, reply, delay);
    }
    queueReply(reply, nowMs + delay);
}

void SimController::applyFault(SimFault::Kind kind, int n, Bytes& reply, double& delay) {
    switch (kind) {
    case SimFault::Garbage: {
        // The size is n when given, else the reply's length, or 8 for an empty reply.
        size_t size = n >= 0 ? static_cast<size_t>(n) : reply.empty() ? 8 : reply.size();
        Bytes junk(size);
        for (auto& b : junk)
            b = static_cast<uint8_t>(noise());
        // Garbage is never, by chance, the reply itself.
        if (junk == reply && !junk.empty())
            junk[0] ^= 0x5A;
        reply = std::move(junk);
        break;
    }
    case SimFault::Short: {
        size_t cut = n >= 0 ? static_cast<size_t>(n) : 1;
        // Removes n bytes (default 1) from the end, stopping at empty; a 5-byte reply with n 10
        // becomes empty.
        reply.resize(reply.size() > cut ? reply.size() - cut : 0);
        break;
    }
    case SimFault::NoReply:
        reply.clear();
        break;
    case SimFault::Delay:
        // Adds to the delay passed in, so two delay faults on one command sum.
        delay += n >= 0 ? n : SimFault::DefaultDelayMs;
        break;
    case SimFault::Vanish:    // the bus side handles it
    case SimFault::WriteFail: // so does it
    case SimFault::Random:    // drawn per command by the caller
        break;
    }
}

// Only the first Random fault's seed is used, and any later Random faults draw from the same
// sequence.
void SimController::setFaults(std::vector<SimFault> faults) {
    faults_ = std::move(faults);
    for (const SimFault& f : faults_)
        if (f.kind == SimFault::Random) {
            rng_.seed(f.seed);
            break;
        }
}

std::optional<SimFault::Kind> SimController::drawRandomFault(const SimFault& f) {
    // Drawn from the engine's raw output (not a library distribution), so a seed gives the same
    // faults with every standard library.
    const double percent = static_cast<double>(rng_() >> 11) * 0x1.0p-53 * 100.0;
    if (percent >= f.ratePercent)
        return std::nullopt;
    // Vanish is the rarest: a soak spends a moment without its controller each time.
    static constexpr SimFault::Kind kinds[] = {
        SimFault::NoReply, SimFault::NoReply, SimFault::NoReply, SimFault::Short,   SimFault::Short,
        SimFault::Short,   SimFault::Garbage, SimFault::Garbage, SimFault::Garbage, SimFault::Delay,
        SimFault::Delay,   SimFault::Delay,   SimFault::Vanish};
    // Of the thirteen entries, three each are NoReply, Short, Garbage and Delay, and one is
    // Vanish, so a drawn fault is a vanish about one time in thirteen.
    return kinds[rng_() % std::size(kinds)];
}

void SimController::queueReply(const Bytes& reply, double readyMs) {
    // A reply never becomes readable before one queued earlier. This keeps ready times
    // non-decreasing, which available() relies on to stop at the first byte not yet due.
    if (!out_.empty())
        readyMs = std::max(readyMs, out_.back().readyMs);
    for (uint8_t b : reply)
        out_.push_back({b, readyMs});
}

size_t SimController::available(double nowMs) const {
    size_t n = 0;
    while (n < out_.size() && out_[n].readyMs <= nowMs)
        ++n;
    return n;
}

double SimController::readyAt(size_t k) const {
    // No bytes are ready at any time, and k beyond the queue gives infinity. Otherwise the kth
    // byte's time is returned, which is valid because the times are in order.
    if (k == 0)
        return 0;
    if (k > out_.size())
        return std::numeric_limits<double>::infinity();
    return out_[k - 1].readyMs;
}

size_t SimController::take(uint8_t* dest, size_t n, double nowMs) {
    // Only bytes already due are taken, front first.
    size_t got = std::min(n, available(nowMs));
    for (size_t i = 0; i < got; ++i) {
        dest[i] = out_.front().byte;
        out_.pop_front();
    }
    return got;
}

void SimController::purge(double nowMs) {
    // Drops only bytes already due; reply bytes with later ready times stay queued.
    while (!out_.empty() && out_.front().readyMs <= nowMs)
        out_.pop_front();
}

} // namespace tarnix
