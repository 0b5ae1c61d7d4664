// whichmodel: tells what each model file is, what it needs beside it and how to run it. The
// options, read into a run.
#include <whichmodel/version.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string>
#include <thread>

#include "examine_all.h"
#include "run.h"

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
    RunOptions options;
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
    app.add_option("--connect-timeout", options.connectSeconds,
                   "Seconds a URL's server has to take the connection (default 10)")
        ->check(CLI::Range(0.001, 1e6));
    app.add_option("--stall-timeout", options.stallSeconds,
                   "Seconds without progress before a URL's fetch is given up (default 30)")
        ->check(CLI::Range(0.001, 1e6));
    app.add_option("--memory-budget", memoryBudget,
                   "Memory the headers being read may take at once, such as 512M or 2G "
                   "(default: 1G, or a quarter of the memory when that is less)")
        ->check(CLI::Validator(memoryBudgetError, "SIZE", "size"));
    app.set_version_flag("--version", "whichmodel " + std::string(whichmodel::version()));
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
    if (!memoryBudget.empty()) options.memoryBudget = *parseByteSize(memoryBudget);
    options.output = json ? Output::json : args ? Output::args : Output::text;
    options.generator = *generatorNamed(generator);
    return run(paths, options);
}
