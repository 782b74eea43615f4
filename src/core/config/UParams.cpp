/*
 * Loads, checks, saves and exports the DSP parameter set held in TParams. Loading reads the user's
 * file and then the extra file, checks each with a non-storing parsePass, clears the set with
 * ResetSet and then parses each again with storing. Each parse feeds lines from LineReader through
 * splitFields and convertFields into storeLine. Saving builds both files' text with
 * ParameterFileText, checks that each would read back with WrittenParamFileProblem, and only then
 * writes them and xparams.dat. The AD603 gain table, the derivation of parameter 65 from 63 and
 * the controller's EEPROM image work on the same arrays.
 */
#include "config/UParams.h"

#include "base/Files.h"
#include "base/LogError.h"
#include "base/PathCase.h"
#include "base/Text.h"
#include "link/CommandCatalogue.h"
#include "shell/UIniData.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tarnix {

// BuildParamImage yields 10 blocks of 13 + 1 + 90 bytes plus 8 trailing bytes, which is 1048; the
// build fails if the command's payload size ever differs from that.
static_assert(ParamImageSize == static_cast<size_t>(command("$$$DSP_P").payloadBytes),
              "the parameter image is what the controller takes with $$$DSP_P");

// Starts null; nothing in this file assigns it.
TParams* Params = nullptr;

// ParameterFileText writes the two heading lines first, and the readers skip two lines without
// looking at them.
const char* const ParamFileHeading1 =
    "Parameter name         User#    Vantor# SSBGREEN SSBYELLOW SSBRED CWGREEN "
    "CWYELLOW CWRED  MIN     MAX     x   Page";
const char* const ParamFileHeading2 =
    "--------------         -----    ----- -------- --------- ------ ------- "
    "-------- -----  ---     ---     -   ----";

// A linear scan of the 12 entries in ExtraParams.
bool IsExtraParam(int n) {
    for (int p : ExtraParams)
        if (p == n)
            return true;
    return false;
}

// Copies both strings at call time, so a TParams made from the result keeps these paths.
ParamPaths paramPathsFrom(const std::string& vantorFolder, const TKvqIniData& kvq) {
    return {vantorFolder, kvq.ParamsFile};
}

TParams::TParams(const ParamPaths& paths) {
    formPaths(paths.vantorFolder, paths.paramFileName);
}

TParams::TParams(const std::string& vantorFolder, const std::string& paramFileName) {
    formPaths(vantorFolder, paramFileName);
}

// Separators are converted here, but case is resolved only when a file is read or written, through
// resolvePathNoCase.
void TParams::formPaths(const std::string& vantorFolder, const std::string& paramFileName) {
    std::string folder = toPosixPath(vantorFolder);
    ExtraDatFile = joinPath(folder, "Filters/xparams.dat");
    AD603File = joinPath(folder, "Filters/AD603.dat");
    ExtraParamFile = joinPath(folder, "Filters/xparams.kvq");
    UserParamFile = joinPath(folder, toPosixPath(paramFileName));
}

// AD603Table, the four paths, DirectMode and DirectColour are left as they are; only the
// per-parameter tables are reset.
void TParams::ResetSet() {
    for (auto& v : SetValues)
        v.fill(NoValue);
    UserNo.fill(0);
    MinValue.fill(0);
    MaxValue.fill(0);
    Page.fill(0);
    Multiplier.fill(1);
    for (auto& n : Names)
        n.clear();
}

