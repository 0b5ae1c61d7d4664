// The sample library make_samples writes, held against the releases it stands in for: every
// model file whole, so whichmodel shows its published parameter count (within 1%) and the
// precision its name claims, in sparse files that take almost no disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "run_program.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Release {
    const char* path;
    // The published parameter count; none for the files that stand for no one release.
    std::optional<double> parameters;
    const char* precision;  // as whichmodel names it; "" where there is none to name
};

// Figures from the model cards and the published file sizes (bytes / bytes per weight for
// files of one 16-bit type).
const Release kReleases[] = {
    // Flux.1 dev 11.9 B (flux1-dev.safetensors, 23.8 GB BF16) with T5-XXL's encoder 4.76 B,
    // CLIP-L's text model 123 M and the autoencoder 83.8 M (Comfy-Org/flux1-dev).
    {"checkpoints/flux1-dev-fp8.safetensors", 16.87e9, "FP8 E4M3"},
    // sd3_medium.safetensors 4.34 GB FP16 (MMDiT and VAE, 2.17 B) with CLIP-L 123 M, CLIP-G
    // 695 M and T5-XXL's encoder 4.76 B (stabilityai/stable-diffusion-3-medium).
    {"checkpoints/sd3_medium_incl_clips_t5xxlfp16.safetensors", 7.75e9, "FP16"},
    // sd_xl_base_1.0.safetensors 6.94 GB, sd_xl_refiner_1.0.safetensors 6.08 GB, FP16.
    {"checkpoints/sd_xl_base_1.0.safetensors", 3.47e9, "FP16"},
    {"checkpoints/sd_xl_refiner_1.0.safetensors", 3.04e9, "FP16"},
    // UNet 860 M (CompVis model card), CLIP ViT-L/14 text 123 M, VAE 83.7 M.
    {"checkpoints/v1-5-pruned-emaonly-fp16.safetensors", 1.066e9, "FP16"},
    // UNet 865 M (stabilityai/stable-diffusion-2-1 card), OpenCLIP ViT-H/14 text 354 M, VAE.
    {"checkpoints/v2-1_768-ema-pruned-fp16.safetensors", 1.303e9, "FP16"},
    // OpenCLIP ViT-H/14's vision tower: 632 M (clip_vision_h.safetensors, 1.26 GB FP16).
    {"clip_vision/clip_vision_h.safetensors", 632e6, "FP16"},
    // ControlNet 1.1 SD 1.5: control_v11p_sd15_canny.pth 1.45 GB FP32, 361 M.
    {"controlnet/control_v11p_sd15_canny.safetensors", 361e6, "FP16"},
    // lodestones/Chroma: 8.9 B.
    {"diffusion_models/chroma-unlocked-v40.safetensors", 8.9e9, "BF16"},
    // black-forest-labs/FLUX.1-dev and -schnell: 23.8 GB BF16 each, 11.9 B.
    {"diffusion_models/flux1-dev-Q4_0.gguf", 11.9e9, "Q4_0"},
    {"diffusion_models/flux1-dev.safetensors", 11.9e9, "BF16"},
    {"diffusion_models/flux1-schnell.safetensors", 11.9e9, "BF16"},
    // BFL gives "4B"; FLUX.2-klein-4B's transformer config (5 double and 20 single blocks,
    // 3072 wide, MLP ratio 3) comes to 3.88 B.
    {"diffusion_models/flux2-klein-4b.safetensors", 3.88e9, "BF16"},
    // Tencent gives "13B"; hunyuan_video_t2v_720p_bf16.safetensors is 25.6 GB: 12.8 B.
    {"diffusion_models/hunyuan_video_t2v_720p_bf16.safetensors", 12.8e9, "BF16"},
    // Qwen/Qwen-Image gives "20B"; qwen_image_bf16.safetensors is 40.9 GB: 20.4 B.
    {"diffusion_models/qwen-image-Q4_K_S.gguf", 20.4e9, "Q4_K_S"},
    // Comfy-Org/Wan_2.1_ComfyUI_repackaged: wan2.1_t2v_1.3B_bf16.safetensors 2,838,104,528
    // bytes: 1.42 B.
    {"diffusion_models/wan2.1_t2v_1.3B_fp16.safetensors", 1.419e9, "FP16"},
    // Wan-AI/Wan2.2-TI2V-5B: 5 B.
    {"diffusion_models/wan2.2_ti2v_5B-Q4_K_M.gguf", 5.0e9, "Q4_K_M"},
    // Tongyi-MAI/Z-Image-Turbo gives "6B"; z_image_turbo_bf16.safetensors is 12.3 GB: 6.15 B.
    {"diffusion_models/z_image_turbo_bf16.safetensors", 6.15e9, "BF16"},
    // A fine-tune of SD 1.5 pickled in FP32: v1-5-pruned-emaonly.ckpt (runwayml) is
    // 4,265,380,512 bytes, 1.066 B parameters at four bytes each.
    {"legacy/anything-v3.ckpt", 1.066e9, "FP32"},
    // A trainer's LoRA: no one release to hold it against.
    {"loras/flux_style_lora.safetensors", std::nullopt, "BF16"},
    {"loras/sdxl_detail_lora.safetensors", std::nullopt, "FP16"},
    // Qwen2.5-7B's language model: 7.61 B (Qwen model card); unsloth's Q4_K_M is 4.68 GB.
    {"text_encoders/Qwen2.5-VL-7B-Instruct-Q4_K_M.gguf", 7.61e9, "Q4_K_M"},
    // CLIP ViT-L/14's text model 123 M; T5 v1.1 XXL's encoder 4.76 B; city96's UMT5-XXL
    // encoder GGUF: 5.68 B.
    {"text_encoders/clip_l.safetensors", 123e6, "FP16"},
    {"text_encoders/t5xxl_fp16.safetensors", 4.76e9, "FP16"},
    {"text_encoders/umt5-xxl-encoder-Q8_0.gguf", 5.68e9, "Q8_0"},
    // Real-ESRGAN x4plus: RRDBNet of 23 blocks, 16.7 M (RealESRGAN_x4plus.pth, 64 MB FP32).
    {"upscale_models/RealESRGAN_x4plus.safetensors", 16.7e6, "FP16"},
    // ae.safetensors and stabilityai/sdxl-vae's sdxl_vae.safetensors: 335 MB FP32 each.
    {"vae/ae.safetensors", 83.8e6, "FP32"},
    {"vae/sdxl_vae.safetensors", 83.7e6, "FP32"},
    // wan_2.1_vae.safetensors 254 MB FP16 (Wan2.1_VAE.pth 508 MB FP32): 127 M.
    {"vae/wan_2.1_vae.safetensors", 127e6, "FP16"},
};

