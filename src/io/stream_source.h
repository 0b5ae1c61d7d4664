// An open stream as a source, its offsets counted from where the stream stood when it was
// given. A stream that cannot seek is read front to back: a read further on than where it
// stands, or back, finds nothing.
#pragma once

#include <istream>

#include "io/source.h"

namespace whichmodel::io {

class StreamSource final : public Source {
  public:
    explicit StreamSource(std::istream& in);

    std::size_t read(std::uint64_t offset, std::span<char> out) override;
    std::optional<std::uint64_t> size() override;

  private:
    bool moveTo(std::uint64_t offset);

    std::istream& in_;
    std::istream::pos_type start_;
    bool seekable_;
    std::uint64_t position_ = 0;  // where the stream stands, from start_
    std::optional<std::optional<std::uint64_t>> size_;
};

}  // namespace whichmodel::io