namespace {

// The parameter file's line reader: a line runs up to the next CR or LF, and every CR and LF after it
// is skipped, so empty lines vanish.
class LineReader {
public:
    explicit LineReader(std::string_view image) : image_(image) {}
    bool atEnd() const { return pos_ >= image_.size(); }
    size_t lineNo() const { return lineNo_; }
    std::string_view next() {
        // Count the line breaks skipped since the last line, for messages.
        size_t start = pos_;
        while (pos_ < image_.size() && image_[pos_] != '\r' && image_[pos_] != '\n')
            ++pos_;
        std::string_view line = image_.substr(start, pos_ - start);
        // Taken before the breaks that follow are counted, so it is the number of the line just
        // returned; it stays 0 until the first call.
        lineNo_ = nextLineNo_;
        while (pos_ < image_.size() && (image_[pos_] == '\r' || image_[pos_] == '\n')) {
            if (image_[pos_] == '\n' || pos_ + 1 >= image_.size() || image_[pos_ + 1] != '\n')
                ++nextLineNo_;
            ++pos_;
        }
        return line;
    }

private:
    std::string_view image_;
    size_t pos_ = 0;
    size_t lineNo_ = 0;
    size_t nextLineNo_ = 1;
};

// Splits at the first 12 commas; false when there are fewer.
bool splitFields(std::string_view line, std::array<std::string, 13>& f) {
    size_t start = 0;
    for (int i = 0; i < 12; ++i) {
        size_t comma = line.find(',', start);
        if (comma == std::string_view::npos)
            return false;
        f[i] = trim(line.substr(start, comma - start));
        start = comma + 1;
    }
    // The last field takes the rest of the line, further commas included. On failure, the entries
    // not yet reached keep whatever an earlier call left in them.
    f[12] = trim(line.substr(start));
    return true;
}

// convertFields maps each kind to its own log code.
enum class DecimalError { None, Conversion, Scaling, Truncation };

// A multiplier text such as ".05" or "1" in hundredths: number × 100 + 0.001, truncated.
DecimalError parseHundredths(const std::string& text, long long* out) {
    std::string_view v(text);
    // The '+' is removed here because std::from_chars does not accept a leading plus.
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    double x = 0;
    auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
    // The whole text must convert. Trailing characters, empty text, NaN and infinity are all
    // conversion errors.
    if (v.empty() || ec != std::errc() || ptr != v.data() + v.size() || std::isnan(x) || std::isinf(x))
        return DecimalError::Conversion;
    double scaled = x * 100.0;
    if (!std::isfinite(scaled))
        return DecimalError::Scaling;
    // The 0.001 absorbs binary rounding: "0.29" gives 28.999999999999996, which becomes 29.000999…
    // and truncates to 29, and ".05" gives 5.
    double t = std::trunc(scaled + 0.001);
    // Keeps the cast to long long within range.
    if (!(std::fabs(t) < 9.0e18))
        return DecimalError::Truncation;
    *out = static_cast<long long>(t);
    return DecimalError::None;
}

// Fields 1..12 of a line as numbers (field 11, the multiplier, in hundredths). A field that does not
// convert keeps the previous line's value and, when found is given, adds its logged error.
std::array<long long, 13> convertFields(const std::array<std::string, 13>& f,
                                        const std::array<long long, 13>& prev, long long lineNo,
                                        Diagnostics* found) {
    // v[0] stays 0 because field 0 is the name.
    std::array<long long, 13> v{};
    for (int k = 1; k <= 12; ++k) {
        int logged = 0;
        if (k == 11) {
            long long h = 0;
            DecimalError e = parseHundredths(f[k], &h);
            if (e == DecimalError::None)
                v[k] = h;
            else
                logged = e == DecimalError::Conversion ? kLogMultiplierNotNumber
                         : e == DecimalError::Scaling  ? kLogMultiplierNotScaled
                                                       : kLogNumberOutOfRange;
        } else if (auto n = parseInt(f[k])) {
            v[k] = *n;
        } else {
            logged = kLogFieldNotNumber;
        }
        if (logged != 0) {
            // A failed field takes the previous line's value. On the first line that is 0, because
            // prev starts zeroed. The diagnostic carries the field text, the column, the previous
            // parameter number and the line.
            v[k] = prev[k];
            if (found)
                found->push_back(Diagnostic::logged(logged, "paParsed[pcol]", f[k], k, prev[2], lineNo));
        }
    }
    return v;
}

} // namespace

// Field 2, the parameter number, is n itself and is not stored again. The field positions match
// the heading: user number, three SSB colours, three CW colours, min, max, multiplier, page.
void TParams::storeLine(int n, const std::array<std::string, 13>& f, const std::array<long long, 13>& v) {
    // Only the low byte is kept, so 300 is stored as 44 and -1 as 255.
    auto b = [&](int k) { return static_cast<uint8_t>(v[k] & 0xFF); };
    Names[n] = f[0];
    UserNo[n] = b(1);
    SetValues[n][SetIndex(1, 1)] = b(3);
    SetValues[n][SetIndex(2, 1)] = b(4);
    SetValues[n][SetIndex(3, 1)] = b(5);
    SetValues[n][SetIndex(1, 2)] = b(6);
    SetValues[n][SetIndex(2, 2)] = b(7);
    SetValues[n][SetIndex(3, 2)] = b(8);
    MinValue[n] = b(9);
    MaxValue[n] = b(10);
    Multiplier[n] = b(11);
    Page[n] = b(12);
}

