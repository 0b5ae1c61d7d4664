// The words every printer shares: what a file is, its family, the settings, sizes and counts,
// and text laid out in 80 columns. Formatting only: each answer comes from the report.
#include "describe.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "names.h"

using whichmodel::FileKind;
using whichmodel::FileKindResult;
using whichmodel::FileReport;
using whichmodel::Format;
using whichmodel::Outcome;

namespace {

constexpr std::size_t kColumns = 80;

// The families that take a component, for a person: the first few and how many more.
std::string servedFamilies(std::string_view componentId) {
    const std::vector<const whichmodel::FamilyRow*> users = whichmodel::familiesUsing(componentId);
    constexpr std::size_t kNamed = 3;
    std::string text;
    for (std::size_t i = 0; i < users.size() && i < kNamed; ++i) {
        const bool last = i + 1 == users.size() || i + 1 == kNamed;
        text += (i == 0 ? "" : last && users.size() <= kNamed ? " and " : ", ");
        text += users[i]->name;
    }
    if (users.size() > kNamed) text += " and " + std::to_string(users.size() - kNamed) + " more";
    return text;
}

// A component file in a few words: which component, or which candidates, and what it serves.
std::string describeComponent(const FileReport& report, std::string_view what) {
    const whichmodel::ComponentMatch& match = report.component;
    if (match.candidates.size() > 1) {
        std::string names;
        for (std::size_t i = 0; i < match.candidates.size(); ++i) {
            const whichmodel::ComponentRow* row = whichmodel::findComponentRow(match.candidates[i]);
            names += (i == 0 ? "" : i + 1 == match.candidates.size() ? " or " : ", ");
            names += row ? std::string(row->name) : match.candidates[i];
        }
        std::string line = std::string(what) + ": " + names + " (the same weights layout)";
        if (match.evidence != whichmodel::Evidence::tensors) {
            line += "; the " + std::string(whichmodel::evidenceName(match.evidence)) + " says " +
                    std::string(match.component->name);
        }
        return line;
    }
    std::string line = std::string(what) + ": " + std::string(match.component->name);
    for (std::string variant : match.variants) {
        std::replace(variant.begin(), variant.end(), '_', ' ');
        line += " (" + variant + ")";
    }
    const std::string served = servedFamilies(match.component->id);
    return served.empty() ? line : line + ", for " + served;
}

// The family an adapter was made for, or its candidates ("Flux Dev or Flux Chroma").
std::string adapterFamilies(const FileReport& report, const std::string& unknown) {
    const std::vector<std::string>& candidates = report.family.candidates;
    if (candidates.size() < 2) return familyName(report, unknown);
    std::string names;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const whichmodel::FamilyRow* row = whichmodel::findFamilyRow(candidates[i]);
        names += (i == 0 ? "" : i + 1 == candidates.size() ? " or " : ", ");
        names += row ? std::string(row->name) : candidates[i];
    }
    return names + " (the same tensor names)";
}

// A figure in three digits and its unit, as people read sizes: 11.9 B, 18.0 M, 23.8 GB.
std::string inUnits(double value, std::initializer_list<std::pair<double, const char*>> units,
                    const std::string& below) {
    for (const auto& [scale, unit] : units) {
        if (value >= scale) {
            char text[32];
            std::snprintf(text, sizeof text, "%.3g", value / scale);
            std::string shown = text;
            if (shown.find('.') == std::string::npos && shown.size() < 3) shown += ".0";
            return shown + unit;
        }
    }
    return below;
}

}  // namespace

// The family's name with its variants ("Flux Dev kontext"), or `unknown` without a family.
std::string familyName(const FileReport& report, const std::string& unknown) {
    const whichmodel::FamilyRow* row = report.family.family;
    if (!row) return unknown;
    std::string name(row->name);
    for (std::string variant : report.family.variants) {
        std::replace(variant.begin(), variant.end(), '_', ' ');
        name += ' ' + variant;
    }
    return name;
}

// What the file is, in a few words.
std::string describeKind(const FileReport& report) {
    const FileKindResult& k = report.kind;
    switch (k.kind) {
        case FileKind::CHECKPOINT: {
            std::string inside;
            for (const auto& companion : k.includes)
                inside += (inside.empty() ? "" : ", ") + companion;
            return familyName(report, "Unknown family") + " checkpoint (holds " + inside + ")";
        }
        case FileKind::DIFFUSION_MODEL:
            return report.family.family ? familyName(report, "") + " diffusion model alone"
                                        : "diffusion model of a family whichmodel does not know";
        case FileKind::LORA:
            return "LoRA for " + adapterFamilies(report, k.base);
        case FileKind::VAE:
            if (report.component.component) return describeComponent(report, "VAE");
            if (k.latentChannels == 4)
                return "VAE, 4 latent channels: for Stable Diffusion 1.5, 2.1 and XL";
            if (k.latentChannels == 16)
                return "VAE, 16 latent channels: for Flux and Stable Diffusion 3";
            return "VAE, " + std::to_string(k.latentChannels) + " latent channels";
        case FileKind::TEXT_ENCODER:
            if (report.component.component) return describeComponent(report, "text encoder");
            return "text encoder of a kind whichmodel does not know";
        case FileKind::CLIP_VISION:
            if (report.component.component) return describeComponent(report, "vision encoder");
            return "vision encoder of a kind whichmodel does not know";
        case FileKind::CONTROLNET:
            return "ControlNet for " + adapterFamilies(report, k.base);
        case FileKind::EMBEDDING:
            return "embedding (textual inversion) for " + familyName(report, k.base);
        case FileKind::UNKNOWN:
            break;
    }
    return "not a model part whichmodel knows";
}

