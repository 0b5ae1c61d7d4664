// Identifying the video families (Wan 2.1 and 2.2, HunyuanVideo, LTX-Video, Mochi) in every
// layout they ship in: the original names bare or under "model.diffusion_model.", the diffusers
// transformer's names, and city96's GGUF files as the reader gives them.
#include <gtest/gtest.h>
#include <whichmodel/catalogue.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/rows.h"
#include "headers.h"
#include "identify/identify.h"
#include "layouts/flux.h"
#include "layouts/video.h"

namespace {

using fixture::Layout;
namespace layouts = fixture::layouts;

const std::vector<std::string> kVideoFamilies = {
    "wan21_t2v_1_3b", "wan21_t2v_14b", "wan21_i2v_14b", "wan22_ti2v_5b", "wan22_t2v_a14b",
    "wan22_i2v_a14b", "hunyuan_video", "ltx_video",     "mochi"};

struct Case {
    std::string name;
    std::function<Layout()> layout;
    std::string fileName;
    std::string ggufArchitecture;  // empty: a safetensors header
    std::string family;            // empty: none of the video families (see anyFamily)
    std::vector<std::string> variants = {};
    std::string evidence = "tensors";
    std::map<std::string, std::string> metadata = {};
    bool anyFamily = false;  // a look-alike another group's row may claim, but never a video one
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

whichmodel::FamilyMatch identify(const Case& c) {
    Layout layout = c.layout();
    for (const auto& [key, value] : c.metadata) layout.metadata[key] = value;
    whichmodel::formats::Header header;
    if (!c.ggufArchitecture.empty()) {
        fixture::GgufFile file =
            fixture::ggufFromLayout(layout, c.ggufArchitecture, fixture::kGgmlQ8_0, 7);
        for (const auto& [key, value] : layout.metadata) {
            file.pairs.emplace_back(key, fixture::GgufValue::str(value));
        }
        header = test_headers::gguf(file);
    } else {
        header = test_headers::safetensors(layout);
    }
    return whichmodel::identify::identifyFamily(header, c.fileName,
                                                whichmodel::identify::searchNames(header));
}

class IdentifyVideo : public testing::TestWithParam<Case> {};

TEST_P(IdentifyVideo, FamilyVariantsAndEvidence) {
    const Case& c = GetParam();
    const whichmodel::FamilyMatch match = identify(c);
    if (c.family.empty()) {
        if (!c.anyFamily) {
            EXPECT_TRUE(match.id.empty()) << match.id;
            return;
        }
        if (!match.id.empty()) {
            EXPECT_EQ(
                std::count(kVideoFamilies.begin(), kVideoFamilies.end(), std::string(match.id)), 0)
                << match.id;
        }
        return;
    }
    ASSERT_FALSE(match.id.empty());
    EXPECT_EQ(match.id, c.family);
    EXPECT_EQ(match.variants, c.variants);
    EXPECT_EQ(whichmodel::evidenceName(match.evidence), c.evidence);
}

std::function<Layout()> wan(layouts::WanConfig (*config)(), const std::string& prefix = "") {
    return [=] { return layouts::wanOriginal(config(), prefix); };
}
std::function<Layout()> wanDiffusers(layouts::WanConfig (*config)()) {
    return [=] { return layouts::wanDiffusers(config()); };
}
layouts::WanConfig vace13b() {
    layouts::WanConfig c = layouts::wan21T2v1_3b();
    c.vace = true;
    return c;
}
layouts::WanConfig flf2v14b() {
    layouts::WanConfig c = layouts::wan21I2v14b();
    c.firstLastFrame = true;
    return c;
}
layouts::WanConfig funInp13b() {  // Wan 2.1 Fun InP 1.3B: 36 channels at width 1536
    layouts::WanConfig c = layouts::wan21T2v1_3b();
    c.inDim = 36;
    c.imageEmbedding = true;
    return c;
}

const std::string kPrefix = "model.diffusion_model.";

const Case kWanCases[] = {
    // Wan 2.1 T2V 1.3B.
    {"Wan21T2v13bRepackaged", wan(layouts::wan21T2v1_3b), "wan2.1_t2v_1.3B_fp16.safetensors", "",
     "wan21_t2v_1_3b"},
    {"Wan21T2v13bPrefixed", wan(layouts::wan21T2v1_3b, kPrefix), "wan_1.3b.safetensors", "",
     "wan21_t2v_1_3b"},
    {"Wan21T2v13bDiffusers", wanDiffusers(layouts::wan21T2v1_3b),
     "diffusion_pytorch_model.safetensors", "", "wan21_t2v_1_3b"},
    {"Wan21T2v13bGguf", wan(layouts::wan21T2v1_3b), "wan2.1-t2v-1.3b-Q8_0.gguf", "wan",
     "wan21_t2v_1_3b"},
    {"Wan21Vace13b",
     [] { return layouts::wanOriginal(vace13b()); },
     "wan2.1_vace_1.3B_fp16.safetensors",
     "",
     "wan21_t2v_1_3b",
     {"vace"}},
    // Wan 2.1 T2V 14B.
    {"Wan21T2v14bRepackaged", wan(layouts::wan21T2v14b), "wan2.1_t2v_14B_bf16.safetensors", "",
     "wan21_t2v_14b"},
    {"Wan21T2v14bDiffusers", wanDiffusers(layouts::wan21T2v14b),
     "diffusion_pytorch_model-00001-of-00006.safetensors", "", "wan21_t2v_14b"},
    {"Wan21T2v14bGguf", wan(layouts::wan21T2v14b), "wan2.1-t2v-14b-Q4_K_M.gguf", "wan",
     "wan21_t2v_14b"},
    // Wan 2.1 I2V 14B: 36 channels and the CLIP vision projection.
    {"Wan21I2v14bRepackaged",
     wan(layouts::wan21I2v14b),
     "wan2.1_i2v_720p_14B_fp16.safetensors",
     "",
     "wan21_i2v_14b",
     {"720p"},
     "file name"},
    {"Wan21I2v14bPrefixed", wan(layouts::wan21I2v14b, kPrefix), "wan_i2v.safetensors", "",
     "wan21_i2v_14b"},
    {"Wan21I2v14bDiffusers", wanDiffusers(layouts::wan21I2v14b),
     "diffusion_pytorch_model.safetensors", "", "wan21_i2v_14b"},
    {"Wan21I2v14bGguf",
     wan(layouts::wan21I2v14b),
     "wan2.1-i2v-14b-480p-Q8_0.gguf",
     "wan",
     "wan21_i2v_14b",
     {"480p"},
     "file name"},
    {"Wan21Flf2v14b",
     [] { return layouts::wanOriginal(flf2v14b()); },
     "wan2.1_flf2v_14B_fp16.safetensors",
     "",
     "wan21_i2v_14b",
     {"flf2v"}},
    {"Wan21Flf2v14bDiffusers",
     [] { return layouts::wanDiffusers(flf2v14b()); },
     "diffusion_pytorch_model.safetensors",
     "",
     "wan21_i2v_14b",
     {"flf2v"}},
    // Wan 2.2 TI2V 5B: 48 channels in, for its own VAE.
    {"Wan22Ti2v5bRepackaged", wan(layouts::wan22Ti2v5b), "wan2.2_ti2v_5B_fp16.safetensors", "",
     "wan22_ti2v_5b"},
    {"Wan22Ti2v5bDiffusers", wanDiffusers(layouts::wan22Ti2v5b),
     "diffusion_pytorch_model.safetensors", "", "wan22_ti2v_5b"},
    {"Wan22Ti2v5bGguf", wan(layouts::wan22Ti2v5b), "Wan2.2-TI2V-5B-Q8_0.gguf", "wan",
     "wan22_ti2v_5b"},
    // Wan 2.2 T2V A14B: Wan 2.1 14B's tensors; the name tells the release and the expert.
    {"Wan22T2vHighNoise",
     wan(layouts::wan21T2v14b),
     "wan2.2_t2v_high_noise_14B_fp8_scaled.safetensors",
     "",
     "wan22_t2v_a14b",
     {"high_noise"},
     "file name"},
    {"Wan22T2vLowNoise",
     wan(layouts::wan21T2v14b, kPrefix),
     "wan2.2_t2v_low_noise_14B_fp16.safetensors",
     "",
     "wan22_t2v_a14b",
     {"low_noise"},
     "file name"},
    {"Wan22T2vLowNoiseGguf",
     wan(layouts::wan21T2v14b),
     "Wan2.2-T2V-A14B-LowNoise-Q4_K_M.gguf",
     "wan",
     "wan22_t2v_a14b",
     {"low_noise"},
     "file name"},
    {"Wan22T2vNoExpertNamed",
     wan(layouts::wan21T2v14b),
     "wan22_t2v_14b_merged.safetensors",
     "",
     "wan22_t2v_a14b",
     {},
     "file name"},
    {"Wan22T2vExpertOnlyNamed",
     wan(layouts::wan21T2v14b),
     "t2v_high_noise_q8.safetensors",
     "",
     "wan22_t2v_a14b",
     {"high_noise"},
     "file name"},
    {"Wan22T2vTitleMetadata",
     wan(layouts::wan21T2v14b),
     "model.safetensors",
     "",
     "wan22_t2v_a14b",
     {"high_noise"},
     "metadata",
     {{"modelspec.title", "Wan2.2 T2V A14B high_noise"}}},
    // Wan 2.2 I2V A14B: 36 channels without the CLIP vision projection.
    {"Wan22I2vHighNoise",
     wan(layouts::wan22I2vA14b),
     "wan2.2_i2v_high_noise_14B_fp16.safetensors",
     "",
     "wan22_i2v_a14b",
     {"high_noise"},
     "file name"},
    {"Wan22I2vLowNoisePrefixed",
     wan(layouts::wan22I2vA14b, kPrefix),
     "wan2.2_i2v_low_noise_14B_fp8_scaled.safetensors",
     "",
     "wan22_i2v_a14b",
     {"low_noise"},
     "file name"},
    {"Wan22I2vDiffusers", wanDiffusers(layouts::wan22I2vA14b),
     "diffusion_pytorch_model.safetensors", "", "wan22_i2v_a14b"},
    {"Wan22I2vHighNoiseGguf",
     wan(layouts::wan22I2vA14b),
     "Wan2.2-I2V-A14B-HighNoise-Q8_0.gguf",
     "wan",
     "wan22_i2v_a14b",
     {"high_noise"},
     "file name"},
    // Traps.
    {"Wan21T2v14bNamedI2vStaysT2v", wan(layouts::wan21T2v14b), "wan2.1_i2v_14B.safetensors", "",
     "wan21_t2v_14b"},
    {"Wan21I2vNamedWan22StaysWan21", wan(layouts::wan21I2v14b), "wan2.2_i2v_14B.safetensors", "",
     "wan21_i2v_14b"},
    {"WanFunInp13bIsNoneOfThem", [] { return layouts::wanOriginal(funInp13b()); },
     "wan2.1_fun_inp_1.3B.safetensors", "", ""},
};

const Case kOtherCases[] = {
    // HunyuanVideo.
    {"HunyuanVideoRepackaged", [] { return layouts::hunyuanVideoOriginal(); },
     "hunyuan_video_t2v_720p_bf16.safetensors", "", "hunyuan_video"},
    {"HunyuanVideoPrefixed", [] { return layouts::hunyuanVideoOriginal(16, kPrefix); },
     "hunyuan_video.safetensors", "", "hunyuan_video"},
    {"HunyuanVideoDiffusers", [] { return layouts::hunyuanVideoDiffusers(); },
     "diffusion_pytorch_model.safetensors", "", "hunyuan_video"},
    {"HunyuanVideoGguf", [] { return layouts::hunyuanVideoOriginal(); },
     "hunyuan-video-t2v-720p-Q8_0.gguf", "hyvid", "hunyuan_video"},
    {"HunyuanVideoI2v",
     [] { return layouts::hunyuanVideoOriginal(33); },
     "hunyuan_video_image_to_video_720p_bf16.safetensors",
     "",
     "hunyuan_video",
     {"i2v"}},
    {"HunyuanVideoI2vGguf",
     [] { return layouts::hunyuanVideoOriginal(33); },
     "hunyuan-video-i2v-720p-Q4_K_M.gguf",
     "hyvid",
     "hunyuan_video",
     {"i2v"}},
    {"HunyuanVideoSkyreelsI2vDiffusers",
     [] { return layouts::hunyuanVideoDiffusers(32); },
     "diffusion_pytorch_model.safetensors",
     "",
     "hunyuan_video",
     {"skyreels_i2v"}},
    {"FluxDevIsNotVideo",
     [] { return layouts::fluxDev(); },
     "flux1-dev.safetensors",
     "",
     "",
     {},
     "tensors",
     {},
     true},
    {"FluxDevGgufIsNotVideo",
     [] { return layouts::fluxDev(); },
     "flux1-dev-Q8_0.gguf",
     "flux",
     "",
     {},
     "tensors",
     {},
     true},
    {"FluxDevNamedHunyuanIsNotVideo",
     [] { return layouts::fluxDev(); },
     "hunyuan_video.safetensors",
     "hyvid",
     "",
     {},
     "tensors",
     {},
     true},
    // LTX-Video.
    {"LtxVideo2bCheckpoint", [] { return layouts::ltxVideoOriginal(); },
     "ltx-video-2b-v0.9.5.safetensors", "", "ltx_video"},
    {"LtxVideo2bDistilledBare",
     [] { return layouts::ltxVideoOriginal(2048, ""); },
     "ltxv-2b-0.9.8-distilled.safetensors",
     "",
     "ltx_video",
     {"distilled"},
     "file name"},
    {"LtxVideo13b",
     [] { return layouts::ltxVideoOriginal(4096); },
     "ltxv-13b-0.9.7-dev.safetensors",
     "",
     "ltx_video",
     {"13b"}},
    {"LtxVideoDiffusers", [] { return layouts::ltxVideoDiffusers(); },
     "diffusion_pytorch_model.safetensors", "", "ltx_video"},
    {"LtxVideoGguf", [] { return layouts::ltxVideoOriginal(2048, ""); },
     "ltx-video-2b-v0.9-Q8_0.gguf", "ltxv", "ltx_video"},
    {"LtxVideo13bGguf",
     [] { return layouts::ltxVideoOriginal(4096, ""); },
     "ltxv-13b-0.9.7-dev-Q4_K_M.gguf",
     "ltxv",
     "ltx_video",
     {"13b"}},
    {"PixArtSigmaIsNotLtx",
     [] { return layouts::pixArtSigmaDiffusers(); },
     "diffusion_pytorch_model.safetensors",
     "",
     "",
     {},
     "tensors",
     {},
     true},
    // Mochi.
    {"MochiOriginal", [] { return layouts::mochiOriginal(); }, "dit.safetensors", "", "mochi"},
    {"MochiRepackaged", [] { return layouts::mochiOriginal(kPrefix); },
     "mochi_preview_bf16.safetensors", "", "mochi"},
    {"MochiDiffusers", [] { return layouts::mochiDiffusers(); },
     "diffusion_pytorch_model.safetensors", "", "mochi"},
    // Nothing to go on.
    {"EmptyHeaderIsUnknown", [] { return Layout{}; }, "wan2.2_t2v_high_noise_14B.safetensors", "",
     ""},
};

std::string caseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(IdentifyVideoWan, IdentifyVideo, testing::ValuesIn(kWanCases), caseName);
INSTANTIATE_TEST_SUITE_P(IdentifyVideoHunyuanLtxMochi, IdentifyVideo,
                         testing::ValuesIn(kOtherCases), caseName);

// Every video row names its companions from the component table and says where its figures
// come from.
class IdentifyVideoRows : public testing::TestWithParam<std::string> {};

TEST_P(IdentifyVideoRows, CompanionsAndSourceResolve) {
    const whichmodel::catalogue::FamilyRow* row = whichmodel::catalogue::findFamilyRow(GetParam());
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->source.empty());
    EXPECT_FALSE(row->companions.empty());
    for (const auto& companion : row->companions) {
        EXPECT_NE(whichmodel::catalogue::findComponentRow(companion.component), nullptr)
            << companion.component;
    }
    EXPECT_GT(row->settings.frames, 0);
    EXPECT_GT(row->settings.fps, 0);
}

INSTANTIATE_TEST_SUITE_P(IdentifyVideoAll, IdentifyVideoRows, testing::ValuesIn(kVideoFamilies),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

}  // namespace
