// The text report: a block for each file, then the totals of the scan.
#include <whichmodel/library.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "describe.h"
#include "names.h"
#include "printers.h"

using whichmodel::CompanionNeed;
using whichmodel::FileKind;
using whichmodel::FileReport;
using whichmodel::Format;
using whichmodel::Outcome;

namespace {

struct Style {
    bool on;
    // The reset at the end clears all styles, so a wrapped text should not be put inside another
    // wrap.
    std::string wrap(std::string_view text, const char* code) const {
        return on ? std::string("\x1b[") + code + "m" + std::string(text) + "\x1b[0m"
                  : std::string(text);
    }
    std::string bold(std::string_view text) const { return wrap(text, "1"); }
    std::string good(std::string_view text) const { return wrap(text, "32"); }
    std::string bad(std::string_view text) const { return wrap(text, "31"); }
};

// A companion line: the component and where the scan has it, best first, or that it has not.
std::string companionText(const CompanionNeed& need,
                          const std::vector<whichmodel::Provider>& found) {
    std::string text = need.component;
    if (found.empty()) {
        if (need.optional) text += ", optional";
        return text + ", not in the scanned folders (usually " + need.file + ")";
    }
    if (need.optional) text += " (optional)";
    text += " → " + shownName(found.front().path);
    // Only the first provider carries this warning; the others are listed by name alone.
    if (found.front().sameHeaderOnly) text += " (the same layout; check it is the one)";
    // Providers a, b and c give "→ a (also b, c)": the second opens the bracket, later ones add a
    // comma, and the return closes it only if there was a second.
    for (std::size_t i = 1; i < found.size(); ++i) {
        text += (i == 1 ? " (also " : ", ") + shownName(found[i].path);
    }
    return found.size() > 1 ? text + ")" : text;
}

// A denoiser's lines below its kind: how to load it, each companion it needs and where the
// scan has it, then the generation settings.
std::vector<std::pair<std::string, std::string>> companionLines(
    const FileReport& report, const whichmodel::Library& library) {
    std::vector<std::pair<std::string, std::string>> lines;
    // For other kinds the empty list makes print() write no labelled lines at all.
    if (!whichmodel::isDenoiser(report.kind.kind)) return lines;
    if (report.kind.kind == FileKind::DIFFUSION_MODEL) {
        lines.emplace_back("Load", "as a diffusion model, not as a checkpoint");
    }
    for (const CompanionNeed& need : report.companions) {
        lines.emplace_back(need.role == "vae" ? "VAE" : need.role,
                           companionText(need, library.providers(need)));
    }
    // The family is a pointer that may be null, as for a denoiser whose family is not known; its
    // companions are still listed above.
    if (report.family.family) {
        const std::string settings = settingsLine(report.family.family->settings);
        if (!settings.empty()) lines.emplace_back("Generate", settings);
    }
    return lines;
}

std::string plural(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

// The lines of the totals, in this order; any other label comes after them.
constexpr std::array<std::string_view, 15> kKindOrder = {
    "Checkpoint",    "Diffusion model", "LoRA",          "ControlNet",   "VAE",
    "Text encoder",  "Vision encoder",  "Embedding",     "Unrecognised", "Incomplete",
    "Not supported", "Unreadable",      "Out of memory", "Not found",    "Not fetched"};

std::size_t kindPlace(std::string_view label) {
    // A label not in the list gets 15, the size of the array, and so sorts after the known ones;
    // labels that share that place are then ordered by name.
    return static_cast<std::size_t>(std::find(kKindOrder.begin(), kKindOrder.end(), label) -
                                    kKindOrder.begin());
}

// The lines after the kind: parameters, precision and size; then the metadata facts.
std::vector<std::string> contentsLines(const FileReport& report) {
    std::vector<std::string> lines;
    const whichmodel::Contents& c = report.contents;
    std::string precision = c.precision.name;
    // The mix is shown for GGUF only, and only when a second type holds at least 0.5%; otherwise
    // the precision's name says enough.
    if (c.precision.mix.size() > 1 && report.format == Format::gguf &&
        c.precision.mix[1].share >= 0.005) {
        std::string mix;
        // The three largest, leaving out what rounds to no percent at all.
        for (std::size_t i = 0; i < c.precision.mix.size() && i < 3; ++i) {
            const double percent = 100 * c.precision.mix[i].share;
            // Stopping here relies on the shares running from largest to smallest. Shares of 0.90,
            // 0.097 and 0.003 print as 90% and 10%, and the third, at 0.3%, ends the loop.
            if (percent < 0.5) break;
            char share[16];
            std::snprintf(share, sizeof share, " %.0f%%", percent);
            mix += (i ? ", " : "") + c.precision.mix[i].type + share;
        }
        precision += " (" + mix + ")";
    }
    std::string line = countText(c.parameters) + " parameters";
    if (!precision.empty()) line += " · " + precision;
    line += " · " + whichmodel::sizeText(c.fileBytes);
    if (report.shards > 0) line += " in " + std::to_string(report.shards) + " shards";
    lines.push_back(line);
    std::string facts;
    for (const whichmodel::Fact& fact : report.about) {
        facts += (facts.empty() ? "" : "; ") + fact.name + ": " + shownFact(fact.value);
    }
    if (!facts.empty()) lines.push_back(facts);
    return lines;
}

}  // namespace

// Printing a block also adds the file to the totals, so call this once for each file and finish()
// after the last.
void TextPrinter::print(const FileReport& report, const whichmodel::Library& library) {
    const Style style{colour_};
    out_ << style.bold(shownName(report.path)) << '\n';
    // What the file is, or why there is no answer: red unless it is a known kind.
    const bool read = report.outcome == Outcome::read || report.outcome == Outcome::incomplete;
    // This decides only the colour of the answer; whether the rest of the block follows depends on
    // the outcome, so a file that was read but not recognised still shows its contents.
    const bool good = whichmodel::recognised(report);
    std::string answer = read ? describeKind(report) : std::string(report.reason);
    if (!read && !report.detail.empty()) answer += " (" + report.detail + ")";
    const auto writeLines = [&](const std::string& text, bool ok) {
        // The text is wrapped before it is coloured, so escape codes take no part in the wrapping
        // and each line closes its own colour. The 2 and 4 match the indents written below and
        // must change with them.
        const std::vector<std::string> lines = wrapped(text, 2, 4);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            out_ << (i ? "    " : "  ") << (ok ? style.good(lines[i]) : style.bad(lines[i]))
                 << '\n';
        }
    };
    writeLines(answer, good);
    // Counting comes before the early return, so files that could not be read are in the totals
    // too.
    count(report);
    if (!read) {
        out_ << '\n';
        return;
    }
    if (const auto placement = whichmodel::misplacement(report.path, report.kind.kind)) {
        writeLines("in " + std::string(placement->generator) + " this loads from " +
                       placement->expected + "/, not " + placement->folder + "/",
                   false);
    }
    for (const std::string& line : contentsLines(report)) {
        const std::vector<std::string> parts = wrapped(line, 2, 4);
        for (std::size_t i = 0; i < parts.size(); ++i)
            out_ << (i ? "    " : "  ") << parts[i] << '\n';
    }
    if (report.outcome == Outcome::incomplete) writeLines("incomplete: " + report.detail, false);
    const auto lines = companionLines(report, library);
    std::size_t labelWidth = 0;
    for (const auto& line : lines) labelWidth = std::max(labelWidth, line.first.size());
    // Two columns of indent, the widest label, then the colon and a space: with "Generate" as the
    // widest, 2 + 8 + 2 puts the text at column 12, and continuation lines are padded to the same
    // place.
    const std::size_t textColumn = 2 + labelWidth + 2;
    for (const auto& [label, text] : lines) {
        const std::vector<std::string> parts = wrapped(text, textColumn, textColumn);
        out_ << "  " << label << ':' << std::string(labelWidth - label.size() + 1, ' ') << parts[0]
             << '\n';
        for (std::size_t i = 1; i < parts.size(); ++i) {
            out_ << std::string(textColumn, ' ') << parts[i] << '\n';
        }
    }
    out_ << '\n';
}

