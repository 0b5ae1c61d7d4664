// Broken and hostile headers: each has its defined outcome, and none may crash, hang or make
// the reader hold much more memory than the bytes it was given. This program counts every
// byte allocated through operator new (allocation_counter), so each case also checks the peak.
#include <gtest/gtest.h>
#include <whichmodel/model_detector.h>
#include <whichmodel/report.h>

#include <cstdlib>
#include <new>
#include <ostream>
#include <sstream>

#include "allocation_counter.h"
#include "fixture_writer.h"
#include "layouts/stable_diffusion.h"
#include "temp_dir.h"

namespace {

using fixture::ggufString;
using fixture::le32;
using fixture::le64;

enum class Format { kSafetensors, kGguf };

struct Outcome {
    bool ok;
    MetadataMap metadata;
    TensorShapeMap shapes;
    std::size_t peakBytes;  // most bytes held at once while reading, beyond what was held before
};

bool parse(Format format, std::istream& in, MetadataMap& metadata, TensorShapeMap& shapes) {
    return format == Format::kSafetensors
               ? ModelDetector::parseSafetensorsHeader(in, metadata, shapes)
               : ModelDetector::parseGGUFHeader(in, metadata, shapes);
}

Outcome read(Format format, const std::string& bytes) {
    std::istringstream in(bytes);
    Outcome out{false, {}, {}, 0};
    const std::size_t before = fixture::liveBytes();
    fixture::resetPeak();
    out.ok = parse(format, in, out.metadata, out.shapes);
    out.peakBytes = fixture::peakBytes() - before;
    return out;
}

// A small multiple of the input, and room for the readers' fixed buffers.
void expectBoundedMemory(const Outcome& out, std::size_t inputSize, const std::string& what) {
    EXPECT_LE(out.peakBytes, 12 * inputSize + (256 << 10)) << what;
}

std::string ggufStart(std::uint64_t tensors, std::uint64_t pairs) {
    return "GGUF" + le32(3) + le64(tensors) + le64(pairs);
}

struct Case {
    std::string name;
    Format format;
    std::string bytes;
    bool ok;
    std::size_t tensors;  // how many shapes the maps end with
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> lengthCases() {
    const std::string info = ggufString("t") + le32(1) + le64(4) + le32(0) + le64(0);
    std::vector<Case> cases = {
        {"SafetensorsLength0", Format::kSafetensors, le64(0) + "{}", false, 0},
        {"SafetensorsLength1", Format::kSafetensors, le64(1) + "{}", false, 0},
        {"SafetensorsLength1Null", Format::kSafetensors, le64(4) + "null", true, 0},
        {"SafetensorsLimitAbsent", Format::kSafetensors, le64(104'857'600) + "{}", false, 0},
        {"SafetensorsLimitPlus1", Format::kSafetensors, le64(104'857'601) + "{}", false, 0},
        {"SafetensorsLength2To63", Format::kSafetensors, le64(1ULL << 63) + "{}", false, 0},
        {"SafetensorsLengthMax", Format::kSafetensors, le64(~0ULL) + "{}", false, 0},
        {"GgufCountsMaxAbsent", Format::kGguf, ggufStart(~0ULL, ~0ULL), false, 0},
        {"GgufTensorCountMax", Format::kGguf, ggufStart(~0ULL, 0) + info, true, 1},
        {"GgufArrayOf2To40Absent", Format::kGguf,
         ggufStart(1, 1) + ggufString("a") + le32(9) + le32(0) + le64(1ULL << 40), false, 0},
        {"GgufStringArrayCountMax", Format::kGguf,
         ggufStart(1, 1) + ggufString("a") + le32(9) + le32(8) + le64(~0ULL) + le64(1) + "x", false,
         0},
    };
    for (const std::uint64_t length : {0ULL, 1ULL, 10000ULL, 10001ULL, 1ULL << 63, ~0ULL}) {
        const std::string suffix = std::to_string(length);
        // As a key length: 1 and 10000 claim more text than follows, the rest end the pairs
        // and the tensor infos are read from there.
        cases.push_back({"GgufKeyLength" + suffix, Format::kGguf,
                         ggufStart(1, 1) + le64(length) + info, length == 0 || length > 10000,
                         length == 0 || length > 10000 ? 1u : 0u});
        // As a string value's length: passed over, so nothing is stored and no tensor follows.
        cases.push_back({"GgufValueLength" + suffix, Format::kGguf,
                         ggufStart(1, 1) + ggufString("k") + le32(8) + le64(length) + info,
                         length == 0, length == 0 ? 1u : 0u});
    }
    for (const std::uint32_t count : {0u, 1u, 10u, 11u, 0x80000000u, 0xFFFFFFFFu}) {
        // A tensor's dimension count: up to 10 is read (missing dimensions stay 0).
        cases.push_back(
            {"GgufDimensionCount" + std::to_string(count), Format::kGguf,
             ggufStart(1, 0) + ggufString("t") + le32(count) + le64(7) + le32(0) + le64(0),
             count <= 10, count <= 10 ? 1u : 0u});
    }
    return cases;
}

class Lengths : public testing::TestWithParam<Case> {};

TEST_P(Lengths, GiveTheirOutcomeInBoundedMemory) {
    const Case& c = GetParam();
    const Outcome out = read(c.format, c.bytes);
    EXPECT_EQ(out.ok, c.ok);
    EXPECT_EQ(out.shapes.size(), c.tensors);
    expectBoundedMemory(out, c.bytes.size(), c.name);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, Lengths, testing::ValuesIn(lengthCases()),
                         [](const auto& info) { return info.param.name; });

TEST(Hostile, DeeplyNestedJson) {
    const std::string open(1'000'000, '['), close(1'000'000, ']');
    for (const std::string& json : {open, open + close, "{\"t\":{\"shape\":" + open + close + "}}",
                                    "{\"__metadata__\":{\"a\":" + open + close + "}}"}) {
        std::string header = json;
        const Outcome out = read(Format::kSafetensors, fixture::safetensorsWithJson(header));
        EXPECT_FALSE(out.ok);
        EXPECT_TRUE(out.metadata.empty() && out.shapes.empty());
        expectBoundedMemory(out, json.size(), "nested");
    }
}

TEST(Hostile, LongRunsOfDuplicateNames) {
    std::string json = "{";
    for (int i = 0; i < 200'000; ++i) json += R"("a":{"shape":[1,2]},"__metadata__":{"k":"v"},)";
    json += R"("a":{"shape":[3]}})";
    const Outcome out = read(Format::kSafetensors, fixture::safetensorsWithJson(json));
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.shapes, (TensorShapeMap{{"a", {3}}}));
    EXPECT_EQ(out.metadata, (MetadataMap{{"k", "v"}}));
    expectBoundedMemory(out, json.size(), "duplicates");

    std::string gguf = ggufStart(100'000, 100'000);
    for (int i = 0; i < 100'000; ++i) gguf += ggufString("k") + le32(8) + ggufString("v");
    for (int i = 0; i < 100'000; ++i)
        gguf += ggufString("t") + le32(1) + le64(i) + le32(0) + le64(0);
    const Outcome ggufOut = read(Format::kGguf, gguf);
    EXPECT_TRUE(ggufOut.ok);
    EXPECT_EQ(ggufOut.shapes, (TensorShapeMap{{"t", {99'999}}}));
    expectBoundedMemory(ggufOut, gguf.size(), "gguf duplicates");
}

TEST(Hostile, NonUtf8BytesInNamesAndValues) {
    // JSON text must be UTF-8, so such a safetensors header is not read at all.
    const Outcome st =
        read(Format::kSafetensors, fixture::safetensorsWithJson("{\"caf\xe9\":{\"shape\":[1]}}"));
    EXPECT_FALSE(st.ok);
    EXPECT_TRUE(st.shapes.empty());
    // GGUF strings are bytes: they are kept as they are.
    const std::string name = "t\xff\xfe";
    const Outcome gguf = read(Format::kGguf, ggufStart(1, 1) + ggufString("k\x80") + le32(8) +
                                                 ggufString("\xc3\x28") + ggufString(name) +
                                                 le32(1) + le64(2) + le32(0) + le64(0));
    EXPECT_TRUE(gguf.ok);
    EXPECT_EQ(gguf.metadata, (MetadataMap{{"k\x80", "\xc3\x28"}}));
    EXPECT_EQ(gguf.shapes, (TensorShapeMap{{name, {2}}}));
}

// Every byte of a small valid header of each format, replaced by a few telling values: no
// crash, a consistent answer, and memory bounded by the input.
TEST(Hostile, SingleByteFlips) {
    fixture::Layout layout;
    layout.tensors = {{"model.diffusion_model.input_blocks.0.0.weight", {320, 4, 3, 3}},
                      {"cond_stage_model.transformer.text_model.embeddings.token_embedding.weight",
                       {49408, 768}}};
    layout.metadata = {{"modelspec.architecture", "stable-diffusion-v1"}};
    const std::string safetensors = fixture::safetensorsHeader(layout);

    fixture::GgufFile file = fixture::ggufFromLayout(layout, "sd1", fixture::kGgmlQ8_0, 7);
    file.pairs.emplace_back("tokens", fixture::GgufValue::stringArray({"a", "bc"}));
    file.pairs.emplace_back("flag", fixture::GgufValue::boolean(true));
    const std::string gguf = fixture::ggufHeader(file);

    for (const auto& [format, bytes] :
         {std::pair{Format::kSafetensors, safetensors}, std::pair{Format::kGguf, gguf}}) {
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            for (const unsigned char value : {0x00, 0xFF, 0x7F, 0x0A, 0x22}) {
                std::string flipped = bytes;
                flipped[at] = static_cast<char>(value);
                const Outcome out = read(format, flipped);
                if (format == Format::kGguf) {
                    ASSERT_EQ(out.ok, !out.shapes.empty()) << at;
                }
                for (const auto& [name, dims] : out.shapes) {
                    ASSERT_LE(dims.size(), format == Format::kGguf ? 10u : 4u) << at;
                    ASSERT_NE(flipped.find(name), std::string::npos) << at;
                }
                ASSERT_LE(out.peakBytes, 12 * flipped.size() + (256 << 10)) << at;
            }
        }
    }
}

// The largest header there may be, of the shape real files have and of the shapes that cost
// the most per byte: the peak stays within a small multiple of the header.
TEST(Hostile, LargestHeadersStayWithinASmallMultiple) {
    struct Shape {
        const char* name;
        std::string json;
    };
    std::string realistic = fixture::safetensorsJson(fixture::layouts::sdxlBaseCheckpoint());
    realistic.pop_back();
    for (int copy = 0; realistic.size() < 100'000'000; ++copy) {
        realistic +=
            ",\"copy" + std::to_string(copy) + "." +
            std::string(
                R"(model.diffusion_model.output_blocks.8.0.skip_connection.weight":{"dtype":"F16","shape":[640,960,1,1],"data_offsets":[0,1228800]})");
    }
    std::string tinyTensors = "{";
    for (int i = 0; tinyTensors.size() < 100'000'000; ++i) {
        tinyTensors += "\"" + std::to_string(i) + "\":{\"shape\":[1]},";
    }
    tinyTensors.back() = '}';
    std::string tinyMetadata = "{\"__metadata__\":{";
    for (int i = 0; tinyMetadata.size() < 100'000'000; ++i) {
        tinyMetadata += "\"" + std::to_string(i) + "\":\"\",";
    }
    tinyMetadata.back() = '}';
    tinyMetadata += "}";

    for (const Shape& shape :
         {Shape{"realistic", realistic + "}"}, Shape{"tiny tensors", tinyTensors},
          Shape{"tiny metadata", tinyMetadata}}) {
        ASSERT_LE(shape.json.size(), 104'857'600u);
        const Outcome out = read(Format::kSafetensors, fixture::safetensorsWithJson(shape.json));
        EXPECT_TRUE(out.ok) << shape.name;
        const double ratio = static_cast<double>(out.peakBytes) / shape.json.size();
        RecordProperty(std::string("peak_ratio_") + shape.name, std::to_string(ratio));
        std::cout << shape.name << ": header " << shape.json.size() << " bytes, peak "
                  << out.peakBytes << " bytes (" << ratio << " x)\n";
        EXPECT_LT(ratio, 12.0) << shape.name;
    }
}

// Memory running out is no answer about the header: std::bad_alloc leaves the reader, wherever
// it runs out, and the reader releases all it held on the way. The large cases are headers
// of real tensor entries, big enough that the header's text and what is gathered from it can
// each be starved on its own.
enum class Limit {
    kBelowTheText,       // less room than the header's text, which is read whole first
    kBelowTheGathering,  // room for the text, not for what is gathered from it
    kBelowThePeak,       // half of the most the read holds
};

struct ExhaustionCase {
    const char* name;
    Format format;
    Limit limit;
};

void PrintTo(const ExhaustionCase& c, std::ostream* os) { *os << c.name; }

// An SDXL checkpoint's entries, as its writer lays them out, repeated under numbered prefixes
// to about 20 MiB. Each copy is written on its own: the writer keeps its members in order
// with a search that grows with their number.
const std::string& largeSafetensorsHeader() {
    static const std::string bytes = [] {
        const fixture::Layout sdxl = fixture::layouts::sdxlBaseCheckpoint();
        std::string json = "{";
        for (int copy = 0; json.size() < (20u << 20); ++copy) {
            fixture::Layout renamed;
            if (copy == 0) renamed.metadata = {{"modelspec.architecture", "stable-diffusion-xl"}};
            for (const fixture::Tensor& tensor : sdxl.tensors) {
                renamed.tensors.push_back({"copy" + std::to_string(copy) + "." + tensor.name,
                                           tensor.shape, tensor.dtype});
            }
            const std::string entries = fixture::safetensorsJson(renamed);
            if (copy > 0) json += ',';
            json.append(entries, 1, entries.size() - 2);  // without the braces
        }
        return fixture::safetensorsWithJson(json + "}");
    }();
    return bytes;
}

const std::string& ggufHeader() {
    static const std::string bytes = fixture::ggufHeader(fixture::ggufFromLayout(
        fixture::layouts::sdxlBaseCheckpoint(), "sdxl", fixture::kGgmlQ8_0, 7));
    return bytes;
}

class Exhaustion : public testing::TestWithParam<ExhaustionCase> {};

TEST_P(Exhaustion, LetsBadAllocOutAndLeavesNothingBehind) {
    const ExhaustionCase& c = GetParam();
    const std::string& bytes =
        c.format == Format::kSafetensors ? largeSafetensorsHeader() : ggufHeader();
    const Outcome unlimited = read(c.format, bytes);
    ASSERT_TRUE(unlimited.ok);
    const std::size_t text = bytes.size() - 8;  // a safetensors header after its length
    std::size_t room = 0;
    switch (c.limit) {
        case Limit::kBelowTheText:
            room = text / 2;
            break;
        case Limit::kBelowTheGathering:
            ASSERT_GT(unlimited.peakBytes, text + text / 4) << "too little gathered to starve";
            room = (text + unlimited.peakBytes) / 2;
            break;
        case Limit::kBelowThePeak:
            room = unlimited.peakBytes / 2;
            break;
    }

    std::istringstream in(bytes);
    MetadataMap metadata;
    TensorShapeMap shapes;
    const std::size_t before = fixture::liveBytes();
    bool exhausted = false;
    {
        const fixture::AllocationLimit limit(before + room);
        try {
            parse(c.format, in, metadata, shapes);
        } catch (const std::bad_alloc&) {
            exhausted = true;
        }
    }
    // Read before any check, whose failure report would hold memory of its own.
    const bool untouched = metadata.empty() && shapes.empty();
    metadata.clear();
    shapes.clear();
    const std::size_t after = fixture::liveBytes();
    EXPECT_TRUE(exhausted);
    // What is gathered from a safetensors header reaches the maps only once all of it is read.
    if (c.format == Format::kSafetensors) {
        EXPECT_TRUE(untouched);
    }
    EXPECT_EQ(after, before) << "held after the failure";

    // With room again, the same read gives the whole answer.
    const Outcome again = read(c.format, bytes);
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.metadata, unlimited.metadata);
    EXPECT_EQ(again.shapes, unlimited.shapes);
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, Exhaustion,
    testing::Values(ExhaustionCase{"SafetensorsBelowTheText", Format::kSafetensors,
                                   Limit::kBelowTheText},
                    ExhaustionCase{"SafetensorsBelowTheGathering", Format::kSafetensors,
                                   Limit::kBelowTheGathering},
                    ExhaustionCase{"GgufBelowThePeak", Format::kGguf, Limit::kBelowThePeak}),
    [](const auto& info) { return std::string(info.param.name); });

// examine() stays within the memory a run budgets for it, known before the header is read: on
// the shapes that cost the most per byte, in both formats, for headers the safetensors fast
// path reads and for longer ones.
TEST(Hostile, ExamineStaysWithinItsMemoryBound) {
    const auto padded = [](std::string (*unit)(int), std::string open, std::string close,
                           std::size_t length) {
        std::string json = open;
        for (int i = 0; json.size() < length; ++i) json += unit(i);
        json.pop_back();  // the last comma
        return json + close;
    };
    const auto tinyTensor = [](int i) { return "\"" + std::to_string(i) + "\":{\"shape\":[1]},"; };
    const auto tinyEntry = [](int i) { return "\"" + std::to_string(i) + "\":\"\","; };
    const auto realEntry = [](int i) {
        return "\"model.diffusion_model.output_blocks." + std::to_string(i) +
               ".0.skip_connection.weight\":{\"dtype\":\"F16\",\"shape\":[640,960,1,1],"
               "\"data_offsets\":[0,1228800]},";
    };
    const auto one = [](int) { return std::string("1,"); };
    const fixture::TempDir dir;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    for (const std::size_t length : {std::size_t{500'000}, std::size_t{4'000'000}}) {
        const std::string size = std::to_string(length);
        files.emplace_back("real" + size + ".safetensors",
                           fixture::safetensorsWithJson(padded(realEntry, "{", "}", length)));
        files.emplace_back("tensors" + size + ".safetensors",
                           fixture::safetensorsWithJson(padded(tinyTensor, "{", "}", length)));
        files.emplace_back(
            "metadata" + size + ".safetensors",
            fixture::safetensorsWithJson(padded(tinyEntry, "{\"__metadata__\":{", "}}", length)));
        files.emplace_back(
            "shape" + size + ".safetensors",
            fixture::safetensorsWithJson(padded(one, "{\"t\":{\"shape\":[", "]}}", length)));
        const std::size_t count = length / 20;
        std::string pairs = ggufStart(1, count), infos = ggufStart(count, 0);
        for (std::size_t i = 0; i < count; ++i) {
            pairs += ggufString(std::to_string(i)) + le32(0) + "x";
            infos += ggufString(std::to_string(i)) + le32(1) + le64(1) + le32(0) + le64(0);
        }
        files.emplace_back("pairs" + size + ".gguf",
                           pairs + ggufString("t") + le32(1) + le64(1) + le32(0) + le64(0));
        files.emplace_back("infos" + size + ".gguf", infos);
    }
    files.emplace_back("sdxl.safetensors",
                       fixture::safetensorsHeader(fixture::layouts::sdxlBaseCheckpoint()));
    for (const auto& [name, bytes] : files) {
        const std::string path = dir.file(name);
        fixture::writeFile(path, bytes);
        const std::uint64_t bound = whichmodel::examineMemoryBound(path);
        const std::size_t before = fixture::liveBytes();
        fixture::resetPeak();
        {
            const whichmodel::FileReport report = whichmodel::examine(path);
            EXPECT_NE(report.outcome, whichmodel::Outcome::out_of_memory) << name;
        }
        const std::size_t peak = fixture::peakBytes() - before;
        EXPECT_LE(peak, bound) << name;
        std::cout << name << ": " << bytes.size() << " bytes, peak " << peak << ", bound " << bound
                  << '\n';
    }
}

}  // namespace
