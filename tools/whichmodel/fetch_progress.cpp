// How the tool fetches URLs: timeouts, token, progress line.
#include "fetch_progress.h"

#include "names.h"

namespace {

constexpr std::chrono::milliseconds kShowAfter{1000};

std::chrono::milliseconds milliseconds(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000 + 0.5));
}

}  // namespace

void FetchProgressLine::update(const whichmodel::FetchProgress& progress) {
    std::lock_guard lock(mutex_);
    if (progress.done) {
        if (showing_ == progress.location) {
            out_ << "\r\x1b[K" << std::flush;
            showing_.clear();
        }
        return;
    }
    if (progress.elapsed < kShowAfter) return;
    out_ << "\rwhichmodel: fetching " << shownName(progress.location) << ": "
         << whichmodel::sizeText(progress.bytes) << "\x1b[K" << std::flush;
    showing_ = progress.location;
}

whichmodel::FetchOptions fetchOptions(double connectSeconds, double stallSeconds,
                                      FetchProgressLine* line, std::string& tokenProblem) {
    whichmodel::FetchOptions options;
    options.connectTimeout = milliseconds(connectSeconds);
    options.stallTimeout = milliseconds(stallSeconds);
    whichmodel::Credentials credentials = whichmodel::credentialsFromEnvironment();
    options.token = std::move(credentials.token);
    tokenProblem = std::move(credentials.problem);
    if (line) {
        options.progress = [line](const whichmodel::FetchProgress& p) { line->update(p); };
    }
    return options;
}
