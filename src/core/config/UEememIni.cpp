/*
 * Maps each field of the controller settings image to an INI section and key through one table,
 * fieldsOf, whose entries point into a given image; reading, writing and listing all walk that
 * table in the same order. Reading resets the image to its defaults, then parses each key by the
 * field's type and collects the texts the controller could not carry. Writing reads the existing
 * file into a second image, pairs the two tables by index, and sets only keys whose text differs,
 * leaving refused lines alone under KeepUnreadable. Helpers cover the 8-byte slot wire form,
 * operation names and the local time offset in half hours.
 */
#include "config/UEememIni.h"

#include "base/ByteOrder.h"
#include "base/Files.h"
#include "base/PathCase.h"
#include "base/ProfileIni.h"
#include "base/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <variant>

namespace tarnix {

// The position of each name is its operation code, so reordering these entries changes which code
// a stored name reads as and sends.
const std::array<std::string_view, PcaOperationCount> PcaOperationNames = {
    "no_action",
    "set_bits",
    "clear_bits",
    "toggle_bits",
    "load_dataword",
    "load_upper_byte",
    "load_lower_byte",
    "group_word_step",
    "group_upper_byte_step",
    "group_lower_byte_step",
    "load_dataword_at_startup",
    "set_bits_Tx_only",
    "set_bits_Rx_only",
    "toggle_bits_Tx_only",
    "toggle_bits_Rx_only",
};

const std::array<std::string_view, BandCount> BandNames = {"160m", "80m", "40m", "30m", "20m",
                                                           "17m",  "15m", "12m", "10m", "6m"};

// The search starts at 1, so both "no_action" and an unknown name give 0; the caller tells them
// apart by comparing the name itself, as readImage does. The comparison is exact: "set_bits" gives
// 1, "Set_bits" gives 0.
uint8_t PcaOperationFromName(std::string_view name) {
    for (int code = 1; code < PcaOperationCount; ++code)
        if (name == PcaOperationNames[code])
            return static_cast<uint8_t>(code);
    return 0;
}

// A byte outside 0..14, such as 200, is written as "no_action" rather than indexing past the
// table.
std::string_view PcaOperationName(int code) {
    if (code < 0 || code >= PcaOperationCount)
        return PcaOperationNames[0];
    return PcaOperationNames[code];
}

// dst needs FmSlotWireSize bytes: the frequency goes to bytes 0..3, low byte first, and the other
// members keep only their low byte, so a Mode of 258 travels as 2.
void PutFmSlot(uint8_t* dst, const FmSlot& s) {
    putLe32(dst, static_cast<uint32_t>(s.Freq));
    dst[4] = lowByte(static_cast<unsigned>(s.Mode));
    dst[5] = lowByte(static_cast<unsigned>(s.Filter));
    dst[6] = lowByte(static_cast<unsigned>(s.IP3));
    dst[7] = lowByte(static_cast<unsigned>(s.Colour));
}

FmSlot GetFmSlot(const uint8_t* src) {
    FmSlot s;
    // Bytes FF FF FF FF give -1 here; because Freq is a wide field, the file then shows it as
    // 4294967295.
    s.Freq = static_cast<int32_t>(le32(src));
    s.Mode = src[4];
    s.Filter = src[5];
    s.IP3 = src[6];
    s.Colour = src[7];
    return s;
}

namespace {

// Arguments follow FmSlot's member order: frequency, mode, filter, IP3, colour.
constexpr FmSlot slot(int32_t f, int32_t m, int32_t fi, int32_t ip3, int32_t c) {
    return {f, m, fi, ip3, c};
}

// Each band stack is indexed like BandNames, so the tenth entry is the 6 m slot.
const std::array<FmSlot, BandCount> defaultBandLast = {
    slot(1850000, 0, 0, 1, 1),  slot(3727000, 0, 0, 1, 1),  slot(7040000, 0, 0, 1, 1),
    slot(10100000, 2, 0, 1, 1), slot(14307000, 1, 0, 0, 1), slot(18110000, 1, 0, 0, 1),
    slot(21150000, 1, 0, 0, 1), slot(24930000, 2, 0, 0, 1), slot(28500000, 1, 0, 0, 1),
    slot(50150000, 1, 0, 0, 1)};
const std::array<FmSlot, BandCount> defaultBandSsb = {slot(1949000, 0, 0, 1, 1),  slot(3727000, 0, 0, 1, 1),
                                                      slot(7155000, 0, 0, 1, 1),  slot(10100000, 2, 0, 1, 1),
                                                      slot(14276000, 1, 0, 0, 1), slot(18110000, 1, 0, 0, 1),
                                                      slot(21295000, 1, 0, 0, 1), slot(24930000, 2, 0, 0, 1),
                                                      slot(28495000, 1, 0, 0, 1), slot(50150000, 1, 0, 0, 1)};
const std::array<FmSlot, BandCount> defaultBandCw = {slot(1820000, 2, 0, 1, 1),  slot(3520000, 2, 0, 1, 1),
                                                     slot(7020000, 2, 0, 1, 1),  slot(10100000, 2, 0, 1, 1),
                                                     slot(14020000, 2, 0, 0, 1), slot(18070000, 2, 0, 0, 1),
                                                     slot(21020000, 2, 0, 0, 1), slot(24920000, 2, 0, 0, 1),
                                                     slot(28020000, 2, 0, 0, 1), slot(50090000, 2, 0, 0, 1)};
// Each memory group has six slots, matching the six keys fieldsOf builds for it.
const std::array<FmSlot, 6> defaultMem67 = {slot(5000000, 1, 0, 1, 1),  slot(9996000, 1, 0, 1, 1),
                                            slot(10000000, 1, 0, 1, 1), slot(14996000, 1, 0, 0, 1),
                                            slot(15000000, 1, 0, 0, 1), slot(20000000, 1, 0, 0, 1)};
const std::array<FmSlot, 6> defaultMem68 = {slot(1836000, 2, 0, 0, 1),  slot(3560000, 2, 0, 0, 1),
                                            slot(7030000, 2, 0, 0, 1),  slot(10116000, 2, 0, 0, 1),
                                            slot(14060000, 2, 0, 1, 1), slot(18096000, 2, 0, 1, 1)};
const std::array<FmSlot, 6> defaultMem69 = {slot(3215000, 1, 0, 0, 1), slot(4319000, 1, 0, 0, 1),
                                            slot(5070000, 1, 0, 0, 1), slot(6150000, 1, 0, 0, 1),
                                            slot(6195000, 1, 0, 0, 1), slot(17550000, 1, 0, 1, 1)};
const std::array<FmSlot, 6> defaultMem60 = {slot(5258500, 2, 0, 1, 1), slot(5278500, 2, 0, 1, 1),
                                            slot(5288500, 2, 0, 1, 1), slot(5298500, 2, 0, 1, 1),
                                            slot(5403500, 2, 0, 1, 1), slot(5288500, 2, 0, 1, 1)};

// One field of the image with its place in the file.
struct Operation {
    // Wrapping the pointer lets the variant tell a task's operation byte, which is stored as a
    // name, from other uint8_t fields, which are stored as numbers.
    uint8_t* p;
};
// ref points into the image passed to fieldsOf, so a Field is valid only while that image lives.
// Aggregate initialisation fills section, key, ref, sixMetre, wide, bits in that order.
struct Field {
    std::string section;
    std::string key;
    std::variant<int32_t*, uint8_t*, uint16_t*, Operation, std::string*> ref;
    // A sixMetre field is skipped when writing and never refused when reading.
    bool sixMetre = false;
    // A 32-bit field of the controller's blocks (a clock, an offset, a frequency): any four bytes are
    // a value. It is written as the unsigned number the bytes make, so that FF FF FF FF (a memory
    // never written) is 4294967295 rather than -1, and read in either form.
    bool wide = false;
    // The width of a narrow field in the controller's blocks (data words: always 16).
    int bits = 8;
};

// How many bits of a field travel to the controller.
int wireBits(const Field& f) {
    // ddsclock is wide and gives 32; a task Dataword is uint16_t and gives 16; MoxTimeout is set
    // to 16 bits; a button assignment keeps the default of 8.
    if (f.wide)
        return 32;
    if (std::holds_alternative<uint16_t*>(f.ref))
        return 16;
    return f.bits;
}

// A wide field's text: 0 .. 4294967295, or the signed form -2147483648 .. -1 that earlier files hold
// for the same bytes. Anything else is no value.
std::optional<int32_t> wideValue(const std::string& text) {
    // "-1" and "4294967295" both give the bytes FF FF FF FF, stored as -1, while "4294967296" and
    // "-2147483649" give no value.
    const std::optional<long long> v = parseInt(text);
    if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(*v));
}

// Only the frequency is wide; mode, filter, IP3 and colour are checked as 8-bit values.
void addSlot(std::vector<Field>& out, const std::string& section, const std::string& prefix, FmSlot& s,
             bool six = false) {
    out.push_back({section, prefix + "Freq", &s.Freq, six, true});
    out.push_back({section, prefix + "Mode", &s.Mode, six});
    out.push_back({section, prefix + "Filter", &s.Filter, six});
    out.push_back({section, prefix + "IP3", &s.IP3, six});
    out.push_back({section, prefix + "Colour", &s.Colour, six});
}

// Every field of the image in file order.
std::vector<Field> fieldsOf(EememIniData_type& d) {
    // The table has 473 entries, so reserving 700 avoids reallocation. WriteEememIni pairs two
    // tables by index, so both must come from this function in this order.
    std::vector<Field> f;
    f.reserve(700);
    const std::string rf = "rfconfig";
    f.push_back({rf, "ddsclock", &d.ddsclock, false, true});
    f.push_back({rf, "lsboffset", &d.lsboffset, false, true});
    f.push_back({rf, "usboffset", &d.usboffset, false, true});
    f.push_back({rf, "cwoffset", &d.cwoffset, false, true});
    f.push_back({rf, "cwoffsetenable", &d.cwoffsetenable});
    for (int i = 0; i < 8; ++i)
        f.push_back({"encoderparams", "encoder" + std::to_string(i + 1), &d.encoder[i]});
    f.push_back({"encoderparams", "potA", &d.potA});
    f.push_back({"encoderparams", "potB", &d.potB});
    for (int i = 0; i < 26; ++i)
        f.push_back(
            {"rxbuttonassign", "rxbutton" + std::string(1, static_cast<char>('A' + i)), &d.rxbutton[i]});
    for (int i = 0; i < 26; ++i)
        f.push_back(
            {"txbuttonassign", "txbutton" + std::string(1, static_cast<char>('A' + i)), &d.txbutton[i]});
    for (int i = 0; i < 15; ++i)
        f.push_back({"rxtouchpadassign", "rxtouchpad" + std::to_string(i + 1), &d.rxtouchpad[i]});
    for (int i = 0; i < 15; ++i)
        f.push_back({"txtouchpadassign", "txtouchpad" + std::to_string(i + 1), &d.txtouchpad[i]});
    const std::string dp = "ddsparams";
    f.push_back({dp, "44CWmode", &d._44CWmode});
    f.push_back({dp, "SoftwareFlywheel", &d.SoftwareFlywheel});
    f.push_back({dp, "Autodim", &d.Autodim});
    f.push_back({dp, "ParamResetMode", &d.ParamResetMode});
    f.push_back({dp, "DisplayBright", &d.DisplayBright});
    f.push_back({dp, "DisplayDimmed", &d.DisplayDimmed});
    f.push_back({dp, "AutoDimSeconds", &d.AutoDimSeconds});
    f.push_back({dp, "DisplayKeyValue", &d.DisplayKeyValue});
    f.push_back({dp, "DSPDDSKeysDisplay", &d.DSPDDSKeysDisplay});
    f.push_back({dp, "MenuTimeout", &d.MenuTimeout});
    // MoxTimeout, the touch calibration values and the two DAC fields are int32_t, but bits 16
    // lets the refusal check accept values up to 65535 for them.
    f.push_back({dp, "MoxTimeout", &d.MoxTimeout, false, false, 16});
    const std::string tp = "touchpanel";
    f.push_back({tp, "TouchCalLeft", &d.TouchCalLeft, false, false, 16});
    f.push_back({tp, "TouchCalRight", &d.TouchCalRight, false, false, 16});
    f.push_back({tp, "TouchCalTop", &d.TouchCalTop, false, false, 16});
    f.push_back({tp, "TouchCalBottom", &d.TouchCalBottom, false, false, 16});
    // The comparison with Band6m marks only the last slot of each stack as sixMetre.
    for (int b = 0; b < BandCount; ++b)
        addSlot(f, "bandlast", "Last" + std::string(BandNames[b]), d.bandlast[b], b == Band6m);
    for (int b = 0; b < BandCount; ++b)
        addSlot(f, "bandssb", "SSB" + std::string(BandNames[b]), d.bandssb[b], b == Band6m);
    for (int b = 0; b < BandCount; ++b)
        addSlot(f, "bandcw", "CW" + std::string(BandNames[b]), d.bandcw[b], b == Band6m);
    for (int n = 0; n < 6; ++n)
        addSlot(f, "mem67", "Mem676" + std::to_string(n + 1), d.mem67[n]);
    for (int n = 0; n < 6; ++n)
        addSlot(f, "mem68", "Mem686" + std::to_string(n + 1), d.mem68[n]);
    for (int n = 0; n < 6; ++n)
        addSlot(f, "mem69", "Mem696" + std::to_string(n + 1), d.mem69[n]);
    for (int n = 0; n < 6; ++n)
        addSlot(f, "mem60", "Mem606" + std::to_string(n + 1), d.mem60[n]);
    addSlot(f, "poweron", "PowerOn", d.poweron);
    for (int n = 0; n < 7; ++n)
        addSlot(f, "vfo", "VFO" + std::to_string(n + 1), d.vfo[n]);
    for (int n = 0; n < 8; ++n) {
        const std::string k = "PCA9555_Task" + std::to_string(n + 1);
        IniPCAtask_type& t = d.PCA9555tasks[n];
        // Operation{} routes this byte through the name table instead of writing it as a number.
        f.push_back({"PCA9555tasks", k + "_Operation", Operation{&t.Operation}});
        f.push_back({"PCA9555tasks", k + "_Address", &t.Address});
        f.push_back({"PCA9555tasks", k + "_Group", &t.Group});
        f.push_back({"PCA9555tasks", k + "_Dataword", &t.Dataword});
        f.push_back({"PCA9555tasks", k + "_Label", &t.Label});
    }
    f.push_back({"I2CBPF", "PCA9555BpfType", &d.PCA9555BpfType});
    f.push_back({"I2CBPF", "PCA9555BpfAddress", &d.PCA9555BpfAddress});
    // EnablePCA9555 takes its file position here, under I2CBPF, and not its position in the
    // struct.
    f.push_back({"I2CBPF", "EnablePCA9555", &d.EnablePCA9555});
    const std::string w = "Welkin";
    f.push_back({w, "IniWelkin_RooferAddress", &d.IniWelkin_RooferAddress});
    f.push_back({w, "IniWelkin_SquarerAddress", &d.IniWelkin_SquarerAddress});
    f.push_back({w, "IniWelkin_MixerAddress", &d.IniWelkin_MixerAddress});
    f.push_back({w, "IniWelkin_MixerEnable", &d.IniWelkin_MixerEnable});
    f.push_back({w, "IniWelkin_RooferSwitchEnable", &d.IniWelkin_RooferSwitchEnable});
    f.push_back({w, "IniWelkin_MixerDAC", &d.IniWelkin_MixerDAC, false, false, 16});
    f.push_back({w, "IniWelkin_SquarerDAC", &d.IniWelkin_SquarerDAC, false, false, 16});
    f.push_back({"RTC", "LocalTimeOffset", &d.LocalTimeOffset});
    return f;
}

// Merges the lambdas into one visitor for std::visit; the deduction guide lets Overloaded{...}
// deduce its lambda types.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

// The text a field is written as.
std::string valueText(const Field& f) {
    return std::visit(Overloaded{[&f](int32_t* p) {
                                     // A wide field prints its bytes unsigned (-1 becomes
                                     // "4294967295"); uint8_t is widened so it prints as a number,
                                     // not as a character.
                                     return f.wide ? std::to_string(static_cast<uint32_t>(*p))
                                                   : std::to_string(*p);
                                 },
                                 [](uint8_t* p) { return std::to_string(static_cast<unsigned>(*p)); },
                                 [](uint16_t* p) { return std::to_string(static_cast<unsigned>(*p)); },
                                 [](Operation o) { return std::string(PcaOperationName(*o.p)); },
                                 [](std::string* p) { return *p; }},
                      f.ref);
}

} // namespace

