// One run of the tool: the survey of the paths, the examination in order within the memory
// budget, and the sink the reports go to.
#include "run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <whichmodel/version.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <unordered_set>

#include "examine_all.h"
#include "fetch_options.h"
#include "hash_step.h"
#include "names.h"
#include "progress.h"
#include "sink.h"
#include "stop.h"
#include "walk.h"
#include "wording.h"

namespace {

void tell(std::ostream& err, const std::string& path, const std::string& message) {
    err << "whichmodel: " << shownName(path) << ": " << shownText(message) << '\n';
}

// The output could not be written: why, or empty when it was a pipe whose reader left (as
// `| head` does), which ends the run quietly.
std::string writeFailure(int error) {
    if (error == EPIPE) return {};
    return std::string("cannot write to standard output: ") +
           (error ? std::strerror(error) : "write failed");
}

// How long a scan runs before its progress line shows; WHICHMODEL_PROGRESS_AFTER_MS sets
// it, so that tests can see the line without a slow scan.
std::chrono::milliseconds progressDelay() {
    const char* set = std::getenv("WHICHMODEL_PROGRESS_AFTER_MS");
    if (!set || !*set) return std::chrono::seconds(1);
    char* end = nullptr;
    const long value = std::strtol(set, &end, 10);
    return *end == '\0' && value >= 0 ? std::chrono::milliseconds(value) : std::chrono::seconds(1);
}

// Whether the text report is in colour: as asked, or by default on a terminal that can show
// it, unless NO_COLOR asks for none.
bool colourOn(Colour colour, bool terminal) {
    if (colour != Colour::automatic) return colour == Colour::always;
    const char* noColour = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    return terminal && !(noColour && *noColour) && !(term && std::string_view(term) == "dumb");
}

// A path as the walk would reach it, for telling a path named twice: "." components and
// repeated or trailing slashes left out ("./a//b/" is "a/b"). Locations stay as they are.
std::string samePath(const std::string& path) {
    if (path.find("://") != std::string::npos || path.rfind("hf:", 0) == 0) return path;
    std::string same = path.front() == '/' ? "/" : "";
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string_view part(path.data() + at, end - at);
        if (!part.empty() && part != ".") {
            if (!same.empty() && same.back() != '/') same += '/';
            same += part;
        }
        at = end + 1;
    }
    return same.empty() ? "." : same;
}

// The paths with each one named again left out; each left out is told of once.
std::vector<std::string> namedOnce(const std::vector<std::string>& paths, std::ostream& err) {
    std::vector<std::string> once;
    std::unordered_set<std::string> seen, told;
    for (const std::string& path : paths) {
        if (path.empty()) {
            once.push_back(path);
            continue;
        }
        const std::string same = samePath(path);
        if (seen.insert(same).second) {
            once.push_back(path);
        } else if (told.insert(same).second) {
            tell(err, path, "named more than once: reported once");
        }
    }
    return once;
}

// The paths to files reported, and folders walked, under another path, told of in one line:
// the first few by name, then how many more.
std::string skippedNotice(const std::vector<std::string>& skipped, std::size_t folders) {
    constexpr std::size_t kNamed = 5;
    const std::size_t named = skipped.size() > kNamed + 1 ? kNamed : skipped.size();
    const bool one = skipped.size() == 1;
    const std::string what = folders == 0                ? (one ? "a file" : "files")
                             : folders == skipped.size() ? (one ? "a folder" : "folders")
                                                         : "files and folders";
    std::string notice = "whichmodel: skipped " + std::to_string(skipped.size()) +
                         (one ? " path to " + what + " reported under another path: "
                              : " paths to " + what + " reported under other paths: ");
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) notice += i + 1 == skipped.size() ? " and " : ", ";
        notice += shownName(skipped[i]);
    }
    if (named < skipped.size())
        notice += " and " + std::to_string(skipped.size() - named) + " more";
    return notice + "\n";
}

