#include "classifier_reference.h"

#include <algorithm>
#include <string_view>

namespace fixture {

namespace {

bool contains(std::string_view text, std::string_view pattern) {
    return text.find(pattern) != std::string_view::npos;
}

bool anyName(const TensorShapeMap& shapes, std::string_view pattern) {
    return std::any_of(shapes.begin(), shapes.end(),
                       [&](const auto& entry) { return contains(entry.first, pattern); });
}

const std::string* value(const MetadataMap& metadata, const std::string& key) {
    const auto found = metadata.find(key);
    return found == metadata.end() ? nullptr : &found->second;
}

std::int32_t low32(std::int64_t dimension) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(dimension));
}

}  // namespace

ModelArchitecture referenceAnalyzeArchitecture(const TensorShapeMap& shapes,
                                               const MetadataMap& metadata,
                                               const std::string& fileName) {
    using enum ModelArchitecture;
    if (const std::string* tag = value(metadata, "modelspec.architecture")) {
        if (contains(*tag, "stable-diffusion-xl")) {
            return contains(*tag, "refiner") ? SDXL_REFINER : SDXL_BASE;
        }
        if (contains(*tag, "stable-diffusion-v2")) return SD_2_1;
        if (contains(*tag, "stable-diffusion-v1")) return SD_1_5;
    }

    if (anyName(shapes, "double_blocks") || anyName(shapes, "single_blocks")) {
        std::string lower = fileName;
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        if (contains(lower, "chroma") || anyName(shapes, "distilled_guidance_layer")) {
            return FLUX_CHROMA;
        }
        if (const std::string* steps = value(metadata, "diffusion_steps");
            steps && contains(*steps, "4")) {
            return FLUX_SCHNELL;
        }
        if (anyName(shapes, "time_in.") && !anyName(shapes, "guidance_in.")) return FLUX_SCHNELL;
        return FLUX_DEV;
    }

    if (anyName(shapes, "joint_blocks")) return SD_3;

    if (anyName(shapes, "conditioner") || anyName(shapes, "text_encoder_2") ||
        anyName(shapes, "cond_stage_model.1")) {
        if (anyName(shapes, "refiner")) return SDXL_REFINER;
        if (anyName(shapes, "conditioner.embedders.0.model.") &&
            !anyName(shapes, "conditioner.embedders.1.") && !anyName(shapes, "denoiser.sigmas")) {
            return SDXL_REFINER;
        }
        return SDXL_BASE;
    }

    const std::string* modelName = value(metadata, "_model_name");
    const bool anyMod = anyName(shapes, "img_mod") || anyName(shapes, "txt_mod");
    if ((modelName && contains(*modelName, "QwenImagePipeline")) ||
        (anyName(shapes, "transformer_blocks") && anyMod &&
         (anyName(shapes, "img_in") || anyName(shapes, "txt_in")) && anyName(shapes, "proj_out")) ||
        (anyName(shapes, "visual.blocks") && anyMod)) {
        return QWEN2VL;
    }

    if (anyName(shapes, "cond_stage_model.model.token_embedding")) return SD_2_1;
    for (const auto& [name, shape] : shapes) {
        if (contains(name, "cond_stage_model.transformer.") && contains(name, "token_embedding")) {
            return SD_1_5;
        }
    }

    std::int32_t unetWidth = 0, textEncoderWidth = 0;
    for (const auto& [name, shape] : shapes) {
        if (shape.size() < 2) continue;
        if (contains(name, "model.diffusion_model") || contains(name, "unet")) {
            unetWidth = std::max(unetWidth, low32(shape[0]));
        }
        if ((contains(name, "cond_stage_model") || contains(name, "text_encoder")) &&
            contains(name, "proj")) {
            textEncoderWidth = std::max(textEncoderWidth, low32(shape[1]));
        }
    }
    if (unetWidth >= 2048) return SDXL_BASE;
    if (textEncoderWidth >= 1024 || unetWidth == 1280) return SD_2_1;
    if (textEncoderWidth == 768 || unetWidth <= 1280) return SD_1_5;
    return UNKNOWN;
}

}  // namespace fixture
