/*
 * Turns the DSP loader's files into the byte image described in the header and reads such an image
 * back. loadPaths finds the files; parseCodeFile, parseFilterList and parseFilterFile turn their
 * text into sections, entries and staged big-endian words; buildLoadImage writes the head, the
 * code records (addCode), the filter records (addFilters), the trailer and the tail through one
 * ImageWriter. The ImageWriter appends to the image, notes each record's offset and keeps the
 * running checksum. The first refusal met ends the build with no image. decodeLoadImage,
 * pcChecksum and blockSizes serve checks and the sending side.
 */
#include "dsp/LoadImage.h"

#include "base/ByteOrder.h"
#include "base/Files.h"
#include "base/LogError.h"
#include "base/PathCase.h"
#include "base/Text.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace tarnix {

namespace {

// The ESC character: a code-file line that starts with it ends the sections, and nothing after it
// is read.
constexpr char kEsc = 27;

// A program word (24 bits) or a data word (16 bits), high byte first.
void appendWord(std::vector<uint8_t>& staged, uint32_t word, bool program) {
    // Grows the buffer, then writes in place, so earlier words stay put; a program word 0x123456
    // adds 12 34 56, a data word 0x00ABCD is cut to 16 bits and adds AB CD.
    const size_t at = staged.size();
    staged.resize(at + (program ? 3 : 2));
    if (program)
        putBe24(&staged[at], word);
    else
        putBe16(&staged[at], static_cast<uint16_t>(word));
}

// The first n characters of s as hexadecimal digits, or nullopt.
std::optional<uint32_t> hexPrefix(const std::string& s, size_t n) {
    // Only the first n characters are read and the rest of the line is ignored, so "2A00 start"
    // gives 0x2A00 for n = 4; with n at most 6 the value stays within 24 bits.
    if (s.size() < n)
        return std::nullopt;
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        // Upper-case digits only, as the DSP tools write them.
        int d = hexDigitValue(s[i], true);
        if (d < 0)
            return std::nullopt;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return v;
}

std::string where(const std::string& file, int line) {
    return line > 0 ? file + ", line " + std::to_string(line) : file;
}

template <class T>
LoadResult<T> refuse(LoadFault fault, const std::string& file, int line, const std::string& what) {
    // The result has no value, so ok() is false; the diagnostic is a warning carrying the message.
    LoadResult<T> r;
    r.refusal.fault = fault;
    r.refusal.file = file;
    r.refusal.line = line;
    r.refusal.message = where(file, line) + ": " + what;
    r.refusal.diagnostic = Diagnostic::warning(r.refusal.message);
    return r;
}

// A refusal that the caller reports as a logged error with its number.
template <class T>
LoadResult<T> refuseLogged(int number, LoadFault fault, const std::string& file, int line,
                           const std::string& what, long long b = 0) {
    // Keeps the message refuse built but replaces the warning with a logged error; the filter-list
    // callers pass the entry's 1-based number as b.
    auto r = refuse<T>(fault, file, line, what);
    r.refusal.diagnostic = Diagnostic::logged(number, where(file, line), what, line, b);
    return r;
}

// The whole file, unless it is larger than any loader file can be (then *tooLarge holds the
// refusal and nothing is read); nullopt when it cannot be read.
std::optional<std::string> readLoaderFile(const std::string& path, std::optional<LoadRefusal>* tooLarge) {
    // When the size cannot be taken, ec is set and the size check is skipped, leaving fileExists
    // and readFile to decide; *tooLarge is written only on that refusal, so callers test it before
    // the nullopt.
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    if (!ec && size > kMaxLoaderFileBytes) {
        const std::string text = where(path, 0) + ": the file has " + std::to_string(size) +
                                 " bytes, more than a load image within the limit of " +
                                 std::to_string(kMaxImageBytes) + " bytes can come from (at most " +
                                 std::to_string(kMaxLoaderFileBytes) + " bytes are read)";
        *tooLarge = LoadRefusal{LoadFault::ImageTooLarge, path, 0, text, Diagnostic::warning(text)};
        return std::nullopt;
    }
    return fileExists(path) ? readFile(path) : std::nullopt;
}

std::string shown(const std::string& line) {
    // At most 40 characters, with control bytes shown as '?' and "..." inside the quotes when the
    // line was longer, so a message never carries a raw ESC or CR.
    std::string s = line.substr(0, 40);
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32)
            c = '?';
    return "\"" + s + (line.size() > 40 ? "...\"" : "\"");
}

} // namespace

