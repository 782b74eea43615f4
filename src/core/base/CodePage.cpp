#include "base/CodePage.h"

#include <cerrno>
#include <iconv.h>

namespace tarnix {

namespace {

const int kCp1252High[32] = {0x20AC, -1,     0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                             0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, -1,     0x017D, -1,
                             -1,     0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                             0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, -1,     0x017E, 0x0178};

// The C library's name of a Windows code page.
std::string converterName(int codePage) {
    switch (codePage) {
    case 10000:
        return "MACINTOSH";
    case 1361:
        return "JOHAB";
    default:
        return "CP" + std::to_string(codePage);
    }
}

} // namespace

int cp1252ToUnicode(unsigned char c) {
    if (c >= 0x80 && c < 0xA0) {
        const int u = kCp1252High[c - 0x80];
        return u < 0 ? c : u;
    }
    return c;
}

int unicodeToCp1252(int cp) {
    if (cp < 0)
        return -1;
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return cp;
    if (cp < 0xA0 && kCp1252High[cp - 0x80] < 0)
        return cp; // the five bytes the code page leaves unassigned stand for themselves
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == cp)
            return 0x80 + i;
    return -1;
}

int codePageOfCharset(int charset) {
    switch (charset) {
    case 77:
        return 10000; // Macintosh Roman
    case 128:
        return 932; // Japanese
    case 129:
        return 949; // Korean
    case 130:
        return 1361; // Korean (Johab)
    case 134:
        return 936; // Simplified Chinese
    case 136:
        return 950; // Traditional Chinese
    case 161:
        return 1253; // Greek
    case 162:
        return 1254; // Turkish
    case 163:
        return 1258; // Vietnamese
    case 177:
        return 1255; // Hebrew
    case 178:
        return 1256; // Arabic
    case 186:
        return 1257; // Baltic
    case 204:
        return 1251; // Cyrillic
    case 222:
        return 874; // Thai
    case 238:
        return 1250; // Central European
    case 254:
        return 437; // PC 437
    case 255:
        return 850; // OEM
    default:
        return 0; // 0 ANSI, 1 default, 2 symbol and anything unknown: the document's code page
    }
}

CodePageDecoder::CodePageDecoder(int codePage) : codePage_(codePage) {
    if (codePage_ == 1252)
        return;
    const iconv_t cd = codePage_ > 0 ? iconv_open("UTF-32LE", converterName(codePage_).c_str()) : iconv_t(-1);
    if (cd == iconv_t(-1)) {
        codePage_ = 1252;
        return;
    }
    converter_ = cd;
}

CodePageDecoder::~CodePageDecoder() {
    if (converter_)
        iconv_close(static_cast<iconv_t>(converter_));
}

std::optional<uint32_t> CodePageDecoder::feed(unsigned char b) {
    if (!converter_)
        return static_cast<uint32_t>(cp1252ToUnicode(b));
    pending_ += static_cast<char>(b);
    const iconv_t cd = static_cast<iconv_t>(converter_);
    char* in = pending_.data();
    size_t inLeft = pending_.size();
    char out[16];
    char* outAt = out;
    size_t outLeft = sizeof out;
    const size_t done = iconv(cd, &in, &inLeft, &outAt, &outLeft);
    const int error = done == static_cast<size_t>(-1) ? errno : 0;
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // every character on its own
    if (outAt - out >= 4) {
        const auto* u = reinterpret_cast<const unsigned char*>(out);
        pending_.clear();
        return static_cast<uint32_t>(u[0]) | static_cast<uint32_t>(u[1]) << 8 |
               static_cast<uint32_t>(u[2]) << 16 | static_cast<uint32_t>(u[3]) << 24;
    }
    if (error == EINVAL && pending_.size() < 4)
        return std::nullopt; // a lead byte: its character needs the next one
    pending_.clear();
    return error ? std::optional<uint32_t>(0xFFFD) : std::nullopt;
}

} // namespace tarnix
