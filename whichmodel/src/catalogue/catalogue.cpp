// The family tables joined, and the component table.
#include <algorithm>
#include <array>
#include <vector>

#include "rows.h"

namespace whichmodel {

namespace {

// Component names, and the option stable-diffusion.cpp's sd-cli takes each with.
constexpr std::array kComponents = {
    // VAEs.
    ComponentRow{"sd_vae", "Stable Diffusion VAE (4 channels)", "--vae"},
    ComponentRow{"flux_ae", "Flux.1 autoencoder (16 channels)", "--vae"},
    ComponentRow{"sd3_vae", "Stable Diffusion 3 VAE (16 channels)", "--vae"},
    ComponentRow{"flux2_vae", "Flux.2 VAE (32 channels)", "--vae"},
    ComponentRow{"wan21_vae", "Wan 2.1 VAE (16 channels)", "--vae"},
    ComponentRow{"wan22_vae", "Wan 2.2 VAE (48 channels)", "--vae"},
    ComponentRow{"qwen_image_vae", "Qwen-Image VAE (16 channels)", "--vae"},
    ComponentRow{"hunyuan_video_vae", "HunyuanVideo VAE (16 channels)", "--vae"},
    ComponentRow{"ltx_video_vae", "LTX-Video VAE (128 channels)", "--vae"},
    ComponentRow{"mochi_vae", "Mochi VAE (12 channels)", "--vae"},
    ComponentRow{"cascade_stage_b", "Stable Cascade stages B and A", ""},
    // Text encoders.
    ComponentRow{"clip_l", "CLIP-L", "--clip_l"},
    ComponentRow{"clip_g", "CLIP-G (OpenCLIP bigG)", "--clip_g"},
    ComponentRow{"openclip_h", "OpenCLIP-H", ""},
    ComponentRow{"t5xxl", "T5-XXL", "--t5xxl"},
    ComponentRow{"umt5_xxl", "UMT5-XXL", "--t5xxl"},
    ComponentRow{"pile_t5_xl", "Pile T5-XL", "--t5xxl"},
    ComponentRow{"qwen25_vl_7b", "Qwen2.5-VL 7B", "--llm"},
    ComponentRow{"qwen3_4b", "Qwen3 4B", "--llm"},
    ComponentRow{"qwen3_8b", "Qwen3 8B", "--llm"},
    ComponentRow{"mistral_small_flux2", "Mistral Small 3.1 (Flux.2's text encoder)", "--llm"},
    ComponentRow{"llama31_8b", "Llama 3.1 8B", "--llm"},
    ComponentRow{"gemma2_2b", "Gemma 2 2B", "--llm"},
    ComponentRow{"llava_llama3_8b", "LLaVA Llama 3 8B", "--llm"},
    ComponentRow{"chatglm3_6b", "ChatGLM3 6B", ""},
    // Vision.
    ComponentRow{"clip_vision_h", "CLIP vision ViT-H", "--clip_vision"},
};

const std::vector<FamilyRow>& joined() {
    static const std::vector<FamilyRow> all = [] {
        std::vector<FamilyRow> rows;
        for (const auto group :
             {rows::stableDiffusion(), rows::flux(), rows::otherImage(), rows::video()}) {
            rows.insert(rows.end(), group.begin(), group.end());
        }
        return rows;
    }();
    return all;
}

}  // namespace

std::span<const FamilyRow> familyRows() { return joined(); }

std::span<const ComponentRow> componentRows() { return kComponents; }

const FamilyRow* findFamilyRow(std::string_view id) {
    const auto& rows = joined();
    const auto found =
        std::find_if(rows.begin(), rows.end(), [&](const FamilyRow& r) { return r.id == id; });
    return found == rows.end() ? nullptr : &*found;
}

const ComponentRow* findComponentRow(std::string_view id) {
    const auto found = std::find_if(kComponents.begin(), kComponents.end(),
                                    [&](const ComponentRow& c) { return c.id == id; });
    return found == kComponents.end() ? nullptr : &*found;
}

}  // namespace whichmodel