LoadPaths loadPaths(const std::string& vantorFolder, const std::string& dspFileName) {
    // Each path is resolved without regard to case; the filter list is looked for inside the
    // already resolved Filters folder.
    std::string folder = toPosixPath(vantorFolder);
    LoadPaths p;
    p.codeFile = resolvePathNoCase(joinPath(folder, toPosixPath(dspFileName)));
    p.filtersFolder = resolvePathNoCase(joinPath(folder, "Filters"));
    p.filterListFile = resolvePathNoCase(joinPath(p.filtersFolder, "filters.kvq"));
    return p;
}

// Reads sections as a type line, an address line, data lines and a "#" line, until a line starting
// with ESC. Example: title, "@PA", "0000", 48 six-digit lines, "#", ESC gives one program section
// at 0000 with 48 words, typeLine 2, endLine 52. i is the 0-based index and lineNo the 1-based
// line used in messages.
LoadResult<std::vector<CodeSection>> parseCodeFile(const std::string& text, const std::string& fileName) {
    using R = LoadResult<std::vector<CodeSection>>;
    std::vector<std::string> lines = splitLines(text);
    std::vector<CodeSection> sections;
    size_t i = 1; // line 1 is a title and not read
    for (;;) {
        int lineNo = static_cast<int>(i) + 1;
        if (i >= lines.size())
            return refuseLogged<std::vector<CodeSection>>(
                kLogCodeFileUnended, LoadFault::NoEscLine, fileName, lineNo,
                "the file ends where a section type line or the ESC end line is expected");
        const std::string& typeLine = lines[i];
        if (!typeLine.empty() && typeLine[0] == kEsc)
            break;
        CodeSection s;
        s.typeLine = lineNo;
        // Only a type line that trims to exactly "@PA" makes a program section; any other text,
        // even a misspelled one, gives a data section.
        s.program = trim(typeLine) == "@PA";
        ++i;
        lineNo = static_cast<int>(i) + 1;
        if (i >= lines.size())
            return refuseLogged<std::vector<CodeSection>>(kLogNumberOutOfRange, LoadFault::NoEscLine,
                                                          fileName, lineNo,
                                                          "the file ends where the address line is expected");
        // Four hexadecimal digits always fit the 16-bit address, so the cast below loses nothing.
        auto address = hexPrefix(lines[i], 4);
        if (!address)
            return refuseLogged<std::vector<CodeSection>>(
                kLogNumberOutOfRange, LoadFault::BadAddressLine, fileName, lineNo,
                "the address line " + shown(lines[i]) + " does not start with four hexadecimal digits");
        s.address = static_cast<uint16_t>(*address);
        ++i;
        // Six digits per program word and four per data word, that is 3 or 2 staged bytes (digits
        // / 2).
        const size_t digits = s.program ? 6 : 4;
        for (;; ++i) {
            lineNo = static_cast<int>(i) + 1;
            if (i >= lines.size())
                return refuse<std::vector<CodeSection>>(LoadFault::NoEscLine, fileName, lineNo,
                                                        "the file ends inside the section of line " +
                                                            std::to_string(s.typeLine) +
                                                            " (no \"#\" end line, no ESC end line)");
            const std::string& l = lines[i];
            // A section whose "#" line comes right after its address has no words and is kept,
            // unless it is a program section at 0000.
            if (!l.empty() && l[0] == '#')
                break;
            auto word = hexPrefix(l, digits);
            if (!word)
                return refuse<std::vector<CodeSection>>(LoadFault::NotHex, fileName, lineNo,
                                                        "the data line " + shown(l) +
                                                            " does not start with " + std::to_string(digits) +
                                                            " upper-case hexadecimal digits");
            // Tested before appending, so staged never exceeds the limit: a program section at 31
            // 998 bytes takes one more word (32 001), the next would make 32 004 and is refused.
            if (s.staged.size() + digits / 2 > kMaxStagedBytes)
                return refuse<std::vector<CodeSection>>(
                    LoadFault::SectionTooLarge, fileName, lineNo,
                    "the section of line " + std::to_string(s.typeLine) + " holds more than " +
                        std::to_string(kMaxStagedBytes) + " bytes (the limit of a section)");
            appendWord(s.staged, *word, s.program);
        }
        s.endLine = static_cast<int>(i) + 1;
        // addCode splits a start section after 48 words, so fewer cannot be split; a data section
        // at 0000 is not held to this.
        if (s.program && s.address == 0 && s.words() < kStartSplitWords)
            return refuse<std::vector<CodeSection>>(LoadFault::StartSectionTooShort, fileName, s.typeLine,
                                                    "the start section at 0000 has " +
                                                        std::to_string(s.words()) + " words, at least " +
                                                        std::to_string(kStartSplitWords) + " are needed");
        sections.push_back(std::move(s));
        // Steps past the "#" line to the next type line or the ESC line.
        ++i;
    }
    R r;
    r.value = std::move(sections);
    return r;
}