// Only the band stacks, memories, poweron and vfo have no member default, so they are filled here;
// all seven VFOs start with the same slot.
EememIniData_type::EememIniData_type()
    : bandlast(defaultBandLast), bandssb(defaultBandSsb), bandcw(defaultBandCw), mem67(defaultMem67),
      mem68(defaultMem68), mem69(defaultMem69), mem60(defaultMem60), poweron(slot(3272700, 0, 0, 1, 1)) {
    vfo.fill(slot(3272000, 0, 0, 1, 1));
}

std::string EememIniPath(const std::string& vantorFolder) {
    // Read and written under the name the folder already has it ("KELVOXEEMEM.INI" from Windows).
    return resolvePathNoCase(joinPath(toPosixPath(vantorFolder), "KelvoxEemem.ini"));
}

namespace {

void readImage(const ProfileIni& ini, EememIniData_type& img, std::vector<EememValueProblem>* refused) {
    // Resetting first means a key the file lacks takes its default, not a value left over from an
    // earlier read into the same image.
    img = EememIniData_type();
    for (const Field& f : fieldsOf(img)) {
        // A key the file holds whose text the field cannot carry is named, so that a load can refuse
        // it. A missing key is not: it takes its default.
        const std::optional<std::string> text = ini.get(f.section, f.key);
        // A problem is recorded only when a list was given, the field travels, the key exists and
        // there is a reason.
        auto refuse = [&](std::optional<std::string> why) {
            if (refused && !f.sixMetre && text && why)
                refused->push_back({f.section, f.key, *text, std::move(*why)});
        };
        // The check looks at the raw text before parsing, so a refused text is still loaded as
        // whatever parsing gives, or as the default.
        auto checkNumber = [&] { refuse(text ? EememValueRefusal(*text, wireBits(f)) : std::nullopt); };
        std::visit(Overloaded{[&](int32_t* p) {
                                  checkNumber();
                                  if (!f.wide) {
                                      *p = ini.getInt(f.section, f.key, *p);
                                      return;
                                  }
                                  // A wide text that wideValue rejects leaves the default in
                                  // place. "-5" passes wideValue and loads as -5, but checkNumber
                                  // has already refused it, since only -1 is accepted among
                                  // negatives.
                                  if (const auto v = text ? wideValue(*text) : std::nullopt)
                                      *p = *v;
                              },
                              [&](uint8_t* p) {
                                  checkNumber();
                                  *p = lowByte(static_cast<unsigned>(ini.getInt(f.section, f.key, *p)));
                              },
                              [&](uint16_t* p) {
                                  checkNumber();
                                  *p = static_cast<uint16_t>(
                                      static_cast<unsigned>(ini.getInt(f.section, f.key, *p)) & 0xFFFF);
                              },
                              [&](Operation o) {
                                  // A missing key reads as "no_action" without a refusal; a
                                  // present "no_action" also gives 0 without one, while "noop"
                                  // gives 0 and is refused.
                                  const std::string name = text.value_or(std::string(PcaOperationNames[0]));
                                  *o.p = PcaOperationFromName(name);
                                  if (*o.p == 0 && name != PcaOperationNames[0])
                                      refuse("is not an operation name");
                              },
                              [&](std::string* p) { *p = ini.getString(f.section, f.key, *p); }},
                   f.ref);
    }
}

} // namespace

