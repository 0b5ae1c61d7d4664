#include "printers.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "names.h"

using whichmodel::CompanionNeed;
using whichmodel::FileKind;
using whichmodel::FileKindResult;
using whichmodel::FileReport;
using whichmodel::Format;
using whichmodel::Outcome;

namespace {

struct Style {
    bool on;
    std::string wrap(std::string_view text, const char* code) const {
        return on ? std::string("\x1b[") + code + "m" + std::string(text) + "\x1b[0m"
                  : std::string(text);
    }
    std::string bold(std::string_view text) const { return wrap(text, "1"); }
    std::string good(std::string_view text) const { return wrap(text, "32"); }
    std::string bad(std::string_view text) const { return wrap(text, "31"); }
};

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

// The tally line a file other than a denoiser is counted under.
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
        default:
            return "Unrecognised";
    }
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

// A denoiser's lines below its kind: how to load it, each companion it needs with the flag
// that takes it, then the generation settings.
std::vector<std::pair<std::string, std::string>> companionLines(const FileReport& report) {
    std::vector<std::pair<std::string, std::string>> lines;
    if (!whichmodel::isDenoiser(report.kind.kind)) return lines;
    if (report.kind.kind == FileKind::DIFFUSION_MODEL) {
        lines.emplace_back("Load", "as a diffusion model, not as a checkpoint");
    }
    for (const CompanionNeed& need : report.companions) {
        std::string detail = need.component;
        if (need.optional) detail += ", optional";
        if (!need.flag.empty()) detail += ", " + need.flag;
        lines.emplace_back(need.role == "vae" ? "VAE" : need.role, need.file + " (" + detail + ")");
    }
    if (report.family.family) {
        const std::string settings = settingsLine(report.family.family->settings);
        if (!settings.empty()) lines.emplace_back("Generate", settings);
    }
    return lines;
}

constexpr std::size_t kColumns = 80;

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

std::string plural(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

// The settings as JSON numbers and words, leaving out what the family gives no figure for.
nlohmann::ordered_json settingsJson(const FileReport& report) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    if (!report.family.family || !whichmodel::isDenoiser(report.kind.kind)) return json;
    const whichmodel::Settings& s = report.family.family->settings;
    const auto number = [&](const char* key, double value) {
        if (value) json[key] = value;
    };
    const auto whole = [&](const char* key, int value) {
        if (value) json[key] = value;
    };
    const auto word = [&](const char* key, std::string_view value) {
        if (!value.empty()) json[key] = value;
    };
    whole("width", s.width);
    whole("height", s.height);
    whole("steps", s.steps);
    number("cfg", s.cfg);
    number("guidance", s.guidance);
    word("sampler", s.sampler);
    word("scheduler", s.scheduler);
    number("shift", s.shift);
    whole("frames", s.frames);
    whole("fps", s.fps);
    return json;
}

