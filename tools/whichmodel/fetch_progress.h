// How the tool fetches URLs: its timeouts, the token from the environment, and the progress
// line on standard error for a fetch that takes its time.
#pragma once

#include <whichmodel/remote.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

// A line on a terminal that shows a fetch running over a second: the location and the bytes
// so far, rewritten in place and cleared when the fetch is done. Fetches on several threads
// share it; the latest one shows.
class FetchProgressLine {
  public:
    explicit FetchProgressLine(std::ostream& out) : out_(out) {}
    void update(const whichmodel::FetchProgress& progress);

  private:
    std::mutex mutex_;
    std::ostream& out_;
    std::string showing_;  // the location shown, or empty
};

// The fetch options of a run: the timeouts given (in seconds), the environment's token, and
// with `line`, progress on it. `tokenProblem` says why the token file could not be read.
whichmodel::FetchOptions fetchOptions(double connectSeconds, double stallSeconds,
                                      FetchProgressLine* line, std::string& tokenProblem);
