/*
 * Maps each EEPROM block to its load and save commands and its size, and converts between a
 * block's bytes and the settings image field by field. Pack and unpack walk the same offsets
 * through shared field lists, so a field added to a list moves in both directions at once.
 * Band-stack blocks are translated between the controller's ten-slot band order and the image's
 * bands, skipping the 60 m slot; on the way out that slot is filled from bytes the controller sent
 * or from defaults. EememUploadProblem checks an image for values the blocks cannot carry before
 * anything is packed.
 */
#include "controller/EememBlocks.h"

#include "base/ByteOrder.h"
#include "link/CommandCatalogue.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tarnix {

namespace {

// kBlocks is constexpr, so a throw here makes its initializer fail to compile. A catalogue entry
// whose load payload differs from its save reply therefore stops the build.
constexpr EememBlockInfo info(EememBlockId id, std::string_view load, std::string_view save) {
    // Both directions carry the same block.
    if (command(load).payloadBytes != command(save).replyBytes)
        throw std::logic_error("load and save blocks differ in size");
    return {id, load, save, static_cast<size_t>(command(load).payloadBytes)};
}

// The entries must follow EememBlockId's order, because eememBlock indexes this array by the enum
// value. The same order is the transfer order.
constexpr std::array<EememBlockInfo, EememBlockCount> kBlocks = {
    info(EememBlockId::Config, "$$$CFG_I", "$$$CFG_S"),
    info(EememBlockId::CwOffset, "$$$CFG_J", "$$$CFG_T"),
    info(EememBlockId::BandLast, "$$$L_STK_L", "$$$S_STK_L"),
    info(EememBlockId::BandSsb, "$$$L_STK_S", "$$$S_STK_S"),
    info(EememBlockId::BandCw, "$$$L_STK_C", "$$$S_STK_C"),
    info(EememBlockId::Mem67, "$$$L_STK_7", "$$$S_STK_7"),
    info(EememBlockId::Mem68, "$$$L_STK_8", "$$$S_STK_8"),
    info(EememBlockId::Mem69, "$$$L_STK_9", "$$$S_STK_9"),
    info(EememBlockId::Mem60, "$$$L_STK_0", "$$$S_STK_0"),
    info(EememBlockId::Vfo, "$$$L_STK_V", "$$$S_STK_V"),
    info(EememBlockId::PcaTasks, "$$$L_I2C_D", "$$$S_I2C_D"),
    info(EememBlockId::PcaLabels, "$$$L_I2C_L", "$$$S_I2C_L"),
    info(EememBlockId::I2cOptions, "$$$L_I2C_I", "$$$S_I2C_I"),
};
// Pins the sizes the packers rely on. With 8-byte slots, the band stacks hold ten (80), memories
// six (48), Vfo eight (64), and the labels eight slots of 12 (96).
static_assert(kBlocks[0].size == 124 && kBlocks[1].size == 5 && kBlocks[2].size == 80 &&
              kBlocks[5].size == 48 && kBlocks[9].size == 64 && kBlocks[10].size == 40 &&
              kBlocks[11].size == 96 && kBlocks[12].size == 24);

// The controller's band stacks run 160, 80, 60, 40 ... 10 m; the image's 160, 80, 40 ... 10, 6 m.
// The image band of a controller slot, or -1 for the 60 m slot the image does not hold.
constexpr int imageBandOfSlot(int slot) {
    // Slots 0 and 1 (160, 80 m) map to bands 0 and 1, and slot 2 (60 m) maps to -1. Slot 3 (40 m)
    // maps to band 2 and slot 9 (10 m) to band 8, so the image's last band never travels.
    return slot < 2 ? slot : slot == 2 ? -1 : slot - 1;
}
// Ties the mapping to the byte offset: 16 / 8 gives slot 2, the one that maps to -1.
static_assert(imageBandOfSlot(SixtyMetreSlotOffset / FmSlotWireSize) == -1);
constexpr int BandStackSlots = 10;
constexpr size_t LabelSlot = 12;
// One byte of each 12-byte label slot is kept for the terminating NUL, so at most 11 characters
// travel.
constexpr size_t LabelChars = LabelSlot - 1;
constexpr size_t I2cTimeOffsetByte = 23;

// Fields travel as their low bits; the image keeps 32-bit values.
uint8_t u8(int32_t v) {
    // Only the low bits survive, so out-of-range values wrap: 300 goes out as 44, and -1 as 255.
    return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFF);
}
uint16_t u16(int32_t v) {
    return static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFF);
}
void put32(uint8_t* p, int32_t v) {
    putLe32(p, static_cast<uint32_t>(v));
}
int32_t get32(const uint8_t* p) {
    return static_cast<int32_t>(le32(p));
}

