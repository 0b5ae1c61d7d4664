// whichmodel: tells what each model file is, what it needs beside it and how to run it.
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <thread>

#include "describe.h"
#include "examine_all.h"
#include "fetch_options.h"
#include "generator_args.h"
#include "names.h"
#include "printers.h"
#include "progress.h"
#include "spilled_texts.h"
#include "walk.h"

namespace {

constexpr unsigned kMaxDefaultJobs = 16;
constexpr unsigned kMaxJobs = 256;

unsigned defaultJobs() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxDefaultJobs);
}

// -j takes a whole number from 1 to kMaxJobs, said in those words whatever was given.
std::string jobsError(const std::string& text) {
    const std::string error =
        "-j takes a whole number from 1 to " + std::to_string(kMaxJobs) + ", not '" + text + "'";
    if (text.empty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return error;
    }
    const unsigned value = static_cast<unsigned>(std::stoul(text));
    return value >= 1 && value <= kMaxJobs ? std::string() : error;
}

// --memory-budget takes a size such as 512M or 2G.
std::string memoryBudgetError(const std::string& text) {
    if (parseByteSize(text)) return {};
    return "--memory-budget takes a size such as 512M or 2G (a whole number of bytes, or of K, "
           "M, G or T: powers of 1024), not '" +
           text + "'";
}

enum class Mode { text, json, args };

struct Options {
    Mode mode = Mode::text;
    Generator generator = Generator::sd_cli;
    bool tensors = false;
    bool strict = false;
    unsigned jobs = 1;
    whichmodel::FetchOptions fetch;
    std::uint64_t memoryBudget = 0;
};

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

struct RunResult {
    bool failed = false;
    bool writeFailed = false;
};

// How long a scan runs before its progress line shows; WHICHMODEL_PROGRESS_AFTER_MS sets
// it, so that tests can see the line without a slow scan.
std::chrono::milliseconds progressDelay() {
    const char* set = std::getenv("WHICHMODEL_PROGRESS_AFTER_MS");
    if (!set || !*set) return std::chrono::seconds(1);
    char* end = nullptr;
    const long value = std::strtol(set, &end, 10);
    return *end == '\0' && value >= 0 ? std::chrono::milliseconds(value) : std::chrono::seconds(1);
}

// Drops from a report held for the text or the commands what they never show: the record's
// metadata, and the facts beyond what a line can show of them.
void slim(whichmodel::FileReport& report) {
    MetadataMap().swap(report.record.metadata);
    constexpr std::size_t kShown = 1024;  // the text shows at most 120 characters of a fact
    for (whichmodel::Fact& fact : report.about) {
        if (fact.value.size() > kShown) {
            fact.value.resize(kShown);
            fact.value.shrink_to_fit();
        }
    }
}

// What a run holds between reading its files and printing them.
struct Held {
    whichmodel::Library library;
    std::vector<whichmodel::FileReport> reports;  // without what the output does not show
    SpilledTexts spill;
    std::vector<std::size_t> tails;  // JSON only: where each line's tail was put aside
};

// Examines every surveyed file, keeping of each report what the output shows; each model's
// companions are looked for among all the files, so nothing is printed before the last one
// is read.
void examineAll(const Survey& survey, const Options& options, Held& held) {
    held.reports.reserve(survey.files.size());
    Progress progress(std::cerr, isatty(STDERR_FILENO), survey.files.size(), progressDelay());
    whichmodel::FetchOptions fetch = options.fetch;
    fetch.progress = [&progress](const whichmodel::FetchProgress& p) { progress.fetching(p); };
    // Tensor names are dropped once counted unless they are shown: a folder of large
    // checkpoints would otherwise hold every name of every file.
    examineInOrder(
        survey.files, options.jobs,
        {.keepTensorNames = options.tensors, .keepMetadata = options.mode == Mode::json},
        options.memoryBudget,
        [&](whichmodel::FileReport&& file) {
            if (options.mode == Mode::json) {
                // The large part of the line is rendered now and put aside.
                held.tails.push_back(held.spill.put(jsonTail(file, options.tensors)));
                MetadataMap().swap(file.record.metadata);
                std::vector<std::string>().swap(file.record.tensorNames);
                std::vector<whichmodel::Fact>().swap(file.about);
            } else {
                slim(file);
            }
            held.library.add(file);
            progress.done(file.path);
            held.reports.push_back(std::move(file));
            return true;
        },
        fetch);
}