TParams::ParseOutcome TParams::parsePass(std::string_view image, const std::string& fileName,
                                         std::string* message, Diagnostics* found, size_t* problemLine) {
    // The check pass passes no found, so the same walk both validates and, when found is given,
    // stores.
    const bool store = found != nullptr;
    auto say = [&](const std::string& text, size_t line = 0) {
        if (message)
            *message = text;
        if (problemLine)
            *problemLine = line;
    };
    // The size is checked before any line is read, so a refused image is never partly stored.
    if (image.size() > ParamFileLimit) {
        say("Parameter file " + fileName + " is larger than " + std::to_string(ParamFileLimit) + " bytes (" +
            std::to_string(image.size()) + " bytes). Nothing was read from it.");
        return ParseOutcome::Refused;
    }
    LineReader reader(image);
    // The two heading lines are skipped unread.
    reader.next();
    reader.next();
    std::array<long long, 13> prev{}; // each field's value on the previous line
    std::array<std::string, 13> f;
    ParseOutcome outcome = ParseOutcome::Ok;
    while (true) {
        // Captured before next(): at the end, next() returns an empty line. That line fails
        // splitFields and is reported as a missing "END FILE" rather than a short line.
        const bool ended = reader.atEnd();
        std::string_view line = reader.next();
        const size_t lineNo = reader.lineNo();
        if (line.size() > ParamLineLimit) {
            say("Parameter file " + fileName + ": line " + std::to_string(lineNo) + " is longer than " +
                    std::to_string(ParamLineLimit) + " characters. Nothing was read from it.",
                lineNo);
            return ParseOutcome::Refused;
        }
        // Only the first eight characters are compared, so any line beginning "END FILE" ends the
        // read; WrittenParamFileProblem guards names against this.
        if (line.substr(0, 8) == "END FILE")
            break;
        if (!splitFields(line, f)) {
            say(ended ? "Parameter file " + fileName + " ends without \"END FILE\"."
                      : "Parameter file " + fileName + ": line " + std::to_string(lineNo) +
                            " has fewer than 13 comma-separated fields; reading stopped there.",
                lineNo);
            // Stopped passes CheckParameterImage, so a loader only meets it in the storing pass,
            // after ResetSet.
            outcome = ParseOutcome::Stopped;
            break;
        }
        const std::array<long long, 13> v = convertFields(f, prev, static_cast<long long>(lineNo), found);
        // A parameter number outside the tables is refused rather than written somewhere. (A number
        // that did not convert keeps the previous line's, which was checked already.)
        const long long n = v[2];
        // The range check applies only when field 2 itself converted. An unconverted number
        // carries the previous line's number, which was already checked, or 0 on the first line,
        // which is skipped at the store below.
        if ((n < 1 || n > ParamCount) && parseInt(f[2])) {
            say("Parameter file " + fileName + ": line " + std::to_string(lineNo) + " has parameter number " +
                    f[2] + "; parameter numbers go from 1 to " + std::to_string(ParamCount) +
                    ". Nothing was read from it.",
                lineNo);
            return ParseOutcome::Refused;
        }
        prev = v;
        // n is 0 only when the first line's number did not convert (logged above): nothing to store.
        if (store && n >= 1 && n <= ParamCount)
            storeLine(static_cast<int>(n), f, v);
        // Parameter 99 ends the read, and any lines after it are ignored.
        if (n >= ParamCount)
            break;
    }
    if (store) {
        // This runs after every storing pass, including a Stopped one, so parameter 6's green
        // values are always 0 once a file has been stored.
        SetValues[6][SetIndex(1, 1)] = 0;
        SetValues[6][SetIndex(1, 2)] = 0;
    }
    return outcome;
}

bool TParams::CheckParameterImage(std::string_view image, const std::string& fileName, std::string* message) {
    // Ok and Stopped both count as within the limits.
    return parsePass(image, fileName, message, nullptr) != ParseOutcome::Refused;
}

