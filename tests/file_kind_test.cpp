/*
 * Checks which kind of model file the analyzer sees in a set of tensors: a full checkpoint, a bare
 * diffusion model, a LoRA, a VAE, a text encoder, a ControlNet, an embedding or none of these.
 * Each row of one table pairs a made-up layout, tensor names with shapes plus metadata, with the
 * complete result expected for it. The test turns the layout into a shape map and hands it to the
 * analyzer with the metadata, so no model file is written or read.
 */
#include <gtest/gtest.h>

#include <whichmodel/file_kind.h>
#include "model_layouts.h"

namespace {

using fixture::Layout;
using whichmodel::FileKind;
using whichmodel::FileKindResult;

// Assigns by name, so a layout that listed a name twice would hand the analyzer the later shape.
TensorShapeMap shapesOf(const Layout& layout) {
    TensorShapeMap shapes;
    for (const auto& t : layout.tensors) shapes[t.name] = t.shape;
    return shapes;
}

// Keeps the matching tensors under their full names, prefix included, and leaves the metadata
// empty. Cutting the SDXL checkpoint down to "model.diffusion_model." drops its VAE and text
// encoders, which turns the expected answer from a checkpoint into a diffusion model.
Layout only(const Layout& layout, const std::string& prefix) {
    Layout part;
    for (const auto& t : layout.tensors) {
        if (t.name.starts_with(prefix)) part.tensors.push_back(t);
    }
    return part;
}

struct Case {
    // Becomes the test's name, so it must be unique in the table and hold just letters, digits and
    // underscores, as GoogleTest requires.
    const char* name;
    Layout layout;
    FileKindResult expected;
};

// The builders from here on leave the details a kind does not use at their empty values. As the
// whole result is compared, a row also fails when the analyzer adds a detail that was not
// expected.
FileKindResult kind(FileKind k) { return {k, "", 0, "", {}}; }
FileKindResult checkpoint(std::vector<std::string> includes) {
    return {FileKind::CHECKPOINT, "", 0, "", std::move(includes)};
}
FileKindResult based(FileKind k, const char* base) { return {k, base, 0, "", {}}; }
FileKindResult lora(const char* base) { return based(FileKind::LORA, base); }
FileKindResult vae(std::int32_t channels) { return {FileKind::VAE, "", channels, "", {}}; }
FileKindResult encoder(const char* name) { return {FileKind::TEXT_ENCODER, "", 0, name, {}}; }

std::vector<Case> cases() {
    Layout vae4, vae16, clipL, clipG, openClipH, t5;
    fixture::appendVae(vae4, "", 4);
    fixture::appendVae(vae16, "", 16);
    fixture::appendClipTextModel(clipL, "", 768, 12, false);
    fixture::appendClipTextModel(clipG, "", 1280, 32, true);
    fixture::appendOpenClipText(openClipH, "", 1024, 24);
    fixture::appendT5Encoder(t5, "");
    // The expected encoder is Qwen2.5-VL although the architecture value reads "qwen2vl".
    Layout qwenLlm{{{"token_embd.weight", {3584, 152064}},
                    {"blk.0.attn_q.weight", {3584, 3584}},
                    {"output_norm.weight", {3584}}},
                   {{"general.architecture", "qwen2vl"}}};
    // The single tensor is 320 wide, and the base expected of it is SDXL, which is what the
    // metadata names.
    Layout hinted{{{"lora_unet_mid.lora_down.weight", {4, 320}}},
                  {{"ss_base_model_version", "sdxl_base_v1-0"}}};
    // There is no metadata here, so the Flux base has to come from the tensor's name and its
    // shape, rank 16 by width 3072.
    Layout peftFlux{
        {{"transformer.single_transformer_blocks.0.attn.to_q.lora_A.weight", {16, 3072}}}, {}};
    // Embedding rows differ in their vector width: {1, 768} is expected as Stable Diffusion 1.5,
    // {8, 1024} as 2.1, and a clip_g and clip_l pair of 1280 and 768 as SDXL.
    return {
        {"Sd15Checkpoint", fixture::sd15Checkpoint(), checkpoint({"vae", "clip_l"})},
        {"Sd21Checkpoint", fixture::sd21Checkpoint(), checkpoint({"vae", "openclip_h"})},
        {"Sd21Turbo", fixture::sd21TurboCheckpoint(), checkpoint({"vae", "openclip_h"})},
        {"SdxlBase", fixture::sdxlBaseCheckpoint(), checkpoint({"vae", "clip_l", "clip_g"})},
        {"SdxlRefiner", fixture::sdxlRefinerCheckpoint(), checkpoint({"vae", "clip_g"})},
        {"Sd3Medium", fixture::sd3MediumCheckpoint(),
         checkpoint({"vae", "clip_l", "clip_g", "t5xxl"})},
        {"FluxAllInOne", fixture::fluxDevCheckpoint(), checkpoint({"vae", "clip_l", "t5xxl"})},
        {"FluxDevAlone", fixture::fluxDev(), kind(FileKind::DIFFUSION_MODEL)},
        {"FluxPrefixedAlone", fixture::fluxSchnell("model.diffusion_model."),
         kind(FileKind::DIFFUSION_MODEL)},
        {"Chroma", fixture::chroma(), kind(FileKind::DIFFUSION_MODEL)},
        {"QwenImage", fixture::qwenImage(2), kind(FileKind::DIFFUSION_MODEL)},
        {"SdxlUnetOnly", only(fixture::sdxlBaseCheckpoint(), "model.diffusion_model."),
         kind(FileKind::DIFFUSION_MODEL)},
        {"LoraSd15", fixture::kohyaLora(768, 320), lora("Stable Diffusion 1.5")},
        {"LoraSd21", fixture::kohyaLora(1024, 320), lora("Stable Diffusion 2.1")},
        {"LoraSdxl", fixture::kohyaLora(2048, 640), lora("Stable Diffusion XL Base")},
        {"LoraFlux", fixture::fluxLora(), lora("Flux Dev")},
        {"LoraFluxPeft", peftFlux, lora("Flux Dev")},
        {"LoraByMetadata", hinted, lora("Stable Diffusion XL Base")},
        {"VaeSdFamily", vae4, vae(4)},
        {"VaeFlux", vae16, vae(16)},
        {"ClipLAlone", clipL, encoder("CLIP-L")},
        {"ClipG", clipG, encoder("CLIP-G")},
        {"OpenClipH", openClipH, encoder("OpenCLIP-H")},
        {"T5Xxl", t5, encoder("T5-XXL")},
        {"QwenVlLlm", qwenLlm, encoder("Qwen2.5-VL")},
        {"ControlNet", fixture::controlNetSd15(),
         based(FileKind::CONTROLNET, "Stable Diffusion 1.5")},
        {"EmbeddingA1111", Layout{{{"string_to_param.*", {1, 768}}}, {}},
         based(FileKind::EMBEDDING, "Stable Diffusion 1.5")},
        {"EmbeddingSdxl", Layout{{{"clip_g", {8, 1280}}, {"clip_l", {8, 768}}}, {}},
         based(FileKind::EMBEDDING, "Stable Diffusion XL Base")},
        {"EmbeddingEmbParams", Layout{{{"emb_params", {8, 1024}}}, {}},
         based(FileKind::EMBEDDING, "Stable Diffusion 2.1")},
        {"Nothing", Layout{}, kind(FileKind::UNKNOWN)},
        {"Stray", Layout{{{"foo.bar", {3}}}, {}}, kind(FileKind::UNKNOWN)},
    };
}

class FileKinds : public testing::TestWithParam<Case> {};

TEST_P(FileKinds, AreTold) {
    const Case& c = GetParam();
    const FileKindResult got =
        whichmodel::analyzeFileKind(shapesOf(c.layout), c.layout.metadata);
    // Comparing the names first makes a wrong kind readable in the failure message; the next check
    // then compares the result as a whole.
    EXPECT_EQ(whichmodel::fileKindName(got.kind), whichmodel::fileKindName(c.expected.kind));
    EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FileKinds, testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
