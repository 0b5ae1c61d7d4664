// The command lines for sd-cli (and the detector's options), and the ComfyUI loaders, of a
// model file among the files of a scan.
#include "generator_args.h"

#include <algorithm>
#include <array>
#include <utility>

#include "describe.h"
#include "names.h"

using whichmodel::CompanionNeed;
using whichmodel::FileKind;
using whichmodel::FileReport;
using whichmodel::Library;
using whichmodel::Outcome;

namespace {

// Why a file that is read has no command of its own.
std::string notRunAlone(FileKind kind) {
    switch (kind) {
        case FileKind::LORA:
            return "a LoRA is applied to a model, not run alone (sd-cli: --lora-model-dir)";
        case FileKind::CONTROLNET:
            return "a ControlNet runs beside a model (sd-cli: --control-net)";
        case FileKind::EMBEDDING:
            return "an embedding is used in a model's prompt (sd-cli: --embd-dir)";
        case FileKind::VAE:
        case FileKind::TEXT_ENCODER:
        case FileKind::CLIP_VISION:
            return "a model's companion, not run alone: its model's command names it";
        default:
            return "not a model part whichmodel knows, so it has no command";
    }
}

// The reason a file gets no line at all, or empty when it may get one.
std::string noLine(const FileReport& report) {
    if (report.outcome == Outcome::incomplete) return "incomplete: " + report.detail;
    if (report.outcome != Outcome::read) return std::string(report.reason);
    if (!whichmodel::isDenoiser(report.kind.kind)) return notRunAlone(report.kind.kind);
    if (report.kind.kind == FileKind::DIFFUSION_MODEL && !report.family.family) {
        return "a diffusion model of a family whichmodel does not know: its companions are "
               "not known either";
    }
    return {};
}

// sd-cli's names for the samplers and schedulers the catalogue gives; empty where it has
// none (it then picks its own).
std::string_view sdCliSampler(std::string_view sampler) {
    constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kNames = {
        {{"euler", "euler"}, {"euler_a", "euler_a"}, {"dpmpp_2m", "dpm++2m"}}};
    for (const auto& [ours, theirs] : kNames) {
        if (ours == sampler) return theirs;
    }
    return {};
}

std::string_view sdCliScheduler(std::string_view scheduler) {
    constexpr std::array<std::string_view, 5> kNames = {"discrete", "karras", "exponential",
                                                        "sgm_uniform", "simple"};
    return std::find(kNames.begin(), kNames.end(), scheduler) != kNames.end() ? scheduler
                                                                              : std::string_view();
}

class Command {
  public:
    explicit Command(std::string_view program) : line_(program) {}
    void add(std::string_view option) {
        if (!line_.empty()) line_ += ' ';
        line_ += option;
    }
    void add(std::string_view option, std::string_view value) {
        add(option);
        line_ += ' ' + shellQuoted(value);
    }
    std::string text() && { return std::move(line_); }

