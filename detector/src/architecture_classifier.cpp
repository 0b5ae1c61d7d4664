// The family classifier: a fixed priority chain over tensor names, two widths, three metadata
// keys and the file name. Every flag is an "or" over the names and every width a maximum, so
// one pass over the tensors gathers all the evidence and the order of the tensors never matters.
#include <whichmodel/model_detector.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <string_view>
#include <vector>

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

// Every tensor-name pattern the chain looks for. A name is searched once for all of them.
enum Pattern : unsigned {
    kConditioner,
    kTextEncoder2,
    kCondStage1,
    kRefiner,
    kOpenClipFirstEmbedder,  // SDXL refiner and SD 2.1 Turbo
    kSecondEmbedder,         // SDXL base
    kDenoiserSigmas,         // SD Turbo's sgm layout
    kDoubleBlocks,
    kSingleBlocks,
    kDistilledGuidance,  // Chroma's modulation network
    kTimeIn,
    kGuidanceIn,  // guidance-distilled Flux Dev only
    kJointBlocks,
    kTransformerBlocks,
    kImgMod,
    kTxtMod,
    kImgIn,
    kTxtIn,
    kProjOut,
    kVisualBlocks,
    kOpenClipTokenEmbedding,  // SD 2.x
    kClipTextModel,           // SD 1.x, with kTokenEmbedding
    kTokenEmbedding,
    kDiffusionModel,
    kUnet,
    kCondStage,
    kTextEncoder,
    kProj,
    kPatternCount,
};

constexpr std::array<std::string_view, kPatternCount> kPatterns = {
    "conditioner",
    "text_encoder_2",
    "cond_stage_model.1",
    "refiner",
    "conditioner.embedders.0.model.",
    "conditioner.embedders.1.",
    "denoiser.sigmas",
    "double_blocks",
    "single_blocks",
    "distilled_guidance_layer",
    "time_in.",
    "guidance_in.",
    "joint_blocks",
    "transformer_blocks",
    "img_mod",
    "txt_mod",
    "img_in",
    "txt_in",
    "proj_out",
    "visual.blocks",
    "cond_stage_model.model.token_embedding",
    "cond_stage_model.transformer.",
    "token_embedding",
    "model.diffusion_model",
    "unet",
    "cond_stage_model",
    "text_encoder",
    "proj",
};

using PatternSet = std::bitset<kPatternCount>;

constexpr std::size_t kShortestPattern = 4;
static_assert(std::ranges::all_of(kPatterns,
                                  [](std::string_view p) { return p.size() >= kShortestPattern; }));

// The patterns of `wanted` that occur in a name.
//
// The walk looks at windows of four bytes, the shortest pattern's length. When the byte that
// ends a window is none of the first four bytes of any pattern at a place that could end there,
// no pattern begins in the window or just after it, and the walk moves on by as much (Horspool's
// rule over every pattern at once). Where a pattern may begin, a small table says which row (if
// any) its first byte has, the row says which list (if any) the second byte picks, and only the
// patterns of that list are compared.
PatternSet patternsIn(std::string_view name, const PatternSet& wanted) {
    struct Index {
        std::array<std::uint8_t, 256> shift{};       // how far a window ending in the byte moves
        std::array<std::uint8_t, 256> rowOfFirst{};  // 0: no pattern begins with the byte
        std::vector<std::array<std::uint8_t, 256>> listOfSecond{1};  // 0: none with the pair
        std::vector<std::vector<Pattern>> lists{1};
    };
    static const Index index = [] {
        Index built;
        built.shift.fill(kShortestPattern);
        for (unsigned p = 0; p < kPatternCount; ++p) {
            const std::string_view pattern = kPatterns[p];
            for (std::size_t k = 0; k < kShortestPattern; ++k) {
                std::uint8_t& shift = built.shift[static_cast<unsigned char>(pattern[k])];
                shift = std::min<std::uint8_t>(shift, kShortestPattern - 1 - k);
            }
            const auto first = static_cast<unsigned char>(pattern[0]);
            const auto second = static_cast<unsigned char>(pattern[1]);
            if (built.rowOfFirst[first] == 0) {
                built.rowOfFirst[first] = static_cast<std::uint8_t>(built.listOfSecond.size());
                built.listOfSecond.emplace_back();
            }
            std::uint8_t& list = built.listOfSecond[built.rowOfFirst[first]][second];
            if (list == 0) {
                list = static_cast<std::uint8_t>(built.lists.size());
                built.lists.emplace_back();
            }
            built.lists[list].push_back(static_cast<Pattern>(p));
        }
        return built;
    }();
    PatternSet found;
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
    for (std::size_t i = 0; i + kShortestPattern <= name.size();) {
        if (const std::uint8_t shift = index.shift[bytes[i + kShortestPattern - 1]]) {
            i += shift;
            continue;
        }
        const std::uint8_t row = index.rowOfFirst[bytes[i]];
        const std::uint8_t list = row == 0 ? 0 : index.listOfSecond[row][bytes[i + 1]];
        for (const Pattern p : index.lists[list]) {
            if (!wanted.test(p)) continue;
            const std::string_view pattern = kPatterns[p];
            if (pattern.size() > name.size() - i) continue;
            std::size_t k = 2;
            while (k < pattern.size() && name[i + k] == pattern[k]) ++k;
            if (k == pattern.size()) found.set(p);
        }
        ++i;
    }
    return found;
}