// One-byte fields of the configuration block from byte 12 on, in block order.
template <class Img> auto configBytes(Img& d) {
    // The element type follows the image's constness, so the same list gives read-only pointers
    // when packing and writable ones when unpacking.
    std::vector<decltype(&d.potA)> v;
    for (auto& e : d.encoder)
        v.push_back(&e);
    v.push_back(&d.potA);
    v.push_back(&d.potB);
    for (auto& b : d.rxbutton)
        v.push_back(&b);
    for (auto& b : d.txbutton)
        v.push_back(&b);
    for (auto* p :
         {&d._44CWmode, &d.SoftwareFlywheel, &d.Autodim, &d.ParamResetMode, &d.DisplayBright,
          &d.DisplayDimmed, &d.AutoDimSeconds, &d.DisplayKeyValue, &d.DSPDDSKeysDisplay, &d.MenuTimeout})
        v.push_back(p);
    return v; // bytes 12..83
}
template <class Img> auto configWords(Img& d) {
    return std::array{&d.MoxTimeout, &d.TouchCalLeft, &d.TouchCalRight, &d.TouchCalTop,
                      &d.TouchCalBottom}; // bytes 84..93
}
// The five 16-bit words end at byte 93. The receive pads start here and the transmit pads follow
// them directly.
constexpr size_t ConfigTouchPads = 94;

template <class Img> auto* bandStack(EememBlockId id, Img& d) {
    // Any id other than BandLast or BandSsb yields bandcw, so only band-stack ids may be passed.
    return id == EememBlockId::BandLast ? &d.bandlast : id == EememBlockId::BandSsb ? &d.bandssb : &d.bandcw;
}
template <class Img> auto* memoryGroup(EememBlockId id, Img& d) {
    return id == EememBlockId::Mem67   ? &d.mem67
           : id == EememBlockId::Mem68 ? &d.mem68
           : id == EememBlockId::Mem69 ? &d.mem69
                                       : &d.mem60;
}
template <class Img> auto i2cBytes(Img& d) {
    return std::array{&d.PCA9555BpfType,
                      &d.PCA9555BpfAddress,
                      &d.IniWelkin_RooferAddress,
                      &d.IniWelkin_SquarerAddress,
                      &d.IniWelkin_MixerAddress,
                      &d.IniWelkin_MixerEnable,
                      &d.IniWelkin_RooferSwitchEnable}; // bytes 0..6
}

} // namespace

const std::array<EememBlockInfo, EememBlockCount>& eememBlocks() {
    return kBlocks;
}

const EememBlockInfo& eememBlock(EememBlockId id) {
    return kBlocks[static_cast<size_t>(id)];
}

int EememStackIndex(EememBlockId id) {
    switch (id) {
    case EememBlockId::BandLast:
        return 0;
    case EememBlockId::BandSsb:
        return 1;
    case EememBlockId::BandCw:
        return 2;
    default:
        return -1;
    }
}

FmSlot DefaultSixtyMetreSlot(EememBlockId stack) {
    if (stack == EememBlockId::BandCw)
        return {5288500, 2, 0, 1, 1};
    return {5403500, 1, 0, 1, 1};
}

EememSixtyMetre EememSixtyMetreDefaults() {
    EememSixtyMetre s;
    for (EememBlockId id : {EememBlockId::BandLast, EememBlockId::BandSsb, EememBlockId::BandCw})
        PutFmSlot(s.entries[static_cast<size_t>(EememStackIndex(id))].data(), DefaultSixtyMetreSlot(id));
    return s;
}

void TakeSixtyMetreSlot(EememBlockId stack, const uint8_t* block, EememSixtyMetre& into) {
    const int i = EememStackIndex(stack);
    if (i < 0)
        return;
    std::copy_n(block + SixtyMetreSlotOffset, FmSlotWireSize, into.entries[static_cast<size_t>(i)].begin());
    into.fromController[static_cast<size_t>(i)] = true;
}

