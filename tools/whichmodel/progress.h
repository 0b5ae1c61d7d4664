// A one-line progress indicator for a long scan: files done of found, and the folder of the
// last one; drawn on a terminal only, once the scan has run for a while, and erased at the end.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

class Progress {
  public:
    using Clock = std::chrono::steady_clock;

    // Draws on `out` when `enabled` (standard error is a terminal) and the scan has run for
    // `after`; `now` tells the time.
    Progress(std::ostream& out, bool enabled, std::size_t total,
             Clock::duration after = std::chrono::seconds(1),
             std::function<Clock::time_point()> now = &Clock::now);
    ~Progress() { clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // One more file is done.
    void done(const std::string& path);
    // Erases the line, if one was drawn.
    void clear();

  private:
    std::ostream& out_;
    bool enabled_;
    std::size_t total_;
    std::size_t done_ = 0;
    std::function<Clock::time_point()> now_;
    Clock::time_point showFrom_;
    Clock::time_point drawn_{};
    bool shown_ = false;
};
