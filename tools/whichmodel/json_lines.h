// The JSON Lines report's lines: one object per file, its members in a fixed order. Text that
// is not UTF-8 is written with U+FFFD.
#pragma once

#include <whichmodel/library.h>
#include <whichmodel/report.h>

#include <ostream>
#include <string>

// The line of one file: the outcome, format, kind, family, companions (each with the files of
// the scan that provide it, best first), placement and settings, the checkpoint's contents or
// the component's identity, and the detector's record whole under "detector" (with
// `tensors`, its tensor names too).
void printJsonLine(std::ostream& out, const whichmodel::FileReport& report,
                   const whichmodel::LibraryFile& file, bool tensors,
                   const whichmodel::Library& library);

// The same line in two steps, for a run that holds its reports until the last file is read:
// jsonTail renders, as a JSON object, every member after the companions (the placement,
// settings, contents and the detector's record, the large part), which the report may then
// drop; printJsonLineFromTail writes the line from the report's head and companions and that
// tail.
std::string jsonTail(const whichmodel::FileReport& report, const whichmodel::LibraryFile& file,
                     bool tensors);
void printJsonLineFromTail(std::ostream& out, const whichmodel::FileReport& report,
                           const std::string& tail, const whichmodel::Library& library);
