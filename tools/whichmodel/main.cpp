// whichmodel: tells what each model file is, what it needs beside it and how to run it.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "file_survey.h"
#include <whichmodel/file_kind.h>
#include <whichmodel/model_detector.h>
#include "report.h"

namespace {

constexpr unsigned kMaxDefaultJobs = 16;

unsigned defaultJobs() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxDefaultJobs);
}

// Reads every file on `jobs` threads; the results keep the order of the paths. Tensor names
// are dropped once counted unless they are to be shown: a folder of large checkpoints would
// otherwise hold every name of every file until the report.
std::vector<ExaminedFile> examine(const std::vector<std::string>& paths, unsigned jobs,
                                  bool keepTensorNames, std::vector<std::string>& warnings) {
    std::vector<ExaminedFile> files(paths.size());
    std::vector<std::string> mismatches(paths.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < paths.size();) {
            TensorShapeMap shapes;
            files[i].path = paths[i];
            files[i].result = ModelDetector::detectModel(paths[i], shapes);
            files[i].tensorCount = files[i].result.tensorNames.size();
            if (!keepTensorNames) std::vector<std::string>().swap(files[i].result.tensorNames);
            if (!files[i].result.architectureName.empty()) {
                files[i].kind = whichmodel::analyzeFileKind(shapes, files[i].result.metadata);
            }
            mismatches[i] = contentMismatch(paths[i]);
        }
    };
    std::vector<std::jthread> workers;
    for (unsigned j = 1; j < std::min<std::size_t>(jobs, paths.size()); ++j)
        workers.emplace_back(work);
    work();
    workers.clear();  // joins
    for (auto& mismatch : mismatches) {
        if (!mismatch.empty()) warnings.push_back(std::move(mismatch));
    }
    return files;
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
    app.add_flag("--json", json, "One JSON object per file per line");
    app.add_flag("--tensors", tensors, "With --json, also list every tensor name");
    app.add_flag("--args", args, "Print the generator options for each file's companions");
    app.add_option("-j,--jobs", jobs, "Files read at once (default: the cores, at most 16)")
        ->check(CLI::PositiveNumber);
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
    if (json && args) {
        std::cerr << "whichmodel: --json and --args cannot be used together\n";
        return 2;
    }

    Survey survey = surveyPaths(paths);
    std::vector<std::string> warnings;
    const std::vector<ExaminedFile> files =
        examine(survey.files, jobs, /*keepTensorNames=*/json && tensors, warnings);

    for (const auto& note : survey.notes) std::cerr << "whichmodel: " << note << '\n';
    for (const auto& problem : survey.problems) std::cerr << "whichmodel: " << problem << '\n';
    for (const auto& warning : warnings) std::cerr << "whichmodel: warning: " << warning << '\n';

    if (json) {
        printJsonLines(std::cout, files, tensors);
    } else if (args) {
        printArgs(std::cout, files);
    } else {
        const bool colour = isatty(STDOUT_FILENO) && std::getenv("NO_COLOR") == nullptr;
        printText(std::cout, files, colour);
    }
    std::cout.flush();

    const bool allRecognised = std::all_of(files.begin(), files.end(),
                                           [](const ExaminedFile& f) { return recognised(f); });
    return allRecognised && survey.problems.empty() ? 0 : 1;
}
