// The family table. The file names, flags and settings are the ones the detector's record has
// always carried; callers and stored reports compare them as they stand.
#include <whichmodel/detector_families.h>

#include <array>

namespace whichmodel {

namespace {

// The role does more than label a row: completeFamily sends "vae" to the record's VAE fields and
// builds parameter keys from any other role, so renaming a role renames keys that callers read.
// This entry sets vaeFile, turns needsVae and vaeOptional on, and adds "vae_flag" with the value
// "--vae".
constexpr DetectorCompanion kSd15[] = {
    {.role = "vae",
     .file = "vae-ft-mse-840000-ema-pruned.safetensors",
     .flag = "--vae",
     .optional = true},
};
constexpr DetectorCompanion kSd21[] = {
    {.role = "vae", .file = "vae-ft-ema-560000.safetensors", .flag = "--vae", .optional = true},
};
// Shared by the base and refiner rows, so an edit here changes the records of both.
constexpr DetectorCompanion kSdxl[] = {
    {.role = "vae", .file = "sdxl_vae.safetensors", .flag = "--vae", .optional = true},
};
// Shared by Schnell and Dev. The "clip_l" entry, for example, becomes "clip_l_required" =
// "clip_l.safetensors" and "clip_l_flag" = "--clip-l".
constexpr DetectorCompanion kFlux[] = {
    {.role = "vae", .file = "ae.safetensors", .flag = "--vae"},
    {.role = "clip_l", .file = "clip_l.safetensors", .flag = "--clip-l"},
    {.role = "t5xxl", .file = "t5xxl_fp16.safetensors", .flag = "--t5xxl"},
};
// Chroma dropped CLIP-L: T5 is its only text encoder.
constexpr DetectorCompanion kChroma[] = {
    {.role = "vae", .file = "ae.safetensors", .flag = "--vae"},
    {.role = "t5xxl", .file = "t5xxl_fp16.safetensors", .flag = "--t5xxl"},
};
// Three text encoders give two parameters each and the VAE gives its flag, which makes seven; the
// row's five settings bring the record to twelve.
constexpr DetectorCompanion kSd3[] = {
    {.role = "vae", .file = "sd3_vae.safetensors", .flag = "--vae"},
    {.role = "clip_g", .file = "clip_g.safetensors", .flag = "--clip-g"},
    {.role = "clip_l", .file = "clip_l.safetensors", .flag = "--clip-l"},
    {.role = "t5xxl", .file = "t5xxl_fp16.safetensors", .flag = "--t5xxl"},
};
// With no "vae" role here, completeFamily never sets needsVae or a VAE file for this family. Keys
// come from the role and keep its underscore ("qwen2vl_vision_flag"), while the flag's own text
// has a hyphen.
constexpr DetectorCompanion kQwen[] = {
    {.role = "qwen2vl", .file = "qwen2vl.safetensors", .flag = "--qwen2vl"},
    {.role = "qwen2vl_vision", .file = "qwen2vl_vision.safetensors", .flag = "--qwen2vl-vision"},
};

// Settings are text because they go unchanged into a map of strings: "7.0" is reported as "7.0",
// with no number formatting in between.
constexpr DetectorSettings kSdxlSettings = {
    .width = "1024", .height = "1024", .cfgScale = "7.0", .steps = "30", .sampler = "dpm++2m"};

using enum ModelArchitecture;

// One row per family, with none for UNKNOWN. The two widths are only copied into the record; the
// classifier compares against its own literals, so changing a width here alters what is reported
// and not which family is chosen. Each row spells out DetectorFamily because std::array deduces
// its element type and count from the rows.
constexpr std::array kFamilies = {
    DetectorFamily{.architecture = SD_1_5,
                   .displayName = "Stable Diffusion 1.5",
                   .textEncoderDim = 768,
                   .unetDim = 1280,
                   .companions = kSd15,
                   .settings = {.width = "512",
                                .height = "512",
                                .cfgScale = "7.5",
                                .steps = "20",
                                .sampler = "euler_a"}},
    DetectorFamily{.architecture = SD_2_1,
                   .displayName = "Stable Diffusion 2.1",
                   .textEncoderDim = 1024,
                   .unetDim = 1280,
                   .companions = kSd21,
                   .settings = {.width = "768",
                                .height = "768",
                                .cfgScale = "7.0",
                                .steps = "25",
                                .sampler = "euler_a"}},
    DetectorFamily{.architecture = SDXL_BASE,
                   .displayName = "Stable Diffusion XL Base",
                   .textEncoderDim = 1280,
                   .unetDim = 2560,
                   .isXL = true,
                   .companions = kSdxl,
                   .settings = kSdxlSettings},
    DetectorFamily{.architecture = SDXL_REFINER,
                   .displayName = "Stable Diffusion XL Refiner",
                   .textEncoderDim = 1280,
                   .unetDim = 2560,
                   .isXL = true,
                   .companions = kSdxl,
                   .settings = kSdxlSettings},
    DetectorFamily{.architecture = FLUX_SCHNELL,
                   .displayName = "Flux Schnell",
                   .textEncoderDim = 4096,
                   .companions = kFlux,
                   .settings = {.width = "1024",
                                .height = "1024",
                                .cfgScale = "1.0",
                                .steps = "4",
                                .sampler = "euler"}},
    DetectorFamily{.architecture = FLUX_DEV,
                   .displayName = "Flux Dev",
                   .textEncoderDim = 4096,
                   .companions = kFlux,
                   .settings = {.width = "1024",
                                .height = "1024",
                                .cfgScale = "1.0",
                                .steps = "20",
                                .sampler = "euler"}},
    DetectorFamily{.architecture = FLUX_CHROMA,
                   .displayName = "Flux Chroma (Unlocked)",
                   .textEncoderDim = 4096,
                   .companions = kChroma,
                   .settings = {.width = "1024",
                                .height = "1024",
                                .cfgScale = "1.0",
                                .steps = "20",
                                .sampler = "euler"}},
    DetectorFamily{.architecture = SD_3,
                   .displayName = "Stable Diffusion 3",
                   .textEncoderDim = 4096,
                   .companions = kSd3,
                   .settings = {.width = "1024",
                                .height = "1024",
                                .cfgScale = "5.0",
                                .steps = "28",
                                .sampler = "dpm++2m"}},
    // The Qwen image models are run with their Qwen2.5-VL text encoder and its vision tower;
    // no settings are recommended for them.
    DetectorFamily{
        .architecture = QWEN2VL, .displayName = "Qwen2-VL", .companions = kQwen, .settings = {}},
};

}  // namespace

// The span views the static table, so it stays valid for the whole run and lists the families in
// table order.
std::span<const DetectorFamily> detectorFamilies() { return kFamilies; }

// The row for a family, or nullptr when it has none, as for UNKNOWN. Callers rely on the null: the
// name becomes "Unknown", the recommended parameters stay empty and completeFamily fills in no
// companions.
const DetectorFamily* findDetectorFamily(ModelArchitecture architecture) {
    // Iterating by reference matters, since the address of the row is returned; a copy would be
    // gone once the loop ended.
    for (const DetectorFamily& row : kFamilies) {
        if (row.architecture == architecture) return &row;
    }
    return nullptr;
}

}  // namespace whichmodel