struct Evidence {
    PatternSet anyName;                  // the patterns that occur in some tensor name
    bool hasClipTokenEmbedding = false;  // both patterns in one name
    std::int32_t unetWidth = 0;
    std::int32_t textEncoderWidth = 0;

    bool has(Pattern p) const { return anyName.test(p); }
};

// The patterns a name's widths are read under.
const PatternSet kWidthPatterns =
    PatternSet().set(kDiffusionModel).set(kUnet).set(kCondStage).set(kTextEncoder).set(kProj);
const PatternSet kClipTokenPatterns = PatternSet().set(kClipTextModel).set(kTokenEmbedding);

Evidence gatherEvidence(const TensorShapeMap& tensorShapes) {
    Evidence e;
    for (const auto& [name, shape] : tensorShapes) {
        // A pattern some earlier name had is looked for again only where this name's own
        // evidence needs it: its widths, or CLIP's two patterns in one name.
        PatternSet wanted = ~e.anyName;
        if (shape.size() >= 2) wanted |= kWidthPatterns;
        if (!e.hasClipTokenEmbedding) wanted |= kClipTokenPatterns;
        const PatternSet found = patternsIn(name, wanted);
        e.anyName |= found;
        e.hasClipTokenEmbedding |= found.test(kClipTextModel) && found.test(kTokenEmbedding);
        if (shape.size() >= 2) {
            if (found.test(kDiffusionModel) || found.test(kUnet)) {
                e.unetWidth = std::max(e.unetWidth, narrow(shape[0]));
            }
            if ((found.test(kCondStage) || found.test(kTextEncoder)) && found.test(kProj)) {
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

    // 1. A Stability ModelSpec architecture tag decides at once.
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
    if (e.has(kDoubleBlocks) || e.has(kSingleBlocks)) {
        if (contains(lowerAscii(fileName), "chroma")) return FLUX_CHROMA;
        if (e.has(kDistilledGuidance)) return FLUX_CHROMA;
        if (const std::string* steps = metadataValue(metadata, "diffusion_steps");
            steps && contains(*steps, "4")) {
            return FLUX_SCHNELL;
        }
        if (e.has(kTimeIn) && !e.has(kGuidanceIn)) return FLUX_SCHNELL;
        return FLUX_DEV;
    }

    // 3. Stable Diffusion 3.
    if (e.has(kJointBlocks)) return SD_3;

    // 4. Stable Diffusion XL. The refiner's only text encoder is OpenCLIP bigG as embedder 0;
    //    SD 2.1 Turbo has the same single embedder but carries the denoiser's sigmas.
    if (e.has(kConditioner) || e.has(kTextEncoder2) || e.has(kCondStage1)) {
        if (e.has(kRefiner)) return SDXL_REFINER;
        if (e.has(kOpenClipFirstEmbedder) && !e.has(kSecondEmbedder) && !e.has(kDenoiserSigmas)) {
            return SDXL_REFINER;
        }
        return SDXL_BASE;
    }

    // 5. Qwen image models.
    const std::string* modelName = metadataValue(metadata, "_model_name");
    const bool qwenByName = modelName && contains(*modelName, "QwenImagePipeline");
    const bool anyMod = e.has(kImgMod) || e.has(kTxtMod);
    const bool qwenByBlocks =
        e.has(kTransformerBlocks) && anyMod && (e.has(kImgIn) || e.has(kTxtIn)) && e.has(kProjOut);
    const bool qwenByVision = e.has(kVisualBlocks) && anyMod;
    if (qwenByName || qwenByBlocks || qwenByVision) return QWEN2VL;

    // 6. LDM checkpoints name their text encoder's token embedding: OpenCLIP for SD 2.x,
    //    CLIP for SD 1.x. Their UNet widths alone would read as SDXL.
    if (e.has(kOpenClipTokenEmbedding)) return SD_2_1;
    if (e.hasClipTokenEmbedding) return SD_1_5;

    // 7. Width cascade.
    if (e.unetWidth >= 2048) return SDXL_BASE;
    if (e.textEncoderWidth >= 1024 || e.unetWidth == 1280) return SD_2_1;
    if (e.textEncoderWidth == 768 || e.unetWidth <= 1280) return SD_1_5;
    return UNKNOWN;
}
