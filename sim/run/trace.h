// The per-frame CSV trace: one row per frame, its columns and their header named once (trace.cpp),
// then the panel and sound channels asked for with --channels.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "sim/run/frame.h"
#include "sim/run/channel_list.h"
#include "sim/run/recording.h"

namespace cabsim {

// Rows go through one buffer: formatting with to_chars, writing in large blocks. Every field
// reserves room for the longest text its type can give, so no value overruns it.
class CsvWriter {
public:
    explicit CsvWriter(std::FILE* f);
    ~CsvWriter() { Flush(); }
    void Text(const char* s);
    void Int(int64_t v);
    // Fixed notation with `digits` decimals; NaN gives an empty field (nothing shown).
    void Fixed(double v, int digits);
    void Sep() { Reserve(1), buf_[len_++] = ','; }
    // Up to `most` bytes written in place by `fill`, which returns how many it wrote.
    template <typename Fill>
    void Raw(size_t most, Fill fill) {
        Reserve(most);
        if (len_ + most > buf_.size()) buf_.resize(len_ + most);  // more than a block: the buffer grows
        len_ += fill(buf_.data() + len_);
    }
    void End() { Reserve(1), buf_[len_++] = '\n'; }
    bool Flush();

private:
    void Reserve(size_t n) {
        if (len_ + n > buf_.size()) Flush();
    }
    std::FILE* f_;
    std::vector<char> buf_;
    size_t len_ = 0;
    bool failed_ = false;
};

class CsvTrace final : public FrameObserver {
public:
    // Writes the header line.
    CsvTrace(std::FILE* f, const std::vector<int>& channels);
    void Frame(const ShownFrame& f) override;
    // False when the file could not be written.
    bool Finish() { return csv_.Flush(); }

private:
    CsvWriter csv_;
    ChannelColumns channels_;
};

}  // namespace cabsim
