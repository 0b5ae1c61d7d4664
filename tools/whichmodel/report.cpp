/*
 * Turns examined files into one of three outputs: a text report, JSON Lines or generator
 * arguments. The text report asks unreadableReason() first, and a file that gets a reason shows
 * only that, without family or companions. Companions come from recommendedParams by a naming rule
 * that companionLines() and generatorArgs() share: a key ending in "_required" holds a file, and
 * the same stem with "_flag" holds the option that takes it. A change to that rule has to reach
 * both functions.
 */
#include "report.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

namespace {

constexpr std::string_view kRequired = "_required";

// The size test must come first: with a text shorter than the suffix, the unsigned subtraction
// would wrap round and compare() would throw.
bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A missing key gives an empty string, which callers take as "no value", and the lookup adds
// nothing to the map.
std::string paramOr(const ModelDetectionResult& result, const std::string& key) {
    const auto found = result.recommendedParams.find(key);
    return found == result.recommendedParams.end() ? std::string() : found->second;
}

struct Style {
    bool on;
    // Each wrap ends with a full reset, so styles do not nest: text after an inner wrap would lose
    // the outer style.
    std::string wrap(const std::string& text, const char* code) const {
        return on ? std::string("\x1b[") + code + "m" + text + "\x1b[0m" : text;
    }
    std::string bold(const std::string& text) const { return wrap(text, "1"); }
    std::string good(const std::string& text) const { return wrap(text, "32"); }
    std::string bad(const std::string& text) const { return wrap(text, "31"); }
};

// The companion lines of a block: label, file, and the flag that takes it.
std::vector<std::pair<std::string, std::string>> companionLines(const ModelDetectionResult& r) {
    std::vector<std::pair<std::string, std::string>> lines;
    if (r.needsVae && !r.vaeFile.empty()) {
        const std::string flag = paramOr(r, "vae_flag");
        lines.emplace_back("VAE",
                           r.vaeFile + " (" + (r.vaeOptional ? "optional, " : "") + flag + ")");
    }
    for (const auto& [key, file] : r.recommendedParams) {
        if (!endsWith(key, kRequired)) continue;
        // "clip_l_required" has 15 characters; without the 9 of the suffix it leaves "clip_l",
        // which is the label here and gives the key "clip_l_flag".
        const std::string name = key.substr(0, key.size() - kRequired.size());
        lines.emplace_back(name, file + " (" + paramOr(r, name + "_flag") + ")");
    }
    // The width stands for the whole group of settings: without it there is no line, and with it
    // any other missing setting prints as nothing.
    const std::string width = paramOr(r, "width");
    if (!width.empty()) {
        lines.emplace_back("Generate", width + " × " + paramOr(r, "height") + ", CFG " +
                                           paramOr(r, "cfg_scale") + ", " + paramOr(r, "steps") +
                                           " steps, sampler " + paramOr(r, "sampler"));
    }
    return lines;
}

std::string plural(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

}  // namespace

bool recognised(const ModelDetectionResult& result) {
    return result.architecture != ModelArchitecture::UNKNOWN;
}

std::string unreadableReason(const ExaminedFile& file) {
    // The order of the tests decides: a name from the detector wins, then the "note" and "format"
    // pair in the metadata, and only then the file's ending, which is compared with case.
    if (!file.result.architectureName.empty()) return {};
    if (file.result.metadata.count("note") && file.result.metadata.count("format")) {
        return "detection not supported for .ckpt/.pt files";
    }
    if (endsWith(file.path, ".safetensors")) return "not a readable safetensors header";
    if (endsWith(file.path, ".gguf")) return "not a readable GGUF header";
    return "not a model file (.safetensors, .gguf, .ckpt or .pt)";
}

std::string generatorArgs(const ModelDetectionResult& result) {
    std::string args;
    auto add = [&](const std::string& flag, const std::string& file) {
        // A pair goes in whole or not at all, so a flag does not appear without its file, nor a
        // file without its flag.
        if (flag.empty() || file.empty()) return;
        if (!args.empty()) args += ' ';
        args += flag + ' ' + file;
    };
    if (result.needsVae) add(paramOr(result, "vae_flag"), result.vaeFile);
    for (const auto& [key, file] : result.recommendedParams) {
        if (endsWith(key, kRequired)) {
            add(paramOr(result, key.substr(0, key.size() - kRequired.size()) + "_flag"), file);
        }
    }
    return args;
}

void printText(std::ostream& out, const std::vector<ExaminedFile>& files, bool colour) {
    const Style style{colour};
    // Both maps are sorted, which fixes the order of the totals: families by enum value, failures
    // by label.
    std::map<ModelArchitecture, std::size_t> families;
    std::map<std::string, std::size_t> failures;
    for (const ExaminedFile& file : files) {
        out << style.bold(file.path) << '\n';
        const std::string reason = unreadableReason(file);
        if (!reason.empty()) {
            out << "  " << style.bad(reason) << "\n\n";
            // The label hangs on the opening words of the reason, so rewording that text in
            // unreadableReason() would move these files to "Unreadable".
            ++failures[reason.starts_with("detection not supported") ? "Not supported"
                                                                     : "Unreadable"];
            continue;
        }
        const ModelDetectionResult& r = file.result;
        // Files of an unknown family are counted here too, under UNKNOWN.
        ++families[r.architecture];
        out << "  "
            << (recognised(r) ? style.good(r.architectureName) : style.bad("Unknown family"))
            << '\n';
        const auto lines = companionLines(r);
        std::size_t labelWidth = 0;
        for (const auto& line : lines) labelWidth = std::max(labelWidth, line.first.size());
        for (const auto& [label, text] : lines) {
            // With labels "VAE" and "Generate" the width is 8, so "VAE:" is followed by 6 spaces
            // and "Generate:" by 1, and the texts line up.
            out << "  " << label << ':' << std::string(labelWidth - label.size() + 1, ' ') << text
                << '\n';
        }
        out << '\n';
    }
    for (const auto& [architecture, count] : families) {
        out << ModelDetector::getArchitectureName(architecture) << ": " << plural(count) << '\n';
    }
    for (const auto& [kind, count] : failures) out << kind << ": " << plural(count) << '\n';
}

void printJsonLines(std::ostream& out, const std::vector<ExaminedFile>& files, bool tensors) {
    for (const ExaminedFile& file : files) {
        const ModelDetectionResult& r = file.result;
        // The ordered type writes members in the order they are set below; the plain json type
        // would sort them by name.
        nlohmann::ordered_json line;
        line["path"] = file.path;
        line["architecture"] = static_cast<std::int32_t>(r.architecture);
        line["architectureName"] = r.architectureName;
        line["textEncoderDim"] = r.textEncoderDim;
        line["unetDim"] = r.unetDim;
        line["isXL"] = r.isXL;
        line["needsVae"] = r.needsVae;
        line["vaeFile"] = r.vaeFile;
        line["vaeOptional"] = r.vaeOptional;
        line["recommendedParams"] = r.recommendedParams;
        line["metadata"] = r.metadata;
        line["tensorCount"] = r.tensorNames.size();
        if (tensors) line["tensorNames"] = r.tensorNames;
        // Metadata may hold any bytes; invalid UTF-8 is written as U+FFFD.
        out << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    }
}

void printArgs(std::ostream& out, const std::vector<ExaminedFile>& files) {
    // One file: the fragment alone, ready to paste; several: each after its path.
    for (const ExaminedFile& file : files) {
        if (files.size() > 1) out << file.path << ": ";
        // A file without companions still gets its line, empty or with the path alone, so output
        // lines match input files one to one.
        out << generatorArgs(file.result) << '\n';
    }
}
