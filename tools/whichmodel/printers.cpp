#include "report.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

namespace {

constexpr std::string_view kRequired = "_required";

bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string paramOr(const ModelDetectionResult& result, const std::string& key) {
    const auto found = result.recommendedParams.find(key);
    return found == result.recommendedParams.end() ? std::string() : found->second;
}

struct Style {
    bool on;
    std::string wrap(const std::string& text, const char* code) const {
        return on ? std::string("\x1b[") + code + "m" + text + "\x1b[0m" : text;
    }
    std::string bold(const std::string& text) const { return wrap(text, "1"); }
    std::string good(const std::string& text) const { return wrap(text, "32"); }
    std::string bad(const std::string& text) const { return wrap(text, "31"); }
};

bool isDenoiser(const FileKindResult& kind) {
    return kind.kind == FileKind::CHECKPOINT || kind.kind == FileKind::DIFFUSION_MODEL;
}

bool holds(const FileKindResult& kind, const std::string& companion) {
    return std::find(kind.includes.begin(), kind.includes.end(), companion) != kind.includes.end();
}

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
std::string describeKind(const ExaminedFile& file) {
    const FileKindResult& k = file.kind;
    switch (k.kind) {
        case FileKind::CHECKPOINT: {
            std::string inside;
            for (const auto& companion : k.includes)
                inside += (inside.empty() ? "" : ", ") + companion;
            return file.result.architectureName + " checkpoint (holds " + inside + ")";
        }
        case FileKind::DIFFUSION_MODEL:
            return file.result.architectureName +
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

// The summary line a file is counted under.
std::string summaryLabel(const ExaminedFile& file) {
    switch (file.kind.kind) {
        case FileKind::CHECKPOINT:
        case FileKind::DIFFUSION_MODEL:
            return file.result.architectureName;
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
        case FileKind::UNKNOWN:
            break;
    }
    return "Unrecognised";
}

// The companion lines of a denoiser's block, without what it holds: label, file, and the
// flag that takes it; then the generation settings.
std::vector<std::pair<std::string, std::string>> companionLines(const ExaminedFile& file) {
    const ModelDetectionResult& r = file.result;
    std::vector<std::pair<std::string, std::string>> lines;
    if (!isDenoiser(file.kind)) return lines;
    if (r.needsVae && !r.vaeFile.empty() && !holds(file.kind, "vae")) {
        const std::string flag = paramOr(r, "vae_flag");
        lines.emplace_back("VAE",
                           r.vaeFile + " (" + (r.vaeOptional ? "optional, " : "") + flag + ")");
    }
    for (const auto& [key, companion] : r.recommendedParams) {
        if (!endsWith(key, kRequired)) continue;
        const std::string name = key.substr(0, key.size() - kRequired.size());
        if (holds(file.kind, name)) continue;
        lines.emplace_back(name, companion + " (" + paramOr(r, name + "_flag") + ")");
    }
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

bool recognised(const ExaminedFile& file) { return file.kind.kind != FileKind::UNKNOWN; }

std::string unreadableReason(const ExaminedFile& file) {
    if (!file.result.architectureName.empty()) return {};
    if (file.result.metadata.count("note") && file.result.metadata.count("format")) {
        return "detection not supported for .ckpt/.pt files";
    }
    if (endsWith(file.path, ".safetensors")) return "not a readable safetensors header";
    if (endsWith(file.path, ".gguf")) return "not a readable GGUF header";
    return "not a model file (.safetensors, .gguf, .ckpt or .pt)";
}

std::string generatorArgs(const ExaminedFile& file) {
    const ModelDetectionResult& result = file.result;
    std::string args;
    if (!isDenoiser(file.kind)) return args;
    auto add = [&](const std::string& flag, const std::string& companion) {
        if (flag.empty() || companion.empty()) return;
        if (!args.empty()) args += ' ';
        args += flag + ' ' + companion;
    };
    if (result.needsVae && !holds(file.kind, "vae"))
        add(paramOr(result, "vae_flag"), result.vaeFile);
    for (const auto& [key, companion] : result.recommendedParams) {
        if (!endsWith(key, kRequired)) continue;
        const std::string name = key.substr(0, key.size() - kRequired.size());
        if (!holds(file.kind, name)) add(paramOr(result, name + "_flag"), companion);
    }
    return args;
}

void printText(std::ostream& out, const std::vector<ExaminedFile>& files, bool colour) {
    const Style style{colour};
    // Denoisers by family, in the family order; then the other kinds and the failures.
    std::map<ModelArchitecture, std::size_t> families;
    std::map<std::string, std::size_t> others;
    for (const ExaminedFile& file : files) {
        out << style.bold(file.path) << '\n';
        const std::string reason = unreadableReason(file);
        if (!reason.empty()) {
            out << "  " << style.bad(reason) << "\n\n";
            ++others[reason.starts_with("detection not supported") ? "Not supported"
                                                                   : "Unreadable"];
            continue;
        }
        out << "  "
            << (recognised(file) ? style.good(describeKind(file)) : style.bad(describeKind(file)))
            << '\n';
        if (isDenoiser(file.kind)) {
            ++families[file.result.architecture];
        } else {
            ++others[summaryLabel(file)];
        }
        const auto lines = companionLines(file);
        std::size_t labelWidth = 0;
        for (const auto& line : lines) labelWidth = std::max(labelWidth, line.first.size());
        for (const auto& [label, text] : lines) {
            out << "  " << label << ':' << std::string(labelWidth - label.size() + 1, ' ') << text
                << '\n';
        }
        out << '\n';
    }
    for (const auto& [architecture, count] : families) {
        out << ModelDetector::getArchitectureName(architecture) << ": " << plural(count) << '\n';
    }
    for (const auto& [label, count] : others) out << label << ": " << plural(count) << '\n';
}

void printJsonLines(std::ostream& out, const std::vector<ExaminedFile>& files, bool tensors) {
    for (const ExaminedFile& file : files) {
        const ModelDetectionResult& r = file.result;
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
        line["tensorCount"] = file.tensorCount;
        if (tensors) line["tensorNames"] = r.tensorNames;
        line["kind"] = whichmodel::fileKindName(file.kind.kind);
        nlohmann::ordered_json detail = nlohmann::ordered_json::object();
        switch (file.kind.kind) {
            case FileKind::LORA:
            case FileKind::CONTROLNET:
            case FileKind::EMBEDDING:
                detail["base"] = file.kind.base;
                break;
            case FileKind::VAE:
                detail["latentChannels"] = file.kind.latentChannels;
                break;
            case FileKind::TEXT_ENCODER:
                detail["encoder"] = file.kind.encoder;
                break;
            case FileKind::CHECKPOINT:
                detail["includes"] = file.kind.includes;
                break;
            default:
                break;
        }
        line["kindDetail"] = std::move(detail);
        // Metadata may hold any bytes; invalid UTF-8 is written as U+FFFD.
        out << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    }
}

void printArgs(std::ostream& out, const std::vector<ExaminedFile>& files) {
    // One file: the fragment alone, ready to paste; several: each after its path.
    for (const ExaminedFile& file : files) {
        if (files.size() > 1) out << file.path << ": ";
        out << generatorArgs(file) << '\n';
    }
}
