/*
 * Keeps a rolling window of timed samples over several channels, plus a sorted list of named
 * marks, and writes any span of them as CSV. Sample times sit in times_ and their values in one
 * flat deque, channels_.size() floats per sample. Every add and every drop must therefore move
 * whole rows together. add refuses samples earlier than the last one, so times_ stays sorted for
 * the binary searches in lowerBound and csv. Every change bumps generation_.
 */
#include "base/MeterLog.h"

#include "base/WallClock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarnix {

MeterLog::MeterLog(std::vector<MeterBand> bands, std::vector<MeterChannel> channels, long long keepMs)
    : bands_(std::move(bands)), channels_(std::move(channels)), keepMs_(keepMs) {}

void MeterLog::setBandRange(size_t band, double min, double max) {
    // The negated test also rejects a NaN bound, since every comparison with NaN is false.
    if (band >= bands_.size() || !(max > min))
        return;
    bands_[band].min = min;
    bands_[band].max = max;
    ++generation_;
}

void MeterLog::add(long long timeMs, const std::vector<float>& values) {
    // Equal times are accepted; only an earlier one is dropped, so times_ stays non-decreasing.
    if (!times_.empty() && timeMs < times_.back())
        return;
    times_.push_back(timeMs);
    // A short vector is padded with NaN and extra values are ignored, so each row has exactly
    // channels_.size() entries.
    for (size_t c = 0; c < channels_.size(); ++c)
        values_.push_back(c < values.size() ? values[c] : NAN);
    // With the default keep of 960000 ms, a sample at 1000000 drops everything before 40000; one
    // at exactly 40000 stays.
    dropBefore(timeMs - keepMs_);
    ++generation_;
}

void MeterLog::mark(long long timeMs, std::string label) {
    // Marks come in the order things happen; one from a moment already passed still goes in its place.
    auto at = std::upper_bound(marks_.begin(), marks_.end(), timeMs,
                               [](long long t, const MeterMark& m) { return t < m.timeMs; });
    marks_.insert(at, MeterMark{timeMs, std::move(label)});
    ++generation_;
}

bool MeterLog::relabel(long long timeMs, std::string_view from, std::string to) {
    // Searches from the newest mark back, so among duplicates with the same time and label the one
    // inserted last is renamed.
    for (auto m = marks_.rbegin(); m != marks_.rend(); ++m)
        if (m->timeMs == timeMs && m->label == from) {
            m->label = std::move(to);
            ++generation_;
            return true;
        }
    return false;
}

void MeterLog::clear() {
    times_.clear();
    values_.clear();
    marks_.clear();
    ++generation_;
}

void MeterLog::dropBefore(long long t) {
    while (!times_.empty() && times_.front() < t) {
        times_.pop_front();
        // Removes this sample's whole row from the front so values_ stays aligned with times_.
        values_.erase(values_.begin(), values_.begin() + static_cast<long>(channels_.size()));
    }
    // Marks are dropped only here, when a sample arrives, and never when mark is called.
    while (!marks_.empty() && marks_.front().timeMs < t)
        marks_.pop_front();
}

size_t MeterLog::lowerBound(long long t) const {
    return static_cast<size_t>(std::lower_bound(times_.begin(), times_.end(), t) - times_.begin());
}

std::string csvField(std::string_view text) {
    // Example: a"b becomes "a""b", quoted with the inner quote doubled.
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string MeterLog::csvHeader() const {
    std::string out = "time,seconds";
    for (const MeterChannel& c : channels_)
        out += "," + csvField(c.key);
    return out + ",change\n";
}

namespace {

std::string csvStamp(long long t, long long fromMs) {
    char number[32];
    std::snprintf(number, sizeof number, "%.3f", static_cast<double>(t - fromMs) / 1000.0);
    return localTimeText(t) + "," + number;
}

} // namespace

std::string MeterLog::csvSampleRow(size_t i, long long fromMs) const {
    std::string out = csvStamp(times_[i], fromMs);
    char number[32];
    for (size_t c = 0; c < channels_.size(); ++c) {
        out += ',';
        const float v = value(i, c);
        if (!std::isnan(v)) {
            std::snprintf(number, sizeof number, "%.2f", static_cast<double>(v));
            out += number;
        }
    }
    // The trailing comma leaves the change column of a sample row empty.
    return out + ",\n";
}

std::string MeterLog::csv(long long fromMs, long long toMs) const {
    std::string out = csvHeader();
    size_t i = lowerBound(fromMs);
    auto m = std::lower_bound(marks_.begin(), marks_.end(), fromMs,
                              [](const MeterMark& k, long long t) { return k.timeMs < t; });
    // Merges the two sorted sequences from fromMs on, taking whichever comes first, until both
    // pass toMs.
    while (true) {
        const bool sample = i < times_.size() && times_[i] <= toMs;
        const bool markDue = m != marks_.end() && m->timeMs <= toMs;
        if (!sample && !markDue)
            break;
        // A mark goes before a sample of the same moment: the change came first.
        if (markDue && (!sample || m->timeMs <= times_[i])) {
            // The stamp gives two fields and the commas give an empty field for each channel. With
            // two channels the row reads "t,s,,,label", the same five columns as a sample row.
            out += csvStamp(m->timeMs, fromMs) + std::string(channels_.size(), ',') + "," +
                   csvField(m->label) + "\n";
            ++m;
            continue;
        }
        out += csvSampleRow(i, fromMs);
        ++i;
    }
    return out;
}

} // namespace tarnix