// Blank lines are skipped and not counted. Fields are name, description and address; a fourth
// field and later ones are ignored. "lp.dat, low pass, 2A00" gives name "lp.dat", description "low
// pass" and address 0x2A00.
LoadResult<std::vector<FilterEntry>> parseFilterList(const std::string& text, const std::string& fileName) {
    using T = std::vector<FilterEntry>;
    std::vector<std::string> lines = splitLines(text);
    T filters;
    for (size_t i = 0; i < lines.size(); ++i) {
        int lineNo = static_cast<int>(i) + 1;
        if (trim(lines[i]).empty())
            continue;
        // Tested before the line is parsed, so an eighth non-blank line is refused as one too many
        // even when it is malformed.
        if (filters.size() == kMaxFilters)
            return refuse<T>(LoadFault::TooManyFilters, fileName, lineNo,
                             "more than " + std::to_string(kMaxFilters) +
                                 " filter files are listed (at most " + std::to_string(kMaxFilters) + ")");
        const std::string& l = lines[i];
        size_t c1 = l.find(',');
        // c2 is npos unless the line has at least two commas.
        size_t c2 = c1 == std::string::npos ? c1 : l.find(',', c1 + 1);
        if (c2 == std::string::npos)
            return refuseLogged<T>(kLogFilterListLine, LoadFault::BadFilterLine, fileName, lineNo,
                                   "the line " + shown(l) + " does not have three comma-separated fields");
        size_t c3 = l.find(',', c2 + 1);
        FilterEntry f;
        f.name = trim(std::string_view(l).substr(0, c1));
        f.description = trim(std::string_view(l).substr(c1 + 1, c2 - c1 - 1));
        // Without a third comma the address field runs to the end of the line.
        std::string addr =
            trim(std::string_view(l).substr(c2 + 1, c3 == std::string::npos ? c3 : c3 - c2 - 1));
        auto a = hexPrefix(addr, 4);
        if (f.name.empty() || !a)
            return refuseLogged<T>(kLogFilterListEntry, LoadFault::BadFilterEntry, fileName, lineNo,
                                   f.name.empty() ? "the filter entry has no file name"
                                                  : "the load address " + shown(addr) +
                                                        " is not four hexadecimal digits",
                                   static_cast<long long>(filters.size() + 1));
        f.address = static_cast<uint16_t>(*a);
        f.line = lineNo;
        filters.push_back(std::move(f));
    }
    LoadResult<T> r;
    r.value = std::move(filters);
    return r;
}

// Reads six-digit program words until the first line shorter than six characters (a blank line
// included); what follows is not read, and an empty file gives zero words without refusal.
LoadResult<std::vector<uint8_t>> parseFilterFile(const std::string& text, const std::string& fileName) {
    using T = std::vector<uint8_t>;
    std::vector<std::string> lines = splitLines(text);
    T staged;
    for (size_t i = 0; i < lines.size(); ++i) {
        int lineNo = static_cast<int>(i) + 1;
        if (lines[i].size() < 6)
            break;
        auto w = hexPrefix(lines[i], 6);
        if (!w)
            return refuse<T>(LoadFault::NotHex, fileName, lineNo,
                             "the line " + shown(lines[i]) + " is not six upper-case hexadecimal digits");
        // Tested before appending, so 255 words pass and the 256th is refused.
        if (staged.size() / 3 == kMaxFilterWords)
            return refuse<T>(LoadFault::FilterTooLong, fileName, lineNo,
                             "more than " + std::to_string(kMaxFilterWords) + " words (at most " +
                                 std::to_string(kMaxFilterWords) + " in a filter file)");
        appendWord(staged, *w, true);
    }
    LoadResult<T> r;
    r.value = std::move(staged);
    return r;
}

