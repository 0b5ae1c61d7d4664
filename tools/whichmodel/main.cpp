// whichmodel: tells what each model file is, what it needs beside it and how to run it.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <new>
#include <thread>

#include "examine_all.h"
#include "printers.h"
#include "walk.h"

namespace {

constexpr unsigned kMaxDefaultJobs = 16;
constexpr unsigned kMaxJobs = 256;

unsigned defaultJobs() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxDefaultJobs);
}

enum class Mode { text, json, args };

// Examines the surveyed files and prints each report as it comes; true when every file came
// out as a known kind.
bool report(const Survey& survey, Mode mode, bool tensors, unsigned jobs) {
    const bool colour = isatty(STDOUT_FILENO) && std::getenv("NO_COLOR") == nullptr;
    TextPrinter text(std::cout, colour);
    bool allRecognised = true;
    // Tensor names are dropped once counted unless they are shown: a folder of large
    // checkpoints would otherwise hold every name of every file in flight.
    examineInOrder(survey.files, jobs, {.keepTensorNames = tensors},
                   [&](whichmodel::FileReport&& file) {
                       if (const std::string warning = mismatchWarning(file); !warning.empty()) {
                           std::cerr << "whichmodel: warning: " << warning << '\n';
                       }
                       allRecognised = allRecognised && whichmodel::recognised(file);
                       switch (mode) {
                           case Mode::text:
                               text.print(file);
                               break;
                           case Mode::json:
                               printJsonLine(std::cout, file, tensors);
                               break;
                           case Mode::args:
                               printArgsLine(std::cout, file, survey.files.size() > 1);
                               break;
                       }
                       std::cout.flush();
                       return true;
                   });
    if (mode == Mode::text) text.finish();
    std::cout.flush();
    return allRecognised;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Tells from its header alone which image-generation model family a file holds, and the\n"
        "VAE, text encoders, flags and settings a generator needs for it.",
        "whichmodel"};
    std::vector<std::string> paths;
    bool json = false;
    bool tensors = false;
    bool args = false;
    unsigned jobs = defaultJobs();
    app.add_option("PATH", paths,
                   "Model files or folders (walked for .safetensors, .gguf, "
                   ".ckpt and .pt files)")
        ->required();
    CLI::Option* jsonFlag = app.add_flag("--json", json, "One JSON object per file per line");
    app.add_flag("--tensors", tensors, "With --json, also list every tensor name")->needs(jsonFlag);
    app.add_flag("--args", args, "Print the generator options for each file's companions")
        ->excludes(jsonFlag);
    app.add_option("-j,--jobs", jobs, "Files read at once (default: the cores, at most 16)")
        ->check(CLI::Range(1u, kMaxJobs));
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

    try {
        const Survey survey = surveyPaths(paths);
        for (const auto& note : survey.notes) std::cerr << "whichmodel: " << note << '\n';
        for (const auto& problem : survey.problems) std::cerr << "whichmodel: " << problem << '\n';
        const Mode mode = json ? Mode::json : args ? Mode::args : Mode::text;
        const bool allRecognised = report(survey, mode, tensors, jobs);
        return allRecognised && survey.problems.empty() ? 0 : 1;
    } catch (const std::bad_alloc&) {
        std::cout.flush();
        std::cerr << "whichmodel: out of memory\n";
        return 1;
    }
}