// A component file's identity: {"id", "name", "candidates", "evidence"}, or null.
nlohmann::ordered_json componentJson(const whichmodel::ComponentMatch& match) {
    if (!match.component) return nullptr;
    return {{"id", match.component->id},
            {"name", match.component->name},
            {"candidates", match.candidates},
            {"evidence", whichmodel::evidenceName(match.evidence)},
            {"variants", match.variants}};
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

// The lines after the kind: parameters, precision and size; then the metadata facts.
std::vector<std::string> contentsLines(const FileReport& report) {
    std::vector<std::string> lines;
    const whichmodel::Contents& c = report.contents;
    std::string precision = c.precision.name;
    if (c.precision.mix.size() > 1 && report.format == Format::gguf &&
        c.precision.mix[1].share >= 0.005) {
        std::string mix;
        // The three largest, leaving out what rounds to no percent at all.
        for (std::size_t i = 0; i < c.precision.mix.size() && i < 3; ++i) {
            const double percent = 100 * c.precision.mix[i].share;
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

void TextPrinter::print(const FileReport& report) {
    const Style style{colour_};
    out_ << style.bold(shownName(report.path)) << '\n';
    // What the file is, or why there is no answer: red unless it is a known kind.
    const bool read = report.outcome == Outcome::read || report.outcome == Outcome::incomplete;
    const bool good = whichmodel::recognised(report);
    std::string answer = read ? describeKind(report) : std::string(report.reason);
    if (!read && !report.detail.empty()) answer += " (" + report.detail + ")";
    const auto writeLines = [&](const std::string& text, bool ok) {
        const std::vector<std::string> lines = wrapped(text, 2, 4);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            out_ << (i ? "    " : "  ") << (ok ? style.good(lines[i]) : style.bad(lines[i]))
                 << '\n';
        }
    };
    writeLines(answer, good);
    if (!read) {
        out_ << '\n';
        ++others_[tallyLabel(report)];
        return;
    }
    for (const std::string& line : contentsLines(report)) {
        const std::vector<std::string> parts = wrapped(line, 2, 4);
        for (std::size_t i = 0; i < parts.size(); ++i)
            out_ << (i ? "    " : "  ") << parts[i] << '\n';
    }
    if (report.outcome == Outcome::incomplete) writeLines("incomplete: " + report.detail, false);
    if (report.outcome == Outcome::incomplete) {
        ++others_["Incomplete"];
    } else if (whichmodel::isDenoiser(report.kind.kind) && report.family.family) {
        // Counted in the catalogue's order of families.
        const auto rows = whichmodel::familyRows();
        const auto place = std::find_if(rows.begin(), rows.end(), [&](const auto& row) {
            return &row == report.family.family;
        });
        ++families_[{static_cast<std::size_t>(place - rows.begin()),
                     std::string(report.family.family->name)}];
    } else {
        ++others_[tallyLabel(report)];
    }
    const auto lines = companionLines(report);
    std::size_t labelWidth = 0;
    for (const auto& line : lines) labelWidth = std::max(labelWidth, line.first.size());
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

void TextPrinter::finish() {
    for (const auto& [family, count] : families_) {
        out_ << family.second << ": " << plural(count) << '\n';
    }
    for (const auto& [label, count] : others_) out_ << label << ": " << plural(count) << '\n';
}

void printJsonLine(std::ostream& out, const FileReport& report, bool tensors) {
    using Json = nlohmann::ordered_json;
    Json line;
    line["path"] = report.path;
    // A name that is not UTF-8 comes out with U+FFFD in "path"; its bytes let it be opened.
    if (!isValidUtf8(report.path)) line["pathBytes"] = base64(report.path);
    line["outcome"] = whichmodel::outcomeName(report.outcome);
    if (report.outcome != Outcome::read) line["reason"] = report.reason;
    line["format"] = whichmodel::formatName(report.format);
    if (report.shards > 0) line["shards"] = report.shards;
    line["kind"] = whichmodel::fileKindName(report.kind.kind);

    const whichmodel::FamilyMatch& match = report.family;
    line["family"] = nullptr;
    if (match.family) {
        line["family"] = {{"id", match.family->id},
                          {"name", match.family->name},
                          {"variants", match.variants},
                          {"evidence", whichmodel::evidenceName(match.evidence)}};
        if (!match.candidates.empty()) line["family"]["candidates"] = match.candidates;
    }
    Json companions = Json::array();
    for (const CompanionNeed& need : report.companions) {
        companions.push_back({{"role", need.role},
                              {"id", need.component},
                              {"name", need.name},
                              {"file", need.file},
                              {"optional", need.optional}});
    }
    line["companions"] = std::move(companions);
    line["settings"] = settingsJson(report);
    switch (report.kind.kind) {
        case FileKind::CHECKPOINT:
            line["includes"] = report.kind.includes;
            break;
        case FileKind::VAE:
            line["component"] = componentJson(report.component);
            line["latentChannels"] = report.kind.latentChannels;
            break;
        case FileKind::TEXT_ENCODER:
        case FileKind::CLIP_VISION:
            line["component"] = componentJson(report.component);
            break;
        default:
            break;
    }

    if (report.outcome == Outcome::read || report.outcome == Outcome::incomplete) {
        if (!report.detail.empty()) line["detail"] = report.detail;
        const whichmodel::Contents& c = report.contents;
        Json parts = Json::array();
        for (const auto& part : c.parts) {
            parts.push_back({{"part", part.part}, {"parameters", part.parameters}});
        }
        Json mix = Json::array();
        for (const auto& type : c.precision.mix) {
            mix.push_back({{"type", type.type}, {"share", type.share}});
        }
        line["contents"] = {{"parameters", c.parameters},
                            {"parts", std::move(parts)},
                            {"precision", {{"name", c.precision.name}, {"mix", std::move(mix)}}},
                            {"dataBytes", c.dataBytes},
                            {"fileBytes", c.fileBytes},
                            {"complete", c.complete}};
        Json about = Json::object();
        for (const whichmodel::Fact& fact : report.about) about[fact.name] = fact.value;
        line["about"] = std::move(about);
    } else if (!report.detail.empty()) {
        line["detail"] = report.detail;
    }

    const ModelDetectionResult& r = report.record;
    Json detector;
    detector["architecture"] = static_cast<std::int32_t>(r.architecture);
    detector["architectureName"] = r.architectureName;
    detector["textEncoderDim"] = r.textEncoderDim;
    detector["unetDim"] = r.unetDim;
    detector["isXL"] = r.isXL;
    detector["needsVae"] = r.needsVae;
    detector["vaeFile"] = r.vaeFile;
    detector["vaeOptional"] = r.vaeOptional;
    detector["recommendedParams"] = r.recommendedParams;
    detector["metadata"] = r.metadata;
    detector["tensorCount"] = report.tensorCount;
    if (tensors) detector["tensorNames"] = r.tensorNames;
    line["detector"] = std::move(detector);
    // Metadata may hold any bytes; invalid UTF-8 is written as U+FFFD.
    out << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

std::string generatorArgs(const FileReport& report) {
    std::string args;
    if (!whichmodel::isDenoiser(report.kind.kind)) return args;
    for (const CompanionNeed& need : report.companions) {
        if (need.flag.empty() || need.file.empty()) continue;
        if (!args.empty()) args += ' ';
        args += need.flag + ' ' + need.file;
    }
    return args;
}

void printArgsLine(std::ostream& out, const FileReport& report, bool withPath) {
    if (withPath) out << shownName(report.path) << ": ";
    out << generatorArgs(report) << '\n';
}

std::string mismatchWarning(const FileReport& report) {
    if (!whichmodel::formatMismatch(report)) return {};
    const std::string described = report.format == Format::pytorch ? "a PyTorch pickle"
                                  : report.format == Format::gguf  ? "a GGUF file"
                                                                   : "a safetensors file";
    return shownName(report.path) + ": the content looks like " + described +
           ", but the name ends in " + std::string(whichmodel::modelSuffixOf(report.path));
}
