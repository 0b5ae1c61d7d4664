// The safetensors reader's fast path against its streaming reader: the fast path reads the
// headers writers make itself, hands every other one over untouched, and the reader as a whole
// answers what the streaming reader alone answers, metadata, shapes, types and extents
// included. The detector's maps, read from the same bytes into maps that hold an entry
// already, are the streaming reader's header put into them.
#include <gtest/gtest.h>
#include <whichmodel/model_detector.h>

#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "classifier_reference.h"
#include "fixture_writer.h"
#include "formats/safetensors_json.h"
#include "layouts/adapters.h"
#include "writer_layouts.h"

namespace {

using whichmodel::formats::Header;

enum class Reader { fast, streaming, whole, maps };

struct Read {
    bool ok = false;
    MetadataMap metadata;
    TensorShapeMap shapes;
    std::vector<std::tuple<std::string, std::string, std::uint64_t, std::uint64_t>> table;
    bool tensorInfosWhole = false;

    bool operator==(const Read&) const = default;
};

void PrintTo(const Read& read, std::ostream* os) {
    *os << (read.ok ? "read" : "not read") << ", " << read.metadata.size() << " metadata, "
        << read.shapes.size() << " shapes, " << read.table.size() << " table entries";
}

// The maps of a read that held an entry before it: what the detector's maps start with.
void prefill(Read& read) {
    read.metadata["a"] = "before";
    read.shapes["a"] = {7};
}

// A header's metadata, tensors and extents, put into the read's maps as the detector puts them:
// each replacing what the maps held under its name.
void putInto(const Header& header, Read& out) {
    for (const auto& [key, value] : header.metadata) out.metadata[key] = value.text();
    for (const whichmodel::formats::Tensor& tensor : header) {
        out.shapes[std::string(tensor.name)].assign(tensor.shape.begin(), tensor.shape.end());
        out.table.emplace_back(tensor.name, tensor.type, tensor.begin, tensor.end);
    }
    out.tensorInfosWhole = header.tensorInfosWhole;
}

// Reads the JSON with the chosen reader; for the maps, into maps that hold an entry already
// where `prefilled` says so (the other readers take an empty header, whose tensors and
// metadata are then put into such maps).
Read readJson(Reader reader, const std::string& json, bool prefilled = false) {
    std::string padded = json;
    padded.append(whichmodel::formats::kJsonPadding, '\0');
    const std::string_view text(padded.data(), json.size());
    Read out;
    if (prefilled) prefill(out);
    Header header;
    header.dataStart = 8 + json.size();
    switch (reader) {
        case Reader::fast:
            out.ok = whichmodel::formats::readJsonFast(text, header);
            break;
        case Reader::streaming:
            out.ok = whichmodel::formats::readJsonStreaming(text, header);
            break;
        case Reader::whole:
            out.ok = whichmodel::formats::readJson(text, header);
            break;
        case Reader::maps: {
            // The detector's reader: no extents, and the answer of the whole.
            std::istringstream in(fixture::safetensorsWithJson(json));
            out.ok = ModelDetector::parseSafetensorsHeader(in, out.metadata, out.shapes);
            return out;
        }
    }
    putInto(header, out);
    return out;
}

// The reader as a whole gives the streaming reader's answer; the fast path, where it reads the
// header, gives it too, and where it hands over has kept nothing. The detector's maps, empty
// or holding an entry, are the streaming reader's header put into them. Returns whether the
// fast path read it.
bool expectSameAnswer(const std::string& json, const std::string& what) {
    const Read streamed = readJson(Reader::streaming, json);
    EXPECT_EQ(readJson(Reader::whole, json), streamed) << what;
    const Read fast = readJson(Reader::fast, json);
    if (fast.ok) {
        EXPECT_EQ(fast, streamed) << what;
    } else {
        EXPECT_EQ(fast, readJson(Reader::fast, "")) << what;
    }
    for (const bool prefilled : {false, true}) {
        Read expected = readJson(Reader::streaming, json, prefilled);
        expected.table.clear();
        expected.tensorInfosWhole = false;
        EXPECT_EQ(readJson(Reader::maps, json, prefilled), expected) << what << " into maps";
    }
    return fast.ok;
}

// ---- Headers as writers make them: the fast path reads each itself -----------------------

using LayoutCase = fixture::NamedLayout;

// kohya's training metadata: JSON inside strings, escapes, text beyond ASCII.
fixture::Layout withTrainingMetadata(fixture::Layout layout) {
    layout.metadata = {
        {"ss_network_module", "networks.lora"},
        {"ss_tag_frequency", R"({"img": {"1girl": 12, "caf\u00e9": 3, "say \"hi\"": 1}})"},
        {"ss_output_name", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"},
        {"ss_training_comment", "line one\nline two\ttab \\ backslash"},
    };
    return layout;
}

