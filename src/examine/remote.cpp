// The report of a location: a local file, a URL or the hub shorthand, or a shard index; and
// what a fetch fault tells a person.
#include <whichmodel/remote.h>

#include <optional>

#include "examine/examination.h"
#include "examine/shards.h"
#include "io/http/range_source.h"
#include "io/locations.h"

namespace whichmodel {

Outcome outcomeOfFault(FetchFault fault) {
    switch (fault) {
        case FetchFault::none:
            return Outcome::read;
        case FetchFault::needs_token:
            return Outcome::needs_token;
        case FetchFault::token_refused:
            return Outcome::token_refused;
        case FetchFault::not_found:
            return Outcome::not_found;
        default:
            return Outcome::fetch_failed;
    }
}

std::string_view faultReason(FetchFault fault) {
    switch (fault) {
        case FetchFault::none:
            return "";
        case FetchFault::bad_url:
            return "not a location whichmodel can fetch (http://, https:// or "
                   "hf:OWNER/REPO/PATH[@REVISION])";
        case FetchFault::cannot_connect:
            return "cannot connect to the server";
        case FetchFault::connect_timeout:
            return "timed out connecting to the server";
        case FetchFault::stalled:
            return "the server stopped sending";
        case FetchFault::tls:
            return "the TLS connection failed";
        case FetchFault::too_many_redirects:
            return "too many redirects";
        case FetchFault::needs_token:
            return "needs a token (set HF_TOKEN or WHICHMODEL_TOKEN_FILE)";
        case FetchFault::token_refused:
            return "token refused";
        case FetchFault::not_found:
            return "the server has no such file";
        case FetchFault::range_refused:
            return "the server refused the byte range";
        case FetchFault::http_error:
            return "the server answered with an error";
        case FetchFault::truncated:
            return "the body ended before the length its headers gave";
        case FetchFault::no_size:
            return "the server gives neither a byte range nor the file's size";
        case FetchFault::too_large:
            return "the index is larger than whichmodel reads";
        case FetchFault::transfer_failed:
            return "the transfer failed";
    }
    return "the transfer failed";
}

namespace examination {

void failFetch(FileReport& report, FetchFault fault, std::string detail) {
    fail(report, outcomeOfFault(fault), faultReason(fault));
    report.detail = std::move(detail);
}

namespace {

// A URL's header, read from its source as a local file's is.
void examineUrl(const std::string& location, const ExamineOptions& options,
                const FetchOptions& fetch, io::ProgressTally& tally, FileReport& report) {
    const std::string url = resolveUrl(location);
    if (url.empty()) return failFetch(report, FetchFault::bad_url, "");
    io::RangeSource source(url, fetch, tally);
    const std::string name = io::nameOfUrl(url);
    // Nothing is fetched for a name examine() would not read.
    if (!hasModelSuffix(name) || source.open(kSniffBytes)) {
        examineSource(source, name, options, report);
    }
    // A fault met at any request is the answer, whatever the reader made of the bytes it had.
    if (source.fault() != FetchFault::none) failFetch(report, source.fault(), source.detail());
}

}  // namespace

}  // namespace examination

FileReport examineLocation(const std::string& location, const ExamineOptions& options,
                           const FetchOptions& fetch) noexcept {
    const bool index = isShardIndex(location);
    if (!index && !isRemote(location)) return examine(location, options);
    const std::string shown = withoutCredentials(location);
    std::optional<io::ProgressTally> tally;
    FileReport report = examination::guarded(shown, [&](FileReport& report) {
        tally.emplace();
        tally->location = shown;
        if (index) {
            examination::examineShardIndex(location, options, fetch, *tally, report);
        } else {
            examination::examineUrl(location, options, fetch, *tally, report);
        }
    });
    if (fetch.progress && tally) {
        FetchProgress progress;
        progress.location = tally->location;
        progress.bytes = tally->bytes;
        progress.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - tally->start);
        progress.done = true;
        fetch.progress(progress);
    }
    return report;
}

}  // namespace whichmodel
