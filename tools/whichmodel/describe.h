// The words every printer shares: what a file is, its family, the settings, sizes and counts,
// and text laid out in 80 columns. Formatting only: each answer comes from the report.
#pragma once

#include <whichmodel/report.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The family's name with its variants ("Flux Dev kontext"), or `unknown` without a family.
std::string familyName(const whichmodel::FileReport& report, const std::string& unknown);

// What the file is, in a few words: "Flux Dev diffusion model alone", "VAE: ...".
std::string describeKind(const whichmodel::FileReport& report);

// The line of the totals a file is counted under: its kind ("Checkpoint", "LoRA", ...), or
// what kept it from being read ("Incomplete", "Unreadable", ...).
std::string tallyLabel(const whichmodel::FileReport& report);

// A number as a person writes it: 7.0, 3.5, 0.75.
std::string decimal(double value);

// The recommended settings in one line; empty when the family gives none.
std::string settingsLine(const whichmodel::Settings& settings);

// Columns a text takes on a terminal: one per character (UTF-8 continuation bytes take none).
std::size_t columns(std::string_view text);

// The text in lines that fit 80 columns after `used` columns on the first line and `indent`
// on the others, broken at spaces; a word longer than a line stands alone.
std::vector<std::string> wrapped(std::string_view text, std::size_t used, std::size_t indent);

// A count in three digits: "11.9 B", "18.0 M", "950".
std::string countText(std::uint64_t count);

// Text from a header, safe for a terminal: control characters dropped, long texts cut.
std::string shownFact(const std::string& value);

// The warning for a file whose first bytes show another format than its name says; empty
// when they agree.
std::string mismatchWarning(const whichmodel::FileReport& report);
