// The file-kind classifier: whole checkpoint, diffusion model alone, LoRA, VAE, text encoder,
// ControlNet or embedding, from tensor names, a few shapes and two metadata hints.
#include <whichmodel/file_kind.h>

#include <algorithm>
#include <string_view>

#include "base/text.h"
#include "identify/identify.h"

namespace whichmodel {

namespace {

using identify::NameSearch;

// The tensors, with a search over their names (in the same order) for all the questions
// asked of them; where only the tensors are needed it stands for them.
struct Names {
    operator const formats::Header&() const { return tensors; }
    auto begin() const { return tensors.begin(); }
    auto end() const { return tensors.end(); }

    const formats::Header& tensors;
    const NameSearch& search;
};

bool anyName(const Names& names, std::string_view pattern) {
    return names.search.anyContains(pattern);
}

bool anyNameStartsWith(const formats::Header& header, std::string_view prefix) {
    const std::size_t at = header.lowerBound(prefix);
    return at < header.size() && header.name(at).starts_with(prefix);
}

// Dimension `at` of the first tensor whose name contains the pattern and that has more than
// `at` dimensions; 0 when there is none.
std::int64_t dimensionOf(const Names& names, std::string_view pattern, std::size_t at) {
    for (std::size_t i = names.search.firstHolding(pattern); i != NameSearch::npos;
         i = names.search.firstHolding(pattern, i + 1)) {
        const std::span<const std::int64_t> shape = names.tensors.shape(i);
        if (shape.size() > at) return shape[at];
    }
    return 0;
}

std::string familyName(ModelArchitecture architecture) {
    return ModelDetector::getArchitectureName(architecture);
}

bool isLora(const Names& names) {
    for (std::string_view marker :
         {"lora_up", "lora_down", "lora_A", "lora_B", ".alpha", "lokr_", "hada_"}) {
        if (anyName(names, marker)) return true;
    }
    return false;
}

// The family a cross-attention width (the text encoder's width) belongs to, or "".
std::string familyOfContextWidth(std::int64_t width) {
    using enum ModelArchitecture;
    if (width == 768) return familyName(SD_1_5);
    if (width == 1024) return familyName(SD_2_1);
    if (width == 2048) return familyName(SDXL_BASE);
    return "";
}

// The family a LoRA was trained for: from its names and the cross-attention width its
// attn2.to_k down-projection reads (the text encoder's width), else from training metadata.
std::string loraBase(const Names& shapes) {
    using enum ModelArchitecture;
    if (anyName(shapes, "double_blocks") || anyName(shapes, "single_blocks") ||
        anyName(shapes, "single_transformer_blocks")) {
        return familyName(FLUX_DEV);
    }
    if (anyName(shapes, "transformer_blocks") && anyName(shapes, "img_mod")) {
        return familyName(QWEN2VL);
    }
    for (const formats::Tensor& tensor : shapes.tensors) {
        const std::string_view name = tensor.name;
        const std::span<const std::int64_t> shape = tensor.shape;
        const bool toK = contains(name, "attn2_to_k") || contains(name, "attn2.to_k");
        if (toK && contains(name, "lora_down") && shape.size() >= 2) {
            // PyTorch order [rank, in]; GGUF would reverse it, so take the wider side.
            const std::string family = familyOfContextWidth(std::max(shape[0], shape[1]));
            if (!family.empty()) return family;
        }
    }
    const std::optional<std::string> version = shapes.tensors.metadataText("ss_base_model_version");
    const std::optional<std::string> tag = shapes.tensors.metadataText("modelspec.architecture");
    for (const std::optional<std::string>* given : {&version, &tag}) {
        const std::optional<std::string>& hint = *given;
        if (!hint) continue;
        if (contains(*hint, "sdxl") || contains(*hint, "stable-diffusion-xl")) {
            return familyName(SDXL_BASE);
        }
        if (contains(*hint, "flux")) return familyName(FLUX_DEV);
        if (contains(*hint, "sd_v2") || contains(*hint, "stable-diffusion-v2")) {
            return familyName(SD_2_1);
        }
        if (contains(*hint, "sd_v1") || contains(*hint, "stable-diffusion-v1")) {
            return familyName(SD_1_5);
        }
    }
    return "Unknown";
}

bool hasDenoiser(const Names& shapes) {
    if (anyName(shapes, "model.diffusion_model.")) return true;
    for (std::string_view prefix :
         {"input_blocks.", "middle_block.", "double_blocks.", "single_blocks.", "joint_blocks.",
          "transformer_blocks.", "distilled_guidance_layer."}) {
        if (anyNameStartsWith(shapes, prefix)) return true;
    }
    return false;
}

// The text encoder a file holds by itself.
std::string encoderName(const Names& shapes) {
    if (anyName(shapes, "text_model.encoder.layers.")) {
        const std::int64_t width = dimensionOf(shapes, "token_embedding.weight", 1);
        if (width == 768) return "CLIP-L";
        if (width == 1280) return "CLIP-G";
        return "Unknown";
    }
    if (anyName(shapes, "transformer.resblocks.")) {
        const std::int64_t width = dimensionOf(shapes, "token_embedding.weight", 1);
        if (width == 1024) return "OpenCLIP-H";
        if (width == 1280) return "CLIP-G";
        return "Unknown";
    }
    if (anyName(shapes, "encoder.block.") && anyName(shapes, "SelfAttention")) {
        return dimensionOf(shapes, "shared.weight", 1) == 4096 ? "T5-XXL" : "Unknown";
    }
    const std::optional<std::string> architecture =
        shapes.tensors.metadataText("general.architecture");
    if (architecture && contains(*architecture, "qwen2")) return "Qwen2.5-VL";
    if (anyName(shapes, "model.embed_tokens") && dimensionOf(shapes, "embed_tokens", 1) == 3584) {
        return "Qwen2.5-VL";
    }
    return "Unknown";
}

bool isTextEncoder(const Names& shapes) {
    return anyName(shapes, "text_model.encoder.layers.") ||
           anyName(shapes, "transformer.resblocks.") ||
           (anyName(shapes, "encoder.block.") && anyName(shapes, "SelfAttention")) ||
           anyNameStartsWith(shapes, "blk.") || anyName(shapes, "model.layers.");
}

// Companions inside a checkpoint, by the prefixes the single-file formats use.
std::vector<std::string> companionsInside(const Names& shapes) {
    std::vector<std::string> includes;
    if (anyNameStartsWith(shapes, "first_stage_model.") || anyNameStartsWith(shapes, "vae.")) {
        includes.push_back("vae");
    }
    if (anyNameStartsWith(shapes, "cond_stage_model.transformer.") ||
        anyNameStartsWith(shapes, "conditioner.embedders.0.transformer.") ||
        anyNameStartsWith(shapes, "text_encoders.clip_l.")) {
        includes.push_back("clip_l");
    }
    const bool bigG =
        anyNameStartsWith(shapes, "text_encoders.clip_g.") ||
        anyNameStartsWith(shapes, "conditioner.embedders.1.model.") ||
        dimensionOf(shapes, "conditioner.embedders.0.model.token_embedding", 1) == 1280;
    if (bigG) includes.push_back("clip_g");
    if (anyNameStartsWith(shapes, "cond_stage_model.model.") ||
        dimensionOf(shapes, "conditioner.embedders.0.model.token_embedding", 1) == 1024) {
        includes.push_back("openclip_h");
    }
    if (anyNameStartsWith(shapes, "text_encoders.t5xxl.")) includes.push_back("t5xxl");
    return includes;
}

}  // namespace

std::string_view fileKindName(FileKind kind) {
    switch (kind) {
        case FileKind::CHECKPOINT:
            return "checkpoint";
        case FileKind::DIFFUSION_MODEL:
            return "diffusion_model";
        case FileKind::LORA:
            return "lora";
        case FileKind::VAE:
            return "vae";
        case FileKind::TEXT_ENCODER:
            return "text_encoder";
        case FileKind::CONTROLNET:
            return "controlnet";
        case FileKind::EMBEDDING:
            return "embedding";
        case FileKind::CLIP_VISION:
            return "clip_vision";
        case FileKind::UNKNOWN:
            break;
    }
    return "unknown";
}

FileKindResult identify::analyzeFileKind(const formats::Header& tensorShapes,
                                         const NameSearch& search) {
    FileKindResult result;
    const Names names{tensorShapes, search};
    if (isLora(names)) {
        result.kind = FileKind::LORA;
        result.base = loraBase(names);
        return result;
    }
    if (anyName(names, "control_model") || anyName(names, "input_hint_block") ||
        anyName(names, "controlnet_")) {
        result.kind = FileKind::CONTROLNET;
        // The width its cross-attention reads, as in the UNet it steers.
        const std::string family = familyOfContextWidth(dimensionOf(names, "attn2.to_k", 1));
        result.base = family.empty() ? "Unknown" : family;
        return result;
    }
    if (anyName(names, "emb_params") || anyName(names, "string_to_param") ||
        tensorShapes.contains("clip_l") || tensorShapes.contains("clip_g")) {
        result.kind = FileKind::EMBEDDING;
        // SDXL embeddings hold a vector per text encoder; the others one, as wide as theirs.
        std::string family;
        if (tensorShapes.contains("clip_g")) {
            family = familyName(ModelArchitecture::SDXL_BASE);
        } else {
            for (const formats::Tensor& tensor : tensorShapes) {
                if (!tensor.shape.empty() && family.empty()) {
                    family = familyOfContextWidth(tensor.shape.back());
                }
            }
        }
        result.base = family.empty() ? "Unknown" : family;
        return result;
    }
    if (hasDenoiser(names)) {
        result.includes = companionsInside(names);
        result.kind = result.includes.empty() ? FileKind::DIFFUSION_MODEL : FileKind::CHECKPOINT;
        return result;
    }
    if (anyName(names, "decoder.conv_in.") && anyName(names, "encoder.conv_in.")) {
        result.kind = FileKind::VAE;
        // Input channels of the decoder's first convolution: [out, in, k, k].
        result.latentChannels =
            static_cast<std::int32_t>(dimensionOf(names, "decoder.conv_in.weight", 1));
        return result;
    }
    if (isTextEncoder(names)) {
        result.kind = FileKind::TEXT_ENCODER;
        result.encoder = encoderName(names);
        return result;
    }
    return result;
}

}  // namespace whichmodel