EememBytes PackEememBlock(EememBlockId id, const EememIniData_type& d, const EememSixtyMetre* sixty) {
    // The zeroed buffer is sized from the table. Any byte that no case below writes goes out as 0.
    EememBytes b(eememBlock(id).size, 0);
    uint8_t* p = b.data();
    switch (id) {
    case EememBlockId::Config: {
        put32(p + 0, d.ddsclock);
        put32(p + 4, d.lsboffset);
        put32(p + 8, d.usboffset);
        // The one-byte fields start right after the three 32-bit words at bytes 0, 4 and 8.
        size_t at = 12;
        for (const int32_t* v : configBytes(d))
            p[at++] = u8(*v);
        for (const int32_t* v : configWords(d)) {
            putLe16(p + at, u16(*v));
            at += 2;
        }
        for (size_t i = 0; i < d.rxtouchpad.size(); ++i)
            p[ConfigTouchPads + i] = u8(d.rxtouchpad[i]);
        for (size_t i = 0; i < d.txtouchpad.size(); ++i)
            p[ConfigTouchPads + d.rxtouchpad.size() + i] = u8(d.txtouchpad[i]);
        break;
    }
    case EememBlockId::CwOffset:
        put32(p, d.cwoffset);
        p[4] = u8(d.cwoffsetenable);
        break;
    case EememBlockId::BandLast:
    case EememBlockId::BandSsb:
    case EememBlockId::BandCw: {
        const auto& stack = *bandStack(id, d);
        for (int s = 0; s < BandStackSlots; ++s)
            if (int band = imageBandOfSlot(s); band >= 0)
                PutFmSlot(p + FmSlotWireSize * static_cast<size_t>(s), stack[static_cast<size_t>(band)]);
        // The default slots are built once, on first use, and serve every pack that is given no
        // controller bytes.
        static const EememSixtyMetre defaults = EememSixtyMetreDefaults();
        // Only band-stack ids reach this case, so EememStackIndex is 0..2 here and never -1.
        const auto& slot = (sixty ? *sixty : defaults).entries[static_cast<size_t>(EememStackIndex(id))];
        std::copy(slot.begin(), slot.end(), p + SixtyMetreSlotOffset);
        break;
    }
    case EememBlockId::Mem67:
    case EememBlockId::Mem68:
    case EememBlockId::Mem69:
    case EememBlockId::Mem60: {
        const auto& group = *memoryGroup(id, d);
        for (size_t n = 0; n < group.size(); ++n)
            PutFmSlot(p + FmSlotWireSize * n, group[n]);
        break;
    }
    case EememBlockId::Vfo:
        // Slot 0 carries the power-on entry, and the image's VFOs take the slots after it.
        PutFmSlot(p, d.poweron);
        for (size_t n = 0; n < d.vfo.size(); ++n)
            PutFmSlot(p + FmSlotWireSize * (n + 1), d.vfo[n]);
        break;
    case EememBlockId::PcaTasks:
        // Groups come before addresses on the wire.
        for (size_t n = 0; n < d.PCA9555tasks.size(); ++n) {
            const IniPCAtask_type& t = d.PCA9555tasks[n];
            // The 40 bytes hold four runs: operations from byte 0, groups from 8, addresses from
            // 16, and data words from 24. Task n sits n bytes into the first three runs and 2n
            // bytes into the last.
            p[n] = t.Operation;
            p[8 + n] = t.Group;
            p[16 + n] = t.Address;
            putLe16(p + 24 + 2 * n, t.Dataword);
        }
        break;
    case EememBlockId::PcaLabels:
        for (size_t n = 0; n < d.PCA9555tasks.size(); ++n) {
            const std::string& label = d.PCA9555tasks[n].Label;
            // Longer labels are cut to 11 characters. The NUL after them comes from the zeroed
            // buffer.
            std::memcpy(p + LabelSlot * n, label.data(), std::min(label.size(), LabelChars));
        }
        break;
    case EememBlockId::I2cOptions: {
        size_t at = 0;
        for (const int32_t* v : i2cBytes(d))
            p[at++] = u8(*v);
        putLe16(p + 7, u16(d.IniWelkin_MixerDAC));
        putLe16(p + 9, u16(d.IniWelkin_SquarerDAC));
        p[11] = u8(d.EnablePCA9555);
        // A time offset text that yields no half-hour count sends 0.
        p[I2cTimeOffsetByte] = static_cast<uint8_t>(LocalTimeOffsetHalfHours(d.LocalTimeOffset).value_or(0));
        break;
    }
    }
    return b;
}

