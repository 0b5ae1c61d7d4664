#include "printers.h"

#include <algorithm>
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

std::string paramOr(const ModelDetectionResult& result, const std::string& key) {
    const auto found = result.recommendedParams.find(key);
    return found == result.recommendedParams.end() ? std::string() : found->second;
}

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

// The families a text encoder serves.
std::string encoderUse(const std::string& encoder) {
    if (encoder == "CLIP-L") return ", for Stable Diffusion 1.5, XL, 3 and Flux";
    if (encoder == "CLIP-G") return ", for Stable Diffusion XL and 3";
    if (encoder == "OpenCLIP-H") return ", for Stable Diffusion 2.1";
    if (encoder == "T5-XXL") return ", for Flux, Chroma and Stable Diffusion 3";
    if (encoder == "Qwen2.5-VL") return ", for the Qwen image models";
    return "";
}

// What the file is, in a few words.
std::string describeKind(const FileReport& report) {
    const FileKindResult& k = report.kind;
    switch (k.kind) {
        case FileKind::CHECKPOINT: {
            std::string inside;
            for (const auto& companion : k.includes)
                inside += (inside.empty() ? "" : ", ") + companion;
            return report.record.architectureName + " checkpoint (holds " + inside + ")";
        }
        case FileKind::DIFFUSION_MODEL:
            return report.record.architectureName + " diffusion model alone";
        case FileKind::LORA:
            return "LoRA for " + k.base;
        case FileKind::VAE:
            if (k.latentChannels == 4)
                return "VAE, 4 latent channels: for Stable Diffusion 1.5, 2.1 and XL";
            if (k.latentChannels == 16)
                return "VAE, 16 latent channels: for Flux and Stable Diffusion 3";
            return "VAE, " + std::to_string(k.latentChannels) + " latent channels";
        case FileKind::TEXT_ENCODER:
            return "text encoder: " + k.encoder + encoderUse(k.encoder);
        case FileKind::CONTROLNET:
            return "ControlNet for " + k.base;
        case FileKind::EMBEDDING:
            return "embedding (textual inversion) for " + k.base;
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
        default:
            return "Unrecognised";
    }
}

// A denoiser's lines below its kind: each companion it needs with the flag that takes it,
// then the generation settings.
std::vector<std::pair<std::string, std::string>> companionLines(const FileReport& report) {
    std::vector<std::pair<std::string, std::string>> lines;
    if (!whichmodel::isDenoiser(report.kind.kind)) return lines;
    if (report.kind.kind == FileKind::DIFFUSION_MODEL) {
        lines.emplace_back("Load", "as a diffusion model, not as a checkpoint");
    }
    for (const CompanionNeed& need : report.companions) {
        lines.emplace_back(
            need.role == "vae" ? "VAE" : need.role,
            need.file + " (" + (need.optional ? "optional, " : "") + need.flag + ")");
    }
    const ModelDetectionResult& r = report.record;
    const std::string width = paramOr(r, "width");
    if (!width.empty()) {
        lines.emplace_back("Generate", width + " × " + paramOr(r, "height") + ", CFG " +
                                           paramOr(r, "cfg_scale") + ", " + paramOr(r, "steps") +
                                           " steps, sampler " + paramOr(r, "sampler"));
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

nlohmann::ordered_json kindDetail(const FileKindResult& kind) {
    nlohmann::ordered_json detail = nlohmann::ordered_json::object();
    switch (kind.kind) {
        case FileKind::LORA:
        case FileKind::CONTROLNET:
        case FileKind::EMBEDDING:
            detail["base"] = kind.base;
            break;
        case FileKind::VAE:
            detail["latentChannels"] = kind.latentChannels;
            break;
        case FileKind::TEXT_ENCODER:
            detail["encoder"] = kind.encoder;
            break;
        case FileKind::CHECKPOINT:
            detail["includes"] = kind.includes;
            break;
        default:
            break;
    }
    return detail;
}

}  // namespace

void TextPrinter::print(const FileReport& report) {
    const Style style{colour_};
    out_ << style.bold(shownName(report.path)) << '\n';
    // What the file is, or why there is no answer: red unless it is a known kind.
    const bool read = report.outcome == Outcome::read;
    const bool good = whichmodel::recognised(report);
    const std::vector<std::string> answer =
        wrapped(read ? describeKind(report) : std::string(report.reason), 2, 4);
    for (std::size_t i = 0; i < answer.size(); ++i) {
        out_ << (i ? "    " : "  ") << (good ? style.good(answer[i]) : style.bad(answer[i]))
             << '\n';
    }
    if (!read) {
        out_ << '\n';
        ++others_[tallyLabel(report)];
        return;
    }
    if (whichmodel::isDenoiser(report.kind.kind)) {
        ++families_[report.record.architecture];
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
    for (const auto& [architecture, count] : families_) {
        out_ << ModelDetector::getArchitectureName(architecture) << ": " << plural(count) << '\n';
    }
    for (const auto& [label, count] : others_) out_ << label << ": " << plural(count) << '\n';
}

void printJsonLine(std::ostream& out, const FileReport& report, bool tensors) {
    const ModelDetectionResult& r = report.record;
    nlohmann::ordered_json line;
    line["path"] = report.path;
    // A name that is not UTF-8 comes out with U+FFFD in "path"; its bytes let it be opened.
    if (!isValidUtf8(report.path)) line["pathBytes"] = base64(report.path);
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
    line["tensorCount"] = report.tensorCount;
    if (tensors) line["tensorNames"] = r.tensorNames;
    line["kind"] = whichmodel::fileKindName(report.kind.kind);
    line["kindDetail"] = kindDetail(report.kind);
    // Metadata may hold any bytes; invalid UTF-8 is written as U+FFFD.
    out << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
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
