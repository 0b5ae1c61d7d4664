// Identifying a file's family from the catalogue: every row's layouts are tried on the
// tensors, the row whose matching layout asks the most wins, then its variants and hints.
#include <whichmodel/catalogue.h>

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "name_search.h"
#include "text.h"

namespace whichmodel {

namespace {

// The prefixes a denoiser's names carry in repackaged single files.
constexpr std::string_view kPrefixes[] = {"model.diffusion_model.", "diffusion_model.", "model."};

// At most one prefix goes, and the order of kPrefixes matters: "model.diffusion_model.x" also
// starts with "model.", so trying that first would leave "diffusion_model.x" instead of "x". The
// result points into the argument's own bytes.
std::string_view withoutPrefix(std::string_view name) {
    for (const std::string_view prefix : kPrefixes) {
        if (name.starts_with(prefix)) return name.substr(prefix.size());
    }
    return name;
}

// The header's tensors as the rules read them, with the answers to patterns asked before.
class Tensors {
  public:
    // Keeps views of the map's keys and pointers to its shapes, and the architecture pointer as
    // given, so the map and that string must outlive this object.
    Tensors(const TensorShapeMap& shapes, bool gguf, const std::string* architecture)
        : architecture_(architecture) {
        names_.reserve(shapes.size());
        for (const auto& [name, shape] : shapes) {
            names_.push_back({withoutPrefix(name), &shape});
        }
        // Name order after the prefixes are gone, so "first tensor" means the same in every
        // layout of a family.
        std::stable_sort(names_.begin(), names_.end(),
                         [](const Entry& a, const Entry& b) { return a.name < b.name; });
        gguf_ = gguf;
        // Built over the stripped names, so a pattern that includes a removed prefix does not
        // match through it. The optional puts off construction until names_ is filled, as
        // NameSearch has no default constructor.
        search_.emplace(names_, [](const Entry& e) { return e.name; });
    }

    Tensors(const Tensors&) = delete;
    Tensors& operator=(const Tensors&) = delete;

    // Each distinct pattern is searched once, since many layouts ask for the same ones. The cache
    // stores the view and not its text, so the pattern's bytes must live as long as this object.
    bool any(std::string_view pattern) {
        const auto cached = found_.find(pattern);
        if (cached != found_.end()) return cached->second;
        const bool found = search_->anyContains(pattern);
        found_.emplace(pattern, found);
        return found;
    }

    // The first tensor, in sorted order, whose name contains rule.name and which has the dimension
    // decides alone. If its value differs the rule fails, even if a later tensor would fit.
    bool holds(const ShapeRule& rule) const {
        for (const Entry& e : names_) {
            if (!contains(e.name, rule.name)) continue;
            const std::vector<std::int64_t>& shape = *e.shape;
            // A tensor with too few dimensions is passed over rather than failing the rule. This
            // also keeps the index below within the shape.
            if (shape.size() <= static_cast<std::size_t>(rule.dim)) continue;
            // GGUF lists dimensions in the reverse order, so the rule's dimension is counted from
            // the end: for a two-dimensional shape, dim 0 reads index 1.
            const std::size_t at = gguf_ ? shape.size() - 1 - rule.dim : rule.dim;
            return shape[at] == rule.value;
        }
        return false;
    }

    // Every condition must hold, and an empty list counts as held, so a layout with no conditions
    // matches any file. Not const, because any() fills the cache.
    bool matches(const Layout& layout) {
        // A layout that names an architecture fails when the file gives none, not just when it
        // gives another.
        if (!layout.architecture.empty() &&
            !(architecture_ && *architecture_ == layout.architecture)) {
            return false;
        }
        return std::all_of(layout.all.begin(), layout.all.end(),
                           [&](std::string_view p) { return any(p); }) &&
               std::none_of(layout.none.begin(), layout.none.end(),
                            [&](std::string_view p) { return any(p); }) &&
               std::all_of(layout.shapes.begin(), layout.shapes.end(),
                           [&](const ShapeRule& r) { return holds(r); });
    }