std::optional<ParamFileProblem> CheckParameterFile(const std::string& path) {
    const std::string real = resolvePathNoCase(path);
    if (!fileExists(real))
        return ParamFileProblem{0, "Cannot find your parameter file:  " + path};
    auto data = readFile(real);
    if (!data)
        return ParamFileProblem{0, "Cannot read your parameter file:  " + path};
    // The parser's own check pass: a file it would refuse, or stop in before "END FILE", is not one.
    TParams scratch{std::string(), std::string()};
    ParamFileProblem problem;
    if (scratch.parsePass(*data, path, &problem.reason, nullptr, &problem.line) == TParams::ParseOutcome::Ok)
        return std::nullopt;
    return problem;
}

TParams::ParseOutcome TParams::ParseParameterImage(std::string_view image, const std::string& fileName,
                                                   std::string* message, Diagnostics* found) {
    // The check pass first, so that a refused image changes nothing and reports nothing else.
    if (!CheckParameterImage(image, fileName, message))
        return ParseOutcome::Refused;
    // The storing pass needs a non-null found, so a local sink stands in when the caller gives
    // none.
    Diagnostics own;
    return parsePass(image, fileName, message, found ? found : &own);
}

bool TParams::LoadParameterFiles(Diagnostics& found) {
    struct Source {
        // A reference to the member path, so the messages name the configured path rather than the
        // case-resolved one.
        const std::string& path;
        std::string data;
    };
    // The extra file is parsed second, so for a parameter in both files its line wins.
    Source files[2] = {{UserParamFile, {}}, {ExtraParamFile, {}}};
    for (Source& s : files) {
        std::string real = resolvePathNoCase(s.path);
        if (!fileExists(real)) {
            found.push_back(Diagnostic::warning("Cannot find your parameter file:  " + s.path));
            return false;
        }
        auto data = readFile(real);
        if (!data) {
            found.push_back(Diagnostic::warning("Cannot read your parameter file:  " + s.path));
            return false;
        }
        s.data = std::move(*data);
    }
    // Check both files before anything changes, so a refused file leaves the set as it was.
    std::string message;
    for (Source& s : files) {
        if (!CheckParameterImage(s.data, s.path, &message)) {
            found.push_back(Diagnostic::warning(message));
            return false;
        }
    }
    // Reached only when both files are within the limits, so a refused file leaves the set
    // untouched.
    ResetSet();
    for (Source& s : files) {
        // Clears the message so that only the storing pass's own text is reported below.
        message.clear();
        if (ParseParameterImage(s.data, s.path, &message, &found) != ParseOutcome::Ok) {
            if (!message.empty())
                found.push_back(Diagnostic::warning(message));
            return false;
        }
    }
    return true;
}

// Inverse of parseHundredths: 5 gives ".05", 150 gives "1.50", 250 gives "2.50", and each reads
// back to the same byte.
std::string MultiplierText(uint8_t multiplier) {
    if (multiplier == 100)
        return "1";
    if (multiplier == 0)
        return "0";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d.%02d", multiplier / 100, multiplier % 100);
    // Below 1 the leading "0" is dropped (".05"); above 1 the whole number stays, so it reads back.
    return multiplier < 100 ? std::string(buf + 1) : std::string(buf);
}

// Not const: writing parameters 1..9 zeroes their green values in memory. Parameters with an empty
// name, such as those no file supplied after ResetSet, are left out.
std::string TParams::ParameterFileText(bool extraFile) {
    static const char* const sep = " ,\t ";
    std::string out = std::string(ParamFileHeading1) + "\r\n" + ParamFileHeading2 + "\r\n";
    for (int n = 1; n <= ParamCount; ++n) {
        if (IsExtraParam(n) != extraFile || Names[n].empty())
            continue;
        if (n <= 9) {
            SetValues[n][SetIndex(1, 1)] = 0;
            SetValues[n][SetIndex(1, 2)] = 0;
        }
        // The name and ", " are padded to 25 characters so the numbers line up under the heading.
        std::string line = Names[n] + ", ";
        if (line.size() < 25)
            line.append(25 - line.size(), ' ');
        const auto& s = SetValues[n];
        // The order matches what storeLine reads from fields 1..10, and the multiplier and page
        // follow as fields 11 and 12.
        const int fields[] = {UserNo[n],         n,
                              s[SetIndex(1, 1)], s[SetIndex(2, 1)],
                              s[SetIndex(3, 1)], s[SetIndex(1, 2)],
                              s[SetIndex(2, 2)], s[SetIndex(3, 2)],
                              MinValue[n],       MaxValue[n]};
        for (int x : fields)
            line += std::to_string(x) + sep;
        line += MultiplierText(Multiplier[n]) + sep + std::to_string(Page[n]);
        out += line + "\r\n";
    }
    out += "END FILE\r\n";
    return out;
}

