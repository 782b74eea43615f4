#include "sim/DspLineDecoder.h"

#include <algorithm>
#include <cstring>

namespace tarnix {

namespace {
constexpr uint8_t kTilde = 0x7E;
// The image tail followed by the start frame.
constexpr uint8_t kEndOfLoad[] = {'#', '#', '#', '#', '#', '#', '#', '$', 'G', 'O', 0, 0, '\r'};
constexpr size_t kStartFrameSize = 6;
// The load start frame and the serial head: a new load.
constexpr uint8_t kNewLoad[] = {kTilde, 111, 0, '$', '$', '$', '\r'};
constexpr size_t kSerialHeadSize = 4;
// No image the PC builds comes near this; a DSP that counts on beyond it has lost the load.
constexpr size_t kMaxLoadBytes = 40001 + sizeof kEndOfLoad;

bool endsWith(const std::vector<uint8_t>& buf, const uint8_t* tail, size_t n) {
    return buf.size() >= n && std::memcmp(buf.data() + buf.size() - n, tail, n) == 0;
}

uint16_t addChecksum(uint16_t sum, uint8_t b, unsigned factor) {
    return static_cast<uint16_t>((sum + b * factor) % 32768u);
}

// The image as the DSP checks it before it starts: the serial head, records that follow each other
// (a byte 0 may stand between two), the trailer (one word at 37FE holding the checksum, then CR) and
// the tail of seven "#". The checksum adds each word's high byte times 256, its middle and its low
// byte, below 32 768; a 16-bit data word counts with the middle byte of the last 24-bit word.
bool intactImage(const std::vector<uint8_t>& img) {
    const size_t n = img.size();
    if (n < kSerialHeadSize || std::memcmp(img.data(), "$$$\r", kSerialHeadSize) != 0)
        return false;
    size_t i = kSerialHeadSize;
    uint16_t sum = 0;
    uint8_t word[3] = {0, 0, 0};
    for (;;) {
        if (i < n && img[i] == 0) {
            ++i;
            continue;
        }
        if (i + 7 > n || img[i] != '$' || img[i + 1] != 'D' || (img[i + 2] != 'P' && img[i + 2] != 'D'))
            return false;
        const bool program = img[i + 2] == 'P';
        const unsigned address = img[i + 3] * 256u + img[i + 4];
        const size_t words = img[i + 5] * 256u + img[i + 6];
        const size_t size = program ? 3 : 2;
        i += 7;
        if (i + words * size > n)
            return false;
        if (program && address == 0x37FE && words == 1) {
            const uint16_t carried = static_cast<uint16_t>(img[i] * 256u + img[i + 1]);
            i += 3;
            if (carried != sum || img[i - 1] != 0 || n - i != 8 || img[i] != '\r')
                return false;
            return std::all_of(img.begin() + static_cast<std::ptrdiff_t>(i) + 1, img.end(),
                               [](uint8_t b) { return b == '#'; });
        }
        for (size_t w = 0; w < words; ++w, i += size) {
            word[0] = img[i];
            if (program) {
                word[1] = img[i + 1];
                word[2] = img[i + 2];
            } else {
                word[2] = img[i + 1];
            }
            sum = addChecksum(sum, word[0], 256);
            sum = addChecksum(sum, word[1], 1);
            sum = addChecksum(sum, word[2], 1);
        }
    }
}

} // namespace

void DspLineDecoder::reset() {
    *this = DspLineDecoder();
}

void DspLineDecoder::lineLost() {
    if (state_ == State::Image)
        reject(std::move(loadBuf_));
    loadBuf_.clear();
    state_ = State::Idle;
}

void DspLineDecoder::reject(std::vector<uint8_t> bytes) {
    frames_.push_back({DspFrame::Kind::Rejected, 0, 0, std::move(bytes)});
    ++rejected_;
}

void DspLineDecoder::feedImage(uint8_t b) {
    loadBuf_.push_back(b);
    if (endsWith(loadBuf_, kEndOfLoad, sizeof kEndOfLoad)) {
        std::vector<uint8_t> image(loadBuf_.begin(), loadBuf_.end() - kStartFrameSize);
        std::vector<uint8_t> start(loadBuf_.end() - kStartFrameSize, loadBuf_.end());
        loadBuf_.clear();
        state_ = State::Idle;
        if (!intactImage(image)) {
            reject(std::move(image));
            return;
        }
        lastImage_ = image;
        frames_.push_back({DspFrame::Kind::Image, 0, 0, std::move(image)});
        frames_.push_back({DspFrame::Kind::Start, 0, 0, std::move(start)});
        ++starts_;
    } else if (endsWith(loadBuf_, kNewLoad, sizeof kNewLoad)) {
        // A new load before this one ended: this one is lost, the new one goes on.
        reject(std::vector<uint8_t>(loadBuf_.begin(), loadBuf_.end() - sizeof kNewLoad));
        frames_.push_back({DspFrame::Kind::LoadStart, kNewLoad[1], kNewLoad[2], {}});
        loadBuf_.assign(std::end(kNewLoad) - kSerialHeadSize, std::end(kNewLoad));
    } else if (loadBuf_.size() > kMaxLoadBytes) {
        reject(std::move(loadBuf_));
        loadBuf_.clear();
        state_ = State::Idle;
    }
}

void DspLineDecoder::apply(uint8_t p, uint8_t v) {
    if (p == 111) {
        frames_.push_back({DspFrame::Kind::LoadStart, p, v, {}});
        loadBuf_.clear();
        state_ = State::Image;
        return;
    }
    if (p == 108)
        paramMode_ = v != 0;
    else if (p >= 1 && p <= 99)
        params_[p] = v;
    frames_.push_back({DspFrame::Kind::Pair, p, v, {}});
    state_ = State::AfterPair;
}

void DspLineDecoder::feed(uint8_t b) {
    switch (state_) {
    case State::Idle:
        if (b == kTilde)
            state_ = State::Param;
        else
            ++stray_;
        break;
    case State::Param:
        // A parameter number is never 7E: repeated "~" are taken as sync.
        if (b != kTilde) {
            param_ = b;
            state_ = State::Value;
        }
        break;
    case State::Value:
        apply(param_, b);
        break;
    case State::AfterPair:
        if (b == kTilde)
            state_ = State::AfterPairTilde;
        else {
            ++stray_;
            state_ = State::Idle;
        }
        break;
    case State::AfterPairTilde:
        if (b == kTilde) {
            // 7E p v 7E 7E: the pair was a live change.
            frames_.back().kind = DspFrame::Kind::Change;
            state_ = State::Idle;
        } else {
            param_ = b;
            state_ = State::Value;
        }
        break;
    case State::Image:
        feedImage(b);
        break;
    }
}

} // namespace tarnix
