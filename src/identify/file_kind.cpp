// The file-kind classifier: whole checkpoint, diffusion model alone, LoRA, VAE, text encoder,
// ControlNet or embedding, from tensor names, a few shapes and two metadata hints.
#include <whichmodel/report.h>

#include <algorithm>
#include <string_view>

#include "base/text.h"
#include "catalogue/checkpoint_parts.h"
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

bool isLora(const Names& names) {
    for (std::string_view marker :
         {"lora_up", "lora_down", "lora_A", "lora_B", ".alpha", "lokr_", "hada_"}) {
        if (anyName(names, marker)) return true;
    }
    return false;
}

// The family a cross-attention width (the text encoder's width) belongs to, or "".
std::string familyOfContextWidth(std::int64_t width) {
    if (width == 768) return "sd15";
    if (width == 1024) return "sd2";
    if (width == 2048) return "sdxl";
    return "";
}

// The family a LoRA was trained for: from its names and the cross-attention width its
// attn2.to_k down-projection reads (the text encoder's width), else from training metadata.
std::string loraBase(const Names& shapes) {
    if (anyName(shapes, "double_blocks") || anyName(shapes, "single_blocks") ||
        anyName(shapes, "single_transformer_blocks")) {
        return "flux1_dev";
    }
    if (anyName(shapes, "transformer_blocks") && anyName(shapes, "img_mod")) return "qwen_image";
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
        if (contains(*hint, "sdxl") || contains(*hint, "stable-diffusion-xl")) return "sdxl";
        if (contains(*hint, "flux")) return "flux1_dev";
        if (contains(*hint, "sd_v2") || contains(*hint, "stable-diffusion-v2")) return "sd2";
        if (contains(*hint, "sd_v1") || contains(*hint, "stable-diffusion-v1")) return "sd15";
    }
    return "";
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

// The text encoder a file holds by itself, by its layout and width: a component's id, or ""
// for a width the layout has no component for.
std::string encoderOf(const Names& shapes) {
    if (anyName(shapes, "text_model.encoder.layers.")) {
        const std::int64_t width = dimensionOf(shapes, "token_embedding.weight", 1);
        if (width == 768) return "clip_l";
        if (width == 1280) return "clip_g";
        return "";
    }
    if (anyName(shapes, "transformer.resblocks.")) {
        const std::int64_t width = dimensionOf(shapes, "token_embedding.weight", 1);
        if (width == 1024) return "openclip_h";
        if (width == 1280) return "clip_g";
        return "";
    }
    if (anyName(shapes, "encoder.block.") && anyName(shapes, "SelfAttention")) {
        return dimensionOf(shapes, "shared.weight", 1) == 4096 ? "t5xxl" : "";
    }
    const std::optional<std::string> architecture =
        shapes.tensors.metadataText("general.architecture");
    if (architecture && contains(*architecture, "qwen2")) return "qwen25_vl_7b";
    if (anyName(shapes, "model.embed_tokens") && dimensionOf(shapes, "embed_tokens", 1) == 3584) {
        return "qwen25_vl_7b";
    }
    return "";
}

bool isTextEncoder(const Names& shapes) {
    return anyName(shapes, "text_model.encoder.layers.") ||
           anyName(shapes, "transformer.resblocks.") ||
           (anyName(shapes, "encoder.block.") && anyName(shapes, "SelfAttention")) ||
           anyNameStartsWith(shapes, "blk.") || anyName(shapes, "model.layers.");
}

// The parts a checkpoint holds beside its denoiser, in the order of the parts: by the name
// prefixes each is stored under; an sgm checkpoint's lone first embedder is OpenCLIP-G (the
// refiner's) or OpenCLIP-H (SD 2.1 Turbo's) by its width.
std::vector<std::string> companionsInside(const Names& shapes) {
    const std::int64_t firstEmbedder =
        dimensionOf(shapes, "conditioner.embedders.0.model.token_embedding", 1);
    std::vector<std::string> includes;
    for (std::size_t i = 0; i < catalogue::kCheckpointParts.size(); ++i) {
        const std::string_view part = catalogue::kCheckpointParts[i];
        bool inside = std::any_of(catalogue::kPartPrefixes.begin(), catalogue::kPartPrefixes.end(),
                                  [&](const catalogue::PartPrefix& p) {
                                      return p.part == i && part != "denoiser" &&
                                             anyNameStartsWith(shapes, p.prefix);
                                  });
        if (part == "clip_g") inside = inside || firstEmbedder == 1280;
        if (part == "openclip_h") inside = inside || firstEmbedder == 1024;
        if (inside) includes.emplace_back(part);
    }
    return includes;
}

}  // namespace

std::string_view fileKindName(FileKind kind) {
    switch (kind) {
        case FileKind::checkpoint:
            return "checkpoint";
        case FileKind::diffusion_model:
            return "diffusion_model";
        case FileKind::lora:
            return "lora";
        case FileKind::vae:
            return "vae";
        case FileKind::text_encoder:
            return "text_encoder";
        case FileKind::controlnet:
            return "controlnet";
        case FileKind::embedding:
            return "embedding";
        case FileKind::clip_vision:
            return "clip_vision";
        case FileKind::unknown:
            break;
    }
    return "unknown";
}

FileKindResult identify::analyzeFileKind(const formats::Header& tensorShapes,
                                         const NameSearch& search) {
    FileKindResult result;
    const Names names{tensorShapes, search};
    if (isLora(names)) {
        result.kind = FileKind::lora;
        result.base = loraBase(names);
        return result;
    }
    if (anyName(names, "control_model") || anyName(names, "input_hint_block") ||
        anyName(names, "controlnet_")) {
        result.kind = FileKind::controlnet;
        // The width its cross-attention reads, as in the UNet it steers.
        result.base = familyOfContextWidth(dimensionOf(names, "attn2.to_k", 1));
        return result;
    }
    if (anyName(names, "emb_params") || anyName(names, "string_to_param") ||
        tensorShapes.contains("clip_l") || tensorShapes.contains("clip_g")) {
        result.kind = FileKind::embedding;
        // SDXL embeddings hold a vector per text encoder; the others one, as wide as theirs.
        if (tensorShapes.contains("clip_g")) {
            result.base = "sdxl";
        } else {
            for (const formats::Tensor& tensor : tensorShapes) {
                if (!tensor.shape.empty() && result.base.empty()) {
                    result.base = familyOfContextWidth(tensor.shape.back());
                }
            }
        }
        return result;
    }
    if (hasDenoiser(names)) {
        result.includes = companionsInside(names);
        result.kind = result.includes.empty() ? FileKind::diffusion_model : FileKind::checkpoint;
        return result;
    }
    if (anyName(names, "decoder.conv_in.") && anyName(names, "encoder.conv_in.")) {
        result.kind = FileKind::vae;
        // Input channels of the decoder's first convolution: [out, in, k, k].
        result.latentChannels =
            static_cast<std::int32_t>(dimensionOf(names, "decoder.conv_in.weight", 1));
        return result;
    }
    if (isTextEncoder(names)) {
        result.kind = FileKind::text_encoder;
        result.encoder = encoderOf(names);
        return result;
    }
    return result;
}

}  // namespace whichmodel