void ReadEememIni(EememIniData_type& img, const std::string& path, std::vector<EememValueProblem>* refused) {
    ProfileIni ini;
    ini.load(path); // a missing or unreadable file leaves every key at its default
    readImage(ini, img, refused);
}

bool WriteEememIni(const EememIniData_type& img, const std::string& path, std::string* error,
                   EememWriteMode mode) {
    ProfileIni ini;
    // A file that does not exist yet is not an error: the loop below then fills an empty ini and
    // save creates it.
    if (fileExists(path) && !ini.load(path)) {
        // Never replace a file we could not read: its other lines would be lost.
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    // This line ending is used only when the file is new.
    ini.setNewFileLineEnd(VantorIniLineEnd);
    // What the file holds now, and the number keys whose texts are no value.
    EememIniData_type asRead;
    std::vector<EememValueProblem> unreadable;
    // Parsing the same ini again gives both the values the file holds now and the list of its
    // unreadable number keys.
    readImage(ini, asRead, &unreadable);
    const std::vector<Field> held = fieldsOf(asRead);
    // fieldsOf needs a non-const image, so the caller's image is copied and the table points into
    // the copy.
    EememIniData_type copy = img;
    const std::vector<Field> fields = fieldsOf(copy);
    // fields[i] and held[i] name the same key, because both tables come from fieldsOf in the same
    // order.
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        if (f.sixMetre)
            continue;
        // Operation names are not kept: an unknown one reads as "no_action", and is written so.
        const bool keep = mode == EememWriteMode::KeepUnreadable &&
                          !std::holds_alternative<Operation>(f.ref) && valueText(f) == valueText(held[i]) &&
                          std::any_of(unreadable.begin(), unreadable.end(), [&](const EememValueProblem& p) {
                              return p.section == f.section && p.key == f.key;
                          });
        if (keep)
            continue;
        // Labels and texts may hold line breaks (from EEPROM bytes or edits); written raw they would
        // start further keys or sections, so they are guarded as the settings file guards its texts.
        std::string v = valueText(f);
        // CR and LF each become one space, so a label "A\nB" is written as "A B".
        std::replace(v.begin(), v.end(), '\r', ' ');
        std::replace(v.begin(), v.end(), '\n', ' ');
        // A key that already holds this value keeps its line exactly as the user wrote it; for a 32-bit
        // field that includes the signed form of the same bytes (so a typed -5 stays -5, and a load
        // still refuses it, instead of turning into 4294967291).
        const std::optional<std::string> now = ini.get(f.section, f.key);
        // A file holding "-1" where v is "4294967295" gives the same wideValue on both sides, so
        // the line is left as typed.
        if (now == v || (f.wide && now && wideValue(*now) && wideValue(*now) == wideValue(v)))
            continue;
        ini.set(f.section, f.key, iniValueText(v));
    }
    return ini.save(path, error);
}

