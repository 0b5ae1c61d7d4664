// How whichmodel shows its reports: text for a person, JSON Lines, or generator arguments.
// These functions only format: every answer they show was decided by examine().
#pragma once

#include <whichmodel/report.h>

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <utility>

// The text report: a block for each file as it comes, then a tally of what was found.
class TextPrinter {
  public:
    // With `colour`, names are bold, answers green and failures red (ANSI escapes).
    TextPrinter(std::ostream& out, bool colour) : out_(out), colour_(colour) {}

    void print(const whichmodel::FileReport& report);
    // The tally: denoisers by family, in the family order; then the other kinds and the files
    // without an answer, by label.
    void finish();

  private:
    std::ostream& out_;
    bool colour_;
    // Denoisers by family: its place in the catalogue and its name.
    std::map<std::pair<std::size_t, std::string>, std::size_t> families_;
    std::map<std::string, std::size_t> others_;
};

// One JSON object on one line: the outcome, format, kind, family, companions and settings,
// the checkpoint's contents or the component's identity, and the detector's record whole
// under "detector" (with `tensors`, its tensor names too). Text that is not UTF-8 is written
// with U+FFFD.
void printJsonLine(std::ostream& out, const whichmodel::FileReport& report, bool tensors);

// The generator's options for the companions a denoiser needs and does not hold, the VAE
// first ("--vae ae.safetensors --clip-l clip_l.safetensors"); empty for every other file.
std::string generatorArgs(const whichmodel::FileReport& report);

// The options alone, or after the path and ": " when several files are shown.
void printArgsLine(std::ostream& out, const whichmodel::FileReport& report, bool withPath);

// The warning for a file whose first bytes show another format than its name says.
std::string mismatchWarning(const whichmodel::FileReport& report);
