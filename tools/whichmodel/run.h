// One run of the tool: the files the paths lead to, examined and handed to the output.
#pragma once

#include <whichmodel/remote.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "generator_args.h"
#include "hash/file_hashes.h"
#include "walk.h"

class SharedBudget;

enum class Output { text, json, args };

// Colour in the text report: automatic on a terminal, unless NO_COLOR is set (not empty) or
// TERM is dumb.
enum class Colour { automatic, always, never };

struct RunOptions {
    Output output = Output::text;
    bool tensors = false;                     // json: every tensor, its shape and type too
    bool record = false;                      // json: the detector's record too
    Generator generator = Generator::sd_cli;  // args: whose command line
    // Fail on unsupported formats, unknown kinds and folders without model files too.
    bool strict = false;
    unsigned jobs = 1;
    double connectSeconds = 10;
    double stallSeconds = 30;
    double fetchSeconds = 300;       // the most one URL's fetch may take
    std::uint64_t memoryBudget = 0;  // 0: the default budget
    // Memory shared with the other runs of the process, which the files take their room in
    // too (an in-process caller's); none: the run's own budget alone.
    SharedBudget* sharedBudget = nullptr;
    Colour colour = Colour::automatic;
    WalkOptions walk;
    // Each report printed as soon as it and those before it are done, its companions looked
    // for among the files read so far; the totals still come at the end.
    bool stream = false;
    whichmodel::hashing::Wanted hash;  // none: only the headers are read
    // The cache of hashes: its path (empty: the default), or none at all.
    std::string cachePath;
    bool noCache = false;
    bool cacheStats = false;  // tell what the cache holds and what the run took from it
    bool cachePrune = false;  // drop the entries of files that are gone
};

// The files read at once when none is said: the cores, at most 16.
unsigned defaultJobs();

// Walks the paths (none at all when only the cache is asked about), examines every model file
// they lead to and writes the output on standard output, telling of paths and files on
// standard error; the exit status: 0, or 1 when a file could not be read (or, with strict, was
// not recognised) or the output could not be written. On SIGINT or SIGTERM, the reports done
// so far are printed and the process ends with status 130 or 143.
int run(const std::vector<std::string>& paths, const RunOptions& options);

// Where a run writes: its output, what it tells of paths and files, and whether those are
// the process's own standard streams (which may be terminals, for colour and progress).
struct Streams {
    std::ostream& out;
    std::ostream& err;
    bool terminal = false;
    // SIGINT and SIGTERM stop the run and end the process once it printed what it has: the
    // tool's way, never an in-process caller's, whose signals are its own.
    bool takeSignals = false;
};

// The same run on the streams given, for a caller in process (the Python module).
int run(const std::vector<std::string>& paths, const RunOptions& options, const Streams& io);