void TextPrinter::count(const FileReport& report) {
    const std::uint64_t bytes = report.contents.fileBytes;
    // One file adds its size to up to three tallies. The kinds add up to the total; the families
    // count some of the same files again.
    const auto add = [&](Tally& tally) {
        ++tally.files;
        tally.bytes += bytes;
    };
    add(total_);
    const std::string label = tallyLabel(report);
    add(kinds_[{kindPlace(label), label}]);
    // An incomplete file is counted under its kind but not under a family, even when its family is
    // known.
    if (report.outcome == Outcome::read && whichmodel::isDenoiser(report.kind.kind) &&
        report.family.family) {
        // Counted in the catalogue's order of families.
        const auto rows = whichmodel::familyRows();
        // Rows are matched by address, not by name, so the report's pointer must point into these
        // same rows. Any other pointer would get the place after the last row.
        const auto place = std::find_if(rows.begin(), rows.end(), [&](const auto& row) {
            return &row == report.family.family;
        });
        add(families_[{static_cast<std::size_t>(place - rows.begin()),
                       std::string(report.family.family->name)}]);
    }
}

void TextPrinter::finish(const whichmodel::Library& library) {
    std::vector<std::pair<std::string, Tally>> lines;
    for (const auto& [family, tally] : families_) lines.emplace_back(family.second, tally);
    // Marks where the families end in the joined list; the bars below are drawn only for lines
    // before it.
    const std::size_t familyLines = lines.size();
    for (const auto& [kind, tally] : kinds_) lines.emplace_back(kind.second, tally);
    lines.emplace_back("Total", total_);
    std::size_t labelWidth = 0;
    std::uint64_t largest = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Width is measured in columns, not bytes, so that a label with non-ASCII characters still
        // lines up.
        labelWidth = std::max(labelWidth, columns(lines[i].first));
        // Kinds and the total stay out of the maximum, since they would dwarf the families and
        // shorten all the bars.
        if (i < familyLines) largest = std::max(largest, lines[i].second.bytes);
    }
    constexpr std::size_t kBarColumns = 24;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& [label, tally] = lines[i];
        char figures[64];
        // The counts and sizes are right-aligned in fields of 10 and 9, so "12 files" gets two
        // leading spaces; an overlong text would be cut at the buffer's size.
        std::snprintf(figures, sizeof figures, "%10s %9s", plural(tally.files).c_str(),
                      whichmodel::sizeText(tally.bytes).c_str());
        out_ << label << ':' << std::string(labelWidth - columns(label) + 1, ' ') << figures;
        // A bar of size for each family, where there are families to compare.
        if (bars_ && i < familyLines && familyLines > 1 && largest > 0) {
            // Adding 0.5 before the cast rounds to the nearest block. With a largest family of 8
            // GB, one of 3 GB gets 3/8 of 24, so 9 blocks; one of 0.08 GB comes to 0 and is raised
            // to 1 below, so that it stays visible.
            const auto width = static_cast<std::size_t>(
                (static_cast<double>(tally.bytes) / static_cast<double>(largest)) * kBarColumns +
                0.5);
            std::string bar;
            for (std::size_t b = 0; b < std::max<std::size_t>(width, 1); ++b) bar += "█";
            out_ << "  " << bar;
        }
        out_ << '\n';
    }
    // What some model of the scan needs and no file provides, by family.
    const std::vector<whichmodel::MissingCompanion> missing = library.missing();
    // Collects each family once, in the order missing() first names it. A null pointer counts as a
    // family of its own, which gathers needs without a family under "a model".
    std::vector<const whichmodel::FamilyRow*> families;
    for (const auto& m : missing) {
        if (std::find(families.begin(), families.end(), m.family) == families.end())
            families.push_back(m.family);
    }
    for (const whichmodel::FamilyRow* family : families) {
        // Going through the whole list again for each family puts its components on one line even
        // where they are not adjacent in the list.
        std::string components;
        for (const auto& m : missing) {
            if (m.family == family) components += (components.empty() ? "" : ", ") + m.component;
        }
        out_ << "missing for " << (family ? family->name : "a model") << ": " << components << '\n';
    }
}
