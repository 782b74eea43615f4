/*
 * Converts SWR/power meter calibration records between their 848-byte file form and memory. It
 * normalises entered (ADC, watts) points into a table of watts every 32 ADC counts and derives the
 * ADC step tables from that table. It also builds the 72-byte payload and its checksum for the
 * controller. BuildStepTable and buildSwrCalPayload take a record that Normalise produced, and
 * swrAdcToWatts reads its NormalisedCentiWatts table.
 */
#include "calibration/SwrCal.h"

#include "base/ByteOrder.h"
#include "base/Files.h"

#include <algorithm>

namespace tarnix {

namespace {

// Offsets of the record's fields in the file.
constexpr size_t OffPowerStep = 0, OffFullScale = 4, OffMismatchSeconds = 8, OffMismatchWatts = 12,
                 OffComment = 16, OffPoints = 272, OffNormalised = 528, OffCoarse = 656, OffFine = 752;

int32_t getI32(const uint8_t* p) {
    return static_cast<int32_t>(le32(p));
}
void putI32(uint8_t* p, int32_t v) {
    putLe32(p, static_cast<uint32_t>(v));
}

// a + b * c / d with the product taken wide, truncating toward zero, as a 32-bit value. 128 bits: a
// damaged file may hold any numbers, whose products go beyond 64 bits.
int32_t interpolate(int32_t a, int64_t b, int64_t c, int64_t d) {
    return static_cast<int32_t>(static_cast<int64_t>(a + static_cast<__int128>(b) * c / d));
}

} // namespace

char swrChannelLetter(SwrChannel c) {
    return c == SwrChannel::Forward ? 'F' : 'R';
}

// The offsets fill the 848 bytes without gaps: the comment's length byte at 16 plus 255 text bytes
// ends at 272. The 32 point pairs end at 528, the 32 normalised words at 656, the 24 coarse words
// at 752 and the 24 fine words at 848.
std::array<uint8_t, SwrCalRecordSize> packSwrCalRecord(const SwrCalRecord& r) {
    std::array<uint8_t, SwrCalRecordSize> b{};
    putI32(&b[OffPowerStep], r.PowerStep);
    putI32(&b[OffFullScale], r.FullScaleWatts);
    putI32(&b[OffMismatchSeconds], r.MismatchSeconds);
    putI32(&b[OffMismatchWatts], r.MismatchWattsX10);
    // Longer comments are cut to 255 bytes, the most a length byte can hold; the zeroed array
    // leaves the unused text bytes zero.
    const size_t n = std::min(r.Comment.size(), SwrCommentMax);
    b[OffComment] = static_cast<uint8_t>(n);
    std::copy_n(r.Comment.begin(), n, b.begin() + OffComment + 1);
    for (int i = 0; i < SwrCalPoints; ++i) {
        const size_t at = OffPoints + 8 * static_cast<size_t>(i);
        putI32(&b[at], r.Points[static_cast<size_t>(i)].Adc);
        putI32(&b[at + 4], r.Points[static_cast<size_t>(i)].CentiWatts);
        putI32(&b[OffNormalised + 4 * static_cast<size_t>(i)],
               r.NormalisedCentiWatts[static_cast<size_t>(i)]);
    }
    for (int i = 0; i < SwrStepEntries; ++i) {
        putI32(&b[OffCoarse + 4 * static_cast<size_t>(i)], r.StepAdcCoarse[static_cast<size_t>(i)]);
        putI32(&b[OffFine + 4 * static_cast<size_t>(i)], r.StepAdcFine[static_cast<size_t>(i)]);
    }
    return b;
}

std::optional<SwrCalRecord> unpackSwrCalRecord(std::string_view bytes) {
    if (bytes.size() != SwrCalRecordSize)
        return std::nullopt;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    SwrCalRecord r;
    r.PowerStep = getI32(b + OffPowerStep);
    r.FullScaleWatts = getI32(b + OffFullScale);
    r.MismatchSeconds = getI32(b + OffMismatchSeconds);
    r.MismatchWattsX10 = getI32(b + OffMismatchWatts);
    // The length byte is at most 255, so the text never reads past the point area at 272.
    r.Comment.assign(reinterpret_cast<const char*>(b + OffComment + 1), b[OffComment]);
    for (size_t i = 0; i < SwrCalPoints; ++i) {
        r.Points[i].Adc = getI32(b + OffPoints + 8 * i);
        r.Points[i].CentiWatts = getI32(b + OffPoints + 8 * i + 4);
        r.NormalisedCentiWatts[i] = getI32(b + OffNormalised + 4 * i);
    }
    for (size_t i = 0; i < SwrStepEntries; ++i) {
        r.StepAdcCoarse[i] = getI32(b + OffCoarse + 4 * i);
        r.StepAdcFine[i] = getI32(b + OffFine + 4 * i);
    }
    return r;
}

SwrFileRead readSwrCalFile(const std::string& path) {
    SwrFileRead out;
    std::optional<std::string> bytes = readFile(path);
    if (!bytes) {
        out.status = SwrFileStatus::CannotOpen;
        return out;
    }
    // The size is stored before unpacking so that a WrongSize result can report it through
    // swrWrongSizeText.
    out.size = bytes->size();
    std::optional<SwrCalRecord> r = unpackSwrCalRecord(*bytes);
    if (!r) {
        out.status = SwrFileStatus::WrongSize;
        return out;
    }
    out.status = SwrFileStatus::Ok;
    out.record = std::move(*r);
    return out;
}

bool writeSwrCalFile(const std::string& path, const SwrCalRecord& r, std::string* error) {
    const auto b = packSwrCalRecord(r);
    return writeFileAtomic(path, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), error);
}