std::string filterFileName(const std::string& listedName, const std::string& codeFile) {
    // Only the file name is compared, in any case: code file "ezmain.dsp" with listed "DECINT.DAT"
    // gives "EZDECINT.DAT".
    std::string codeName = fs::path(toPosixPath(codeFile)).filename().string();
    if (equalsNoCase(listedName, "decint.dat") && startsWith(toUpper(codeName), "EZ"))
        return "EZ" + listedName;
    return listedName;
}

uint16_t addWordToChecksum(uint16_t sum, uint8_t high, uint8_t middle, uint8_t low) {
    // Each byte is added and reduced modulo 32 768 on its own: sum 32 700 plus high byte 1 (256)
    // gives 188, then middle 0x10 gives 204, then low 0 leaves 204.
    uint32_t s = sum;
    s = (s + high * 256u) % 32768u;
    s = (s + middle) % 32768u;
    s = (s + low) % 32768u;
    return static_cast<uint16_t>(s);
}

namespace {

// Appends to the LoadImage it refers to, which must outlive it; lastWord_ is carried from record
// to record for the whole image, code and filters alike.
class ImageWriter {
public:
    explicit ImageWriter(LoadImage& img) : img_(img) {}

    void put(uint8_t b) { img_.bytes.push_back(b); }
    void put(std::string_view s) {
        for (char c : s)
            put(static_cast<uint8_t>(c));
    }
    void putBe(uint16_t v) {
        uint8_t b[2];
        putBe16(b, v);
        put(b[0]);
        put(b[1]);
    }

    // One record; staged holds 3 or 2 bytes per word. The checksum counts every word.
    void record(bool program, uint16_t address, const uint8_t* staged, size_t words, const std::string& file,
                int line) {
        // The offset is the image size before the "$DP"/"$DD", so it points at the record's
        // header.
        img_.records.push_back(
            {img_.bytes.size(), program, address, static_cast<uint16_t>(words), file, line});
        put(program ? "$DP" : "$DD");
        putBe(address);
        putBe(static_cast<uint16_t>(words));
        const size_t size = program ? 3 : 2;
        for (size_t w = 0; w < words; ++w) {
            const uint8_t* p = staged + w * size;
            if (program) {
                // After program word 12 34 56, a data word AB CD is counted as AB 34 CD.
                lastWord_[0] = p[0];
                lastWord_[1] = p[1];
                lastWord_[2] = p[2];
            } else {
                // A data word replaces the high and low bytes only; the middle byte stays from the
                // last program word.
                lastWord_[0] = p[0];
                lastWord_[2] = p[1];
            }
            img_.imageChecksum =
                addWordToChecksum(img_.imageChecksum, lastWord_[0], lastWord_[1], lastWord_[2]);
            for (size_t k = 0; k < size; ++k)
                put(p[k]);
        }
    }

    // Checked by the callers after each record, so the image can pass the limit by one record
    // before it is refused.
    bool tooLarge() const { return img_.bytes.size() > kMaxImageBytes; }

private:
    LoadImage& img_;
    uint8_t lastWord_[3] = {0, 0, 0};
};

template <class T> LoadResult<T> imageTooLarge(const std::string& file, int line, size_t size) {
    return refuse<T>(LoadFault::ImageTooLarge, file, line,
                     "the load image grows to " + std::to_string(size) + " bytes here, above the limit of " +
                         std::to_string(kMaxImageBytes) + " bytes");
}

} // namespace

