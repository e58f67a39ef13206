// A log that only grows, kept in blocks of a fixed size: adding to it never moves what it holds,
// so a long run pays for each entry once, not again at every regrowth as a vector would.
// Entries are read back by index or in order.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace cabsim {

template <class T>
class BlockLog {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    static constexpr int kBlockShift = 12;
    static constexpr size_t kBlock = size_t{1} << kBlockShift;  // entries in one block

    BlockLog() = default;
    BlockLog(const BlockLog& o) {
        for (size_t i = 0; i < o.size(); ++i) push_back(o[i]);
    }
    BlockLog(BlockLog&& o) noexcept
        : blocks_(std::move(o.blocks_)), end_(std::exchange(o.end_, nullptr)), limit_(std::exchange(o.limit_, nullptr)) {
        o.blocks_.clear();
    }
    BlockLog& operator=(BlockLog o) noexcept {
        swap(o);
        return *this;
    }
    void swap(BlockLog& o) noexcept {
        blocks_.swap(o.blocks_);
        std::swap(end_, o.end_);
        std::swap(limit_, o.limit_);
    }

    // Inlined where the recorder logs after every frame; a new block is the rare, out-of-line part.
    [[gnu::always_inline]] void push_back(const T& v) {
        if (end_ == limit_) [[unlikely]]
            AddBlock();
        *end_++ = v;
    }
    // A block is only added to take an entry: a log with a block is never empty.
    bool empty() const { return end_ == nullptr; }
    size_t size() const {
        return empty() ? 0 : (blocks_.size() - 1) * kBlock + static_cast<size_t>(end_ - blocks_.back().get());
    }
    const T& back() const { return end_[-1]; }
    const T& operator[](size_t i) const { return blocks_[i >> kBlockShift][i & (kBlock - 1)]; }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;
        const_iterator() = default;
        const_iterator(const BlockLog* log, size_t i) : log_(log), i_(i) {}
        const T& operator*() const { return (*log_)[i_]; }
        const T* operator->() const { return &(*log_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++i_;
            return was;
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }

    private:
        const BlockLog* log_ = nullptr;
        size_t i_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    [[gnu::noinline]] void AddBlock() {
        blocks_.push_back(std::unique_ptr<T[]>(new T[kBlock]));
        end_ = blocks_.back().get();
        limit_ = end_ + kBlock;
    }
    std::vector<std::unique_ptr<T[]>> blocks_;
    T* end_ = nullptr;    // where the next entry goes, in the last block
    T* limit_ = nullptr;  // the end of the last block
};

}  // namespace cabsim
