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

#include "base/text.h"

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

// Every pattern, in one automaton over the bytes (Aho and Corasick's, made deterministic): a
// state is the longest end of the text read so far that begins some pattern, each byte is one
// step from a table, and each state knows the patterns that end where it is reached. Bytes
// that occur in no pattern share one column of the table, so it stays a few tens of KB.
class PatternAutomaton {
  public:
    PatternAutomaton() {
        for (const std::string_view pattern : kPatterns) {
            for (const char c : pattern) {
                auto& cls = column_[static_cast<unsigned char>(c)];
                if (cls == 0) cls = ++columns_;
            }
        }
        ++columns_;  // column 0: every byte of no pattern
        // The trie of the patterns.
        std::vector<std::vector<std::int32_t>> next(1, std::vector<std::int32_t>(columns_, -1));
        ends_.assign(1, 0);
        for (unsigned p = 0; p < kPatternCount; ++p) {
            std::size_t state = 0;
            for (const char c : kPatterns[p]) {
                const std::uint8_t cls = column_[static_cast<unsigned char>(c)];
                if (next[state][cls] < 0) {
                    next[state][cls] = static_cast<std::int32_t>(next.size());
                    next.emplace_back(columns_, -1);
                    ends_.push_back(0);
                }
                state = static_cast<std::size_t>(next[state][cls]);
            }
            ends_[state] |= std::uint32_t{1} << p;
        }
        // Breadth first, each state's missing steps are those of its longest proper end that
        // is a state too, and it inherits the patterns ending there.
        std::vector<std::size_t> to(next.size() * columns_, 0), fallback(next.size(), 0), queue;
        for (std::size_t cls = 0; cls < columns_; ++cls) {
            if (next[0][cls] > 0) {
                to[cls] = static_cast<std::size_t>(next[0][cls]);
                queue.push_back(to[cls]);
            }
        }
        for (std::size_t at = 0; at < queue.size(); ++at) {
            const std::size_t state = queue[at];
            ends_[state] |= ends_[fallback[state]];
            for (std::size_t cls = 0; cls < columns_; ++cls) {
                const std::size_t onFallback = to[fallback[state] * columns_ + cls];
                if (next[state][cls] > 0) {
                    const auto child = static_cast<std::size_t>(next[state][cls]);
                    fallback[child] = onFallback;
                    to[state * columns_ + cls] = child;
                    queue.push_back(child);
                } else {
                    to[state * columns_ + cls] = onFallback;
                }
            }
        }
        // Each step holds where the next state's row begins, and the patterns are kept by row
        // too, so a step is two loads and no multiplication.
        step_.resize(to.size());
        endsAt_.assign(to.size(), 0);
        for (std::size_t i = 0; i < to.size(); ++i) {
            step_[i] = static_cast<std::uint32_t>(to[i] * columns_);
            if (i % columns_ == 0) endsAt_[i] = ends_[i / columns_];
        }
    }

    // The patterns that occur in the text, as bits by Pattern.
    std::uint32_t patternsIn(std::string_view text) const {
        std::uint32_t found = 0;
        std::size_t row = 0;
        for (const char c : text) {
            row = step_[row + column_[static_cast<unsigned char>(c)]];
            found |= endsAt_[row];
        }
        return found;
    }

    // The same, for text of which the first `from` bytes were read before: rows[i] and
    // found[i] hold the state's row and the patterns after i bytes, and are filled on from
    // there (both hold at least text.size() + 1 entries, and entry 0 is the start: 0 and 0).
    void patternsIn(std::string_view text, std::size_t from, std::uint32_t* rows,
                    std::uint32_t* found) const {
        std::uint32_t row = rows[from], patterns = found[from];
        for (std::size_t i = from; i < text.size(); ++i) {
            row = step_[row + column_[static_cast<unsigned char>(text[i])]];
            patterns |= endsAt_[row];
            rows[i + 1] = row;
            found[i + 1] = patterns;
        }
    }

  private:
    std::array<std::uint8_t, 256> column_{};
    std::size_t columns_ = 0;
    std::vector<std::uint32_t> ends_;    // the patterns that end on reaching the state
    std::vector<std::uint32_t> step_;    // row of a state + column -> row of the next state
    std::vector<std::uint32_t> endsAt_;  // at the start of each state's row: its ends_
};

static_assert(kPatternCount <= 32, "the automaton keeps the patterns found in 32 bits");

inline const PatternAutomaton& patternAutomaton() {
    static const PatternAutomaton automaton;
    return automaton;
}

// The patterns of `wanted` that occur in a name: one step of the automaton per byte.
inline PatternSet patternsIn(std::string_view name, const PatternSet& wanted) {
    return PatternSet(patternAutomaton().patternsIn(name)) & wanted;
}

// The automaton over names one after another, each taken up where it parts from the name
// before: a map gives its names in order, so a name mostly begins with many bytes of the one
// before, after which the automaton's state and the patterns found are the same.
class NameScanner {
  public:
    // The patterns that occur in the name. The name before must still be there.
    std::uint32_t patternsIn(std::string_view name) {
        if (rows_.size() <= name.size()) {
            rows_.resize(name.size() + 1, 0);
            found_.resize(name.size() + 1, 0);
        }
        const std::size_t same = commonPrefixLength(name, previous_);
        patternAutomaton().patternsIn(name, same, rows_.data(), found_.data());
        previous_ = name;
        return found_[name.size()];
    }

  private:
    std::string_view previous_;
    std::vector<std::uint32_t> rows_ = std::vector<std::uint32_t>(1, 0);
    std::vector<std::uint32_t> found_ = std::vector<std::uint32_t>(1, 0);
};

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
// An entry of a range of tensors, or of pointers to them.
template <typename Entry>
const Entry& tensorAt(const Entry& entry) {
    return entry;
}
template <typename Entry>
const Entry& tensorAt(Entry* const& entry) {
    return *entry;
}

// The tensors are the shape map or any other range of (name, shape) pairs, or of pointers to
// them, in name order.
template <PatternSearch search = patternsIn, typename Tensors>
Evidence gatherEvidence(const Tensors& tensorShapes) {
    Evidence e;
    NameScanner scanner;  // the automaton's search, taken up from name to name
    for (const auto& entry : tensorShapes) {
        const auto& [name, shape] = tensorAt(entry);
        // A pattern some earlier name had is looked for again only where this name's own
        // evidence needs it: its widths, or CLIP's two patterns in one name.
        PatternSet wanted = ~e.anyName;
        if (shape.size() >= 2) wanted |= kWidthPatterns;
        if (!e.hasClipTokenEmbedding) wanted |= kClipTokenPatterns;
        PatternSet found;
        if constexpr (search == patternsIn) {
            found = PatternSet(scanner.patternsIn(name)) & wanted;
        } else {
            found = search(name, wanted);
        }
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
