/*
 * Puts texts into a temporary file one after another and hands them back by number. put() writes
 * at end_ and records a Place, and take() reads from that Place. Both give explicit offsets to
 * pwrite and pread, so the stream's own position and buffer play no part.
 */
#include "spilled_texts.h"

#include <unistd.h>

#include <cerrno>

namespace {

// Writes or reads all of `size` bytes at `offset`, through interruptions and short counts.
template <typename Call>
bool whole(Call call, std::size_t size, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = call(done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too: pread returns it at the end of the file, and retrying would
        // loop forever.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

SpilledTexts::SpilledTexts() : file_(std::tmpfile()) {}

SpilledTexts::~SpilledTexts() {
    if (file_) std::fclose(file_);
}

std::size_t SpilledTexts::put(std::string text) {
    Place place;
    place.offset = end_;
    place.size = text.size();
    if (file_) {
        const int fd = fileno(file_);
        place.inFile = whole(
            [&](std::size_t done, off_t at) {
                return ::pwrite(fd, text.data() + done, text.size() - done, at);
            },
            text.size(), end_);
    }
    if (place.inFile) {
        // The end moves only after a full write, so the next text overwrites a partial one.
        end_ += text.size();
    } else {
        place.kept = std::move(text);
    }
    places_.push_back(std::move(place));
    return places_.size() - 1;
}

std::string SpilledTexts::take(std::size_t index) {
    Place& place = places_.at(index);
    // This moves the text out, so take a kept text only once.
    if (!place.inFile) return std::move(place.kept);
    std::string text(place.size, '\0');
    const int fd = fileno(file_);
    const bool read =
        whole([&](std::size_t done,
                  off_t at) { return ::pread(fd, text.data() + done, text.size() - done, at); },
              text.size(), place.offset);
    return read ? text : std::string();
}
