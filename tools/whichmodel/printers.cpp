#include "printers.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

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
            return report.record.architectureName +
                   " diffusion model alone (load it as a diffusion model, not as a checkpoint)";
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
    out_ << style.bold(report.path) << '\n';
    if (report.outcome != Outcome::read) {
        out_ << "  " << style.bad(report.reason) << "\n\n";
        ++others_[tallyLabel(report)];
        return;
    }
    const std::string kind = describeKind(report);
    out_ << "  " << (whichmodel::recognised(report) ? style.good(kind) : style.bad(kind)) << '\n';
    if (whichmodel::isDenoiser(report.kind.kind)) {
        ++families_[report.record.architecture];
    } else {
        ++others_[tallyLabel(report)];
    }
    const auto lines = companionLines(report);
    std::size_t labelWidth = 0;
    for (const auto& line : lines) labelWidth = std::max(labelWidth, line.first.size());
    for (const auto& [label, text] : lines) {
        out_ << "  " << label << ':' << std::string(labelWidth - label.size() + 1, ' ') << text
             << '\n';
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
    if (withPath) out << report.path << ": ";
    out << generatorArgs(report) << '\n';
}

std::string mismatchWarning(const FileReport& report) {
    if (!whichmodel::formatMismatch(report)) return {};
    const std::string described = report.format == Format::pytorch ? "a PyTorch pickle"
                                  : report.format == Format::gguf  ? "a GGUF file"
                                                                   : "a safetensors file";
    return report.path + ": the content looks like " + described + ", but the name ends in " +
           std::string(whichmodel::modelSuffixOf(report.path));
}
