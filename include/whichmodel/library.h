// whichmodel over a model library: the files of one scan seen together. Which file of the
// scan each model's companions are (by what the files hold, never by their names), which
// files sit in a generator's folder their kind does not load from, and the totals.
#pragma once

#include <whichmodel/report.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace whichmodel {

// A file that sits in a generator's model folder its kind does not load from: a diffusion
// model alone under checkpoints/, a LoRA under vae/.
struct Placement {
    std::string folder;          // the folder it sits in, as the path spells it: "checkpoints"
    std::string expected;        // where its kind loads from: "diffusion_models"
    std::string_view generator;  // whose folders these are: "ComfyUI", "Forge"

    bool operator==(const Placement&) const = default;
};

// The nearest folder of `path` that a generator loads some kind of model file from
// (ComfyUI's checkpoints/, diffusion_models/ or unet/, loras/, vae/, text_encoders/ or clip/,
// clip_vision/, controlnet/, embeddings/, and Forge's Stable-diffusion/, Lora/ and
// text_encoder/; in any letter case): nullopt when that folder takes files of `kind`, when no
// folder of the path is one of these, or when `kind` loads from none of them.
std::optional<Placement> misplacement(std::string_view path, FileKind kind);

// The folder ComfyUI loads files of `kind` from ("diffusion_models"), empty for UNKNOWN.
std::string_view comfyFolder(FileKind kind);

// What one file of the scan can be to the others.
struct LibraryFile {
    std::string path;
    FileKind kind = FileKind::UNKNOWN;
    // The component the file holds, then every component with the same header, unless its
    // metadata or its name said which one it is.
    std::vector<std::string> components;
    bool visionTowerOnly = false;  // a multimodal encoder's vision tower alone (an mmproj file)
    const FamilyRow* family = nullptr;
    std::uint64_t fileBytes = 0;
    bool usable = false;       // read and complete: a generator can load it
    bool inItsFolder = false;  // under a folder its kind loads from
};

// A companion some model of the scan needs that no file of the scan provides.
struct MissingCompanion {
    const FamilyRow* family = nullptr;
    std::string component;  // its id: "t5xxl"
};

// A file of the scan that provides a companion.
struct Provider {
    std::string path;
    // It is another component with the same header (the SD3 VAE for the Flux.1 AE) that
    // nothing told apart: the right one only if its weights are.
    bool sameHeaderOnly = false;

    bool operator==(const Provider&) const = default;
};

// The files of one scan. Holds a few words per file, never the reports themselves.
class Library {
  public:
    void add(const FileReport& report);

    // The files of the scan that provide `need`: its component, or a file whose header it
    // shares when nothing told that file's component apart; read and complete. Best first:
    // the component itself before a same-header one, then one in the folder its kind loads
    // from, then the shortest path, then by path.
    std::vector<Provider> providers(const CompanionNeed& need) const;
    // Their paths alone.
    std::vector<std::string> find(const CompanionNeed& need) const;

    // Every companion that some model of the scan needs and no file provides, optional ones
    // left out; by family in the order the models came, each companion once.
    std::vector<MissingCompanion> missing() const;

    const std::vector<LibraryFile>& files() const { return files_; }

  private:
    std::vector<LibraryFile> files_;
    // The files that provide each component, by place in files_.
    std::unordered_map<std::string, std::vector<std::size_t>> providers_;
    // The companions each model needs, with the family it was needed for.
    std::vector<std::pair<const FamilyRow*, CompanionNeed>> needs_;
};

}  // namespace whichmodel