// Prints each report in the order of the paths, then the text's totals.
RunResult printAll(Held& held, const Options& options) {
    const char* noColour = std::getenv("NO_COLOR");
    const bool terminal = isatty(STDOUT_FILENO);
    TextPrinter text(std::cout, terminal && !(noColour && *noColour), terminal);
    RunResult result;
    const auto written = [&] {
        errno = 0;
        std::cout.flush();
        if (std::cout) return true;
        const std::string why = writeFailure(errno);
        if (!why.empty()) std::cerr << "whichmodel: " << why << '\n';
        result.writeFailed = true;
        return false;
    };
    const bool severalFiles = held.reports.size() > 1;
    for (std::size_t i = 0; i < held.reports.size(); ++i) {
        const whichmodel::FileReport& file = held.reports[i];
        if (const std::string warning = mismatchWarning(file); !warning.empty()) {
            std::cerr << "whichmodel: warning: " << warning << '\n';
        }
        result.failed = result.failed || fails(file, options.strict);
        switch (options.mode) {
            case Mode::text:
                text.print(file, held.library);
                break;
            case Mode::json:
                printJsonLineFromTail(std::cout, file, held.spill.take(held.tails[i]),
                                      held.library);
                break;
            case Mode::args: {
                const GeneratorArgs args = generatorArgs(file, held.library, options.generator);
                for (const std::string& note : args.notes) tell(file.path, note);
                if (args.line.empty()) {
                    tell(file.path, args.reason);
                    break;
                }
                if (options.generator == Generator::comfyui && severalFiles) {
                    std::cout << shownName(file.path) << ": ";
                }
                std::cout << args.line << '\n';
                break;
            }
        }
        if (!written()) return result;
    }
    if (options.mode == Mode::text) {
        text.finish(held.library);
        written();
    }
    return result;
}

RunResult report(const Survey& survey, const Options& options) {
    Held held;
    examineAll(survey, options, held);
    return printAll(held, options);
}

}  // namespace

// Read by jemalloc, where the tool runs on it: large blocks come from the thread's own arena,
// not from one kept apart for them, so that the address space a file that ran out of memory
// took is there for the next file of its thread, and a run under a limit on address space
// (ulimit -v) goes on. (Handing address space back instead, "retain:false", maps and unmaps
// so often across the workers that 1,000 SDXL headers take half as long again at -j 15.)
extern "C" const char* malloc_conf;
const char* malloc_conf = "oversize_threshold:0";

int main(int argc, char** argv) {
    CLI::App app{
        "Tells from its header alone which image-generation model family a file holds, and the\n"
        "VAE, text encoders, flags and settings a generator needs for it.",
        "whichmodel"};
    std::vector<std::string> paths;
    bool json = false;
    bool args = false;
    Options options;
    std::string jobs = std::to_string(defaultJobs());
    std::string memoryBudget;
    app.add_option("PATH", paths,
                   "Model files or folders (walked for .safetensors, .sft, .gguf, .ckpt and .pt "
                   "files, in any case), URLs, hf:OWNER/REPO/PATH[@REVISION], shard indexes")
        ->required();
    CLI::Option* jsonFlag = app.add_flag("--json", json, "One JSON object per file per line");
    app.add_flag("--tensors", options.tensors, "With --json, also list every tensor name")
        ->needs(jsonFlag);
    CLI::Option* argsFlag =
        app.add_flag("--args", args,
                     "Print, for each model, a command that runs it with its companions and "
                     "settings")
            ->excludes(jsonFlag);
    std::string generator = "sd-cli";
    app.add_option("--for", generator,
                   "With --args: sd-cli (the default), detector (the detector's options) or "
                   "comfyui (the loader nodes and folders)")
        ->needs(argsFlag)
        ->check(CLI::IsMember({"sd-cli", "detector", "comfyui"}));
    app.add_flag("--strict", options.strict,
                 "Fail (status 1) on unsupported formats, unknown kinds and folders without "
                 "model files too");
    app.add_option("-j,--jobs", jobs,
                   "Files read at once, 1 to 256 (default: the cores, at most 16)")
        ->check(CLI::Validator(jobsError, "N", "whole number"));
    double connectTimeout = 10;
    double stallTimeout = 30;
    app.add_option("--connect-timeout", connectTimeout,
                   "Seconds a URL's server has to take the connection (default 10)")
        ->check(CLI::Range(0.001, 1e6));
    app.add_option("--stall-timeout", stallTimeout,
                   "Seconds without progress before a URL's fetch is given up (default 30)")
        ->check(CLI::Range(0.001, 1e6));
    app.add_option("--memory-budget", memoryBudget,
                   "Memory the headers being read may take at once, such as 512M or 2G "
                   "(default: 1G, or a quarter of the memory when that is less)")
        ->check(CLI::Validator(memoryBudgetError, "SIZE", "size"));
    app.set_version_flag("--version", std::string("whichmodel ") + WHICHMODEL_VERSION);
    app.get_formatter()->column_width(24);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }
    options.jobs = static_cast<unsigned>(std::stoul(jobs));
    options.memoryBudget =
        memoryBudget.empty() ? defaultMemoryBudget() : *parseByteSize(memoryBudget);
    options.mode = json ? Mode::json : args ? Mode::args : Mode::text;
    options.generator = *generatorNamed(generator);
    std::string tokenProblem;
    options.fetch = fetchOptions(connectTimeout, stallTimeout, tokenProblem);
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
        const RunResult result = report(survey, options);
        const bool failed = result.failed || result.writeFailed || !survey.problems.empty() ||
                            (options.strict && !survey.emptyFolders.empty());
        return failed ? 1 : 0;
    } catch (const std::bad_alloc&) {
        std::cerr << "whichmodel: out of memory\n";
        return 1;
    }
}
