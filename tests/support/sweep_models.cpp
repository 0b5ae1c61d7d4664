#include "sweep_models.h"

#include <stdexcept>

#include "fixture_writer.h"
#include "model_layouts.h"

namespace fixture {

namespace {

Layout withMetadata(Layout layout, std::map<std::string, std::string> metadata) {
    layout.metadata = std::move(metadata);
    return layout;
}

std::string gguf(const Layout& layout, const std::string& architecture, std::uint32_t type,
                 std::uint32_t fileType) {
    return ggufHeader(ggufFromLayout(layout, architecture, type, fileType));
}

}  // namespace

const std::vector<std::string>& sweepModelPaths() {
    static const std::vector<std::string> paths = {
        "checkpoints/v1-5-pruned-emaonly.safetensors",
        "checkpoints/sd_15_base.safetensors",
        "checkpoints/sd_xl_base_1.0_0.9vae.safetensors",
        "checkpoints/sd_xl_refiner_1.0_0.9vae.safetensors",
        "checkpoints/juggernautXL_v8Rundiffusion.safetensors",
        "checkpoints/realDream_sdxl6.safetensors",
        "checkpoints/chroma-unlocked-v40-detail-calibrated-Q4_0.gguf",
        "checkpoints/flux1-kontext-dev-Q5_K_S.gguf",
        "checkpoints/quillmoraXLFluxPony_v20PonyDMD.safetensors",
        "diffusion_models/Qwen-Image-Edit-2509-Q3_K_S.gguf",
        "diffusion_models/Qwen-Image-Pruning-13b-Q4_0.gguf",
        "diffusion_models/qwen-image-Q2_K.gguf",
    };
    return paths;
}

std::string sweepModelBytes(const std::string& relativePath) {
    const std::string name = std::filesystem::path(relativePath).filename().string();
    if (name == "v1-5-pruned-emaonly.safetensors") {
        return safetensorsHeader(sd15Checkpoint());
    }
    if (name == "sd_15_base.safetensors") {
        return safetensorsHeader(withMetadata(sd15Checkpoint(), {{"format", "pt"}}));
    }
    if (name == "sd_xl_base_1.0_0.9vae.safetensors") {
        return safetensorsHeader(withMetadata(
            sdxlBaseCheckpoint(), {{"modelspec.architecture", "stable-diffusion-xl-v1-base"},
                                   {"modelspec.implementation", "sgm"},
                                   {"modelspec.resolution", "1024x1024"},
                                   {"modelspec.sai_model_spec", "1.0.0"},
                                   {"modelspec.title", "Stable Diffusion XL 1.0 Base"}}));
    }
    if (name == "sd_xl_refiner_1.0_0.9vae.safetensors") {
        return safetensorsHeader(withMetadata(
            sdxlRefinerCheckpoint(), {{"modelspec.architecture", "stable-diffusion-xl-v1-refiner"},
                                      {"modelspec.implementation", "sgm"},
                                      {"modelspec.resolution", "1024x1024"},
                                      {"modelspec.sai_model_spec", "1.0.0"},
                                      {"modelspec.title", "Stable Diffusion XL 1.0 Refiner"}}));
    }
    if (name == "juggernautXL_v8Rundiffusion.safetensors") {
        return safetensorsHeader(sdxlBaseCheckpoint());
    }
    if (name == "realDream_sdxl6.safetensors") {
        return safetensorsHeader(withMetadata(sdxlBaseCheckpoint(), {{"format", "pt"}}));
    }
    if (name == "chroma-unlocked-v40-detail-calibrated-Q4_0.gguf") {
        return gguf(chroma(), "flux", kGgmlQ4_0, 2);
    }
    if (name == "flux1-kontext-dev-Q5_K_S.gguf") {
        return gguf(fluxDev(), "flux", kGgmlQ5_K, 16);
    }
    if (name == "quillmoraXLFluxPony_v20PonyDMD.safetensors") {
        return safetensorsHeader(fluxDevCheckpoint());
    }
    if (name == "Qwen-Image-Edit-2509-Q3_K_S.gguf") {
        return gguf(qwenImage(60), "qwen_image", kGgmlQ3_K, 11);
    }
    if (name == "Qwen-Image-Pruning-13b-Q4_0.gguf") {
        return gguf(qwenImage(40), "qwen_image", kGgmlQ4_0, 2);
    }
    if (name == "qwen-image-Q2_K.gguf") {
        return gguf(qwenImage(60), "qwen_image", kGgmlQ2_K, 10);
    }
    throw std::invalid_argument("no stand-in for " + relativePath);
}

void writeSweepModel(const std::filesystem::path& root, const std::string& relativePath) {
    writeFile(root / relativePath, sweepModelBytes(relativePath));
}

}  // namespace fixture