std::string swrWrongSizeText(const std::string& path, size_t size) {
    return path + " is not a calibration file: it holds " + std::to_string(size) +
           " bytes, a calibration file holds " + std::to_string(SwrCalRecordSize) + ".";
}

SwrNormaliseResult Normalise(SwrCalRecord& working, SwrCalRecord& normalised) {
    // A[n], W[n] for points 1..32; anything past 32 reads as ADC 0.
    auto A = [&](int n) {
        return n >= 1 && n <= SwrCalPoints ? working.Points[static_cast<size_t>(n - 1)].Adc : 0;
    };
    auto W = [&](int n) {
        return n >= 1 && n <= SwrCalPoints ? working.Points[static_cast<size_t>(n - 1)].CentiWatts : 0;
    };

    // The last point with data; point 1, the zero point, does not count.
    int last = SwrCalPoints;
    // Trailing points with ADC 0 count as not entered. A 0 between entered points still fails the
    // decrease check below.
    while (last >= 2 && A(last) == 0)
        --last;
    if (last < 2)
        return {false, "No ADC data  - Press OK to continue", MsgButtons::Ok};
    if (last < 6)
        return {false, "You have only " + std::to_string(last) + " calibration points\n\r  - Press Abort :",
                MsgButtons::Abort};
    // The checks start at point 3, so point 2 is not compared with the zero point. Equal
    // neighbours pass.
    for (int k = 3; k <= last; ++k) {
        const char* what = nullptr;
        if (A(k) < A(k - 1))
            what = "ADC value ";
        else if (W(k) < W(k - 1))
            what = "Watts value ";
        if (what)
            return {false,
                    std::string(what) + std::to_string(k) + " is less than " + what + std::to_string(k - 1) +
                        "\n\rData cannot be processed.  Press Abort :",
                    MsgButtons::Abort};
    }

    SwrCalRecord n;
    // Interpolate at every 32 counts up to the last point; one step past it takes the extrapolation
    // of the last pair of points (0 if the very first step already lies past it).
    int stored = 0;
    int32_t extrapolated = 0;
    // s runs from 1 to 31, since 32 * 31 = 992 is the last multiple of 32 not above 1023;
    // Points[0] stays (0, 0).
    for (int s = 1; 32 * s <= 1023; ++s) {
        const int32_t t = 32 * s;
        // e becomes the first entered point above t, or the first point with ADC 0 (A gives 0 past
        // point 32). With points (0, 0) and (100, 1000), t = 32 gives e = 2 and watts 0 + 32 *
        // 1000 / 100 = 320.
        int e = 2;
        while (!(A(e) > t || A(e) == 0))
            ++e;
        if (A(e) > t) {
            const int64_t span = static_cast<int64_t>(A(e)) - A(e - 1);
            // Only a zero point holding an ADC value can leave no span; its neighbour's watts then hold.
            n.Points[static_cast<size_t>(s)] = {
                t, span != 0 ? interpolate(W(e - 1), static_cast<int64_t>(t) - A(e - 1),
                                           static_cast<int64_t>(W(e)) - W(e - 1), span)
                             : W(e)};
            // This continues the slope of the pair just used one pair further: (0, 0) and (100,
            // 1000) give 2000, which is used once a step lies past the last point.
            extrapolated = static_cast<int32_t>(W(e) + (static_cast<int64_t>(W(e)) - W(e - 1)));
            stored = s;
        } else {
            n.Points[static_cast<size_t>(s)] = {t, extrapolated};
            stored = s;
            break;
        }
    }
    // The points after the last stored one all take the larger of its watts and the last entered
    // point's watts, at ADC 32 k.
    int32_t fill = n.Points[static_cast<size_t>(stored)].CentiWatts;
    if (W(last) > fill)
        fill = W(last);
    for (int k = stored + 1; k < SwrCalPoints; ++k)
        n.Points[static_cast<size_t>(k)] = {32 * k, fill};

    n.PowerStep = working.PowerStep;
    n.FullScaleWatts = working.FullScaleWatts;
    n.MismatchWattsX10 = working.MismatchWattsX10;
    n.MismatchSeconds = working.MismatchSeconds;
    n.Comment = working.Comment;

    const auto coarse = BuildStepTable(n, 1);
    const auto fine = BuildStepTable(n, 10);
    // The working record changes only here, after every check has passed.
    for (size_t k = 0; k < SwrCalPoints; ++k)
        working.NormalisedCentiWatts[k] = n.Points[k].CentiWatts;
    std::copy(coarse.begin(), coarse.end(), working.StepAdcCoarse.begin());
    std::copy(fine.begin(), fine.end(), working.StepAdcFine.begin());
    normalised = std::move(n);
    return {true, {}, MsgButtons::Ok};
}

