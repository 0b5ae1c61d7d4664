// The native part of the Python module: a run of the tool in process, its JSON lines handed
// back as text (the package parses them, so its dicts are the tool's lines by construction).
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <whichmodel/version.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "examine_all.h"
#include "hash/file_hashes.h"
#include "run.h"

namespace py = pybind11;

namespace {

// The memory every run of the module takes its files' room in, whatever the thread: what
// the headers read at once by one process (a Dask worker's threads) may take together.
SharedBudget& processBudget() {
    static SharedBudget budget(defaultMemoryBudget());
    return budget;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The run of `whichmodel --json` over the locations, with the options given: its lines, what
// it told of on standard error, and its exit status. Python's lock is let go for the run.
py::tuple scanLines(const std::vector<std::string>& locations, bool tensors, bool record,
                    std::optional<unsigned> jobs, std::optional<std::uint64_t> memoryBudget,
                    bool hidden, std::optional<unsigned> maxDepth,
                    const std::vector<std::string>& excludes, double connectSeconds,
                    double stallSeconds, double fetchSeconds, const std::string& hashes) {
    RunOptions options;
    options.output = Output::json;
    options.tensors = tensors;
    options.record = record;
    options.jobs = jobs.value_or(defaultJobs());
    options.memoryBudget = memoryBudget.value_or(0);
    options.sharedBudget = &processBudget();
    options.walk.hidden = hidden;
    options.walk.maxDepth = maxDepth;
    options.walk.excludes = excludes;
    options.connectSeconds = connectSeconds;
    options.stallSeconds = stallSeconds;
    options.fetchSeconds = fetchSeconds;
    // As --hash=LIST takes them (checked by the package); empty: the headers alone.
    if (!hashes.empty()) {
        const auto wanted = whichmodel::hashing::parseWanted(hashes);
        if (!wanted) throw py::value_error("hashes takes sha256, autov1, autov2, autov3 and crc32");
        options.hash = *wanted;
    }
    std::ostringstream out;
    std::ostringstream err;
    int status = 0;
    {
        py::gil_scoped_release unlocked;
        status = run(locations, options, {.out = out, .err = err});
    }
    return py::make_tuple(linesOf(out.str()), err.str(), status);
}

std::optional<std::uint64_t> byteSize(const std::string& text) { return parseByteSize(text); }

void setMemoryBudget(std::optional<std::uint64_t> bytes) {
    processBudget().setLimit(bytes.value_or(defaultMemoryBudget()));
}

// The most the runs held at once since it was last asked, and what they hold now.
py::tuple budgetHeld() {
    SharedBudget& budget = processBudget();
    const std::uint64_t most = budget.mostHeld();
    budget.resetMostHeld();
    return py::make_tuple(most, budget.held());
}

}  // namespace

PYBIND11_MODULE(_whichmodel, module) {
    module.doc() = "The native part of whichmodel: the tool's run, in process.";
    module.attr("version") = std::string(whichmodel::version());
    module.attr("header_version") = WHICHMODEL_VERSION;
    module.def("scan_lines", &scanLines, py::arg("locations"), py::arg("tensors"),
               py::arg("record"), py::arg("jobs"), py::arg("memory_budget"), py::arg("hidden"),
               py::arg("max_depth"), py::arg("excludes"), py::arg("connect_timeout"),
               py::arg("stall_timeout"), py::arg("fetch_timeout"), py::arg("hashes") = "",
               "The lines of `whichmodel --json` over the locations, what it told of and its "
               "exit status.");
    module.def("parse_byte_size", &byteSize, py::arg("text"),
               "A size such as '512M' in bytes, as --memory-budget reads it; None if it is none.");
    module.def("default_jobs", &defaultJobs, "The files read at once when none is said.");
    module.def("set_memory_budget", &setMemoryBudget, py::arg("bytes"),
               "The memory the module's runs in this process share, in bytes; None: the "
               "default.");
    module.def(
        "memory_budget", [] { return processBudget().limit(); },
        "The memory the module's runs in this process share, in bytes.");
    module.def("budget_held", &budgetHeld,
               "The most the runs held of the shared budget at once since last asked, and "
               "what they hold now.");
}
