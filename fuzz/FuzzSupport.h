#pragma once
// What the fuzz targets share: the check that stops a run on a broken property, a reader that takes
// an input apart into choices and pieces, and the simulated controller behind the program's link for
// the targets that go through it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tarnix::fuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

// Aborts on a broken property, so that libFuzzer keeps the input and the replay program fails.
#define FUZZ_CHECK(cond) ((cond) ? static_cast<void>(0) : ::tarnix::fuzz::fail(#cond, __FILE__, __LINE__))

inline std::string_view asText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Reads choices and pieces off the front of an input; once it is used up, bytes read as 0 and pieces
// as empty.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    size_t left() const { return size_ - pos_; }
    uint8_t byte() { return empty() ? 0 : data_[pos_++]; }
    std::string_view take(size_t n) {
        n = n < left() ? n : left();
        std::string_view s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return s;
    }
    std::string_view rest() { return take(left()); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

} // namespace tarnix::fuzz
