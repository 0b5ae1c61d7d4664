// The progress line: redrawn in place at most ten times a second.
#include "progress.h"

#include "describe.h"
#include "names.h"

namespace {

constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr std::size_t kColumns = 79;  // the last column would wrap on some terminals

std::string thousands(std::size_t value) {
    std::string digits = std::to_string(value);
    for (std::size_t at = digits.size(); at > 3;) {
        at -= 3;
        digits.insert(at, ",");
    }
    return digits;
}

// The folder of a path as the line shows it, cut from the left to fit.
std::string folderOf(const std::string& path, std::size_t room) {
    const std::size_t slash = path.rfind('/');
    std::string folder = shownName(slash == std::string::npos ? "." : path.substr(0, slash));
    if (columns(folder) <= room) return folder;
    // Keep the end, where the folder's own name is; never cut inside a UTF-8 sequence.
    std::size_t cut = folder.size();
    for (std::size_t kept = 0; cut > 0 && kept + 1 < room;) {
        --cut;
        if ((static_cast<unsigned char>(folder[cut]) & 0xC0) != 0x80) ++kept;
    }
    return "…" + folder.substr(cut);
}

}  // namespace

Progress::Progress(std::ostream& out, bool enabled, std::size_t total, Clock::duration after,
                   std::function<Clock::time_point()> now)
    : out_(out), enabled_(enabled), total_(total), now_(std::move(now)) {
    if (enabled_) showFrom_ = now_() + after;
}

void Progress::done(const std::string& path) {
    ++done_;
    if (!enabled_) return;
    const Clock::time_point now = now_();
    if (now < showFrom_ || (shown_ && now - drawn_ < kRedraw)) return;
    const std::string counts =
        "whichmodel: " + thousands(done_) + " of " + thousands(total_) + " files · ";
    const std::size_t used = columns(counts);
    out_ << "\r\x1b[K" << counts << folderOf(path, used < kColumns ? kColumns - used : 1)
         << std::flush;
    shown_ = true;
    drawn_ = now;
}

void Progress::clear() {
    if (!shown_) return;
    out_ << "\r\x1b[K" << std::flush;
    shown_ = false;
}