namespace {

// The refusal of a missing file, with the program's warning.
LoadRefusal missingFile(LoadFault fault, const std::string& file, const char* warning) {
    const std::string text = warning + file;
    return {fault, file, 0, text, Diagnostic::warning(text)};
}

// The code file's sections as records; the start section at address 0 is split in two.
std::optional<LoadRefusal> addCode(ImageWriter& out, const LoadImage& img, const LoadPaths& paths) {
    // Refusal order: too large, then missing, then parse errors, then a growing image; img is the
    // same image the writer fills, read here only for its size.
    std::optional<LoadRefusal> tooLarge;
    auto codeText = readLoaderFile(paths.codeFile, &tooLarge);
    if (tooLarge)
        return tooLarge;
    if (!codeText)
        return missingFile(LoadFault::MissingCodeFile, paths.codeFile, "Cannot find your DSP code file:  ");
    auto sections = parseCodeFile(*codeText, paths.codeFile);
    if (!sections.ok())
        return sections.refusal;
    for (const CodeSection& s : *sections.value) {
        // A 60-word start section gives 48 words at 3FC0 and 12 at 0030, both naming the type
        // line; one of exactly 48 words gives an empty second record. The 0 byte after them is
        // passed over by decodeLoadImage.
        if (s.program && s.address == 0) {
            out.record(true, kStartBootAddress, s.staged.data(), kStartSplitWords, paths.codeFile,
                       s.typeLine);
            out.record(true, kStartRestAddress, s.staged.data() + 3 * kStartSplitWords,
                       s.words() - kStartSplitWords, paths.codeFile, s.typeLine);
            out.put(uint8_t{0});
        } else {
            out.record(s.program, s.address, s.staged.data(), s.words(), paths.codeFile, s.typeLine);
        }
        // The refusal names the section's "#" line.
        if (out.tooLarge())
            return imageTooLarge<LoadImage>(paths.codeFile, s.endLine, img.bytes.size()).refusal;
    }
    return std::nullopt;
}

// The filter list, then each listed filter file as one program record at its load address.
std::optional<LoadRefusal> addFilters(ImageWriter& out, LoadImage& img, const LoadPaths& paths) {
    // Each step returns the first refusal it meets; img.filters is filled before any filter file
    // is read.
    std::optional<LoadRefusal> tooLarge;
    auto listText = readLoaderFile(paths.filterListFile, &tooLarge);
    if (tooLarge)
        return tooLarge;
    if (!listText)
        return missingFile(LoadFault::MissingFilterList, paths.filterListFile,
                           "Cannot find your Filter code file:  ");
    auto filters = parseFilterList(*listText, paths.filterListFile);
    if (!filters.ok())
        return filters.refusal;
    img.filters = *filters.value;
    for (size_t k = 0; k < img.filters.size(); ++k) {
        const FilterEntry& f = img.filters[k];
        std::string name = filterFileName(f.name, paths.codeFile);
        std::string path = resolvePathNoCase(joinPath(paths.filtersFolder, toPosixPath(name)));
        // The name differs only when the "EZ" rule applied; ezFilterFile is then set, whether the
        // "EZ" file or the listed one is used.
        if (name != f.name) {
            // No "EZ" file: the listed one, as installations before this rule loaded it.
            if (!fileExists(path))
                path = resolvePathNoCase(joinPath(paths.filtersFolder, toPosixPath(f.name)));
            img.ezFilterFile = path;
        }
        auto text = readLoaderFile(path, &tooLarge);
        if (tooLarge)
            return tooLarge;
        // A missing filter file is reported at its line in the filter list, with its 1-based entry
        // number.
        if (!text)
            return refuseLogged<LoadImage>(
                       kLogFilterFileMissing, LoadFault::MissingFilterFile, paths.filterListFile, f.line,
                       "cannot open the filter file " + path, static_cast<long long>(k + 1))
                .refusal;
        auto words = parseFilterFile(*text, path);
        if (!words.ok())
            return words.refusal;
        out.record(true, f.address, words.value->data(), words.value->size() / 3, path, 1);
        if (out.tooLarge())
            return imageTooLarge<LoadImage>(paths.filterListFile, f.line, img.bytes.size()).refusal;
    }
    return std::nullopt;
}

} // namespace

