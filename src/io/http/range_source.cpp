// A remote file's bytes as a source: each read that finds its bytes missing fetches them.
//
// How much one fetch asks for: at least what the read under way needs, and at least as much
// as every fetch before it together, so reads of many small windows (a GGUF header read in
// 64 KiB blocks) take a number of requests that grows with the logarithm of the header, and
// never more than about twice the bytes they read. The first fetch is the bytes that tell the
// format; a safetensors header's read then asks for the rest of its header exactly.
#include "io/http/range_source.h"

#include <algorithm>
#include <cstring>

namespace whichmodel::io {

namespace {

constexpr std::uint64_t kMostAhead = 16 * 1024 * 1024;

}  // namespace

bool RangeSource::open(std::uint64_t bytes) {
    std::string first;
    fault_ = transfer_.get(0, bytes, first);
    if (fault_ != FetchFault::none) return false;
    size_ = transfer_.size().value_or(0);
    fetched_ = first.size();
    if (!first.empty()) ranges_.emplace(0, std::move(first));
    return true;
}

bool RangeSource::fetch(std::uint64_t begin, std::uint64_t wantedEnd) {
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
    if (fault_ != FetchFault::none || bytes.empty()) return false;
    fetched_ += bytes.size();
    ranges_.emplace(begin, std::move(bytes));
    return true;
}

std::size_t RangeSource::read(std::uint64_t offset, std::span<char> out) {
    if (offset >= size_) return 0;
    const std::uint64_t wantedEnd = offset + std::min<std::uint64_t>(out.size(), size_ - offset);
    std::size_t done = 0;
    while (offset + done < wantedEnd) {
        const std::uint64_t at = offset + done;
        // The fetched range that holds the position, if one does.
        auto range = ranges_.upper_bound(at);
        const bool held = range != ranges_.begin() &&
                          at < std::prev(range)->first + std::prev(range)->second.size();
        if (!held) {
            if (!fetch(at, wantedEnd)) break;
            continue;
        }
        --range;
        const std::string& bytes = range->second;
        const std::size_t from = static_cast<std::size_t>(at - range->first);
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size() - from, wantedEnd - at));
        std::memcpy(out.data() + done, bytes.data() + from, take);
        done += take;
    }
    return done;
}

}  // namespace whichmodel::io
