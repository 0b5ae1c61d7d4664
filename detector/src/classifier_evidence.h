// The evidence the family classifier reads from the tensors: which of its tensor-name patterns
// occur in some name, whether CLIP's two patterns share one name, and two widths. Every flag is
// an "or" over the names and every width a maximum, so one pass over the tensors gathers it
// all and the order of the tensors never matters.
//
// Private to the detector; bench/pattern_search_bench.cpp includes it to measure the pattern
// search against a plain one.
#pragma once

#include <whichmodel/model_detector.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace whichmodel::classifier {

// Every tensor-name pattern the chain looks for.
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

inline constexpr std::array<std::string_view, kPatternCount> kPatterns = {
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

constexpr PatternSet patternSet(std::initializer_list<Pattern> patterns) {
    unsigned long long bits = 0;
    for (const Pattern p : patterns) bits |= 1ULL << p;
    return PatternSet(bits);
}

// The patterns a name's widths are read under.
inline constexpr PatternSet kWidthPatterns =
    patternSet({kDiffusionModel, kUnet, kCondStage, kTextEncoder, kProj});
inline constexpr PatternSet kClipTokenPatterns = patternSet({kClipTextModel, kTokenEmbedding});

inline constexpr std::size_t kShortestPattern = 4;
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
inline PatternSet patternsIn(std::string_view name, const PatternSet& wanted) {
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

// A dimension enters a width as its low 32 bits, two's complement.
constexpr std::int32_t narrow(std::int64_t dimension) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(dimension));
}

struct Evidence {
    PatternSet anyName;                  // the patterns that occur in some tensor name
    bool hasClipTokenEmbedding = false;  // both patterns in one name
    std::int32_t unetWidth = 0;
    std::int32_t textEncoderWidth = 0;

    bool has(Pattern p) const { return anyName.test(p); }
    bool operator==(const Evidence&) const = default;
};

// The search for the patterns of a set in one name.
using PatternSearch = PatternSet (*)(std::string_view name, const PatternSet& wanted);

// One pass over the tensors with the given search (a template argument, so that the call is
// direct).
template <PatternSearch search = patternsIn>
Evidence gatherEvidence(const TensorShapeMap& tensorShapes) {
    Evidence e;
    for (const auto& [name, shape] : tensorShapes) {
        // A pattern some earlier name had is looked for again only where this name's own
        // evidence needs it: its widths, or CLIP's two patterns in one name.
        PatternSet wanted = ~e.anyName;
        if (shape.size() >= 2) wanted |= kWidthPatterns;
        if (!e.hasClipTokenEmbedding) wanted |= kClipTokenPatterns;
        const PatternSet found = search(name, wanted);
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

}  // namespace whichmodel::classifier