// There are 52 zero lines, then one line for each of the 12 extra parameters in ExtraParams order,
// giving 64 in all.
std::string TParams::ExtraDatText() const {
    std::string out;
    for (int i = 0; i < 52; ++i)
        out += "000000\r\n";
    char buf[16];
    for (int p : ExtraParams) {
        // The word is number << 16 | SSB green << 8 | CW green. For example, parameter 86 with 10
        // and 255 gives "560AFF".
        unsigned word = static_cast<unsigned>(p) * 65536u + SetValues[p][SetIndex(1, 1)] * 256u +
                        SetValues[p][SetIndex(1, 2)];
        std::snprintf(buf, sizeof buf, "%06X\r\n", word);
        out += buf;
    }
    return out;
}

std::string BackupPath(const std::string& path) {
    // Only '/' is looked for, since formPaths converted the paths to POSIX form. A dot inside a
    // folder name, as in "a.b/params", leaves no extension, giving "a.b/params.BAK".
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + ".BAK";
    return path.substr(0, dot) + ".BAK";
}

// Mirrors what parsePass would refuse or cut short in text this program wrote. The exact line "END
// FILE" is the terminator that ParameterFileText appends.
std::optional<std::string> WrittenParamFileProblem(std::string_view text) {
    if (text.size() > ParamFileLimit)
        return "it would be " + std::to_string(text.size()) + " bytes, more than the " +
               std::to_string(ParamFileLimit) + " bytes a parameter file may have";
    LineReader reader(text);
    reader.next();
    reader.next();
    while (!reader.atEnd()) {
        const std::string_view line = reader.next();
        if (line == "END FILE")
            break;
        // The name is everything up to the first comma, or the whole line if there is none.
        const std::string_view name = line.substr(0, line.find(','));
        if (line.size() > ParamLineLimit)
            return "the line of \"" + std::string(name) + "\" would be longer than " +
                   std::to_string(ParamLineLimit) + " characters";
        if (name.substr(0, 8) == "END FILE")
            return "the name \"" + std::string(name) + "\" would read as the end of the file";
    }
    return std::nullopt;
}

bool TParams::SaveParameterFiles(bool backup, std::string* error) {
    // With backup, the ".BAK" name is formed from the case-resolved path and then resolved again.
    auto target = [&](const std::string& path) {
        std::string real = resolvePathNoCase(path);
        return backup ? resolvePathNoCase(BackupPath(real)) : real;
    };
    // Building the text already zeroes the green values of parameters 1..9 in memory, even when
    // nothing is saved afterwards.
    const std::string userText = ParameterFileText(false);
    const std::string extraText = ParameterFileText(true);
    // A file the reader would refuse or cut short is not written: the set would be lost at the next
    // start. Both are checked before either is written.
    for (const auto& [path, text] :
         {std::pair{&UserParamFile, &userText}, std::pair{&ExtraParamFile, &extraText}}) {
        if (auto problem = WrittenParamFileProblem(*text)) {
            if (error)
                *error = "Parameter file " + *path + " was not saved: " + *problem + ".";
            return false;
        }
    }
    // The files are written in this order, and the first failure returns before any later file is
    // touched.
    if (!writeFileAtomic(target(UserParamFile), userText, error))
        return false;
    if (!writeFileAtomic(target(ExtraParamFile), extraText, error))
        return false;
    // xparams.dat always goes to its real path, even with backup.
    return writeFileAtomic(resolvePathNoCase(ExtraDatFile), ExtraDatText(), error);
}

// Diagnostics are reported whether or not the load succeeded.
bool LoadParameterFilesAndReport(TParams& params) {
    Diagnostics found;
    const bool ok = params.LoadParameterFiles(found);
    reportDiagnostics(found);
    return ok;
}

bool LoadAD603TableAndReport(TParams& params) {
    Diagnostics found;
    const bool ok = params.LoadAD603Table(found);
    reportDiagnostics(found);
    return ok;
}

