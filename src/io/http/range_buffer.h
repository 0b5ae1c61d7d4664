// A remote file's bytes as a stream: reading fetches the byte ranges it needs, seeking is
// free, and the stream ends at the file's size, so examine()'s stream entry reads it as it
// reads a local file.
#pragma once

#include <istream>
#include <map>
#include <streambuf>
#include <string>

#include "io/http/transfer.h"

namespace whichmodel::detail {

class RangeBuffer : public std::streambuf {
  public:
    explicit RangeBuffer(Transfer& transfer) : transfer_(transfer) {}

    // The first request: the first `bytes` bytes and the file's size. False on a fault.
    bool open(std::uint64_t bytes);
    std::uint64_t size() const { return size_; }
    // The first fault met; none while every request went well.
    FetchFault fault() const { return fault_; }

  protected:
    int_type underflow() override;
    std::streamsize xsgetn(char* out, std::streamsize count) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

  private:
    std::uint64_t position() const;
    void moveTo(std::uint64_t position);
    bool fetch(std::uint64_t begin, std::uint64_t wantedEnd);

    Transfer& transfer_;
    std::map<std::uint64_t, std::string> ranges_;  // the bytes fetched, by where they begin
    std::uint64_t areaStart_ = 0;  // the offset of eback(), or the position with no get area
    std::uint64_t wantedEnd_ = 0;  // where the read under way ends, while one is
    std::uint64_t fetched_ = 0;
    std::uint64_t size_ = 0;
    FetchFault fault_ = FetchFault::none;
};

}  // namespace whichmodel::detail