  private:
    struct Entry {
        std::string_view name;
        const std::vector<std::int64_t>* shape;
    };
    std::vector<Entry> names_;
    std::optional<detail::NameSearch> search_;  // over names_, once they are all there
    // Answers stay valid because names_ does not change after construction.
    std::unordered_map<std::string_view, bool> found_;
    bool gguf_ = false;
    const std::string* architecture_;  // general.architecture, or nullptr
};

// How much a matching layout asks: rows that ask more are the more specific.
std::size_t weight(const Layout& layout) {
    // A required name, shape or architecture counts two and a forbidden name one. Two names, one
    // shape, an architecture and one forbidden name give 2 * (2 + 1 + 1) + 1 = 9.
    return 2 * (layout.all.size() + layout.shapes.size() + !layout.architecture.empty()) +
           layout.none.size();
}

// Variants keep the order they were first added in. Repeats are dropped because tensor rules and
// the hints of several rows may give the same one.
void addVariant(FamilyMatch& match, std::string_view variant) {
    if (variant.empty()) return;
    if (std::find(match.variants.begin(), match.variants.end(), variant) == match.variants.end()) {
        match.variants.emplace_back(variant);
    }
}

// Metadata hints first, then file-name hints, of the row the file has come to; a hint that
// makes the file another family hands over to that row's hints.
void applyHints(FamilyMatch& match, const MetadataMap& metadata, std::string_view fileName) {
    // Only the searched text is lowered; hint.contains is used as written, so the catalogue's hint
    // texts need to be in lower case.
    const std::string lowerName = lowerAscii(std::string(fileName));
    // The limit ends cycles between rows whose hints name each other: A to B, B to A, A to B, B to
    // A, then stop at A. A row reached by the fourth handover does not have its own hints applied.
    for (int handovers = 0; handovers < 4; ++handovers) {
        // Held for the whole pass, so the remaining hints of this row are still read after
        // match.family has moved on.
        const FamilyRow* row = match.family;
        bool handedOver = false;
        for (const bool byMetadata : {true, false}) {
            for (const Hint& hint : row->hints) {
                // An empty metadataKey marks a file-name hint; this skips the hints of the other
                // kind in each pass.
                if (hint.metadataKey.empty() == byMetadata) continue;
                const std::string* value =
                    byMetadata ? metadataValue(metadata, std::string(hint.metadataKey)) : nullptr;
                const bool holds = byMetadata ? value && contains(lowerAscii(*value), hint.contains)
                                              : contains(lowerName, hint.contains);
                if (!holds) continue;
                // Set by hints that only add a variant too, so the last hint that holds decides
                // the evidence.
                match.evidence = byMetadata ? Evidence::metadata : Evidence::file_name;
                addVariant(match, hint.variant);
                // Only the first handover in a pass counts, which lets metadata win over the file
                // name; later hints can still add variants.
                if (!hint.family.empty() && !handedOver && hint.family != row->id) {
                    // A family id without a row leaves handedOver false, so a later hint may still
                    // hand over.
                    if (const FamilyRow* other = findFamilyRow(hint.family)) {
                        match.family = other;
                        handedOver = true;
                    }
                }
            }
        }
        if (!handedOver) return;
    }
}

}  // namespace

std::string_view evidenceName(Evidence evidence) {
    switch (evidence) {
        case Evidence::tensors:
            return "tensors";
        case Evidence::metadata:
            return "metadata";
        case Evidence::file_name:
            return "file name";
    }
    // Reached only for a value that is none of the enumerators above.
    return "tensors";
}

namespace {

// The row whose matching layout asks the most; on a tie, the one that names the file's GGUF
// architecture, then the earlier one. nullptr when no row matches.
template <typename Row>
const Row* bestRow(std::span<const Row> rows, Tensors& tensors, const std::string* architecture) {
    const Row* best = nullptr;
    std::size_t bestWeight = 0;
    bool bestByArchitecture = false;
    for (const Row& row : rows) {
        for (const Layout& layout : row.layouts) {
            // A row may have several layouts; any one that matches makes it a contender, and its
            // heaviest match counts.
            if (!tensors.matches(layout)) continue;
            const std::size_t w = weight(layout);
            // Being listed here is no condition for a match, it only settles ties.
            const bool byArchitecture =
                architecture &&
                std::find(row.ggufArchitectures.begin(), row.ggufArchitectures.end(),
                          *architecture) != row.ggufArchitectures.end();
            // With weights 6, 6, 6 where the second and third rows name the architecture, the
            // second replaces the first and the third does not replace it.
            if (!best || w > bestWeight ||
                (w == bestWeight && byArchitecture && !bestByArchitecture)) {
                best = &row;
                bestWeight = w;
                bestByArchitecture = byArchitecture;
            }
        }
    }
    return best;
}

// The first hint that holds, metadata hints before file-name hints; nullptr when none does.
const Hint* firstHint(std::span<const Hint> hints, const MetadataMap& metadata,
                      std::string_view fileName) {
    const std::string lowerName = lowerAscii(std::string(fileName));
    for (const bool byMetadata : {true, false}) {
        for (const Hint& hint : hints) {
            if (hint.metadataKey.empty() == byMetadata) continue;
            const std::string* value =
                byMetadata ? metadataValue(metadata, std::string(hint.metadataKey)) : nullptr;
            if (byMetadata ? value && contains(lowerAscii(*value), hint.contains)
                           : contains(lowerName, hint.contains)) {
                // Points into the caller's hints, which must outlive its use.
                return &hint;
            }
        }
    }
    return nullptr;
}

}  // namespace

FamilyMatch identifyFamily(const TensorShapeMap& tensorShapes, const MetadataMap& metadata,
                           std::string_view fileName, bool gguf) {
    FamilyMatch match;
    // Without this, a layout made only of forbidden names would match an empty header.
    if (tensorShapes.empty()) return match;
    const std::string* architecture = metadataValue(metadata, "general.architecture");
    Tensors tensors(tensorShapes, gguf, architecture);
    match.family = bestRow(familyRows(), tensors, architecture);
    // Hints refine a tensor match and cannot replace one; applyHints also reads match.family
    // without checking it.
    if (!match.family) return match;
    // Tested against the row the tensors chose, before hints can change the family, so these
    // variants remain after a handover.
    for (const VariantRule& rule : match.family->variants) {
        if (tensors.matches(rule.when)) addVariant(match, rule.variant);
    }
    applyHints(match, metadata, fileName);
    return match;
}

FamilyMatch identifyAdapter(const TensorShapeMap& tensorShapes, const MetadataMap& metadata,
                            std::string_view fileName, bool controlnet) {
    FamilyMatch match;
    std::vector<AdapterRow> rows;
    for (const AdapterRow& row : adapterRows()) {
        // bestRow needs a contiguous span, so the rows of the wanted kind are copied. The row it
        // returns points into this vector, which must not change afterwards.
        if (row.controlnet == controlnet) rows.push_back(row);
    }
    Tensors tensors(tensorShapes, /*gguf=*/false, nullptr);
    const AdapterRow* row = bestRow(std::span<const AdapterRow>(rows), tensors, nullptr);
    // Names alone may say nothing (a LoRA of a handful of tensors): the hints still may.
    std::string_view family = row ? row->family : std::string_view();
    std::vector<std::string_view> candidates;
    // Candidates are listed only when the matched row fits several families; otherwise the list
    // stays empty.
    if (row && !row->alsoFor.empty()) {
        candidates.push_back(row->family);
        candidates.insert(candidates.end(), row->alsoFor.begin(), row->alsoFor.end());
    }
    std::span<const Hint> hints = row ? row->hints : std::span<const Hint>();
    std::vector<Hint> allHints;
    // With no matching row, the hints of all rows of this kind are pooled in catalogue order.
    if (!row) {
        for (const AdapterRow& r : rows)
            allHints.insert(allHints.end(), r.hints.begin(), r.hints.end());
        hints = allHints;
    }
    // Only the first hint that holds is considered; if it names no family, the row's family
    // stands.
    if (const Hint* hint = firstHint(hints, metadata, fileName); hint && !hint->family.empty()) {
        family = hint->family;
        match.evidence = hint->metadataKey.empty() ? Evidence::file_name : Evidence::metadata;
    }
    match.family = family.empty() ? nullptr : findFamilyRow(family);
    if (match.family) {
        for (const std::string_view candidate : candidates)
            match.candidates.emplace_back(candidate);
        // The family the hints picked comes first.
        const auto at = std::find(match.candidates.begin(), match.candidates.end(), family);
        // Moves the pick forward and keeps the others in order: A, B, C with C picked becomes C,
        // A, B. A family not in the list changes nothing.
        if (at != match.candidates.end()) std::rotate(match.candidates.begin(), at, at + 1);
    }
    return match;
}

ComponentMatch identifyComponent(const TensorShapeMap& tensorShapes, const MetadataMap& metadata,
                                 std::string_view fileName, bool gguf) {
    ComponentMatch match;
    if (tensorShapes.empty()) return match;
    const std::string* architecture = metadataValue(metadata, "general.architecture");
    Tensors tensors(tensorShapes, gguf, architecture);
    match.component = bestRow(componentRows(), tensors, architecture);
    if (!match.component) return match;
    for (const VariantRule& rule : match.component->variants) {
        if (tensors.matches(rule.when)) match.variants.emplace_back(rule.variant);
    }
    // Hints are consulted only where tensors cannot tell components apart; a row that shares its
    // header with no other is final.
    if (match.component->sameHeaderAs.empty()) return match;
    match.candidates.emplace_back(match.component->id);
    for (const std::string_view other : match.component->sameHeaderAs) {
        match.candidates.emplace_back(other);
    }
    if (const Hint* hint = firstHint(match.component->hints, metadata, fileName);
        hint && !hint->family.empty()) {
        // An unknown id keeps the component the tensors chose. When one is picked, the variants
        // found above stay as they are.
        if (const ComponentRow* picked = findComponentRow(hint->family)) {
            match.component = picked;
            match.evidence = hint->metadataKey.empty() ? Evidence::file_name : Evidence::metadata;
            // The one picked comes first.
            const auto at = std::find(match.candidates.begin(), match.candidates.end(), picked->id);
            if (at != match.candidates.end()) std::rotate(match.candidates.begin(), at, at + 1);
        }
    }
    return match;
}

}  // namespace whichmodel