bool TParams::LoadAD603Table(Diagnostics& found) {
    // A missing file shows up only as a failed read.
    auto data = readFile(resolvePathNoCase(AD603File));
    if (!data) {
        found.push_back(Diagnostic::logged(kLogAD603Table, AD603File, "cannot open the AD603 table"));
        return false;
    }
    return ParseAD603Table(*data, found);
}

bool TParams::ParseAD603Table(std::string_view data, Diagnostics& found) {
    std::vector<std::string> lines = splitLines(data);
    for (size_t i = 0; i < AD603Entries; ++i) {
        const long long lineNo = static_cast<long long>(i) + 1;
        if (i >= lines.size()) {
            found.push_back(Diagnostic::logged(kLogAD603Table, AD603File, "fewer than 42 lines", lineNo,
                                               static_cast<long long>(lines.size())));
            return false;
        }
        const std::string& l = lines[i];
        // The third and fourth characters, at indexes 2 and 3, form the byte; a line shorter than
        // four characters counts as non-hexadecimal. For example, "  1A" gives 1 × 16 + 10 = 26.
        int hi = l.size() >= 4 ? hexDigitValue(l[2]) : -1;
        int lo = l.size() >= 4 ? hexDigitValue(l[3]) : -1;
        if (hi < 0 || lo < 0) {
            found.push_back(Diagnostic::logged(kLogAD603Table, AD603File,
                                               "characters 3 and 4 of line " + std::to_string(lineNo) +
                                                   " are not hexadecimal",
                                               lineNo, static_cast<long long>(l.size())));
            return false;
        }
        AD603Table[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

// Only the SSB value (mode group 1) is derived. For example, if 63's yellow SSB is 254 and its
// green SSB is 80, yellow 65 becomes 80 × 75 / 100 + 45 = 105.
void TParams::DeriveParam65(int colour) {
    if (colour < 1 || colour > 3)
        return;
    if (auto v = Param65For(SetValues[63][SetIndex(colour, 1)], SetValues[63][SetIndex(1, 1)]))
        SetValues[65][SetIndex(colour, 1)] = *v;
}

std::optional<uint8_t> Param65For(uint8_t v63, uint8_t green63) {
    const uint8_t standsFor = v63 == UseGreenValue ? green63 : v63;
    // Catches 255 directly, and also the green value itself being 254 or 255 when the marker
    // pointed to it.
    if (standsFor >= UseGreenValue)
        return std::nullopt;
    return DerivedParam65(standsFor);
}

uint8_t DerivedParam65(uint8_t v63) {
    // Integer arithmetic, so any byte maps to 45..236 (0 gives 45, 255 gives 191 + 45), and the
    // mask never changes the result.
    return static_cast<uint8_t>((v63 * 75 / 100 + 45) & 0xFF);
}

std::vector<uint8_t> BuildParamImage(const TParams& p) {
    std::vector<uint8_t> img;
    img.reserve(ParamImageSize);
    // Each block is 13 '#', a CR and 90 bytes for parameters 10..99, so 104 bytes; parameters 1..9
    // are not in the image.
    auto block = [&](auto byteOf) {
        img.insert(img.end(), 13, '#');
        img.push_back('\r');
        for (int n = 10; n <= ParamCount; ++n)
            img.push_back(byteOf(n));
    };
    block([&](int n) { return p.SetValues[n][SetIndex(1, 1)]; });
    block([&](int n) { return p.SetValues[n][SetIndex(2, 1)]; });
    block([&](int n) { return p.SetValues[n][SetIndex(3, 1)]; });
    block([&](int n) { return p.MaxValue[n]; });
    block([&](int n) { return p.MinValue[n]; });
    block([&](int n) { return p.SetValues[n][SetIndex(1, 2)]; });
    block([&](int n) { return p.SetValues[n][SetIndex(2, 2)]; });
    block([&](int n) { return p.SetValues[n][SetIndex(3, 2)]; });
    // Only the last digit of the user number is sent, so 23 goes as 3.
    block([&](int n) { return static_cast<uint8_t>(p.UserNo[n] % 10); });
    block([&](int n) { return p.Multiplier[n]; });
    // Ten blocks make 1040 bytes, and these 8 '#' bring the image to the 1048 that the
    // static_assert ties to the command's payload.
    img.insert(img.end(), 8, '#');
    return img;
}

} // namespace tarnix
