#include <gtest/gtest.h>
#include <whichmodel/model_detector.h>

#include <algorithm>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <numeric>
#include <ostream>
#include <random>

#include "classifier_reference.h"
#include "fixture_writer.h"
#include "layouts/flux.h"
#include "layouts/other_image.h"
#include "layouts/stable_diffusion.h"
#include "temp_dir.h"

namespace {

using enum ModelArchitecture;

struct Case {
    const char* name;
    TensorShapeMap shapes;
    MetadataMap metadata;
    std::string fileName;
    ModelArchitecture expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A name that only carries a pattern: one dimension, so it feeds no width.
std::pair<const std::string, std::vector<std::int64_t>> tag(const std::string& name) {
    return {name, {1}};
}

const MetadataMap kNone;
const std::string kTag = "modelspec.architecture";

std::vector<Case> chainCases() {
    return {
        {"EmptyInputIsSd15", {}, kNone, "", SD_1_5},
        {"TagXl",
         {tag("double_blocks.0.x")},
         {{kTag, "stable-diffusion-xl-v1-base"}},
         "m",
         SDXL_BASE},
        {"TagXlBeatsV1", {}, {{kTag, "stable-diffusion-xl stable-diffusion-v1"}}, "m", SDXL_BASE},
        {"TagV2BeatsV1", {}, {{kTag, "stable-diffusion-v2 stable-diffusion-v1"}}, "m", SD_2_1},
        {"TagV1BeatsFluxTensors",
         {tag("double_blocks.0.x")},
         {{kTag, "stable-diffusion-v1"}},
         "m",
         SD_1_5},
        {"TagInCapitalsIsIgnored",
         {tag("double_blocks.0.x")},
         {{kTag, "STABLE-DIFFUSION-XL"}},
         "m",
         FLUX_DEV},
        {"TagOfOtherFamilyIsIgnored",
         {tag("joint_blocks.0")},
         {{kTag, "stable-diffusion-v3-medium"}},
         "m",
         SD_3},
        {"ChromaByFileNameAnyCase",
         {tag("single_blocks.0.x")},
         {{"diffusion_steps", "4"}},
         "MY-CHROMA.gguf",
         FLUX_CHROMA},
        {"SchnellBySteps4",
         {tag("double_blocks.0.x")},
         {{"diffusion_steps", "4"}},
         "m",
         FLUX_SCHNELL},
        {"SchnellBySteps40",
         {tag("double_blocks.0.x")},
         {{"diffusion_steps", "40"}},
         "m",
         FLUX_SCHNELL},
        {"SchnellBySteps14",
         {tag("double_blocks.0.x")},
         {{"diffusion_steps", "14"}},
         "m",
         FLUX_SCHNELL},
        {"SchnellBySteps4Point0",
         {tag("double_blocks.0.x")},
         {{"diffusion_steps", "4.0"}},
         "m",
         FLUX_SCHNELL},
        {"DevBySteps28", {tag("double_blocks.0.x")}, {{"diffusion_steps", "28"}}, "m", FLUX_DEV},
        {"DevBySteps50", {tag("double_blocks.0.x")}, {{"diffusion_steps", "50"}}, "m", FLUX_DEV},
        {"DevWithoutSteps",
         {tag("double_blocks.0.x")},
         kNone,
         "flux-schnell.safetensors",
         FLUX_DEV},
        {"FluxBeatsJointAndConditioner",
         {tag("double_blocks.0"), tag("joint_blocks.0"), tag("conditioner.x")},
         kNone,
         "m",
         FLUX_DEV},
        {"JointBeatsConditioner", {tag("joint_blocks.0"), tag("conditioner.x")}, kNone, "m", SD_3},
        {"ConditionerIsXlBase",
         {tag("conditioner.embedders.0.transformer.x")},
         kNone,
         "refiner.safetensors",
         SDXL_BASE},
        {"TextEncoder2IsXlBase", {tag("text_encoder_2.x")}, kNone, "m", SDXL_BASE},
        {"CondStage1IsXlBase", {tag("cond_stage_model.1.x")}, kNone, "m", SDXL_BASE},
        {"RefinerTensor", {tag("conditioner.x"), tag("refiner.x")}, kNone, "m", SDXL_REFINER},
        {"RefinerTensorAloneHasNoEffect", {tag("refiner.x")}, kNone, "m", SD_1_5},
        {"QwenByModelName", {}, {{"_model_name", "QwenImagePipeline"}}, "m", QWEN2VL},
        {"QwenModelNameIsCaseSensitive", {}, {{"_model_name", "qwenimagepipeline"}}, "m", SD_1_5},
        {"QwenByBlocks",
         {tag("transformer_blocks.0"), tag("img_mod.1"), tag("img_in"), tag("proj_out")},
         kNone,
         "m",
         QWEN2VL},
        {"QwenBlocksNeedProjOut",
         {tag("transformer_blocks.0"), tag("img_mod.1"), tag("img_in")},
         kNone,
         "m",
         SD_1_5},
        {"QwenBySingleName",
         {tag("transformer_blocks.txt_mod.txt_in.proj_out")},
         kNone,
         "m",
         QWEN2VL},
        {"QwenByVisualBlocks", {tag("visual.blocks.0"), tag("img_mod")}, kNone, "m", QWEN2VL},
        {"VisualBlocksNeedMod", {tag("visual.blocks.0"), tag("img_in")}, kNone, "m", SD_1_5},
        {"QwenLosesToXl",
         {tag("conditioner.x")},
         {{"_model_name", "QwenImagePipeline"}},
         "m",
         SDXL_BASE},
        {"QwenLosesToFlux",
         {tag("double_blocks.0")},
         {{"_model_name", "QwenImagePipeline"}},
         "m",
         FLUX_DEV},
    };
}

std::vector<Case> widthCases() {
    return {
        {"Unet2048", {{"unet.x", {2048, 4}}}, kNone, "m", SDXL_BASE},
        {"Unet2047", {{"unet.x", {2047, 4}}}, kNone, "m", UNKNOWN},
        {"Unet1280", {{"unet.x", {1280, 320}}}, kNone, "m", SD_2_1},
        {"Unet1279", {{"unet.x", {1279, 4}}}, kNone, "m", SD_1_5},
        {"Unet320", {{"unet.x", {320, 4}}}, kNone, "m", SD_1_5},
        {"UnetOneDimensionFeedsNothing", {{"unet.x", {4096}}}, kNone, "m", SD_1_5},
        {"UnetTakesDimensionZero", {{"unet.x", {320, 4096}}}, kNone, "m", SD_1_5},
        {"TextEncoder1024", {{"cond_stage_model.proj", {1024, 1024}}}, kNone, "m", SD_2_1},
        {"TextEncoder768BeatsUnet1600",
         {{"cond_stage_model.proj", {4, 768}}, {"unet.x", {1600, 4}}},
         kNone,
         "m",
         SD_1_5},
        {"TextEncoder512WithUnet1600",
         {{"cond_stage_model.proj", {4, 512}}, {"unet.x", {1600, 4}}},
         kNone,
         "m",
         UNKNOWN},
        {"TextEncoderWithoutProj",
         {{"text_encoder.x", {4, 4096}}, {"unet.x", {1600, 4}}},
         kNone,
         "m",
         UNKNOWN},
        {"OneNameFeedsBoth", {{"unet.text_encoder.proj", {1600, 768}}}, kNone, "m", SD_1_5},
        {"NarrowedToLow32Bits",
         {{"unet.x", {(std::int64_t{1} << 32) + 2048, 4}}},
         kNone,
         "m",
         SDXL_BASE},
        {"NegativeAfterNarrowing", {{"unet.x", {std::int64_t{1} << 31, 4}}}, kNone, "m", SD_1_5},
    };
}

// The evidence that real files carry, added to the chain.
std::vector<Case> realEvidenceCases() {
    return {
        {"TagWithRefiner", {}, {{kTag, "stable-diffusion-xl-v1-refiner"}}, "m", SDXL_REFINER},
        {"DistilledGuidanceIsChroma",
         {tag("double_blocks.0"), tag("distilled_guidance_layer.in_proj.weight")},
         kNone,
         "m",
         FLUX_CHROMA},
        {"TimeInWithoutGuidanceIsSchnell",
         {tag("double_blocks.0"), tag("time_in.in_layer.weight")},
         kNone,
         "m",
         FLUX_SCHNELL},
        {"GuidanceInIsDev",
         {tag("double_blocks.0"), tag("time_in.in_layer.weight"),
          tag("guidance_in.in_layer.weight")},
         kNone,
         "m",
         FLUX_DEV},
        {"StepsBeforeGuidanceTest",
         {tag("double_blocks.0"), tag("time_in.x"), tag("guidance_in.x")},
         {{"diffusion_steps", "4"}},
         "m",
         FLUX_SCHNELL},
        {"OpenClipEmbedderAloneIsRefiner",
         {tag("conditioner.embedders.0.model.token_embedding.weight")},
         kNone,
         "m",
         SDXL_REFINER},
        {"TwoEmbeddersAreBase",
         {tag("conditioner.embedders.0.model.x"), tag("conditioner.embedders.1.model.x")},
         kNone,
         "m",
         SDXL_BASE},
        {"TurboSigmasAreNoRefiner",
         {tag("conditioner.embedders.0.model.x"), tag("denoiser.sigmas")},
         kNone,
         "m",
         SDXL_BASE},
        {"OpenClipTokenEmbeddingIsSd21",
         {{"cond_stage_model.model.token_embedding.weight", {49408, 1024}},
          {"model.diffusion_model.x", {10240, 1280}}},
         kNone,
         "m",
         SD_2_1},
        {"ClipTokenEmbeddingIsSd15",
         {{"cond_stage_model.transformer.text_model.embeddings.token_embedding.weight",
           {49408, 768}},
          {"model.diffusion_model.x", {10240, 1280}}},
         kNone,
         "m",
         SD_1_5},
    };
}

class ClassifierTable : public testing::TestWithParam<Case> {};

TEST_P(ClassifierTable, Classifies) {
    const Case& c = GetParam();
    EXPECT_EQ(ModelDetector::analyzeArchitecture(c.shapes, c.metadata, c.fileName), c.expected);
    EXPECT_EQ(fixture::referenceAnalyzeArchitecture(c.shapes, c.metadata, c.fileName), c.expected);
}

std::string caseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Chain, ClassifierTable, testing::ValuesIn(chainCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Widths, ClassifierTable, testing::ValuesIn(widthCases()), caseName);
INSTANTIATE_TEST_SUITE_P(RealEvidence, ClassifierTable, testing::ValuesIn(realEvidenceCases()),
                         caseName);

// Whole layouts of real files, with the metadata they ship with where they carry any.
struct LayoutCase {
    const char* name;
    fixture::Layout layout;
    std::string fileName;
    ModelArchitecture expected;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

TensorShapeMap shapesOf(const fixture::Layout& layout) {
    TensorShapeMap shapes;
    for (const auto& t : layout.tensors) shapes[t.name] = t.shape;
    return shapes;
}

// GGUF keeps the innermost dimension first.
TensorShapeMap reversedShapesOf(const fixture::Layout& layout) {
    TensorShapeMap shapes;
    for (const auto& t : layout.tensors) shapes[t.name] = {t.shape.rbegin(), t.shape.rend()};
    return shapes;
}

class RealLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(RealLayouts, ClassifiedAsTheirFamily) {
    const LayoutCase& c = GetParam();
    EXPECT_EQ(ModelDetector::analyzeArchitecture(shapesOf(c.layout), c.layout.metadata, c.fileName),
              c.expected);
    EXPECT_EQ(ModelDetector::analyzeArchitecture(reversedShapesOf(c.layout), c.layout.metadata,
                                                 c.fileName),
              c.expected);
    EXPECT_EQ(
        fixture::referenceAnalyzeArchitecture(shapesOf(c.layout), c.layout.metadata, c.fileName),
        c.expected);
}

std::vector<LayoutCase> layoutCases() {
    fixture::Layout refinerWithTag = fixture::layouts::sdxlRefinerCheckpoint();
    refinerWithTag.metadata[kTag] = "stable-diffusion-xl-v1-refiner";
    return {
        {"Sd15", fixture::layouts::sd15Checkpoint(), "v1-5-pruned-emaonly.safetensors", SD_1_5},
        {"Sd21", fixture::layouts::sd21Checkpoint(), "v2-1_768-ema-pruned.safetensors", SD_2_1},
        {"SdxlBase", fixture::layouts::sdxlBaseCheckpoint(), "sd_xl_base_1.0.safetensors",
         SDXL_BASE},
        {"SdxlRefiner", fixture::layouts::sdxlRefinerCheckpoint(), "sd_xl_refiner_1.0.safetensors",
         SDXL_REFINER},
        {"SdxlRefinerTagged", refinerWithTag, "sd_xl_refiner_1.0.safetensors", SDXL_REFINER},
        {"Sd21TurboIsNoRefiner", fixture::layouts::sd21TurboCheckpoint(), "sd_turbo.safetensors",
         SDXL_BASE},
        {"Sd3Medium", fixture::layouts::sd3MediumCheckpoint(), "sd3_medium.safetensors", SD_3},
        {"FluxDev", fixture::layouts::fluxDev(), "flux1-dev.safetensors", FLUX_DEV},
        {"FluxDevCheckpoint", fixture::layouts::fluxDevCheckpoint(), "flux1-dev-fp8.safetensors",
         FLUX_DEV},
        {"FluxSchnell", fixture::layouts::fluxSchnell(), "flux1-schnell.safetensors", FLUX_SCHNELL},
        {"FluxSchnellPrefixed", fixture::layouts::fluxSchnell("model.diffusion_model."),
         "s.safetensors", FLUX_SCHNELL},
        {"ChromaUnnamed", fixture::layouts::chroma(), "unlocked-v40.safetensors", FLUX_CHROMA},
        {"QwenImage", fixture::layouts::qwenImage(), "qwen-image-Q2_K.gguf", QWEN2VL},
        {"QwenImagePruned", fixture::layouts::qwenImage(40), "Qwen-Image-Pruning-13b-Q4_0.gguf",
         QWEN2VL},
    };
}

INSTANTIATE_TEST_SUITE_P(Families, RealLayouts, testing::ValuesIn(layoutCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The same tensors written in other orders into the file: the readers hand the classifier the
// same map, and the record comes out the same.
struct OrderCase {
    const char* name;
    fixture::Layout layout;
    std::string ggufArchitecture;  // general.architecture of the quantised GGUF
    ModelArchitecture expected;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

// A safetensors member: the index of a tensor in the layout, or the metadata.
constexpr std::size_t kMetadata = static_cast<std::size_t>(-1);

std::uint64_t dtypeBytes(const std::string& dtype) {
    return dtype == "I64" ? 8 : dtype == "F32" ? 4 : 2;
}

// The safetensors header with its members in the given order, the data offsets ascending in
// that order.
std::string safetensorsInOrder(const fixture::Layout& layout,
                               const std::vector<std::size_t>& members) {
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    std::uint64_t offset = 0;
    for (const std::size_t member : members) {
        if (member == kMetadata) {
            root["__metadata__"] = layout.metadata;
            continue;
        }
        const fixture::Tensor& tensor = layout.tensors[member];
        std::uint64_t size = dtypeBytes(tensor.dtype);
        for (const std::int64_t d : tensor.shape) size *= static_cast<std::uint64_t>(d);
        root[tensor.name] = {{"dtype", tensor.dtype},
                             {"shape", tensor.shape},
                             {"data_offsets", {offset, offset + size}}};
        offset += size;
    }
    return fixture::safetensorsWithJson(root.dump());
}

ModelDetectionResult detectFile(const fixture::TempDir& dir, const std::string& name,
                                const std::string& bytes, TensorShapeMap& shapes) {
    fixture::writeFile(dir.file(name), bytes);
    return ModelDetector::detectModel(dir.file(name), shapes);
}

class TensorOrderInTheFile : public testing::TestWithParam<OrderCase> {};

TEST_P(TensorOrderInTheFile, DoesNotChangeTheRecord) {
    const OrderCase& c = GetParam();
    const fixture::Layout& layout = c.layout;
    fixture::TempDir dir;
    std::mt19937 random(20261221);

    std::vector<std::size_t> definition(layout.tensors.size());
    std::iota(definition.begin(), definition.end(), std::size_t{0});
    std::vector<std::size_t> reversed(definition.rbegin(), definition.rend());
    std::vector<std::size_t> shuffled = definition;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    const bool hasMetadata = !layout.metadata.empty();
    auto withMetadataAt = [&](std::vector<std::size_t> members, std::size_t at) {
        if (hasMetadata) {
            members.insert(members.begin() + static_cast<std::ptrdiff_t>(at), kMetadata);
        }
        return members;
    };

    // As the safetensors library writes it: metadata first, then by dtype and name.
    TensorShapeMap writtenShapes;
    const ModelDetectionResult written =
        detectFile(dir, "written.safetensors", fixture::safetensorsHeader(layout), writtenShapes);
    ASSERT_EQ(written.architecture, c.expected);
    const std::pair<const char*, std::vector<std::size_t>> safetensorsOrders[] = {
        {"definition order, metadata first", withMetadataAt(definition, 0)},
        {"reversed, metadata last", withMetadataAt(reversed, reversed.size())},
        {"shuffled, metadata amid the tensors", withMetadataAt(shuffled, shuffled.size() / 2)},
    };
    for (const auto& [order, members] : safetensorsOrders) {
        SCOPED_TRACE(order);
        TensorShapeMap shapes;
        EXPECT_EQ(
            detectFile(dir, "written.safetensors", safetensorsInOrder(layout, members), shapes),
            written);
        EXPECT_EQ(shapes, writtenShapes);
    }

    // GGUF tensor infos in definition order, reversed and shuffled.
    const fixture::GgufFile gguf =
        fixture::ggufFromLayout(layout, c.ggufArchitecture, fixture::kGgmlQ4_0, 2);
    TensorShapeMap ggufShapes;
    const ModelDetectionResult inDefinitionOrder =
        detectFile(dir, "written.gguf", fixture::ggufHeader(gguf), ggufShapes);
    ASSERT_EQ(inDefinitionOrder.architecture, c.expected);
    fixture::GgufFile reversedGguf = gguf, shuffledGguf = gguf;
    std::reverse(reversedGguf.tensors.begin(), reversedGguf.tensors.end());
    std::shuffle(shuffledGguf.tensors.begin(), shuffledGguf.tensors.end(), random);
    for (const auto& [order, file] :
         {std::pair{"reversed", &reversedGguf}, std::pair{"shuffled", &shuffledGguf}}) {
        SCOPED_TRACE(order);
        TensorShapeMap shapes;
        EXPECT_EQ(detectFile(dir, "written.gguf", fixture::ggufHeader(*file), shapes),
                  inDefinitionOrder);
        EXPECT_EQ(shapes, ggufShapes);
    }
}

std::vector<OrderCase> orderCases() {
    fixture::Layout refinerWithTag = fixture::layouts::sdxlRefinerCheckpoint();
    refinerWithTag.metadata[kTag] = "stable-diffusion-xl-v1-refiner";
    refinerWithTag.metadata["modelspec.title"] = "SDXL Refiner";
    return {
        {"Sd15", fixture::layouts::sd15Checkpoint(), "sd1", SD_1_5},
        {"Sd21Turbo", fixture::layouts::sd21TurboCheckpoint(), "sd2", SDXL_BASE},
        {"SdxlRefinerTagged", refinerWithTag, "sdxl", SDXL_REFINER},
        {"Sd3Medium", fixture::layouts::sd3MediumCheckpoint(), "sd3", SD_3},
        {"FluxDev", fixture::layouts::fluxDev(), "flux", FLUX_DEV},
        {"Chroma", fixture::layouts::chroma(), "flux", FLUX_CHROMA},
        {"QwenImage", fixture::layouts::qwenImage(4), "qwen_image", QWEN2VL},
    };
}

INSTANTIATE_TEST_SUITE_P(Families, TensorOrderInTheFile, testing::ValuesIn(orderCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Tensor maps made of the chain's patterns, whole, cut short, with a byte changed, run
// together or set among other bytes, with widths around every threshold: the classifier answers
// as the plain chain does on every one of them.
TEST(Classifier, AnswersAsThePlainChainOnMixedNames) {
    // clang-format off
    const std::vector<std::string> pieces = {
        "conditioner", "text_encoder_2", "cond_stage_model.1", "refiner",
        "conditioner.embedders.0.model.", "conditioner.embedders.1.", "denoiser.sigmas",
        "double_blocks", "single_blocks", "distilled_guidance_layer", "time_in.", "guidance_in.",
        "joint_blocks", "transformer_blocks", "img_mod", "txt_mod", "img_in", "txt_in", "proj_out",
        "visual.blocks", "cond_stage_model.model.token_embedding", "cond_stage_model.transformer.",
        "token_embedding", "model.diffusion_model", "unet", "cond_stage_model", "text_encoder",
        "proj", ".", "_", "0", "1", "weight", "lora_unet_", "x", "\xff"};
    const std::vector<std::int64_t> widths = {
        0, 1, 320, 767, 768, 769, 1023, 1024, 1279, 1280, 1281, 2047, 2048, 4096, -1,
        (std::int64_t{1} << 32) + 768, std::int64_t{1} << 33};
    // clang-format on
    const std::vector<std::pair<std::string, std::string>> metadataChoices = {
        {"modelspec.architecture", "stable-diffusion-xl-v1-refiner"},
        {"modelspec.architecture", "stable-diffusion-v2"},
        {"modelspec.architecture", "flux"},
        {"diffusion_steps", "4"},
        {"diffusion_steps", "28"},
        {"_model_name", "QwenImagePipeline"}};
    std::mt19937 random(20261220);
    auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    for (int round = 0; round < 20000; ++round) {
        TensorShapeMap shapes;
        for (std::size_t t = pick(6); t-- > 0;) {
            std::string name;
            for (std::size_t k = 1 + pick(4); k-- > 0;) {
                std::string piece = pieces[pick(pieces.size())];
                switch (pick(4)) {
                    case 0:
                        piece.resize(pick(piece.size()) + 1);  // cut short
                        break;
                    case 1:
                        piece[pick(piece.size())] ^= 0x20;  // one byte changed
                        break;
                    default:
                        break;
                }
                name += piece;
            }
            std::vector<std::int64_t> shape(pick(4));
            for (auto& dimension : shape) dimension = widths[pick(widths.size())];
            shapes[name] = shape;
        }
        MetadataMap metadata;
        if (pick(3) == 0) metadata.insert(metadataChoices[pick(metadataChoices.size())]);
        const std::string fileName = pick(8) == 0 ? "Chroma-v40.safetensors" : "m.safetensors";
        ASSERT_EQ(ModelDetector::analyzeArchitecture(shapes, metadata, fileName),
                  fixture::referenceAnalyzeArchitecture(shapes, metadata, fileName))
            << "round " << round;
    }
}

}  // namespace
