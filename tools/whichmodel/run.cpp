// One run of the tool: the survey of the paths, the examination in order within the memory
// budget, and the sink the reports go to.
#include "run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>

#include "examine_all.h"
#include "fetch_options.h"
#include "names.h"
#include "progress.h"
#include "sink.h"
#include "walk.h"
#include "wording.h"

namespace {

// Whether a report makes the run fail: a file that could not be read fails it always; a
// format whichmodel does not read, or a kind it does not know, only when strict.
bool fails(const whichmodel::FileReport& report, bool strict) {
    using whichmodel::Outcome;
    switch (report.outcome) {
        case Outcome::read:
            return strict && !whichmodel::recognised(report);
        case Outcome::unsupported_format:
        case Outcome::not_a_model_path:
            return strict;
        default:
            return true;
    }
}

void tell(const std::string& path, const std::string& message) {
    std::cerr << "whichmodel: " << shownName(path) << ": " << message << '\n';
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

std::unique_ptr<Sink> sinkFor(const RunOptions& options) {
    switch (options.output) {
        case Output::json:
            return jsonSink(std::cout, options.tensors);
        case Output::args:
            return argsSink(std::cout, std::cerr, options.generator);
        case Output::text:
            break;
    }
    const char* noColour = std::getenv("NO_COLOR");
    const bool terminal = isatty(STDOUT_FILENO);
    return textSink(std::cout, terminal && !(noColour && *noColour), terminal);
}

struct Reports {
    whichmodel::Library library;
    std::vector<whichmodel::FileReport> held;  // as the sink keeps them
};

// Examines every surveyed file; each model's companions are looked for among all the files,
// so nothing is printed before the last one is read.
void examineAll(const Survey& survey, const RunOptions& options,
                const whichmodel::FetchOptions& fetchOptions, Sink& sink, Reports& reports) {
    reports.held.reserve(survey.files.size());
    Progress progress(std::cerr, isatty(STDERR_FILENO), survey.files.size(), progressDelay());
    whichmodel::FetchOptions fetch = fetchOptions;
    fetch.progress = [&progress](const whichmodel::FetchProgress& p) { progress.fetching(p); };
    examineInOrder(
        survey.files, options.jobs, sink.wants(),
        options.memoryBudget ? options.memoryBudget : defaultMemoryBudget(),
        [&](whichmodel::FileReport&& report) {
            sink.keep(report, reports.library.add(report));
            progress.done(report.path);
            reports.held.push_back(std::move(report));
            return true;
        },
        fetch);
}

// Hands each report to the sink in the order of the paths, then finishes it; whether a file
// fails the run, and whether the output could be written.
struct Printed {
    bool failed = false;
    bool writeFailed = false;
};

Printed printAll(const Reports& reports, const RunOptions& options, Sink& sink) {
    Printed printed;
    const auto written = [&] {
        errno = 0;
        std::cout.flush();
        if (std::cout) return true;
        const std::string why = writeFailure(errno);
        if (!why.empty()) std::cerr << "whichmodel: " << why << '\n';
        printed.writeFailed = true;
        return false;
    };
    for (std::size_t i = 0; i < reports.held.size(); ++i) {
        const whichmodel::FileReport& report = reports.held[i];
        if (const std::string warning = mismatchWarning(report); !warning.empty()) {
            std::cerr << "whichmodel: warning: " << warning << '\n';
        }
        printed.failed = printed.failed || fails(report, options.strict);
        sink.print(report, reports.library.files()[i], reports.library);
        if (!written()) return printed;
    }
    sink.finish(reports.library);
    written();
    return printed;
}

}  // namespace

int run(const std::vector<std::string>& paths, const RunOptions& options) {
    std::string tokenProblem;
    const whichmodel::FetchOptions fetch =
        fetchOptions(options.connectSeconds, options.stallSeconds, tokenProblem);
    if (!tokenProblem.empty()) std::cerr << "whichmodel: warning: " << tokenProblem << '\n';

    // With standard output closed, a file opened later would take its place.
    if (fcntl(STDOUT_FILENO, F_GETFD) == -1) {
        std::cerr << "whichmodel: " << writeFailure(errno) << '\n';
        return 1;
    }

    try {
        const Survey survey = surveyPaths(paths);
        for (const auto& note : survey.notes) tell(note.path, note.message);
        for (const auto& problem : survey.problems) tell(problem.path, problem.message);
        for (const auto& folder : survey.emptyFolders) {
            std::cerr << "whichmodel: no model files found under " << shownName(folder) << '\n';
        }
        if (survey.duplicates > 0) {
            std::cerr << "whichmodel: " << survey.duplicates
                      << (survey.duplicates == 1 ? " path leads" : " paths lead")
                      << " to a file already reported, through links: skipped\n";
        }
        const std::unique_ptr<Sink> sink = sinkFor(options);
        Reports reports;
        examineAll(survey, options, fetch, *sink, reports);
        const Printed printed = printAll(reports, options, *sink);
        const bool failed = printed.failed || printed.writeFailed || !survey.problems.empty() ||
                            (options.strict && !survey.emptyFolders.empty());
        return failed ? 1 : 0;
    } catch (const std::bad_alloc&) {
        std::cerr << "whichmodel: out of memory\n";
        return 1;
    }
}
