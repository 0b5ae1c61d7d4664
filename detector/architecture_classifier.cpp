// The family classifier: a fixed priority chain over tensor names, two widths, three metadata
// keys and the file name. Every flag is an "or" over the names and every width a maximum, so
// one pass over the tensors gathers all the evidence and the order of the tensors never matters.
#include <algorithm>
#include <string_view>

#include "model_detector.h"

namespace {

bool contains(std::string_view text, std::string_view pattern) {
    return text.find(pattern) != std::string_view::npos;
}

// The value under an exact metadata key, or nullptr when the key is absent.
const std::string* metadataValue(const MetadataMap& metadata, const std::string& key) {
    const auto found = metadata.find(key);
    return found == metadata.end() ? nullptr : &found->second;
}

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// A dimension enters a width as its low 32 bits, two's complement.
std::int32_t narrow(std::int64_t dimension) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(dimension));
}

struct Evidence {
    // Stable Diffusion XL
    bool hasConditioner = false;
    bool hasSecondTextEncoder = false;
    bool hasRefiner = false;
    bool hasOpenClipFirstEmbedder = false;  // conditioner.embedders.0.model.
    bool hasSecondEmbedder = false;         // conditioner.embedders.1.
    bool hasDenoiserSigmas = false;         // SD Turbo's sgm layout
    // Flux
    bool hasFluxBlocks = false;
    bool hasDistilledGuidance = false;  // Chroma's modulation network
    bool hasTimeIn = false;
    bool hasGuidanceIn = false;  // guidance-distilled Flux Dev only
    // Stable Diffusion 3
    bool hasJointBlocks = false;
    // Qwen image models
    bool hasTransformerBlocks = false;
    bool hasImgMod = false;
    bool hasTxtMod = false;
    bool hasImgIn = false;
    bool hasTxtIn = false;
    bool hasProjOut = false;
    bool hasVisualBlocks = false;
    // The text encoder's token embedding of LDM checkpoints
    bool hasOpenClipTokenEmbedding = false;  // SD 2.x
    bool hasClipTokenEmbedding = false;      // SD 1.x
    // Widths
    std::int32_t unetWidth = 0;
    std::int32_t textEncoderWidth = 0;
};

Evidence gatherEvidence(const TensorShapeMap& tensorShapes) {
    Evidence e;
    for (const auto& [nameString, shape] : tensorShapes) {
        const std::string_view name = nameString;
        e.hasConditioner |= contains(name, "conditioner");
        e.hasSecondTextEncoder |=
            contains(name, "text_encoder_2") || contains(name, "cond_stage_model.1");
        e.hasRefiner |= contains(name, "refiner");
        e.hasOpenClipFirstEmbedder |= contains(name, "conditioner.embedders.0.model.");
        e.hasSecondEmbedder |= contains(name, "conditioner.embedders.1.");
        e.hasDenoiserSigmas |= contains(name, "denoiser.sigmas");

        e.hasFluxBlocks |= contains(name, "double_blocks") || contains(name, "single_blocks");
        e.hasDistilledGuidance |= contains(name, "distilled_guidance_layer");
        e.hasTimeIn |= contains(name, "time_in.");
        e.hasGuidanceIn |= contains(name, "guidance_in.");

        e.hasJointBlocks |= contains(name, "joint_blocks");

        e.hasTransformerBlocks |= contains(name, "transformer_blocks");
        e.hasImgMod |= contains(name, "img_mod");
        e.hasTxtMod |= contains(name, "txt_mod");
        e.hasImgIn |= contains(name, "img_in");
        e.hasTxtIn |= contains(name, "txt_in");
        e.hasProjOut |= contains(name, "proj_out");
        e.hasVisualBlocks |= contains(name, "visual.blocks");

        e.hasOpenClipTokenEmbedding |= contains(name, "cond_stage_model.model.token_embedding");
        e.hasClipTokenEmbedding |=
            contains(name, "cond_stage_model.transformer.") && contains(name, "token_embedding");

        if (shape.size() >= 2) {
            if (contains(name, "model.diffusion_model") || contains(name, "unet")) {
                e.unetWidth = std::max(e.unetWidth, narrow(shape[0]));
            }
            if ((contains(name, "cond_stage_model") || contains(name, "text_encoder")) &&
                contains(name, "proj")) {
                e.textEncoderWidth = std::max(e.textEncoderWidth, narrow(shape[1]));
            }
        }
    }
    return e;
}

}  // namespace

