// Where a reader's bytes come from: a local file, an open stream, or a remote file read through
// byte ranges, all behind one interface. Nothing above this layer opens a file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace whichmodel::io {

class Source {
  public:
    virtual ~Source() = default;

    // Reads up to out.size() bytes from `offset` into `out`: the count read, which is short
    // only at the end of the bytes, or where they cannot be had (a stream that cannot seek
    // there, a failed fetch; the source says which).
    virtual std::size_t read(std::uint64_t offset, std::span<char> out) = 0;
    // How many bytes there are, where that is known.
    virtual std::optional<std::uint64_t> size() = 0;
};

}  // namespace whichmodel::io
