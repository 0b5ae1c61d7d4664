// The files of one scan seen together: which of them a model's companions are, and what no
// file of the scan provides.
#include <whichmodel/library.h>

#include <algorithm>
#include <tuple>

#include "library/model_folders.h"

namespace whichmodel {

namespace {

bool isComponentKind(FileKind kind) {
    return kind == FileKind::VAE || kind == FileKind::TEXT_ENCODER || kind == FileKind::CLIP_VISION;
}

bool holds(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

void Library::add(const FileReport& report) {
    LibraryFile file;
    file.path = report.path;
    file.kind = report.kind.kind;
    file.family = report.family.family;
    file.fileBytes = report.contents.fileBytes;
    file.usable = report.outcome == Outcome::read;
    if (report.component.component) {
        file.components.emplace_back(report.component.component->id);
        // Metadata or a name that picked one of the same-header components rules the others
        // out: an SD3 VAE named so is no Flux.1 AE.
        if (report.component.evidence == Evidence::tensors) {
            for (const std::string& candidate : report.component.candidates) {
                if (!holds(file.components, candidate)) file.components.push_back(candidate);
            }
        }
        file.visionTowerOnly = holds(report.component.variants, "vision_tower_only");
    }
    const bool read = report.outcome == Outcome::read || report.outcome == Outcome::incomplete;
    const detail::FolderOnPath on = detail::nearestModelFolder(report.path);
    file.inItsFolder = read && on.folder && detail::loads(*on.folder, file.kind);
    if (read && isDenoiser(file.kind)) {
        for (const CompanionNeed& need : report.companions) {
            needs_.emplace_back(file.family, need);
        }
    }
    if (file.usable && isComponentKind(file.kind)) {
        for (const std::string& id : file.components) providers_[id].push_back(files_.size());
    }
    files_.push_back(std::move(file));
}

std::vector<Provider> Library::providers(const CompanionNeed& need) const {
    std::vector<const LibraryFile*> found;
    const auto listed = providers_.find(need.component);
    if (listed == providers_.end()) return {};
    for (const std::size_t index : listed->second) {
        const LibraryFile& file = files_[index];
        // A vision tower alone cannot stand for the language model it was cut from.
        if (file.visionTowerOnly && file.kind == FileKind::TEXT_ENCODER) continue;
        found.push_back(&file);
    }
    const auto rank = [&](const LibraryFile* file) {
        return std::make_tuple(file->components.front() != need.component, !file->inItsFolder,
                               file->path.size(), std::string_view(file->path));
    };
    std::sort(found.begin(), found.end(),
              [&](const LibraryFile* a, const LibraryFile* b) { return rank(a) < rank(b); });
    std::vector<Provider> providers;
    providers.reserve(found.size());
    for (const LibraryFile* file : found) {
        providers.push_back({file->path, file->components.front() != need.component});
    }
    return providers;
}

std::vector<std::string> Library::find(const CompanionNeed& need) const {
    std::vector<std::string> paths;
    for (Provider& provider : providers(need)) paths.push_back(std::move(provider.path));
    return paths;
}

std::vector<MissingCompanion> Library::missing() const {
    std::vector<MissingCompanion> missing;
    for (const auto& needed : needs_) {
        const FamilyRow* family = needed.first;
        const CompanionNeed& need = needed.second;
        if (need.optional || !find(need).empty()) continue;
        const bool said = std::any_of(missing.begin(), missing.end(), [&](const auto& m) {
            return m.family == family && m.component == need.component;
        });
        if (!said) missing.push_back({family, need.component});
    }
    return missing;
}

}  // namespace whichmodel
