// What kind of file a header describes, beside the family of the model it belongs to: a whole
// checkpoint, a diffusion model alone, a LoRA, a VAE, a text encoder, a ControlNet or an
// embedding.
#pragma once

#include <whichmodel/model_detector.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace whichmodel {

enum class FileKind {
    UNKNOWN,
    CHECKPOINT,       // a denoiser with its VAE or text encoders inside
    DIFFUSION_MODEL,  // a denoiser alone: the generator needs every companion beside it
    LORA,
    VAE,
    TEXT_ENCODER,
    CONTROLNET,
    EMBEDDING,
    CLIP_VISION,  // a vision encoder (image-to-video models take one)
};

struct FileKindResult {
    FileKind kind = FileKind::UNKNOWN;
    // LoRA, ControlNet, embedding: display name of the base family, or "Unknown".
    std::string base;
    std::int32_t latentChannels = 0;  // VAE: 4 for the SD 1.x/2.x/XL family, 16 for Flux and SD 3
    std::string encoder;              // text encoder: "CLIP-L", "CLIP-G", "OpenCLIP-H", "T5-XXL",
                                      // "Qwen2.5-VL" or "Unknown"
    // Checkpoint: the companions already inside, of "vae", "clip_l", "clip_g", "openclip_h",
    // "t5xxl", in that order.
    std::vector<std::string> includes;

    bool operator==(const FileKindResult&) const = default;
};

// "checkpoint", "diffusion_model", "lora", "vae", "text_encoder", "controlnet", "embedding",
// "clip_vision" or "unknown".
std::string_view fileKindName(FileKind kind);

// Checkpoints and diffusion models: the files that take companions.
inline bool isDenoiser(FileKind kind) {
    return kind == FileKind::CHECKPOINT || kind == FileKind::DIFFUSION_MODEL;
}

}  // namespace whichmodel
