// Where ComfyUI and Forge look for each kind of model file, and where a file sits among them.
#include "library/model_folders.h"

#include <whichmodel/library.h>

#include <algorithm>
#include <array>

namespace whichmodel::detail {

namespace {

// ComfyUI's folder_paths.py names (models/checkpoints, ...; unet and clip are its older names
// for diffusion_models and text_encoders); Forge's from its models/ folder. The first row of a
// generator for a kind is where that kind goes. Forge's VAE, ControlNet and embeddings folders
// are ComfyUI's names in another letter case, so the ComfyUI rows find them.
constexpr std::array kFolders = {
    ModelFolder{"checkpoints", "ComfyUI", FileKind::CHECKPOINT},
    ModelFolder{"diffusion_models", "ComfyUI", FileKind::DIFFUSION_MODEL},
    ModelFolder{"unet", "ComfyUI", FileKind::DIFFUSION_MODEL},
    ModelFolder{"loras", "ComfyUI", FileKind::LORA},
    ModelFolder{"vae", "ComfyUI", FileKind::VAE},
    ModelFolder{"text_encoders", "ComfyUI", FileKind::TEXT_ENCODER},
    ModelFolder{"clip", "ComfyUI", FileKind::TEXT_ENCODER},
    ModelFolder{"clip_vision", "ComfyUI", FileKind::CLIP_VISION},
    ModelFolder{"controlnet", "ComfyUI", FileKind::CONTROLNET},
    ModelFolder{"embeddings", "ComfyUI", FileKind::EMBEDDING},
    // Forge loads a diffusion model alone from the same folder as a checkpoint.
    ModelFolder{"Stable-diffusion", "Forge", FileKind::CHECKPOINT, FileKind::DIFFUSION_MODEL},
    ModelFolder{"Lora", "Forge", FileKind::LORA},
    ModelFolder{"LyCORIS", "Forge", FileKind::LORA},
    ModelFolder{"text_encoder", "Forge", FileKind::TEXT_ENCODER},
    ModelFolder{"VAE", "Forge", FileKind::VAE},
    ModelFolder{"ControlNet", "Forge", FileKind::CONTROLNET},
};

bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

FolderOnPath nearestModelFolder(std::string_view path) {
    std::size_t end = path.rfind('/');
    while (end != std::string_view::npos && end > 0) {
        const std::size_t start = path.rfind('/', end - 1);
        const std::size_t from = start == std::string_view::npos ? 0 : start + 1;
        const std::string_view name = path.substr(from, end - from);
        // The generator's own spelling first: "VAE" is Forge's, "vae" ComfyUI's.
        for (const ModelFolder& folder : kFolders) {
            if (folder.name == name) return {&folder, name};
        }
        for (const ModelFolder& folder : kFolders) {
            if (sameName(folder.name, name)) return {&folder, name};
        }
        if (start == std::string_view::npos) break;
        end = start;
    }
    return {};
}

const ModelFolder* folderFor(std::string_view generator, FileKind kind) {
    for (const ModelFolder& folder : kFolders) {
        if (folder.generator == generator && folder.kind == kind) return &folder;
    }
    return nullptr;
}

}  // namespace whichmodel::detail

namespace whichmodel {

std::optional<Placement> misplacement(std::string_view path, FileKind kind) {
    const auto [folder, spelled] = detail::nearestModelFolder(path);
    if (!folder || kind == FileKind::UNKNOWN || detail::loads(*folder, kind)) return std::nullopt;
    const detail::ModelFolder* expected = detail::folderFor(folder->generator, kind);
    if (!expected) return std::nullopt;
    return Placement{std::string(spelled), std::string(expected->name), folder->generator};
}

std::string_view comfyFolder(FileKind kind) {
    const detail::ModelFolder* folder = detail::folderFor("ComfyUI", kind);
    return folder ? folder->name : std::string_view();
}

}  // namespace whichmodel