  private:
    std::string line_;
};

std::string_view modelOption(FileKind kind) {
    return kind == FileKind::CHECKPOINT ? "-m" : "--diffusion-model";
}

GeneratorArgs sdCliArgs(const FileReport& report, const Library& library) {
    GeneratorArgs args;
    Command command("sd-cli");
    command.add(modelOption(report.kind.kind), report.path);
    for (const CompanionNeed& need : report.companions) {
        const std::vector<std::string> found = library.find(need);
        if (need.flag.empty()) {
            args.notes.push_back(need.component + " has no sd-cli option: it is left out");
            continue;
        }
        if (!found.empty()) {
            command.add(need.flag, found.front());
        } else if (!need.optional) {
            command.add(need.flag, need.file);
            args.notes.push_back(need.component + " is not in the scanned folders: " + need.file +
                                 ", its usual name, stands in the command");
        }
    }
    if (report.family.family) {
        const whichmodel::Settings& s = report.family.family->settings;
        if (s.frames) command.add("-M", "vid_gen");
        if (s.width && s.height) {
            command.add("-W", std::to_string(s.width));
            command.add("-H", std::to_string(s.height));
        }
        if (s.frames) command.add("--video-frames", std::to_string(s.frames));
        if (s.fps) command.add("--fps", std::to_string(s.fps));
        if (s.steps) command.add("--steps", std::to_string(s.steps));
        if (s.cfg) command.add("--cfg-scale", decimal(s.cfg));
        if (s.guidance) command.add("--guidance", decimal(s.guidance));
        if (const std::string_view sampler = sdCliSampler(s.sampler); !sampler.empty()) {
            command.add("--sampling-method", sampler);
        }
        if (const std::string_view scheduler = sdCliScheduler(s.scheduler); !scheduler.empty()) {
            command.add("--scheduler", scheduler);
        }
        if (s.shift) command.add("--flow-shift", decimal(s.shift));
    }
    args.line = std::move(command).text();
    return args;
}

// The detector's record: its companions by the record's own options and file names (where
// the scan has a file that the catalogue's companion of that role names, its path instead),
// and its settings.
GeneratorArgs detectorArgs(const FileReport& report, const Library& library) {
    GeneratorArgs args;
    const ModelDetectionResult& record = report.record;
    const auto& params = record.recommendedParams;
    const auto param = [&](const std::string& key) {
        const auto found = params.find(key);
        return found == params.end() ? std::string() : found->second;
    };
    // The role the catalogue gives the companion the record names: its Qwen2-VL is the text
    // encoder.
    const auto foundFor = [&](std::string role) {
        if (role == "qwen2vl") role = "text_encoder";
        for (const CompanionNeed& need : report.companions) {
            if (need.role != role) continue;
            const std::vector<std::string> found = library.find(need);
            if (!found.empty()) return found.front();
        }
        return std::string();
    };
    Command command("");
    command.add(modelOption(report.kind.kind), report.path);
    const auto companion = [&](const std::string& role, const std::string& option,
                               const std::string& file) {
        if (option.empty() || file.empty()) return;
        const std::string path = foundFor(role);
        command.add(option, path.empty() ? file : path);
        if (path.empty()) {
            args.notes.push_back(role + " is not in the scanned folders: " + file +
                                 ", the record's name for it, stands in the command");
        }
    };
    if (record.needsVae) companion("vae", param("vae_flag"), record.vaeFile);
    for (const auto& [key, value] : params) {
        if (!key.ends_with("_flag") || key == "vae_flag") continue;
        const std::string role = key.substr(0, key.size() - 5);
        companion(role, value, param(role + "_required"));
    }
    const std::pair<const char*, const char*> settings[] = {{"width", "-W"},
                                                            {"height", "-H"},
                                                            {"steps", "--steps"},
                                                            {"cfg_scale", "--cfg-scale"},
                                                            {"sampler", "--sampling-method"}};
    for (const auto& [key, option] : settings) {
        if (const std::string value = param(key); !value.empty()) command.add(option, value);
    }
    args.line = std::move(command).text();
    return args;
}

// ComfyUI's node for the text encoders of a family, by how many it takes.
std::string textEncoderLoader(const whichmodel::FamilyRow& family, std::size_t encoders) {
    const std::string type = family.comfyTextEncoderType.empty()
                                 ? std::string()
                                 : ", type " + std::string(family.comfyTextEncoderType);
    switch (encoders) {
        case 1:
            return "Load CLIP (CLIPLoader" + type + ")";
        case 2:
            return "DualCLIPLoader" + (type.empty() ? "" : " (" + type.substr(2) + ")");
        case 3:
            return "TripleCLIPLoader";
        default:
            return "QuadrupleCLIPLoader";
    }
}

// The loader for a file of `kind`, with `extra` inside its parentheses; GGUF files load
// through the ComfyUI-GGUF nodes.
std::string comfyLoader(FileKind kind, bool gguf, const std::string& extra = {}) {
    const auto node = [&](std::string_view name, std::string_view id) {
        return std::string(name) + " (" + std::string(id) + extra + ")";
    };
    switch (kind) {
        case FileKind::CHECKPOINT:
            return node("Load Checkpoint", "CheckpointLoaderSimple");
        case FileKind::DIFFUSION_MODEL:
            return gguf ? node("Unet Loader (GGUF)", "UnetLoaderGGUF, of ComfyUI-GGUF")
                        : node("Load Diffusion Model", "UNETLoader");
        case FileKind::LORA:
            return node("Load LoRA", "LoraLoader");
        case FileKind::VAE:
            return node("Load VAE", "VAELoader");
        case FileKind::TEXT_ENCODER:
            return gguf ? node("CLIPLoader (GGUF)", "CLIPLoaderGGUF, of ComfyUI-GGUF")
                        : node("Load CLIP", "CLIPLoader");
        case FileKind::CLIP_VISION:
            return node("Load CLIP Vision", "CLIPVisionLoader");
        case FileKind::CONTROLNET:
            return node("Load ControlNet Model", "ControlNetLoader");
        case FileKind::EMBEDDING:
            return "written in the prompt as embedding:NAME";
        case FileKind::UNKNOWN:
            break;
    }
    return {};
}

// The one type every family that takes the component gives its loader, or empty.
std::string_view sharedTextEncoderType(std::string_view component) {
    std::string_view shared;
    for (const whichmodel::FamilyRow* family : whichmodel::familiesUsing(component)) {
        if (family->comfyTextEncoderType.empty()) continue;
        if (!shared.empty() && shared != family->comfyTextEncoderType) return {};
        shared = family->comfyTextEncoderType;
    }
    return shared;
}

GeneratorArgs comfyArgs(const FileReport& report) {
    GeneratorArgs args;
    const FileKind kind = report.kind.kind;
    if (kind == FileKind::UNKNOWN) {
        args.reason = notRunAlone(kind);
        return args;
    }
    const bool gguf = report.format == whichmodel::Format::gguf;
    std::string type;
    if (kind == FileKind::TEXT_ENCODER && report.component.component) {
        type = sharedTextEncoderType(report.component.component->id);
        if (!type.empty()) type = ", type " + type;
    }
    std::string line =
        comfyLoader(kind, gguf, type) + " from " + std::string(whichmodel::comfyFolder(kind)) + "/";
    if (whichmodel::isDenoiser(kind) && report.family.family) {
        std::vector<std::string> encoders;
        for (const CompanionNeed& need : report.companions) {
            if (need.role == "vae") {
                line += "; Load VAE (VAELoader) for " + need.component + " from vae/";
            } else if (need.role == "vision") {
                line += "; Load CLIP Vision (CLIPVisionLoader) for " + need.component +
                        " from clip_vision/";
            } else {
                encoders.push_back(need.component);
            }
        }
        if (!encoders.empty()) {
            std::string names;
            for (std::size_t i = 0; i < encoders.size(); ++i) {
                names += (i == 0 ? "" : i + 1 == encoders.size() ? " and " : ", ") + encoders[i];
            }
            line += "; " + textEncoderLoader(*report.family.family, encoders.size()) + " for " +
                    names + " from text_encoders/";
        }
    }
    args.line = std::move(line);
    return args;
}

GeneratorArgs only(std::string reason) {
    GeneratorArgs args;
    args.reason = std::move(reason);
    return args;
}

}  // namespace

std::optional<Generator> generatorNamed(std::string_view name) {
    if (name == "sd-cli") return Generator::sd_cli;
    if (name == "detector") return Generator::detector;
    if (name == "comfyui") return Generator::comfyui;
    return std::nullopt;
}

GeneratorArgs generatorArgs(const FileReport& report, const Library& library, Generator generator) {
    if (generator == Generator::comfyui) {
        if (report.outcome == Outcome::incomplete) return only("incomplete: " + report.detail);
        if (report.outcome != Outcome::read) return only(std::string(report.reason));
        return comfyArgs(report);
    }
    if (std::string reason = noLine(report); !reason.empty()) return only(std::move(reason));
    return generator == Generator::sd_cli ? sdCliArgs(report, library)
                                          : detectorArgs(report, library);
}

std::string shellQuoted(std::string_view text) {
    const auto safe = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
    };
    if (!text.empty() && std::all_of(text.begin(), text.end(), safe)) return std::string(text);
    // Control bytes would act on a terminal the command is shown on: those names take the
    // $'...' form, which bash, zsh, ksh and POSIX.1-2024 shells read back byte for byte.
    if (std::string shown = shownName(text); shown != text) return shown;
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}
