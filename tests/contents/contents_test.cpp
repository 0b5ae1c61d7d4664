// What a file holds, from the tensor table and shapes its header gives: parameters by part,
// the element types by share of the data, the precision's name, completeness, and the facts
// the metadata carries.
#include "contents/contents.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "formats/header.h"
#include "layouts/adapters.h"
#include "layouts/flux.h"
#include "layouts/stable_diffusion.h"

namespace {

using whichmodel::Contents;
using whichmodel::Fact;
using whichmodel::MetadataMap;
using whichmodel::PartParameters;
using whichmodel::TensorShapeMap;
using whichmodel::TypeShare;
using whichmodel::contents::aboutFacts;
using whichmodel::contents::summarizeContents;
using whichmodel::formats::Header;
using whichmodel::formats::Value;

constexpr std::uint64_t kDataStart = 64;

// One tensor as a test lays it out: its name, its element type as the file names it, and
// the bytes of its data.
struct Bytes {
    std::string name;
    std::string type;
    std::uint64_t bytes;
};

// A header with the tensors' data laid end to end from kDataStart, and each tensor's shape as
// one dimension of its byte count (what precision reads never depends on shapes).
Header lay(const std::vector<Bytes>& tensors, bool gguf = false) {
    Header header;
    header.format = gguf ? whichmodel::Format::gguf : whichmodel::Format::safetensors;
    header.dataStart = kDataStart;
    header.tensorInfosWhole = true;
    std::uint64_t offset = kDataStart;
    for (const Bytes& tensor : tensors) {
        const std::int64_t shape[] = {static_cast<std::int64_t>(tensor.bytes)};
        header.add(tensor.name, shape, tensor.type, 0, offset, offset + tensor.bytes);
        offset += tensor.bytes;
    }
    header.settle(Header::Repeats::lastCounts);
    return header;
}

std::uint64_t dtypeBytes(const std::string& dtype) {
    if (dtype == "F64" || dtype == "I64") return 8;
    if (dtype == "F32" || dtype == "I32") return 4;
    if (dtype == "F16" || dtype == "BF16" || dtype == "I16") return 2;
    return 1;
}

// A fixture layout's shapes and metadata, its data laid out as a safetensors file lays it.
Header fromLayout(const fixture::Layout& layout) {
    Header header;
    header.format = whichmodel::Format::safetensors;
    header.dataStart = kDataStart;
    header.tensorInfosWhole = true;
    for (const auto& [key, value] : layout.metadata) {
        header.metadata.emplace(key, Value::string(value));
    }
    std::uint64_t offset = kDataStart;
    for (const fixture::Tensor& tensor : layout.tensors) {
        std::uint64_t elements = 1;
        for (const std::int64_t dim : tensor.shape) elements *= static_cast<std::uint64_t>(dim);
        const std::uint64_t bytes = elements * dtypeBytes(tensor.dtype);
        header.add(tensor.name, tensor.shape, tensor.dtype, 0, offset, offset + bytes);
        offset += bytes;
    }
    header.settle(Header::Repeats::lastCounts);
    return header;
}

// Shapes alone, with nothing said of the tensors' data.
Header shapesOnly(const std::map<std::string, std::vector<std::int64_t>>& shapes) {
    Header header;
    header.format = whichmodel::Format::safetensors;
    for (const auto& [name, shape] : shapes) header.add(name, shape, "", 0, 0, 0, false);
    return header;
}

// ---- Precision: the mix by bytes and the name users know -----------------------------------

struct PrecisionCase {
    std::string name;
    std::vector<Bytes> tensors;
    bool gguf = false;
    std::optional<std::string> fileType =
        std::nullopt;  // general.file_type, as the metadata text gives it
    std::string expectName;
    std::vector<TypeShare> expectMix;
};

void PrintTo(const PrecisionCase& c, std::ostream* out) { *out << c.name; }

const std::vector<PrecisionCase> kPrecisionCases = {
    // Each safetensors dtype alone.
    {.name = "Bf16",
     .tensors = {{"w", "BF16", 100}},
     .expectName = "BF16",
     .expectMix = {{"BF16", 1.0}}},
    {.name = "F16",
     .tensors = {{"w", "F16", 100}},
     .expectName = "FP16",
     .expectMix = {{"F16", 1.0}}},
    {.name = "F32",
     .tensors = {{"w", "F32", 100}},
     .expectName = "FP32",
     .expectMix = {{"F32", 1.0}}},
    {.name = "F8E4M3",
     .tensors = {{"w", "F8_E4M3", 100}},
     .expectName = "FP8 E4M3",
     .expectMix = {{"F8_E4M3", 1.0}}},
    {.name = "F8E5M2",
     .tensors = {{"w", "F8_E5M2", 100}},
     .expectName = "FP8 E5M2",
     .expectMix = {{"F8_E5M2", 1.0}}},
    {.name = "U8", .tensors = {{"w", "U8", 100}}, .expectName = "U8", .expectMix = {{"U8", 1.0}}},
    {.name = "I8", .tensors = {{"w", "I8", 100}}, .expectName = "I8", .expectMix = {{"I8", 1.0}}},
    // Mixes: the dominant type by bytes names the file, small F32 norms aside.
    {.name = "Bf16WeightsWithF32Norms",
     .tensors = {{"a.weight", "BF16", 600}, {"a.norm", "F32", 200}, {"b.weight", "BF16", 1200}},
     .expectName = "BF16",
     .expectMix = {{"BF16", 0.9}, {"F32", 0.1}}},
    {.name = "MostlyF32WithF16",
     .tensors = {{"a", "F16", 250}, {"b", "F32", 750}},
     .expectName = "FP32",
     .expectMix = {{"F32", 0.75}, {"F16", 0.25}}},
    {.name = "EqualSharesOrderedByName",
     .tensors = {{"a", "F16", 500}, {"b", "BF16", 500}},
     .expectName = "BF16",
     .expectMix = {{"BF16", 0.5}, {"F16", 0.5}}},
    // ComfyUI's scaled FP8: a scale per weight, or the marker tensor alone.
    {.name = "Fp8WithScaleWeights",
     .tensors = {{"blocks.0.weight", "F8_E4M3", 750},
                 {"blocks.0.scale_weight", "F32", 4},
                 {"blocks.0.bias", "BF16", 246}},
     .expectName = "FP8 E4M3, scaled",
     .expectMix = {{"F8_E4M3", 0.75}, {"BF16", 0.246}, {"F32", 0.004}}},
    {.name = "Fp8WithScaledFp8Marker",
     .tensors = {{"blocks.0.weight", "F8_E4M3", 1000}, {"scaled_fp8", "F8_E4M3", 0}},
     .expectName = "FP8 E4M3, scaled",
     .expectMix = {{"F8_E4M3", 1.0}}},
    // bitsandbytes' 4-bit weights, packed two to a byte, with their state beside them.
    {.name = "BitsandbytesNf4",
     .tensors = {{"l.weight", "U8", 500},
                 {"l.weight.absmax", "F32", 100},
                 {"l.weight.quant_map", "F32", 64},
                 {"l.weight.quant_state.bitsandbytes__nf4", "U8", 36},
                 {"norm.weight", "BF16", 300}},
     .expectName = "NF4",
     .expectMix = {{"U8", 0.536}, {"BF16", 0.3}, {"F32", 0.164}}},
    {.name = "BitsandbytesFp4",
     .tensors = {{"l.weight", "U8", 900},
                 {"l.weight.absmax", "F32", 64},
                 {"l.weight.quant_state.bitsandbytes__fp4", "U8", 36}},
     .expectName = "FP4",
     .expectMix = {{"U8", 0.936}, {"F32", 0.064}}},
    // Nunchaku's SVDQuant: packed INT4 weights, group scales and activation smoothing.
    {.name = "NunchakuSvdQuant",
     .tensors = {{"b.qkv.qweight", "I8", 800},
                 {"b.qkv.wscales", "BF16", 100},
                 {"b.qkv.smooth_factor", "BF16", 100}},
     .expectName = "SVDQuant INT4",
     .expectMix = {{"I8", 0.8}, {"BF16", 0.2}}},
    // GGUF: the ggml types alone, without a file type.
    {.name = "GgufQ4KWithoutFileType",
     .tensors = {{"w", "Q4_K", 100}},
     .gguf = true,
     .expectName = "Q4_K",
     .expectMix = {{"Q4_K", 1.0}}},
    {.name = "GgufF16WithoutFileType",
     .tensors = {{"w", "F16", 100}},
     .gguf = true,
     .expectName = "F16",
     .expectMix = {{"F16", 1.0}}},
    // GGUF: general.file_type by llama.cpp's names.
    {.name = "GgufQ4KMediumMix",
     .tensors = {{"a", "Q4_K", 600}, {"b", "Q6_K", 300}, {"n", "F32", 100}},
     .gguf = true,
     .fileType = "15",
     .expectName = "Q4_K_M",
     .expectMix = {{"Q4_K", 0.6}, {"Q6_K", 0.3}, {"F32", 0.1}}},
    {.name = "GgufQ8_0",
     .tensors = {{"a", "Q8_0", 900}, {"n", "F32", 100}},
     .gguf = true,
     .fileType = "7",
     .expectName = "Q8_0",
     .expectMix = {{"Q8_0", 0.9}, {"F32", 0.1}}},
    {.name = "GgufF16",
     .tensors = {{"a", "F16", 1000}},
     .gguf = true,
     .fileType = "1",
     .expectName = "F16",
     .expectMix = {{"F16", 1.0}}},
    {.name = "GgufBf16",
     .tensors = {{"a", "BF16", 1000}},
     .gguf = true,
     .fileType = "32",
     .expectName = "BF16",
     .expectMix = {{"BF16", 1.0}}},
    {.name = "GgufQ5_0",
     .tensors = {{"a", "Q5_0", 1000}},
     .gguf = true,
     .fileType = "8",
     .expectName = "Q5_0",
     .expectMix = {{"Q5_0", 1.0}}},
    // Early converters wrote the ggml type's number: 8 is Q8_0's type, llama.cpp's Q5_0.
    {.name = "GgufGgmlTypeNumberAsFileType",
     .tensors = {{"a", "Q8_0", 900}, {"n", "F32", 100}},
     .gguf = true,
     .fileType = "8",
     .expectName = "Q8_0",
     .expectMix = {{"Q8_0", 0.9}, {"F32", 0.1}}},
    {.name = "GgufQ4KTypeNumberAsFileType",
     .tensors = {{"a", "Q4_K", 1000}},
     .gguf = true,
     .fileType = "12",
     .expectName = "Q4_K",
     .expectMix = {{"Q4_K", 1.0}}},
    {.name = "GgufUnknownFileType",
     .tensors = {{"a", "Q8_0", 1000}},
     .gguf = true,
     .fileType = "9999",
     .expectName = "Q8_0",
     .expectMix = {{"Q8_0", 1.0}}},
    {.name = "GgufFileTypeNotANumber",
     .tensors = {{"a", "Q8_0", 1000}},
     .gguf = true,
     .fileType = "seven",
     .expectName = "Q8_0",
     .expectMix = {{"Q8_0", 1.0}}},
};

class ContentsPrecision : public testing::TestWithParam<PrecisionCase> {};

TEST_P(ContentsPrecision, NamesTheDominantTypeAndTheMix) {
    const PrecisionCase& c = GetParam();
    Header header = lay(c.tensors, c.gguf);
    if (c.fileType) header.metadata.emplace("general.file_type", Value::string(*c.fileType));
    const Contents contents = summarizeContents(header, 1u << 20);
    EXPECT_EQ(contents.precision.name, c.expectName);
    ASSERT_EQ(contents.precision.mix.size(), c.expectMix.size());
    for (std::size_t i = 0; i < c.expectMix.size(); ++i) {
        EXPECT_EQ(contents.precision.mix[i].type, c.expectMix[i].type) << "at " << i;
        EXPECT_NEAR(contents.precision.mix[i].share, c.expectMix[i].share, 1e-12) << "at " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Contents, ContentsPrecision, testing::ValuesIn(kPrecisionCases),
                         [](const testing::TestParamInfo<PrecisionCase>& info) {
                             return info.param.name;
                         });

// Every name that marks a quantisation, alone beside an FP8 weight, with its data or with its
// shape alone; names alike but for a byte mark nothing.
// Where several marks meet, SVDQuant comes before NF4, NF4 before FP4, FP4 before scales.
TEST(ContentsPrecision, EachMarkerNameWhereverItIs) {
    struct Case {
        std::vector<std::string> markers;
        std::string expectName;
    };
    const Case cases[] = {
        {{"b.wscales"}, "SVDQuant INT4"},
        {{"b.smooth_factor"}, "SVDQuant INT4"},
        {{"b.smooth_factor_orig"}, "SVDQuant INT4"},
        {{"l.quant_state.bitsandbytes__nf4"}, "NF4"},
        {{"l.quant_state.bitsandbytes__fp4"}, "FP4"},
        {{"scaled_fp8"}, "FP8 E4M3, scaled"},
        {{"x.scaled_fp8"}, "FP8 E4M3, scaled"},
        {{"b.scale_weight"}, "FP8 E4M3, scaled"},
        {{"bwscales", "b.smooth_facto", "smooth_factor_orig", "quant_state.bitsandbytes__nf4",
          "l.quant_state.bitsandbytes_fp4", "xscaled_fp8", "scaled_fp", "b_scale_weight", ""},
         "FP8 E4M3"},
        {{"b.scale_weight", "l.quant_state.bitsandbytes__fp4"}, "FP4"},
        {{"l.quant_state.bitsandbytes__fp4", "l.quant_state.bitsandbytes__nf4"}, "NF4"},
        {{"l.quant_state.bitsandbytes__nf4", "b.smooth_factor_orig"}, "SVDQuant INT4"},
    };
    enum class Where { withData, shapeOnly };
    for (const Case& c : cases) {
        for (const Where where : {Where::withData, Where::shapeOnly}) {
            Header header = lay({{"w.weight", "F8_E4M3", 1000}});
            for (const std::string& marker : c.markers) {
                const std::int64_t shape[] = {0};
                header.add(marker, shape, "BF16", 0, 0, 0, where == Where::withData);
            }
            header.settle(Header::Repeats::lastCounts);
            const Contents contents = summarizeContents(header, 1u << 20);
            EXPECT_EQ(contents.precision.name, c.expectName)
                << c.markers.front() << " in " << static_cast<int>(where);
        }
    }
}

// ---- Parameters of faithful layouts against the published counts ---------------------------

struct ParameterCase {
    std::string name;
    std::function<fixture::Layout()> layout;
    std::string part;  // empty: the whole file
    double publishedBillions;
    double rounding;  // half the last digit the published figure gives
};

void PrintTo(const ParameterCase& c, std::ostream* out) { *out << c.name; }

const std::vector<ParameterCase> kParameterCases = {
    {"FluxDevTransformer", [] { return fixture::layouts::fluxDev(); }, "", 11.9, 0.05},
    {"SdxlBaseUnet", fixture::layouts::sdxlBaseCheckpoint, "denoiser", 2.57, 0.005},
    {"Sd15Unet", fixture::layouts::sd15Checkpoint, "denoiser", 0.86, 0.005},
    {"Sd15ClipL", fixture::layouts::sd15Checkpoint, "clip_l", 0.123, 0.0005},
    {"Sd15Vae", fixture::layouts::sd15Checkpoint, "vae", 0.0837, 0.00005},
};

class ContentsParameters : public testing::TestWithParam<ParameterCase> {};

TEST_P(ContentsParameters, MatchThePublishedCount) {
    const ParameterCase& c = GetParam();
    const Contents contents = summarizeContents(fromLayout(c.layout()), UINT64_MAX);
    std::uint64_t counted = contents.parameters;
    if (!c.part.empty()) {
        counted = 0;
        for (const PartParameters& part : contents.parts)
            if (part.part == c.part) counted = part.parameters;
    }
    EXPECT_NEAR(static_cast<double>(counted) / 1e9, c.publishedBillions, c.rounding)
        << counted << " parameters";
}

INSTANTIATE_TEST_SUITE_P(Contents, ContentsParameters, testing::ValuesIn(kParameterCases),
                         [](const testing::TestParamInfo<ParameterCase>& info) {
                             return info.param.name;
                         });

// ---- Parts: how the parameters split -------------------------------------------------------

struct PartsCase {
    std::string name;
    std::map<std::string, std::vector<std::int64_t>> shapes;
    std::uint64_t expectParameters;
    std::vector<PartParameters> expectParts;
};

void PrintTo(const PartsCase& c, std::ostream* out) { *out << c.name; }

const std::vector<PartsCase> kPartsCases = {
    {"OnePartGivesNoSplit", {{"double_blocks.0.w", {4, 8}}, {"final.b", {8}}}, 40, {}},
    {"ScalarCountsOne", {{"alpha", {}}, {"w", {2, 3}}}, 7, {}},
    {"LdmCheckpointInPartOrder",
     {{"cond_stage_model.transformer.text_model.w", {10}},
      {"first_stage_model.decoder.w", {20}},
      {"model.diffusion_model.input_blocks.0.w", {30, 2}},
      {"model_ema.decay", {}}},
     91,
     {{"denoiser", 60}, {"vae", 20}, {"clip_l", 10}, {"other", 1}}},
    {"SgmCheckpoint",
     {{"conditioner.embedders.0.transformer.w", {3}},
      {"conditioner.embedders.1.model.w", {5}},
      {"model.diffusion_model.w", {7}}},
     15,
     {{"denoiser", 7}, {"clip_l", 3}, {"clip_g", 5}}},
    {"ComfyTextEncodersAndVae",
     {{"text_encoders.clip_l.w", {2}},
      {"text_encoders.clip_g.w", {3}},
      {"text_encoders.t5xxl.w", {4}},
      {"vae.w", {5}},
      {"model.diffusion_model.w", {6}}},
     20,
     {{"denoiser", 6}, {"vae", 5}, {"clip_l", 2}, {"clip_g", 3}, {"t5xxl", 4}}},
    {"OpenClipH",
     {{"cond_stage_model.model.w", {9}}, {"model.diffusion_model.w", {1}}},
     10,
     {{"denoiser", 1}, {"openclip_h", 9}}},
};

class ContentsParts : public testing::TestWithParam<PartsCase> {};

TEST_P(ContentsParts, SplitByPrefix) {
    const PartsCase& c = GetParam();
    const Contents contents = summarizeContents(shapesOnly(c.shapes), 0);
    EXPECT_EQ(contents.parameters, c.expectParameters);
    EXPECT_EQ(contents.parts, c.expectParts);
}

INSTANTIATE_TEST_SUITE_P(Contents, ContentsParts, testing::ValuesIn(kPartsCases),
                         [](const testing::TestParamInfo<PartsCase>& info) {
                             return info.param.name;
                         });

// ---- Completeness: extents against the file's size -----------------------------------------

struct CompletenessCase {
    std::string name;
    std::vector<std::uint64_t> sizes;  // tensors laid end to end from kDataStart
    std::uint64_t fileBytes;
    bool gguf = false;
    bool tensorInfosWhole = true;
    bool expectComplete;
};

void PrintTo(const CompletenessCase& c, std::ostream* out) { *out << c.name; }

const std::vector<CompletenessCase> kCompletenessCases = {
    {.name = "EndsAtTheFileEnd", .sizes = {100, 28}, .fileBytes = 192, .expectComplete = true},
    {.name = "FileLongerThanData", .sizes = {100}, .fileBytes = 1000, .expectComplete = true},
    {.name = "LastTensorCut", .sizes = {100, 28}, .fileBytes = 191, .expectComplete = false},
    {.name = "HeaderOnly", .sizes = {100}, .fileBytes = kDataStart, .expectComplete = false},
    {.name = "GgufWhole", .sizes = {32}, .fileBytes = 96, .gguf = true, .expectComplete = true},
    {.name = "GgufTensorInfosCut",
     .sizes = {32},
     .fileBytes = 96,
     .gguf = true,
     .tensorInfosWhole = false,
     .expectComplete = false},
};

class ContentsCompleteness : public testing::TestWithParam<CompletenessCase> {};

TEST_P(ContentsCompleteness, FromExtentsAndFileSize) {
    const CompletenessCase& c = GetParam();
    std::vector<Bytes> tensors;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
        tensors.push_back({"t" + std::to_string(i), "F16", c.sizes[i]});
        total += c.sizes[i];
    }
    Header header = lay(tensors, c.gguf);
    header.tensorInfosWhole = c.tensorInfosWhole;
    const Contents contents = summarizeContents(header, c.fileBytes);
    EXPECT_EQ(contents.complete, c.expectComplete);
    EXPECT_EQ(contents.dataBytes, total);
    EXPECT_EQ(contents.fileBytes, c.fileBytes);
}

INSTANTIATE_TEST_SUITE_P(Contents, ContentsCompleteness, testing::ValuesIn(kCompletenessCases),
                         [](const testing::TestParamInfo<CompletenessCase>& info) {
                             return info.param.name;
                         });

// ---- Facts: what the metadata says, in a fixed order ---------------------------------------

fixture::Layout sdxlLora() { return fixture::layouts::kohyaLdmLora(2048, 640); }

fixture::Layout sdxlLoraWithKohyaMetadata() {
    fixture::Layout lora = sdxlLora();
    lora.metadata = {
        {"ss_network_dim", "16"},
        {"ss_network_alpha", "8.0"},
        {"ss_network_module", "networks.lora"},
        {"ss_sd_model_name", "sd_xl_base_1.0.safetensors"},
        {"ss_resolution", "(1024, 1024)"},
        {"ss_tag_frequency",
         R"({"10_style": {"1girl": 40, " solo": 30, "smile": 5, "outdoors": 2},)"
         R"( "5_extra": {"solo": 20, "sky": 12, "smile": 4, "tree": 1}})"},
    };
    return lora;
}

fixture::Layout sdxlLoraWithBrokenTags() {
    fixture::Layout lora = sdxlLora();
    lora.metadata = {{"ss_tag_frequency", R"({"a": {"x": 1)"}};
    return lora;
}

fixture::Layout diffusersLora() {
    fixture::Layout lora;
    lora.tensors = {{"unet.up.0.attn.to_q.lora_A.weight", {8, 320}},
                    {"unet.up.0.attn.to_q.lora_B.weight", {320, 8}}};
    return lora;
}

fixture::Layout modelSpecFile() {
    fixture::Layout layout;
    layout.metadata = {
        {"modelspec.description", "A long description kept whole."},
        {"modelspec.license", "CreativeML Open RAIL++-M"},
        {"modelspec.trigger_phrase", "in the style of ink"},
        {"modelspec.prediction_type", "epsilon"},
        {"modelspec.resolution", "1024x1024"},
        {"modelspec.date", "2023-07-26"},
        {"modelspec.author", "Stability AI"},
        {"modelspec.title", "SDXL 1.0 Base"},
        {"modelspec.architecture", "stable-diffusion-xl-v1-base"},
    };
    return layout;
}

fixture::Layout ggufGeneral() {
    fixture::Layout layout;
    layout.metadata = {{"general.name", "Flux.1 Dev"},
                       {"general.quantized_by", "someone"},
                       {"general.file_type", "15"}};
    return layout;
}

struct FactsCase {
    std::string name;
    std::function<fixture::Layout()> layout;
    std::vector<Fact> expect;
};

void PrintTo(const FactsCase& c, std::ostream* out) { *out << c.name; }

const std::vector<FactsCase> kFactsCases = {
    {"NoMetadataNoFacts", [] { return fixture::layouts::fluxDev(); }, {}},
    {"KohyaLoraRankFromShapes", sdxlLora, {{"rank", "32"}}},
    {"KohyaLoraFromMetadata",
     sdxlLoraWithKohyaMetadata,
     {{"rank", "16"},
      {"alpha", "8.0"},
      {"network", "networks.lora"},
      {"trainedOn", "sd_xl_base_1.0.safetensors"},
      {"trainingResolution", "(1024, 1024)"},
      {"tags", "solo, 1girl, sky, smile, outdoors"}}},
    {"BrokenTagFrequencyGivesNoTags", sdxlLoraWithBrokenTags, {{"rank", "32"}}},
    {"DiffusersLoraRankFromLoraA", diffusersLora, {{"rank", "8"}}},
    {"ModelSpecInOrder",
     modelSpecFile,
     {{"title", "SDXL 1.0 Base"},
      {"author", "Stability AI"},
      {"date", "2023-07-26"},
      {"resolution", "1024x1024"},
      {"prediction", "epsilon"},
      {"trigger", "in the style of ink"},
      {"license", "CreativeML Open RAIL++-M"},
      {"description", "A long description kept whole."}}},
    {"GgufGeneral", ggufGeneral, {{"name", "Flux.1 Dev"}, {"quantizedBy", "someone"}}},
};

class ContentsFacts : public testing::TestWithParam<FactsCase> {};

TEST_P(ContentsFacts, PresentOnesInOrder) {
    const FactsCase& c = GetParam();
    EXPECT_EQ(aboutFacts(fromLayout(c.layout())), c.expect);
}

INSTANTIATE_TEST_SUITE_P(Contents, ContentsFacts, testing::ValuesIn(kFactsCases),
                         [](const testing::TestParamInfo<FactsCase>& info) {
                             return info.param.name;
                         });

}  // namespace
