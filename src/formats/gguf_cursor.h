// The GGUF reader's cursor: a bounded little-endian cursor over a source's first bytes, which
// it takes in large blocks.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "io/source.h"

namespace whichmodel::formats {

// The longest skip the cursor is asked for.
inline constexpr std::uint64_t kMaxGgufSkip =
    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// A little-endian cursor over the source's first `limit` bytes. The source is read in large
// blocks, so reading or passing over the many small fields of a header costs no call to the
// source each. A short read fails the cursor for good; passing over the end of the data makes
// the next read fail. Reading or passing over anything past the limit fails it too, and says
// so.
class GgufCursor {
  public:
    GgufCursor(io::Source& source, std::uint64_t limit)
        : source_(source),
          buffer_(std::make_unique_for_overwrite<char[]>(kBlockSize)),
          limit_(limit) {}

    bool good() const { return !failed_; }
    // A read or a skip went past the limit.
    bool pastLimit() const { return pastLimit_; }

    // Bytes the cursor holds past its position: reads of that many need no new block.
    std::size_t buffered() const { return failed_ ? 0 : end_ - position_; }

    // Bytes taken since the cursor was made, passed-over ones included.
    std::uint64_t consumed() const { return base_ + position_; }

    bool read(char* out, std::size_t count) {
        if (failed_) return false;
        while (count > 0) {
            if (position_ == end_ && !refill()) {
                failed_ = true;
                return false;
            }
            const std::size_t take = std::min(count, end_ - position_);
            std::copy_n(buffer_.get() + position_, take, out);
            position_ += take;
            out += take;
            count -= take;
        }
        return true;
    }

    template <std::size_t N>
    std::optional<std::array<char, N>> bytes() {
        std::array<char, N> buffer;
        if (!read(buffer.data(), N)) return std::nullopt;
        return buffer;
    }

    template <typename T>
    std::optional<T> integer() {
        if (!failed_ && end_ - position_ >= sizeof(T)) {  // the usual case: whole in the buffer
            const std::uint64_t value = loadLe<sizeof(T)>(buffer_.get() + position_);
            position_ += sizeof(T);
            return static_cast<T>(value);
        }
        const auto raw = bytes<sizeof(T)>();
        if (!raw) return std::nullopt;
        return static_cast<T>(loadLe<sizeof(T)>(raw->data()));
    }

    // `length` bytes of text: a view of the cursor's block where they lie whole in it (valid
    // until the next read), else read into `spill`. nullopt when they are cut short.
    std::optional<std::string_view> text(std::uint64_t length, std::string& spill) {
        if (!failed_ && length <= end_ - position_) {
            const std::string_view view(buffer_.get() + position_, length);
            position_ += length;
            return view;
        }
        spill.resize(length);
        if (!read(spill.data(), length)) return std::nullopt;
        return std::string_view(spill);
    }

    // Passes over `count` GGUF strings (a u64 length, then the text). Vocabularies hold
    // hundreds of thousands of them, so the strings that lie whole in the buffer are walked
    // with the position held in a local, a few instructions each; one that crosses the end of
    // the buffer is taken field by field. False when a length is beyond any file.
    bool skipStrings(std::uint64_t count) {
        while (count > 0 && !failed_) {
            if (end_ - position_ >= 8) {
                const char* const data = buffer_.get();
                const std::size_t last = end_ - 8;  // the last place a whole length can start
                std::size_t position = position_;
                for (; count > 0 && position <= last; --count) {
                    const std::uint64_t length = loadLe<8>(data + position);
                    if (length > last - position) break;  // the text runs past the buffer
                    position += 8 + length;
                }
                position_ = position;
                if (count == 0) break;
            }

            const auto length = integer<std::uint64_t>();
            if (!length) break;
            --count;
            if (*length <= end_ - position_) {
                position_ += *length;
            } else if (*length > kMaxGgufSkip) {
                return false;
            } else {
                skip(*length);
            }
        }
        return true;
    }

    // Moves the read position forward.
    void skip(std::uint64_t count) {
        if (failed_) return;
        const std::size_t buffered = end_ - position_;
        if (count <= buffered) {
            position_ += count;
            return;
        }
        if (count > limit_ - consumed()) {  // the buffer never holds bytes past the limit
            failed_ = pastLimit_ = true;
            return;
        }
        count -= buffered;
        base_ += end_ + count;
        position_ = end_ = 0;
    }

  private:
    // GgufBlockBoundary in tests/formats/gguf_reader_test.cpp places fields across the end of a
    // block of this size; it checks that the blocks asked for are this size.
    static constexpr std::size_t kBlockSize = 64 * 1024;

    bool refill() {
        if (ended_) return false;
        base_ += end_;  // called with the buffer used up: position_ == end_
        position_ = end_ = 0;
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, limit_ - base_));
        if (wanted == 0) {  // the source may go on, but the header may not
            pastLimit_ = true;
            return false;
        }
        end_ = source_.read(base_, std::span(buffer_.get(), wanted));
        if (end_ < wanted) ended_ = true;
        return end_ > 0;
    }

    io::Source& source_;
    std::unique_ptr<char[]> buffer_;  // not cleared: only bytes read from the source are used
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    std::uint64_t base_ = 0;  // bytes consumed before buffer_[0]
    const std::uint64_t limit_;
    bool ended_ = false;      // the source has no more data
    bool failed_ = false;     // a read came up short
    bool pastLimit_ = false;  // a read or a skip went past the limit
};

}  // namespace whichmodel::formats