// The paths the summary of the JSON Lines names as passed over.
std::vector<SkippedPath> skippedPaths(const Survey& survey) {
    std::vector<SkippedPath> skipped;
    for (const std::string& path : survey.skipped)
        skipped.push_back({path, "links_to_reported_file"});
    for (const std::string& path : survey.cycles) skipped.push_back({path, "link_cycle"});
    for (const std::string& path : survey.emptyFolders) {
        skipped.push_back({path, "no_model_files"});
    }
    return skipped;
}

std::unique_ptr<Sink> sinkFor(const RunOptions& options, const Survey& survey, const Streams& io) {
    switch (options.output) {
        case Output::json:
            return jsonSink(io.out, {.record = options.record, .tensors = options.tensors},
                            skippedPaths(survey));
        case Output::args:
            return argsSink(io.out, io.err, options.generator);
        case Output::text:
            break;
    }
    const bool terminal = io.terminal && isatty(STDOUT_FILENO);
    return textSink(io.out, colourOn(options.colour, terminal), terminal, options.strict);
}

// The file a local path leads to, for counting a hard-linked file's bytes once; unknown for
// a URL or a path that cannot be stat'ed now.
whichmodel::FileIdentity identityOf(const std::string& path) {
    struct stat status {};
    if (path.find("://") != std::string::npos || stat(path.c_str(), &status) != 0) return {};
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// The reports of a run as they come, and what printing them found.
struct Reports {
    whichmodel::Library library;
    std::vector<whichmodel::FileReport> held;  // as the sink keeps them
    std::size_t printed = 0;                   // of those held
    bool failed = false;                       // a file printed fails the run
    bool writeFailed = false;                  // the output could not be written
    bool finished = false;                     // the sink was finished
};

// The bytes of the local files that --hash reads, for the progress line.
std::uint64_t bytesToHash(const std::vector<std::string>& files) {
    std::uint64_t total = 0;
    for (const std::string& file : files) {
        struct stat status {};
        if (!whichmodel::isRemote(file) && stat(file.c_str(), &status) == 0 &&
            S_ISREG(status.st_mode)) {
            total += static_cast<std::uint64_t>(status.st_size);
        }
    }
    return total;
}

// Hands the reports held and not yet printed to the sink, in the order of the paths; false
// when the output could not be written.
bool printHeld(Reports& reports, const Survey& survey, const RunOptions& options, Sink& sink,
               const Streams& io) {
    for (; reports.printed < reports.held.size(); ++reports.printed) {
        const whichmodel::FileReport& report = reports.held[reports.printed];
        if (const std::string warning = mismatchWarning(report); !warning.empty()) {
            io.err << "whichmodel: warning: " << warning << '\n';
        }
        // A path the survey told of fails the run as the survey has it.
        reports.failed = reports.failed ||
                         (!survey.told.contains(report.path) && failsRun(report, options.strict));
        sink.print(report, reports.library.files()[reports.printed], reports.library);
        // Streamed, a report is not needed once printed: a run over many locations holds none.
        if (options.stream) reports.held[reports.printed] = {};
        errno = 0;
        io.out.flush();
        if (!io.out) {
            const std::string why = writeFailure(errno);
            if (!why.empty()) io.err << "whichmodel: " << why << '\n';
            reports.writeFailed = true;
            return false;
        }
    }
    return true;
}

// The reports printed, then the sink finished.
void printAll(Reports& reports, const Survey& survey, const RunOptions& options, Sink& sink,
              const Streams& io) {
    if (reports.finished || reports.writeFailed || !printHeld(reports, survey, options, sink, io)) {
        return;
    }
    reports.finished = true;
    sink.finish(reports.library);
    errno = 0;
    io.out.flush();
    if (!io.out && !reports.writeFailed) {
        const std::string why = writeFailure(errno);
        if (!why.empty()) io.err << "whichmodel: " << why << '\n';
        reports.writeFailed = true;
    }
}

// Examines every surveyed file. Each model's companions are looked for among all the files,
// so nothing is printed before the last one is read; or, with stream, among those read so far,
// each report printed as soon as it and those before it are done. A stop prints the reports
// done so far. With --hash, each file is hashed too.
void examineAll(const Survey& survey, const RunOptions& options,
                const whichmodel::FetchOptions& fetchOptions, Sink& sink, Reports& reports,
                HashStep* hash, const Streams& io) {
    reports.held.reserve(survey.files.size());
    Progress progress(io.err, io.terminal && isatty(STDERR_FILENO), survey.files.size(),
                      progressDelay());
    whichmodel::FetchOptions fetch = fetchOptions;
    fetch.progress = [&progress](const whichmodel::FetchProgress& p) { progress.fetching(p); };
    // The tool's run takes the signals; an in-process caller's keeps its own.
    Stop* stop = io.takeSignals ? &Stop::signals() : nullptr;
    std::timed_mutex ownLock;
    std::timed_mutex& handing = stop ? stop->lock() : ownLock;
    const std::size_t total = survey.files.size();
    if (stop)
        stop->onStop([&] {
            progress.clear();
            if (!reports.finished) sink.interrupted();
            printAll(reports, survey, options, sink, io);
            io.err << "whichmodel: interrupted: " << reports.held.size() << " of " << total
                   << (total == 1 ? " file" : " files") << " reported\n";
        });
    // Let go on every way out, before what it prints is.
    struct Unset {
        Stop* stop;
        ~Unset() {
            if (stop) stop->onStop(nullptr);
        }
    } unset{stop};
    const whichmodel::ExamineOptions wants = sink.wants();
    whichmodel::ExamineOptions read = wants;
    if (hash) {
        // The claims are read from the metadata, which the sink may not keep.
        read.keepMetadata = true;
        progress.hashing(bytesToHash(survey.files));
        hash->progress = [&progress](std::uint64_t bytes) { progress.hashed(bytes); };
        hash->fetch = &fetch;
    }
    // A file being hashed holds its read buffer too.
    const std::uint64_t buffer = hash ? whichmodel::hashing::kBufferBytes : 0;
    // The paths the survey answered itself take no memory to examine.
    const auto answered = [&](std::size_t i) { return survey.answered.find(survey.files[i]); };
    // A URL's header length is known only once its first bytes are fetched: it is admitted at
    // the fixed cost and grows to its bound then (an index's to its text's and its shards').
    runInOrderGrowing(
        survey.files.size(), options.jobs,
        options.memoryBudget ? options.memoryBudget : defaultMemoryBudget(),
        [&](std::size_t i) {
            return answered(i) != survey.answered.end()
                       ? 0
                       : whichmodel::examineMemoryBound(survey.files[i]) + buffer;
        },
        [&](std::size_t i, const std::function<void(std::uint64_t)>& grow) {
            const auto found = answered(i);
            if (found != survey.answered.end()) return found->second;
            whichmodel::FetchOptions mine = fetch;
            mine.needs = [&grow, buffer](std::uint64_t needs) { grow(needs + buffer); };
            whichmodel::FileReport report =
                whichmodel::examineLocation(survey.files[i], read, mine);
            if (hash && hashable(report)) {
                hashInto(report, survey.files[i], report.record.metadata, *hash);
            }
            if (!wants.keepMetadata) MetadataMap().swap(report.record.metadata);
            return report;
        },
        [&](whichmodel::FileReport&& report) {
            std::lock_guard lock(handing);
            sink.keep(report, reports.library.add(report, identityOf(report.path)));
            progress.done(report.path);
            reports.held.push_back(std::move(report));
            if (!options.stream) return true;
            progress.clear();
            return printHeld(reports, survey, options, sink, io);
        },
        options.sharedBudget);
    std::lock_guard lock(handing);
    progress.clear();
    printAll(reports, survey, options, sink, io);
}

// The cache a run uses: none without --hash or with --no-cache.
std::unique_ptr<whichmodel::hashing::HashCache> cacheFor(const RunOptions& options) {
    const bool wanted = options.hash.any() || options.cacheStats || options.cachePrune;
    if (!wanted || options.noCache) return nullptr;
    return std::make_unique<whichmodel::hashing::HashCache>(
        options.cachePath.empty() ? whichmodel::hashing::defaultCachePath() : options.cachePath,
        std::string(whichmodel::version()), std::cerr);
}

// --cache-prune and --cache-stats, on `out`; after a run, with what it took from the cache.
void tellCache(whichmodel::hashing::HashCache& cache, const RunOptions& options,
               const HashStep* hash, std::ostream& out) {
    if (options.cachePrune) {
        if (const auto dropped = cache.prune()) {
            out << "whichmodel: cache " << cache.path() << ": " << thousands(*dropped)
                << (*dropped == 1 ? " entry" : " entries") << " of files that are gone dropped\n";
        }
    }
    if (!options.cacheStats) return;
    if (const auto stats = cache.stats()) {
        out << "whichmodel: cache " << cache.path() << ": " << thousands(stats->entries)
            << (stats->entries == 1 ? " file" : " files") << " of " << sizeText(stats->bytesHashed)
            << " hashed, in " << sizeText(stats->databaseBytes) << '\n';
    }
    if (hash) {
        out << "whichmodel: this run: " << thousands(hash->filesFromCache) << " from the cache, "
            << thousands(hash->filesRead) << " read (" << thousands(hash->bytesRead) << " bytes)\n";
    }
}

}  // namespace