std::vector<LayoutCase> layoutCases() {
    std::vector<LayoutCase> cases = fixture::writerLayouts();
    cases.push_back({"KohyaLoraWithTrainingMetadata",
                     withTrainingMetadata(fixture::layouts::kohyaLdmLora(768, 320))});
    return cases;
}

class SafetensorsFastPathLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(SafetensorsFastPathLayouts, ReadsTheHeaderItselfAsTheStreamingReaderDoes) {
    const fixture::Layout& layout = GetParam().layout;
    const std::string json = fixture::safetensorsJson(layout);
    EXPECT_TRUE(expectSameAnswer(json, GetParam().name));
    const Read fast = readJson(Reader::fast, json);
    ASSERT_TRUE(fast.ok);
    EXPECT_EQ(fast.metadata, layout.metadata);
    EXPECT_EQ(fast.shapes.size(), layout.tensors.size());
    EXPECT_EQ(fast.table.size(), layout.tensors.size());
    EXPECT_TRUE(fast.tensorInfosWhole);
}

INSTANTIATE_TEST_SUITE_P(Writers, SafetensorsFastPathLayouts, testing::ValuesIn(layoutCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- What the fast path reads and what it hands over -----------------------------------

struct FormCase {
    const char* name;
    std::string json;
    bool fastReads;
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

std::string nested(int depth) {
    return R"({"t":{"shape":[1]},"deep":)" + std::string(depth, '[') + std::string(depth, ']') +
           "}";
}

// A header of real tensor entries, of at least the given length.
std::string headerOfLength(std::size_t length) {
    std::string json = "{";
    for (int i = 0; json.size() < length; ++i) {
        json += "\"model.diffusion_model.input_blocks." + std::to_string(i) +
                ".0.weight\":{\"dtype\":\"F16\",\"shape\":[320,4,3,3],\"data_offsets\":[0,23040]},";
    }
    json.back() = '}';
    return json;
}

std::vector<FormCase> formCases() {
    return {
        {"EmptyObject", "{}", true},
        {"MetadataOnly", R"({"__metadata__":{"format":"pt"}})", true},
        {"TensorWithoutShapePassedOver", R"({"a":{"dtype":"F16"},"b":{"shape":[1]}})", true},
        {"ScalarMemberPassedOver", R"({"n":5,"b":{"shape":[2]}})", true},
        {"NegativeAndUnsignedDimensions", R"({"t":{"shape":[-1,18446744073709551615,0]}})", true},
        {"EmptyShape", R"({"t":{"shape":[]}})", true},
        {"EscapedNames", R"({"\u0074":{"sh\u0061pe":[3],"dtype":"F\u0031\u0036"}})", true},
        {"NamesOutOfOrder", R"({"b":{"shape":[1]},"a":{"shape":[2]},"c":{"shape":[3]}})", true},
        {"DtypeNotAString", R"({"t":{"dtype":5,"shape":[1]}})", true},
        {"ThreeOffsets", R"({"t":{"shape":[1],"data_offsets":[0,1,2]}})", true},
        {"NegativeOffset", R"({"t":{"shape":[1],"data_offsets":[-1,2]}})", true},
        {"MinusZeroOffset", R"({"t":{"shape":[1],"data_offsets":[-0,2]}})", true},
        {"FloatOffset", R"({"t":{"shape":[1],"data_offsets":[0.0,2]}})", true},
        {"OffsetsPastTheRange", R"({"t":{"shape":[1],"data_offsets":[0,18446744073709551615]}})",
         true},
        {"NullRoot", "null", false},
        {"EmptyArrayRoot", "[]", false},
        {"ArrayRoot", R"([{"t":{"shape":[1]}}])", false},
        {"RepeatedTensor", R"({"a":{"shape":[1]},"a":{"shape":[2]}})", false},
        {"RepeatedTensorApart", R"({"a":{"shape":[1]},"b":{"shape":[2]},"a":{"shape":[3]}})",
         false},
        {"TensorThenScalar", R"({"a":{"shape":[1]},"a":5})", false},
        {"ScalarThenTensor", R"({"a":5,"a":{"shape":[1]}})", false},
        {"RepeatedPassedOver", R"({"a":5,"a":{"dtype":"F16"}})", false},
        {"RepeatedMetadata", R"({"__metadata__":{},"__metadata__":{"k":"v"}})", false},
        {"RepeatedMetadataKey", R"({"__metadata__":{"k":"v","k":"w"}})", false},
        {"RepeatedShape", R"({"t":{"shape":[1],"shape":[2]}})", false},
        {"RepeatedDtype", R"({"t":{"dtype":"F16","shape":[1],"dtype":"BF16"}})", false},
        {"RepeatedOffsets", R"({"t":{"shape":[1],"data_offsets":[0,2],"data_offsets":[0,4]}})",
         false},
        {"MetadataValueNotAString", R"({"__metadata__":{"k":1}})", false},
        {"MetadataNull", R"({"__metadata__":null,"t":{"shape":[1]}})", false},
        {"FloatDimension", R"({"t":{"shape":[2.5]}})", false},
        {"IntegerBeyond64Bits", R"({"t":{"shape":[18446744073709551616]}})", false},
        {"NullDimension", R"({"t":{"shape":[null]}})", false},
        {"StringDimension", R"({"t":{"shape":["2"]}})", false},
        {"ShapeNull", R"({"t":{"shape":null}})", false},
        {"ShapeNumber", R"({"t":{"shape":4}})", false},
        {"ShapeObject", R"({"t":{"shape":{"b":2,"a":1}}})", false},
        {"CutShort", R"({"t":{"shape":[1)", false},
        {"TrailingDocument", R"({"t":{"shape":[1]}} {})", false},
        {"LoneSurrogate", R"({"__metadata__":{"k":"\udc00"}})", false},
        {"InvalidUtf8", "{\"__metadata__\":{\"k\":\"\xff\"}}", false},
        {"ControlCharacter", "{\"__metadata__\":{\"k\":\"a\x01\"}}", false},
        {"NumberOverflowPassedOver", R"({"n":1e400,"t":{"shape":[1]}})", false},
        {"NestedDeeperThanTheFastPathGoes", nested(5000), false},
        {"JustWithinTheFastPathsLength", headerOfLength(500'000), true},
        {"LongerThanTheFastPathTakes", headerOfLength(530'000), false},
    };
}

class SafetensorsFastPathForms : public testing::TestWithParam<FormCase> {};

TEST_P(SafetensorsFastPathForms, ReadsOrHandsOverAndTheAnswerIsTheStreamingReaders) {
    const FormCase& c = GetParam();
    EXPECT_EQ(expectSameAnswer(c.json, c.name), c.fastReads);
}

INSTANTIATE_TEST_SUITE_P(Forms, SafetensorsFastPathForms, testing::ValuesIn(formCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Generated headers ------------------------------------------------------------------

// A JSON string as a writer spells it: quotes, backslashes and control characters escaped,
// every other byte as it is (so a byte that is not UTF-8 stays one).
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The header of the tensors in the order given, a repeated name repeated.
std::string headerOf(const fixture::Layout& layout) {
    std::string json = "{";
    if (!layout.metadata.empty()) {
        json += "\"__metadata__\":{";
        for (const auto& [key, value] : layout.metadata)
            json += quoted(key) + ":" + quoted(value) + ",";
        json.back() = '}';
        json += ',';
    }
    for (const fixture::Tensor& tensor : layout.tensors) {
        json += quoted(tensor.name) + ":{\"dtype\":" + quoted(tensor.dtype) + ",\"shape\":[";
        for (const std::int64_t d : tensor.shape) json += std::to_string(d) + ",";
        if (!tensor.shape.empty()) json.pop_back();
        json += "],\"data_offsets\":[0,0]},";
    }
    if (json.size() > 1) json.pop_back();
    return json + "}";
}

// 20,000 headers of tensor names made of the classifier's patterns and odd pieces (quotes,
// backslashes, bytes that are not UTF-8), a name now and then repeated, widths around the
// classifier's thresholds and metadata with escapes: the two readers agree on every one, the
// fast path reads every one whose names are all different and valid, and what it reads
// classifies as the written maps do.
TEST(SafetensorsFastPathGenerated, AgreesOnTwentyThousandHeaders) {
    // clang-format off
    const std::vector<std::string> pieces = {
        "conditioner", "text_encoder_2", "cond_stage_model.1", "refiner",
        "conditioner.embedders.0.model.", "conditioner.embedders.1.", "denoiser.sigmas",
        "double_blocks", "single_blocks", "distilled_guidance_layer", "time_in.", "guidance_in.",
        "joint_blocks", "transformer_blocks", "img_mod", "txt_mod", "img_in", "txt_in", "proj_out",
        "visual.blocks", "cond_stage_model.model.token_embedding", "cond_stage_model.transformer.",
        "token_embedding", "model.diffusion_model", "unet", "cond_stage_model", "text_encoder",
        "proj", ".", "_", "0", "1", "weight", "\"", "\\", "\n", "\xc3\xa9", "\xff"};
    const std::vector<std::int64_t> widths = {
        0, 1, 320, 767, 768, 769, 1023, 1024, 1279, 1280, 1281, 2047, 2048, 4096, -1,
        (std::int64_t{1} << 32) + 768, std::int64_t{1} << 33, INT64_MIN};
    const std::vector<std::pair<std::string, std::string>> metadataChoices = {
        {"modelspec.architecture", "stable-diffusion-xl-v1-refiner"},
        {"modelspec.architecture", "stable-diffusion-v2"},
        {"diffusion_steps", "4"},
        {"_model_name", "QwenImagePipeline"},
        {"ss_tag_frequency", "{\"a\\\"b\": 1}\n\t\xc3\xa9"}};
    // clang-format on
    std::mt19937 random(20261220);
    auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    int fastReads = 0;
    for (int round = 0; round < 20000; ++round) {
        fixture::Layout layout;
        bool clean = true;  // every name different and UTF-8
        for (std::size_t t = pick(6); t-- > 0;) {
            std::string name;
            for (std::size_t k = 1 + pick(4); k-- > 0;) name += pieces[pick(pieces.size())];
            if (pick(20) == 0 && !layout.tensors.empty()) name = layout.tensors[0].name;
            std::vector<std::int64_t> shape(pick(4));
            for (auto& dimension : shape) dimension = widths[pick(widths.size())];
            for (const auto& tensor : layout.tensors) clean = clean && tensor.name != name;
            clean = clean && name.find('\xff') == std::string::npos;
            layout.tensors.push_back({name, shape, pick(2) ? "F16" : "BF16"});
        }
        if (pick(3) == 0) layout.metadata.insert(metadataChoices[pick(metadataChoices.size())]);
        const std::string json = headerOf(layout);
        const std::string what = "round " + std::to_string(round) + ": " + json;
        const bool fast = expectSameAnswer(json, what);
        if (HasFailure()) return;
        ASSERT_EQ(fast, clean) << what;
        if (!fast) continue;
        ++fastReads;
        const Read read = readJson(Reader::fast, json);
        TensorShapeMap written;
        for (const auto& tensor : layout.tensors) written[tensor.name] = tensor.shape;
        ASSERT_EQ(read.shapes, written) << what;
        ASSERT_EQ(read.metadata, layout.metadata) << what;
        ASSERT_EQ(ModelDetector::analyzeArchitecture(read.shapes, read.metadata, "m.safetensors"),
                  fixture::referenceAnalyzeArchitecture(written, layout.metadata, "m.safetensors"))
            << what;
    }
    EXPECT_GT(fastReads, 5000);  // the fast path is what was tested, not only its fallback
}

// Every byte of a writer's header replaced by each JSON token in turn.
TEST(SafetensorsFastPathGenerated, AgreesOverByteFlips) {
    fixture::Layout layout;
    layout.tensors = {{"model.diffusion_model.out.2.weight", {4, 320, 3, 3}},
                      {"first_stage_model.decoder.conv_in.weight", {512, 4, 3, 3}, "F32"}};
    layout.metadata = {{"modelspec.architecture", "stable-diffusion-v1"}};
    const std::string json = fixture::safetensorsJson(layout);
    for (std::size_t at = 0; at < json.size(); ++at) {
        for (const char replacement : {'0', '"', '[', '{', '}', ',', ':', '-', ' ', '\\'}) {
            std::string flipped = json;
            flipped[at] = replacement;
            expectSameAnswer(flipped, std::to_string(at) + replacement);
            if (HasFailure()) return;
        }
    }
}

}  // namespace
