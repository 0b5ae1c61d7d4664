#include "io/stream_source.h"

#include <limits>

namespace whichmodel::io {

StreamSource::StreamSource(std::istream& in)
    : in_(in), start_(in.tellg()), seekable_(start_ != std::istream::pos_type(-1)) {}

bool StreamSource::moveTo(std::uint64_t offset) {
    if (offset == position_) return true;
    if (!seekable_ ||
        offset > static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max()) -
                     static_cast<std::uint64_t>(static_cast<std::streamoff>(start_))) {
        return false;
    }
    in_.clear();
    in_.seekg(start_ + static_cast<std::streamoff>(offset));
    if (!in_) return false;
    position_ = offset;
    return true;
}

std::size_t StreamSource::read(std::uint64_t offset, std::span<char> out) {
    if (out.empty() || !moveTo(offset)) return 0;
    in_.read(out.data(), static_cast<std::streamsize>(out.size()));
    const auto got = static_cast<std::size_t>(in_.gcount());
    position_ += got;
    // At the end the stream fails; a seek clears that, and a read from where it stands
    // finds nothing more either way.
    return got;
}

std::optional<std::uint64_t> StreamSource::size() {
    if (size_) return *size_;
    size_.emplace(std::nullopt);
    if (!seekable_) return std::nullopt;
    in_.clear();
    const std::istream::pos_type here = in_.tellg();
    in_.seekg(0, std::ios::end);
    const std::istream::pos_type end = in_.tellg();
    in_.clear();
    in_.seekg(here);
    if (end == std::istream::pos_type(-1) || end < start_) return std::nullopt;
    size_.emplace(static_cast<std::uint64_t>(end - start_));
    return *size_;
}

}  // namespace whichmodel::io