ModelArchitecture ModelDetector::analyzeArchitecture(const TensorShapeMap& tensorShapes,
                                                     const MetadataMap& metadata,
                                                     const std::string& fileName) {
    using enum ModelArchitecture;

    // 1. A Stability model-spec tag decides at once.
    if (const std::string* tag = metadataValue(metadata, "modelspec.architecture")) {
        if (contains(*tag, "stable-diffusion-xl")) {
            return contains(*tag, "refiner") ? SDXL_REFINER : SDXL_BASE;
        }
        if (contains(*tag, "stable-diffusion-v2")) return SD_2_1;
        if (contains(*tag, "stable-diffusion-v1")) return SD_1_5;
    }

    const Evidence e = gatherEvidence(tensorShapes);

    // 2. Flux: Chroma by name or by its modulation network, Schnell by its step count or by
    //    a timestep embedding without the guidance embedding that Dev is distilled with.
    if (e.hasFluxBlocks) {
        if (contains(lowerAscii(fileName), "chroma")) return FLUX_CHROMA;
        if (e.hasDistilledGuidance) return FLUX_CHROMA;
        if (const std::string* steps = metadataValue(metadata, "diffusion_steps");
            steps && contains(*steps, "4")) {
            return FLUX_SCHNELL;
        }
        if (e.hasTimeIn && !e.hasGuidanceIn) return FLUX_SCHNELL;
        return FLUX_DEV;
    }

    // 3. Stable Diffusion 3.
    if (e.hasJointBlocks) return SD_3;

    // 4. Stable Diffusion XL. The refiner's only text encoder is OpenCLIP bigG as embedder 0;
    //    SD 2.1 Turbo has the same single embedder but carries the denoiser's sigmas.
    if (e.hasConditioner || e.hasSecondTextEncoder) {
        if (e.hasRefiner) return SDXL_REFINER;
        if (e.hasOpenClipFirstEmbedder && !e.hasSecondEmbedder && !e.hasDenoiserSigmas) {
            return SDXL_REFINER;
        }
        return SDXL_BASE;
    }

    // 5. Qwen image models.
    const std::string* modelName = metadataValue(metadata, "_model_name");
    const bool qwenByName = modelName && contains(*modelName, "QwenImagePipeline");
    const bool qwenByBlocks = e.hasTransformerBlocks && (e.hasImgMod || e.hasTxtMod) &&
                              (e.hasImgIn || e.hasTxtIn) && e.hasProjOut;
    const bool qwenByVision = e.hasVisualBlocks && (e.hasImgMod || e.hasTxtMod);
    if (qwenByName || qwenByBlocks || qwenByVision) return QWEN2VL;

    // 6. LDM checkpoints name their text encoder's token embedding: OpenCLIP for SD 2.x,
    //    CLIP for SD 1.x. Their UNet widths alone would read as SDXL.
    if (e.hasOpenClipTokenEmbedding) return SD_2_1;
    if (e.hasClipTokenEmbedding) return SD_1_5;

    // 7. Width cascade.
    if (e.unetWidth >= 2048) return SDXL_BASE;
    if (e.textEncoderWidth >= 1024 || e.unetWidth == 1280) return SD_2_1;
    if (e.textEncoderWidth == 768 || e.unetWidth <= 1280) return SD_1_5;
    return UNKNOWN;
}
