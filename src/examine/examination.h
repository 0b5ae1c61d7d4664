// The steps of examine() that the other entry points (URLs, shard indexes) share: the
// examination of a source under a name, and the guard that turns what it throws into the
// report's outcome.
#pragma once

#include <whichmodel/remote.h>
#include <whichmodel/report.h>

#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "io/source.h"

namespace whichmodel::examination {

// examine() on a source of the file's bytes; `name` is the file's path or name as the format
// and the rules read it (a URL's path, a shard's file name).
void examineSource(io::Source& source, const std::string& name, const ExamineOptions& options,
                   FileReport& report);

// "not a readable GGUF header" or "not a readable safetensors header", by the name's format.
std::string_view unreadableReason(Format nameFormat);
inline constexpr std::string_view kOutOfMemory = "out of memory reading the header";

// Drops what an examination had built, keeping the path where it was copied whole.
void fail(FileReport& report, Outcome outcome, std::string_view reason) noexcept;

// A fetch fault as the report's outcome, reason and detail.
void failFetch(FileReport& report, FetchFault fault, std::string detail);

// Runs one examination; whatever it throws becomes the report's outcome. In practice only
// memory runs out here: the readers answer every other failure themselves.
template <typename Examination>
FileReport guarded(const std::string& path, Examination examination) noexcept {
    FileReport report;
    try {
        report.path = path;
        examination(report);
    } catch (const std::bad_alloc&) {
        fail(report, Outcome::out_of_memory, kOutOfMemory);
    } catch (const std::exception&) {
        fail(report, Outcome::unreadable, unreadableReason(formatOfName(path)));
    }
    return report;
}

}  // namespace whichmodel::examination