// The line of the totals a file is counted under: its kind, or what kept it from being read.
std::string tallyLabel(const FileReport& report) {
    switch (report.outcome) {
        case Outcome::read:
            break;
        case Outcome::unsupported_format:
            return "Not supported";
        case Outcome::out_of_memory:
            return "Out of memory";
        case Outcome::incomplete:
            return "Incomplete";
        case Outcome::not_found:
            return "Not found";
        case Outcome::needs_token:
        case Outcome::token_refused:
        case Outcome::fetch_failed:
            return "Not fetched";
        default:
            return "Unreadable";
    }
    switch (report.kind.kind) {
        case FileKind::LORA:
            return "LoRA";
        case FileKind::VAE:
            return "VAE";
        case FileKind::TEXT_ENCODER:
            return "Text encoder";
        case FileKind::CONTROLNET:
            return "ControlNet";
        case FileKind::EMBEDDING:
            return "Embedding";
        case FileKind::CLIP_VISION:
            return "Vision encoder";
        case FileKind::CHECKPOINT:
            return "Checkpoint";
        case FileKind::DIFFUSION_MODEL:
            return "Diffusion model";
        case FileKind::UNKNOWN:
            break;
    }
    return "Unrecognised";
}

// A number as a person writes it: 7.0, 3.5, 0.75.
std::string decimal(double value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    std::string shown(text, error == std::errc() ? end : text);
    if (shown.find('.') == std::string::npos) shown += ".0";
    return shown;
}

// The recommended settings in one line; empty when the family gives none.
std::string settingsLine(const whichmodel::Settings& s) {
    std::vector<std::string> parts;
    if (s.width && s.height) {
        parts.push_back(std::to_string(s.width) + " × " + std::to_string(s.height));
    }
    if (s.frames) {
        parts.push_back(std::to_string(s.frames) + " frames" +
                        (s.fps ? " at " + std::to_string(s.fps) + " fps" : ""));
    }
    if (s.cfg) parts.push_back("CFG " + decimal(s.cfg));
    if (s.guidance) parts.push_back("guidance " + decimal(s.guidance));
    if (s.steps) parts.push_back(std::to_string(s.steps) + " steps");
    if (!s.sampler.empty()) parts.push_back("sampler " + std::string(s.sampler));
    if (!s.scheduler.empty()) parts.push_back("scheduler " + std::string(s.scheduler));
    if (s.shift) parts.push_back("shift " + decimal(s.shift));
    std::string line;
    for (const std::string& part : parts) line += (line.empty() ? "" : ", ") + part;
    return line;
}

// Columns a text takes on a terminal: one per character (UTF-8 continuation bytes take none).
std::size_t columns(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The text in lines that fit the terminal's 80 columns after `used` columns on the first line
// and `indent` on the others, broken at spaces; a word longer than a line stands alone.
std::vector<std::string> wrapped(std::string_view text, std::size_t used, std::size_t indent) {
    std::vector<std::string> lines(1);
    std::size_t width = used;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        const std::size_t wordWidth = columns(word);
        if (!lines.back().empty() && width + 1 + wordWidth > kColumns) {
            lines.emplace_back();
            width = indent;
        }
        if (!lines.back().empty()) {
            lines.back() += ' ';
            ++width;
        }
        lines.back() += word;
        width += wordWidth;
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    }
    return lines;
}

std::string countText(std::uint64_t count) {
    return inUnits(static_cast<double>(count), {{1e9, " B"}, {1e6, " M"}, {1e3, " K"}},
                   std::to_string(count));
}

// Text from a header, safe for a terminal: control characters dropped, long texts cut.
std::string shownFact(const std::string& value) {
    constexpr std::size_t kMost = 120;
    std::string shown;
    for (const char c : value) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) shown += c;
    }
    if (columns(shown) > kMost) {
        std::size_t cut = 0;
        for (std::size_t seen = 0; cut < shown.size() && seen < kMost; ++cut) {
            seen += (static_cast<unsigned char>(shown[cut]) & 0xC0) != 0x80;
        }
        while (cut < shown.size() && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) {
            ++cut;
        }
        shown = shown.substr(0, cut) + "...";
    }
    return shown;
}

std::string mismatchWarning(const FileReport& report) {
    if (!whichmodel::formatMismatch(report)) return {};
    const std::string described = report.format == Format::pytorch ? "a PyTorch pickle"
                                  : report.format == Format::gguf  ? "a GGUF file"
                                                                   : "a safetensors file";
    return shownName(report.path) + ": the content looks like " + described +
           ", but the name ends in " + std::string(whichmodel::modelSuffixOf(report.path));
}
