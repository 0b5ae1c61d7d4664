// The bytes of a file, local or remote, as a stream that knows the file's size.
#include "io/source.h"

#include <filesystem>
#include <system_error>

namespace whichmodel::detail {

Source::Source(const std::string& url, std::uint64_t firstBytes, const FetchOptions& options,
               ProgressTally& tally)
    : transfer_(std::make_unique<Transfer>(url, options, tally)),
      buffer_(std::make_unique<RangeBuffer>(*transfer_)),
      stream_(std::make_unique<std::istream>(buffer_.get())) {
    opened_ = buffer_->open(firstBytes);
    size_ = buffer_->size();
}

Source::Source(const std::string& path) : stream_(std::make_unique<std::istream>(nullptr)) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return;
    file_.open(path, std::ios::binary);
    if (!file_.is_open()) return;
    stream_->rdbuf(file_.rdbuf());
    size_ = size;
    opened_ = true;
}

bool Source::good() const { return opened_ && fault() == FetchFault::none; }

std::uint64_t Source::size() const { return size_; }

}  // namespace whichmodel::detail