void UnpackEememBlock(EememBlockId id, const uint8_t* p, EememIniData_type& d) {
    switch (id) {
    case EememBlockId::Config: {
        d.ddsclock = get32(p + 0);
        d.lsboffset = get32(p + 4);
        d.usboffset = get32(p + 8);
        size_t at = 12;
        // Unpacking reads through the same lists in the same order, which keeps it byte-for-byte
        // symmetric with packing.
        for (int32_t* v : configBytes(d))
            *v = p[at++];
        for (int32_t* v : configWords(d)) {
            *v = le16(p + at);
            at += 2;
        }
        for (size_t i = 0; i < d.rxtouchpad.size(); ++i)
            d.rxtouchpad[i] = p[ConfigTouchPads + i];
        for (size_t i = 0; i < d.txtouchpad.size(); ++i)
            d.txtouchpad[i] = p[ConfigTouchPads + d.rxtouchpad.size() + i];
        break;
    }
    case EememBlockId::CwOffset:
        d.cwoffset = get32(p);
        d.cwoffsetenable = p[4];
        break;
    case EememBlockId::BandLast:
    case EememBlockId::BandSsb:
    case EememBlockId::BandCw: {
        auto& stack = *bandStack(id, d);
        for (int s = 0; s < BandStackSlots; ++s)
            if (int band = imageBandOfSlot(s); band >= 0)
                stack[static_cast<size_t>(band)] = GetFmSlot(p + FmSlotWireSize * static_cast<size_t>(s));
        break;
    }
    case EememBlockId::Mem67:
    case EememBlockId::Mem68:
    case EememBlockId::Mem69:
    case EememBlockId::Mem60: {
        auto& group = *memoryGroup(id, d);
        for (size_t n = 0; n < group.size(); ++n)
            group[n] = GetFmSlot(p + FmSlotWireSize * n);
        break;
    }
    case EememBlockId::Vfo:
        d.poweron = GetFmSlot(p);
        for (size_t n = 0; n < d.vfo.size(); ++n)
            d.vfo[n] = GetFmSlot(p + FmSlotWireSize * (n + 1));
        break;
    case EememBlockId::PcaTasks:
        for (size_t n = 0; n < d.PCA9555tasks.size(); ++n) {
            IniPCAtask_type& t = d.PCA9555tasks[n];
            t.Operation = p[n];
            t.Group = p[8 + n];
            t.Address = p[16 + n];
            t.Dataword = le16(p + 24 + 2 * n);
        }
        break;
    case EememBlockId::PcaLabels:
        for (size_t n = 0; n < d.PCA9555tasks.size(); ++n) {
            const char* slot = reinterpret_cast<const char*>(p + LabelSlot * n);
            // strnlen stops at the first NUL or after 11 characters. A slot with no NUL in its
            // first 11 bytes still yields an 11-character label.
            d.PCA9555tasks[n].Label.assign(slot, strnlen(slot, LabelChars));
        }
        break;
    case EememBlockId::I2cOptions: {
        size_t at = 0;
        for (int32_t* v : i2cBytes(d))
            *v = p[at++];
        d.IniWelkin_MixerDAC = le16(p + 7);
        d.IniWelkin_SquarerDAC = le16(p + 9);
        d.EnablePCA9555 = p[11];
        // The byte is read as signed, so 0xF9 becomes -7 before it is turned into text.
        d.LocalTimeOffset = LocalTimeOffsetText(static_cast<int8_t>(p[I2cTimeOffsetByte]));
        break;
    }
    }
}

std::optional<EememValueProblem> EememUploadProblem(const EememIniData_type& img) {
    // The entries come in file order, and the first offending one is returned.
    for (const EememEntry& e : EememEntries(img)) {
        // 6 m entries are never packed, so their values cannot fail an upload.
        if (e.sixMetre)
            continue;
        if (e.key == "LocalTimeOffset") {
            // This must convert the way packing does; a text that does not would otherwise go out
            // as 0.
            if (!LocalTimeOffsetHalfHours(e.value))
                return EememValueProblem{e.section, e.key, e.value, "is not a number of hours"};
            continue;
        }
        // Labels and operation names are texts; every other value is a number, and only the image's
        // signed fields can be negative.
        if (e.key.ends_with("_Label") || e.key.ends_with("_Operation"))
            continue;
        // The fields travel as their low bits, so a negative value would arrive changed; for
        // example, -1 in a byte field becomes 255.
        if (!e.value.empty() && e.value.front() == '-')
            return EememValueProblem{e.section, e.key, e.value, "is negative"};
    }
    return std::nullopt;
}

} // namespace tarnix
