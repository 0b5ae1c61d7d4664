// The bytes of a file, local or remote, as a stream that knows the file's size: a regular
// local file, or a URL read through byte-range requests. Above it nothing does I/O.
#pragma once

#include <whichmodel/remote.h>

#include <fstream>
#include <istream>
#include <memory>
#include <string>

#include "io/http/range_buffer.h"
#include "io/http/transfer.h"

namespace whichmodel::detail {

class Source {
  public:
    // A URL: the first request is made (the first `firstBytes` bytes and the size).
    Source(const std::string& url, std::uint64_t firstBytes, const FetchOptions& options,
           ProgressTally& tally);
    // A local path: opened only when it is a regular file.
    explicit Source(const std::string& path);

    // Open, and every request so far went well.
    bool good() const;
    // The fault of a URL's last request; none for a local file.
    FetchFault fault() const { return buffer_ ? buffer_->fault() : FetchFault::none; }
    // The specifics of the fault: the status, curl's words; never credentials.
    std::string detail() const { return transfer_ ? transfer_->detail() : std::string(); }
    std::istream& stream() { return *stream_; }
    std::uint64_t size() const;
    const TransferStats* stats() const { return transfer_ ? &transfer_->stats() : nullptr; }

  private:
    std::unique_ptr<Transfer> transfer_;
    std::unique_ptr<RangeBuffer> buffer_;
    std::ifstream file_;
    std::unique_ptr<std::istream> stream_;
    bool opened_ = false;
    std::uint64_t size_ = 0;
};

}  // namespace whichmodel::detail