// The precision a file's name claims, as whichmodel names it; "" when it claims none.
std::string precisionInName(const std::string& path) {
    std::string name = fs::path(path).filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::pair<const char*, const char*> tokens[] = {
        {"q4_k_s", "Q4_K_S"}, {"q4_k_m", "Q4_K_M"}, {"q4_0", "Q4_0"},    {"q8_0", "Q8_0"},
        {"bf16", "BF16"},     {"fp16", "FP16"},     {"fp8", "FP8 E4M3"}, {"fp32", "FP32"}};
    for (const auto& [token, precision] : tokens) {
        if (name.find(token) != std::string::npos) return precision;
    }
    return "";
}

class Samples : public testing::Test {
  protected:
    void SetUp() override {
        const fixture::ProgramRun made = fixture::runProgram(
            MAKE_SAMPLES_BIN, "'" + (scratch_.path() / "samples").string() + "'", scratch_.path());
        ASSERT_EQ(made.status, 0) << made.err;
    }

    fixture::TempDir scratch_;
    fs::path samples_ = scratch_.path() / "samples";
};

TEST_F(Samples, EveryFileShowsItsReleasesParametersAndTheNamedPrecision) {
    const fixture::ProgramRun r =
        fixture::runProgram(WHICHMODEL_BIN, "--json '" + samples_.string() + "'", scratch_.path());
    ASSERT_EQ(r.status, 0) << r.err;

    std::map<std::string, nlohmann::json> lines;
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);) {
        const nlohmann::json j = nlohmann::json::parse(line);
        if (!j.contains("path")) continue;  // a closing summary line, where there is one
        lines[fs::relative(j.at("path").get<std::string>(), samples_).string()] = j;
    }

    for (const Release& release : kReleases) {
        SCOPED_TRACE(release.path);
        const auto found = lines.find(release.path);
        ASSERT_NE(found, lines.end());
        const nlohmann::json& j = found->second;
        if (!release.parameters) continue;
        const nlohmann::json& contents = j.at("contents");
        const double shown = contents.at("parameters").get<double>();
        EXPECT_NEAR(shown, *release.parameters, *release.parameters * 0.01);
        EXPECT_TRUE(contents.at("complete").get<bool>());
        const std::string precision = contents.at("precision").at("name");
        EXPECT_EQ(precision, release.precision);
        const std::string claimed = precisionInName(release.path);
        if (!claimed.empty()) {
            EXPECT_EQ(precision, claimed) << "the name claims " << claimed;
        }
    }
    // The table covers the library: a new sample needs its published figure here.
    std::size_t models = 0;
    for (const auto& [path, line] : lines) models += path != "README.txt";
    EXPECT_EQ(models, std::size(kReleases));
}

TEST_F(Samples, TheLibraryIsSparse) {
    // Over a hundred gigabytes of models in the disk of their headers.
    std::uintmax_t apparent = 0, allocated = 0;
    for (const auto& entry : fs::recursive_directory_iterator(samples_)) {
        if (!entry.is_regular_file()) continue;
        struct stat st {};
        ASSERT_EQ(stat(entry.path().c_str(), &st), 0);
        apparent += static_cast<std::uintmax_t>(st.st_size);
        allocated += static_cast<std::uintmax_t>(st.st_blocks) * 512;
    }
    EXPECT_GT(apparent, std::uintmax_t{100} << 30);
    EXPECT_LT(allocated, std::uintmax_t{64} << 20);
}

}  // namespace