unsigned defaultJobs() {
    constexpr unsigned kMaxDefaultJobs = 16;
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxDefaultJobs);
}

int run(const std::vector<std::string>& paths, const RunOptions& options) {
    // With standard output closed, a file opened later would take its place.
    if (fcntl(STDOUT_FILENO, F_GETFD) == -1) {
        std::cerr << "whichmodel: " << writeFailure(errno) << '\n';
        return 1;
    }
    return run(paths, options,
               {.out = std::cout, .err = std::cerr, .terminal = true, .takeSignals = true});
}

int run(const std::vector<std::string>& paths, const RunOptions& options, const Streams& io) {
    whichmodel::Credentials credentials;
    const whichmodel::FetchOptions fetch = fetchOptions(
        options.connectSeconds, options.stallSeconds, options.fetchSeconds, credentials);
    // A token refused is an error of the run, which goes on without it; a token file that
    // cannot be read is told of.
    if (!credentials.problem.empty()) {
        io.err << (credentials.refused ? "whichmodel: error: " : "whichmodel: warning: ")
               << credentials.problem << '\n';
    }

    // Before any thread starts, so that none takes the signals.
    if (io.takeSignals) Stop::signals();
    try {
        if (paths.empty()) {
            // Only the cache is asked about.
            if (const auto cache = cacheFor(options)) tellCache(*cache, options, nullptr, io.out);
            return 0;
        }
        // JSON Lines give every path a line, those that cannot be examined too.
        WalkOptions walk = options.walk;
        walk.everyPath = options.output == Output::json;
        walk.listRepository = [&fetch](const std::string& location) {
            return whichmodel::listRepository(location, fetch);
        };
        const Survey survey = surveyPaths(namedOnce(paths, io.err), walk);
        for (const auto& note : survey.notes) tell(io.err, note.path, note.message);
        for (const auto& problem : survey.problems) tell(io.err, problem.path, problem.message);
        for (const auto& folder : survey.emptyFolders) {
            io.err << "whichmodel: no model files found under " << shownName(folder) << '\n';
        }
        if (!survey.skipped.empty()) io.err << skippedNotice(survey.skipped, survey.skippedFolders);
        const std::unique_ptr<Sink> sink = sinkFor(options, survey, io);
        Reports reports;
        const std::unique_ptr<whichmodel::hashing::HashCache> cache = cacheFor(options);
        std::optional<HashStep> hash;
        if (options.hash.any()) {
            hash.emplace();
            hash->wanted = options.hash;
            hash->cache = cache && cache->usable() ? cache.get() : nullptr;
            hash->notes = &io.err;
        }
        examineAll(survey, options, fetch, *sink, reports, hash ? &*hash : nullptr, io);
        if (cache) cache->flush();
        if (cache) tellCache(*cache, options, hash ? &*hash : nullptr, io.err);
        const bool failed = reports.failed || reports.writeFailed || !survey.problems.empty() ||
                            credentials.refused || (options.strict && !survey.emptyFolders.empty());
        return failed ? 1 : 0;
    } catch (const std::bad_alloc&) {
        io.err << "whichmodel: out of memory\n";
        return 1;
    }
}