std::vector<EememEntry> EememEntries(const EememIniData_type& img) {
    // The copy exists only because fieldsOf takes a non-const image; 6 m entries are listed too,
    // flagged by sixMetre.
    EememIniData_type copy = img;
    std::vector<EememEntry> out;
    for (const Field& f : fieldsOf(copy))
        out.push_back({f.section, f.key, valueText(f), f.sixMetre});
    return out;
}

std::optional<std::string> EememValueRefusal(std::string_view text, int wireBits) {
    // Blanks around the number are trimmed first, so " 12 " is checked as "12".
    const std::string t = trim(text);
    if (t.empty())
        return "has no value";
    std::string_view digits(t);
    const bool negative = digits.front() == '-';
    if (negative || digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return "is not a whole decimal number";
    // most is 255 for 8 bits, 65535 for 16 and 4294967295 for 32 or more.
    const uint64_t most = wireBits >= 32 ? 0xFFFFFFFFull : (uint64_t{1} << wireBits) - 1;
    uint64_t v = 0;
    for (char c : digits) {
        v = v * 10 + static_cast<uint64_t>(c - '0');
        // Stopping as soon as v passes most keeps v below most * 10 + 10, so the uint64_t never
        // overflows, however long the digit string.
        if (v > most)
            break; // too large already; further digits would only overflow
    }
    // "-0" counts as zero and is accepted. Because the sign is checked before size, "-99999999999"
    // is reported as negative, not as too large.
    if (negative && v != 0) {
        // "-1" is accepted only for 32-bit fields; "-1" for an 8-bit field and "-2" for a 32-bit
        // one both give "is negative".
        if (wireBits >= 32 && v == 1)
            return std::nullopt; // FF FF FF FF as older files wrote it
        return "is negative";
    }
    // "256" with 8 bits gives "is larger than 255, the most a byte holds"; with 16 bits it is
    // accepted.
    if (v > most)
        return "is larger than " + std::to_string(most) + ", the most " +
               (wireBits == 8 ? std::string("a byte holds") : std::to_string(wireBits) + " bits hold");
    return std::nullopt;
}

std::optional<int8_t> LocalTimeOffsetHalfHours(std::string_view text) {
    std::string t = trim(text);
    std::string_view v(t);
    // from_chars does not take a leading "+", so one is stripped here; a "-" is left for
    // from_chars to parse.
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    if (v.empty())
        return std::nullopt;
    double hours = 0;
    // Only fixed notation is parsed, and ptr must reach the end, so "3e1" and "5.5h" are rejected.
    auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), hours, std::chars_format::fixed);
    if (ec != std::errc() || ptr != v.data() + v.size() || !std::isfinite(hours))
        return std::nullopt;
    // Truncation is toward zero: "5.7" gives 11 half hours, and "-3.7" gives -7.4, so -7.
    double half = std::trunc(hours * 2);
    // A result outside -128..127 does not fit the signed byte, so "64" (128 half hours) is
    // rejected.
    if (half < -128 || half > 127)
        return std::nullopt;
    return static_cast<int8_t>(half);
}

std::string LocalTimeOffsetText(int8_t halfHours) {
    int h = halfHours;
    // An odd negative h has a remainder of -1, which is nonzero, so -7 takes the second branch.
    // std::abs stops a second "-" from appearing: -7 gives "-3.5" and -1 gives "-0.5".
    if (h % 2 == 0)
        return std::to_string(h / 2);
    return std::string(h < 0 ? "-" : "") + std::to_string(std::abs(h) / 2) + ".5";
}

} // namespace tarnix