void reportNormalise(const SwrNormaliseResult& r, Messages& m) {
    if (!r.ok)
        m.show({MsgIcon::Error, r.message, r.buttons, {}});
}

std::array<uint16_t, SwrStepEntries> BuildStepTable(const SwrCalRecord& normalised, int divisor) {
    std::array<uint16_t, SwrStepEntries> out{};
    const auto& p = normalised.Points;
    // PowerStep is in tenths of a watt, so times 10 gives hundredths. With PowerStep 50, the
    // coarse steps are 500 (5 W) and the fine steps are 50 (0.5 W).
    const int64_t step = static_cast<int64_t>(normalised.PowerStep) * 10 / divisor;
    for (int i = 1; i <= SwrStepEntries; ++i) {
        const int64_t target = i * step;
        // A target that no entry exceeds takes the ADC of the last pair.
        int32_t value = p[SwrCalPoints - 1].Adc;
        for (size_t j = 1; j < SwrCalPoints; ++j) {
            // The first entry strictly above the target is used, with the ADC interpolated from
            // the entry before it. j starts at 1, so j - 1 is always a valid index.
            if (p[j].CentiWatts > target) {
                const int64_t rise = static_cast<int64_t>(p[j].CentiWatts) - p[j - 1].CentiWatts;
                value = rise != 0 ? interpolate(p[j - 1].Adc, target - p[j - 1].CentiWatts,
                                                static_cast<int64_t>(p[j].Adc) - p[j - 1].Adc, rise)
                                  : p[j].Adc;
                break;
            }
        }
        out[static_cast<size_t>(i - 1)] = static_cast<uint16_t>(value);
    }
    return out;
}

