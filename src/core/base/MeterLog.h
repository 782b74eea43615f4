#pragma once
// Meter readings over time: a few channels sampled at the polling rate and kept for a little more than
// a quarter of an hour, with marks at the moments worth naming (a parameter change). The strip charts
// draw from it, and it writes the span they show as CSV.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

// A little more than the longest span a chart shows (15 minutes).
constexpr long long MeterLogKeepMs = 16 * 60 * 1000;

// Readings further apart than this are not joined by a chart's curve: the polls stopped in between (a
// long operation, failed reads, the window not polling), and a straight line would show readings that
// were never taken. The windows poll several times a second.
constexpr long long MeterGapMs = 2000;

// Channels that share one vertical scale, drawn as one band of the chart.
struct MeterBand {
    std::string label; // the unit: "dB", "W", "SWR"
    double min = 0, max = 100;
    int weight = 1; // share of the chart's height
};

struct MeterChannel {
    std::string key;   // the CSV column
    std::string label; // the legend
    int band = 0;
    uint32_t rgb = 0;  // 0xRRGGBB
    bool shown = true; // drawn when the chart opens
};

struct MeterMark {
    long long timeMs;
    std::string label;
};

class MeterLog {
public:
    MeterLog(std::vector<MeterBand> bands, std::vector<MeterChannel> channels,
             long long keepMs = MeterLogKeepMs);

    const std::vector<MeterBand>& bands() const { return bands_; }
    // A band's scale changes (the power meters' full scale, once the controller has said it).
    void setBandRange(size_t band, double min, double max);
    const std::vector<MeterChannel>& channels() const { return channels_; }

    // One sample, a value per channel (NaN where a channel has none, such as the power while receiving;
    // missing values count as NaN). Samples and marks more than keepMs older are dropped. A sample
    // earlier than the last one is ignored.
    void add(long long timeMs, const std::vector<float>& values);
    void mark(long long timeMs, std::string label);
    // The mark at timeMs labelled `from` (the newest such) is labelled `to` now; false when there is none.
    bool relabel(long long timeMs, std::string_view from, std::string to);
    void clear();

    size_t size() const { return times_.size(); }
    long long timeAt(size_t i) const { return times_[i]; }
    float value(size_t i, size_t channel) const { return values_[i * channels_.size() + channel]; }
    // Whether sample i comes more than MeterGapMs after the one before it.
    bool gapBefore(size_t i) const {
        return i > 0 && i < times_.size() && times_[i] - times_[i - 1] > MeterGapMs;
    }
    // The first sample at or after t (size() when none).
    size_t lowerBound(long long t) const;
    const std::deque<MeterMark>& marks() const { return marks_; }
    // The newest sample's time, 0 when there is none.
    long long lastTime() const { return times_.empty() ? 0 : times_.back(); }
    // Changes whenever a sample or a mark comes.
    uint64_t generation() const { return generation_; }

    // The samples and marks from fromMs to toMs as CSV: the header "time,seconds,<keys>,change", then in
    // time order one row per sample (local time, seconds since fromMs with three decimals, each value
    // with two decimals or empty) and one row per mark (its time, empty values, its label).
    std::string csv(long long fromMs, long long toMs) const;
    // The parts of that CSV for a writer that goes as the samples come: the header line, and the row
    // of sample i (both with their line break).
    std::string csvHeader() const;
    std::string csvSampleRow(size_t i, long long fromMs) const;

private:
    void dropBefore(long long t);

    std::vector<MeterBand> bands_;
    std::vector<MeterChannel> channels_;
    long long keepMs_;
    std::deque<long long> times_;
    std::deque<float> values_;
    std::deque<MeterMark> marks_;
    uint64_t generation_ = 0;
};

// A CSV field: as it is, or quoted (quotes doubled) when it holds a comma, quote or line break.
std::string csvField(std::string_view text);

} // namespace tarnix