// The head depends on the target; code and filter records follow in file order, then the trailer
// and the tail. The checksum stands complete once the filter records are written, so the trailer
// takes its final value.
LoadResult<LoadImage> buildLoadImage(const LoadPaths& paths, LoadTarget target) {
    LoadImage img;
    img.target = target;
    img.codeFile = paths.codeFile;
    img.filterListFile = paths.filterListFile;
    ImageWriter out(img);

    // USB head: 13 "#" then "x".
    if (target == LoadTarget::Usb) {
        for (int i = 0; i < 13; ++i)
            out.put('#');
        out.put('x');
    } else {
        out.put("$$$\r");
    }

    LoadResult<LoadImage> r;
    if (auto refused = addCode(out, img, paths)) {
        r.refusal = std::move(*refused);
        return r;
    }
    if (auto refused = addFilters(out, img, paths)) {
        r.refusal = std::move(*refused);
        return r;
    }

    // Trailer: one word at 37FE carrying the checksum, then CR; it does not count itself.
    out.put("$DP");
    out.putBe(0x37FE);
    out.putBe(1);
    out.putBe(img.imageChecksum);
    out.put(uint8_t{0});
    out.put('\r');
    for (int i = 0; i < 7; ++i)
        out.put('#');
    if (out.tooLarge())
        return imageTooLarge<LoadImage>(paths.filterListFile, 0, img.bytes.size());

    r.value = std::move(img);
    return r;
}

// Example: bytes 1, 2, 3 give 3 + 6 = 9; the mask keeps the sum modulo 65 536.
uint16_t pcChecksum(const std::vector<uint8_t>& image) {
    uint32_t sum = static_cast<uint32_t>(image.size());
    for (uint8_t b : image)
        sum += b;
    return static_cast<uint16_t>(sum & 0xFFFF);
}

// n = 130 with blocks of 64 gives 64, 64, 2; n = 0 gives no writes.
std::vector<size_t> blockSizes(size_t n, size_t block) {
    std::vector<size_t> out;
    for (size_t done = 0; done < n; done += block)
        out.push_back(std::min(block, n - done));
    return out;
}

// Any non-zero count of "#" before "x" is taken as a USB head, not only 13. Records follow, each
// with a 7-byte header, until the trailer; running out of bytes before it gives nullopt.
std::optional<std::vector<DecodedRecord>> decodeLoadImage(const std::vector<uint8_t>& image) {
    size_t i = 0;
    const size_t n = image.size();
    if (n >= 4 && image[0] == '$' && image[1] == '$' && image[2] == '$' && image[3] == '\r') {
        i = 4;
    } else {
        while (i < n && image[i] == '#')
            ++i;
        if (i == 0 || i >= n || image[i] != 'x')
            return std::nullopt;
        ++i;
    }
    std::vector<DecodedRecord> records;
    for (;;) {
        // Zero bytes between records, such as the one after a start split, are skipped.
        if (i < n && image[i] == 0) {
            ++i;
            continue;
        }
        if (i + 7 > n || image[i] != '$' || image[i + 1] != 'D' ||
            (image[i + 2] != 'P' && image[i + 2] != 'D'))
            return std::nullopt;
        DecodedRecord r;
        r.program = image[i + 2] == 'P';
        r.address = be16(&image[i + 3]);
        uint16_t words = be16(&image[i + 5]);
        i += 7;
        const size_t size = r.program ? 3 : 2;
        // The word count must fit in the bytes left, so a truncated record is refused before any
        // word is read.
        if (i + words * size > n)
            return std::nullopt;
        for (uint16_t w = 0; w < words; ++w, i += size)
            r.words.push_back(r.program ? be24(&image[i]) : be16(&image[i]));
        // A one-word program record at 37FE is taken as the trailer; its word decodes as the
        // checksum times 256, since the trailer's 0 byte is its low byte.
        bool trailer = r.program && r.address == 0x37FE && words == 1;
        records.push_back(std::move(r));
        if (trailer) {
            if (i >= n || image[i] != '\r')
                return std::nullopt;
            ++i;
            // After the CR exactly seven "#" must remain, no more and no fewer.
            if (n - i != 7)
                return std::nullopt;
            for (; i < n; ++i)
                if (image[i] != '#')
                    return std::nullopt;
            // The returned records end with the trailer.
            return records;
        }
    }
}

} // namespace tarnix
