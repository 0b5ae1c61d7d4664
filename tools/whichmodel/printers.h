// How whichmodel shows its reports: text for a person, or JSON Lines. These functions only
// format: every answer they show was decided by examine() and the library of the scan.
#pragma once

#include <whichmodel/library.h>
#include <whichmodel/report.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>

// The text report: a block for each file, then the totals of the scan.
class TextPrinter {
  public:
    // With `colour`, names are bold, answers green and failures red (ANSI escapes); with
    // `bars`, the totals draw a bar of size for each family.
    TextPrinter(std::ostream& out, bool colour, bool bars = false)
        : out_(out), colour_(colour), bars_(bars) {}

    // The file's block: what it is, where it belongs if it sits in another generator folder,
    // what it holds, and for a model the companions `library` has for it and the settings.
    void print(const whichmodel::FileReport& report, const whichmodel::Library& library);
    // The totals: by family of the models (in the catalogue's order), by kind, in all, with
    // their sizes; then the companions some model needs and no file of the scan provides.
    void finish(const whichmodel::Library& library);

  private:
    struct Tally {
        std::size_t files = 0;
        std::uint64_t bytes = 0;
    };
    void count(const whichmodel::FileReport& report);

    std::ostream& out_;
    bool colour_;
    bool bars_;
    // By place in the catalogue (or in the order of kinds) and name.
    std::map<std::pair<std::size_t, std::string>, Tally> families_;
    std::map<std::pair<std::size_t, std::string>, Tally> kinds_;
    Tally total_;
};

// One JSON object on one line: the outcome, format, kind, family, companions (each with the
// files of the scan that provide it, best first), placement and settings, the checkpoint's
// contents or the component's identity, and the detector's record whole under "detector"
// (with `tensors`, its tensor names too). Text that is not UTF-8 is written with U+FFFD.
void printJsonLine(std::ostream& out, const whichmodel::FileReport& report, bool tensors,
                   const whichmodel::Library& library);

// The same line in two steps, for a run that holds its reports until the last file is read:
// jsonTail renders, as a JSON object, every member after the companions (the placement,
// settings, contents and the detector's record, the large part), which the report may then
// drop; printJsonLineFromTail writes the line from the report's head and companions and that tail.
std::string jsonTail(const whichmodel::FileReport& report, bool tensors);
void printJsonLineFromTail(std::ostream& out, const whichmodel::FileReport& report,
                           const std::string& tail, const whichmodel::Library& library);
