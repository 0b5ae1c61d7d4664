// whichmodel's catalogue of model families and of the components they run with, as tables
// of rows. A family row says how its files are recognised (tensor names and shapes in every
// layout the family ships in), the variants it shows, what it needs beside it and how it is
// usually run, with the source of those figures.
//
// Tensor names are matched after the prefixes that wrap a denoiser in the repackaged files
// are taken off ("model.diffusion_model.", "diffusion_model.", "model."), and shapes are in
// PyTorch order (outermost first): a GGUF file's dimensions, stored innermost first, are
// turned round before they are compared.
#pragma once

#include <whichmodel/model_detector.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace whichmodel {

// One dimension of a tensor: of the first tensor, in name order, whose name contains `name`
// and that has more than `dim` dimensions. The rule holds when that dimension is `value`; it
// fails when no such tensor exists.
struct ShapeRule {
    std::string_view name;
    int dim = 0;
    std::int64_t value = 0;
};

// One way a family's files look. Every pattern of `all` occurs in some tensor name, no tensor
// name contains a pattern of `none`, and every shape rule holds. For a GGUF file whose
// general.architecture is one of `ggufArchitectures`, the tensor conditions still decide;
// the string only breaks a tie between rows that both match.
struct Layout {
    std::span<const std::string_view> all;
    std::span<const std::string_view> none = {};
    std::span<const ShapeRule> shapes = {};
    // When set, the layout holds only for a file whose general.architecture (GGUF) is this:
    // for the models whose tensors are the same as another's ("qwen2vl" and "qwen2").
    std::string_view architecture = {};
};

// A variant the tensors show: the layout's conditions, on the file that matched the family.
struct VariantRule {
    std::string_view variant;  // "inpainting", "depth", "v_prediction", ...
    Layout when;
};

enum class Evidence { tensors, metadata, file_name };

// What the header cannot tell apart: metadata first, then the file name. `contains` is
// searched in the value of `metadataKey` (a metadata hint) or in the lowered file name (when
// `metadataKey` is empty). A hint may make the file another family of the catalogue, add a
// variant, or both.
struct Hint {
    std::string_view metadataKey;
    std::string_view contains;
    std::string_view family = {};   // "" keeps the family the tensors gave
    std::string_view variant = {};  // "" adds none
};

// A file a model needs beside it: which component, under what name it is usually
// downloaded, and whether the generator runs without it.
struct CompanionRow {
    std::string_view role;       // "vae", "text_encoder", "clip_l", "clip_g", "t5xxl", "vision"
    std::string_view component;  // a component id: "flux_ae", "t5xxl", "qwen25_vl_7b", ...
    std::string_view file;
    bool optional = false;
};

// How a family is usually run. Zero (or empty) where the source gives no figure.
struct Settings {
    int width = 0;
    int height = 0;
    int steps = 0;
    double cfg = 0;       // classifier-free guidance scale
    double guidance = 0;  // distilled guidance, for the models that take it instead
    std::string_view sampler = {};
    std::string_view scheduler = {};
    double shift = 0;  // flow shift
    int frames = 0;    // video
    int fps = 0;
};

struct FamilyRow {
    std::string_view id;                   // stable: reports and scripts carry it
    std::string_view name;                 // for a person
    std::span<const Layout> layouts = {};  // none: the family is only reached through a hint
    std::span<const std::string_view> ggufArchitectures = {};
    std::span<const VariantRule> variants = {};
    std::span<const Hint> hints = {};
    std::span<const CompanionRow> companions = {};
    Settings settings = {};
    std::string_view source = {};  // where the companions and settings come from
    // The detector's family for it, where the detector has one.
    ModelArchitecture detectorFamily = ModelArchitecture::UNKNOWN;
    // The type ComfyUI's text-encoder loaders (CLIPLoader, DualCLIPLoader) take for the
    // family, as its nodes.py lists them; empty where it loads the encoders another way
    // (TripleCLIPLoader and QuadrupleCLIPLoader take none) or needs custom nodes.
    std::string_view comfyTextEncoderType = {};
};

enum class ComponentKind { vae, text_encoder, clip_vision };

// A part a model runs with: a VAE, a text encoder or a vision encoder, and how its files are
// recognised, with the same layout rules as the families.
struct ComponentRow {
    std::string_view id;
    std::string_view name;
    std::string_view flag;  // the option stable-diffusion.cpp's sd-cli takes it with
    ComponentKind kind = ComponentKind::vae;
    std::span<const Layout> layouts = {};
    std::span<const std::string_view> ggufArchitectures = {};
    // Components whose files have the very same header as this one's: a file that matches
    // this row is any of them, and is reported with all of them as candidates.
    std::span<const std::string_view> sameHeaderAs = {};
    // Metadata, then file-name hints that pick one of the candidates: Hint::family names the
    // component id picked here.
    std::span<const Hint> hints = {};
    int latentChannels = 0;  // VAEs
    std::string_view source = {};
    // What the tensors tell of the file beside the component: "with_vision_tower",
    // "vision_tower_only", "language_model_only" for a multimodal encoder.
    std::span<const VariantRule> variants = {};
};

// What a LoRA or a ControlNet was made for: the family, and the other families whose files
// have the same names (Chroma's LoRAs are Flux.1's), from its tensor names in the
// conventions it ships in. Hints (ss_base_model_version, modelspec.architecture, the file
// name) may pick the family when the names cannot.
struct AdapterRow {
    bool controlnet = false;  // false: a LoRA (or LyCORIS) file
    std::string_view family;
    std::span<const std::string_view> alsoFor = {};
    std::span<const Layout> layouts = {};
    std::span<const std::string_view> ggufArchitectures = {};  // not used: none ship as GGUF
    std::span<const Hint> hints = {};
};

// Every family, every component a family names, and the adapter rows.
std::span<const FamilyRow> familyRows();
std::span<const ComponentRow> componentRows();
std::span<const AdapterRow> adapterRows();
const FamilyRow* findFamilyRow(std::string_view id);
const ComponentRow* findComponentRow(std::string_view id);

// The families that name a component among their companions, in the catalogue's order.
std::vector<const FamilyRow*> familiesUsing(std::string_view componentId);

// The family a header holds, as the catalogue identifies it.
struct FamilyMatch {
    const FamilyRow* family = nullptr;  // nullptr: no row matches
    std::vector<std::string> variants;
    Evidence evidence = Evidence::tensors;  // what decided the family or its last variant
    // Adapters only: every family the file may have been made for, `family` first, where its
    // names cannot tell them apart; empty when they can.
    std::vector<std::string> candidates;

    bool operator==(const FamilyMatch&) const = default;
};

// The component a VAE, text-encoder or vision-encoder file holds.
struct ComponentMatch {
    const ComponentRow* component = nullptr;  // nullptr: no row matches
    // Every component the file may be, `component` first, when several share its header;
    // empty when it is one alone.
    std::vector<std::string> candidates;
    Evidence evidence = Evidence::tensors;  // what picked `component` among the candidates
    std::vector<std::string> variants;      // of the component's variant rules that hold

    bool operator==(const ComponentMatch&) const = default;
};

// "tensors", "metadata" or "file name".
std::string_view evidenceName(Evidence evidence);

}  // namespace whichmodel