std::array<uint8_t, SwrCalPayloadSize> buildSwrCalPayload(const SwrCalRecord& normalised, SwrChannel c) {
    std::array<uint8_t, SwrCalPayloadSize> b{};
    // Layout: the 32 watts words at bytes 0..63, full scale at 64, mismatch watts at 66, mismatch
    // seconds at 68, the channel letter at 70 and a zero at 71.
    for (size_t k = 0; k < SwrCalPoints; ++k)
        putLe16(&b[2 * k], static_cast<uint16_t>(normalised.Points[k].CentiWatts));
    putLe16(&b[64], static_cast<uint16_t>(normalised.FullScaleWatts));
    putLe16(&b[66], static_cast<uint16_t>(normalised.MismatchWattsX10));
    putLe16(&b[68], static_cast<uint16_t>(normalised.MismatchSeconds));
    b[70] = static_cast<uint8_t>(swrChannelLetter(c));
    b[71] = 0;
    return b;
}

uint16_t swrPayloadChecksum(const std::array<uint8_t, SwrCalPayloadSize>& payload) {
    // 0x00 + 0x48 = 72 starts the sum. The cast keeps only the low 16 bits of the total.
    uint32_t sum = SwrCalPayloadSize; // the count bytes 0x00 0x48
    for (uint8_t v : payload)
        sum += v;
    return static_cast<uint16_t>(sum);
}

float swrAdcToWatts(const std::array<int32_t, SwrCalPoints>& table, uint32_t adc) {
    // k is the entry at or below the reading; readings from 992 up use entry 31 and the slope from
    // entry 30 to 31. Example: ADC 100 gives k = 3, 4 counts past it, so table[3] + 4/32 of
    // (table[4] - table[3]), divided by 100.
    const size_t k = std::min<size_t>(adc / 32, SwrCalPoints - 1);
    const int64_t slope = k < SwrCalPoints - 1 ? static_cast<int64_t>(table[k + 1]) - table[k]
                                               : static_cast<int64_t>(table[k]) - table[k - 1];
    const auto past = static_cast<int64_t>(adc) - 32 * static_cast<int64_t>(k);
    return (static_cast<float>(table[k]) + static_cast<float>(slope * past) / 32.0f) / 100.0f;
}

std::string shortenPath(const std::string& path, const std::function<bool(const std::string&)>& fits) {
    if (fits(path))
        return path;
    // Keep the start (a leading "/" or first folder), then drop folders after it one by one.
    const size_t nameAt = path.find_last_of('/');
    // A path without '/' is returned whole even when it does not fit.
    if (nameAt == std::string::npos)
        return path;
    const std::string name = path.substr(nameAt); // "/file"
    const size_t headEnd = path.find('/', 1);
    const std::string head = headEnd != std::string::npos && headEnd < nameAt ? path.substr(0, headEnd) : "";
    std::string middle =
        headEnd != std::string::npos && headEnd < nameAt ? path.substr(headEnd, nameAt - headEnd) : "";
    // Example: "/home/u/cal/a.fwd" tries "/home/.../cal/a.fwd", then "/home/.../a.fwd", then
    // ".../a.fwd". Finally it returns "a.fwd" without checking that it fits.
    while (!middle.empty()) {
        const size_t next = middle.find('/', 1);
        middle = next == std::string::npos ? "" : middle.substr(next);
        const std::string candidate = head + "/..." + middle + name;
        if (fits(candidate))
            return candidate;
    }
    const std::string bare = ".../" + name.substr(1);
    if (fits(bare))
        return bare;
    return name.substr(1);
}

} // namespace tarnix
