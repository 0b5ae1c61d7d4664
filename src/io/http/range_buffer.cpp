// A remote file's bytes as a stream: each read that finds its bytes missing fetches them.
//
// How much one fetch asks for: at least what the read under way needs, and at least as much
// as every fetch before it together, so reads of many small windows (a GGUF header read in
// 64 KiB blocks) take a number of requests that grows with the logarithm of the header, and
// never more than about twice the bytes they read. The first fetch is the bytes that tell the
// format; a safetensors header's read then asks for the rest of its header exactly.
#include "io/http/range_buffer.h"

#include <algorithm>
#include <limits>

namespace whichmodel::detail {

namespace {

constexpr std::uint64_t kMostAhead = 16 * 1024 * 1024;

}  // namespace

bool RangeBuffer::open(std::uint64_t bytes) {
    std::string first;
    fault_ = transfer_.get(0, bytes, first);
    if (fault_ != FetchFault::none) return false;
    size_ = transfer_.size().value_or(0);
    fetched_ = first.size();
    if (!first.empty()) ranges_.emplace(0, std::move(first));
    moveTo(0);
    return true;
}

std::uint64_t RangeBuffer::position() const {
    return areaStart_ + static_cast<std::uint64_t>(gptr() - eback());
}

// Points the get area at the fetched range that holds the position, or at nothing.
void RangeBuffer::moveTo(std::uint64_t position) {
    auto range = ranges_.upper_bound(position);
    if (range != ranges_.begin()) {
        --range;
        std::string& bytes = range->second;
        if (position < range->first + bytes.size()) {
            areaStart_ = range->first;
            setg(bytes.data(), bytes.data() + (position - range->first),
                 bytes.data() + bytes.size());
            return;
        }
    }
    areaStart_ = position;
    setg(nullptr, nullptr, nullptr);
}

bool RangeBuffer::fetch(std::uint64_t begin, std::uint64_t wantedEnd) {
    if (fault_ != FetchFault::none) return false;
    std::uint64_t end = std::max(wantedEnd, begin + std::min(fetched_, kMostAhead));
    end = std::min(end, size_);
    // Up to the next range already fetched, not over it.
    if (const auto next = ranges_.upper_bound(begin); next != ranges_.end()) {
        end = std::min(end, next->first);
    }
    if (end <= begin) return false;
    std::string bytes;
    fault_ = transfer_.get(begin, end, bytes);
    if (fault_ != FetchFault::none) return false;
    fetched_ += bytes.size();
    ranges_.emplace(begin, std::move(bytes));
    return true;
}

RangeBuffer::int_type RangeBuffer::underflow() {
    const std::uint64_t at = position();
    if (at >= size_) return traits_type::eof();
    moveTo(at);
    if (gptr() == egptr()) {
        if (!fetch(at, std::max(wantedEnd_, at + 1))) return traits_type::eof();
        moveTo(at);
        if (gptr() == egptr()) return traits_type::eof();
    }
    return traits_type::to_int_type(*gptr());
}

std::streamsize RangeBuffer::xsgetn(char* out, std::streamsize count) {
    // Tells underflow how far this read goes, so one request serves all of it.
    wantedEnd_ = position() + static_cast<std::uint64_t>(std::max<std::streamsize>(count, 0));
    const std::streamsize got = std::streambuf::xsgetn(out, count);
    wantedEnd_ = 0;
    return got;
}

RangeBuffer::pos_type RangeBuffer::seekoff(off_type offset, std::ios_base::seekdir direction,
                                           std::ios_base::openmode which) {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    const std::uint64_t base = direction == std::ios_base::beg   ? 0
                               : direction == std::ios_base::cur ? position()
                                                                 : size_;
    if (offset < 0 && static_cast<std::uint64_t>(-(offset + 1)) + 1 > base) {
        return pos_type(off_type(-1));
    }
    const std::uint64_t target = base + static_cast<std::uint64_t>(offset);
    if ((offset > 0 && target < base) ||
        target > static_cast<std::uint64_t>(std::numeric_limits<off_type>::max())) {
        return pos_type(off_type(-1));
    }
    moveTo(target);
    return pos_type(static_cast<off_type>(target));
}

RangeBuffer::pos_type RangeBuffer::seekpos(pos_type position, std::ios_base::openmode which) {
    return seekoff(off_type(position), std::ios_base::beg, which);
}

}  // namespace whichmodel::detail
