#include <gtest/gtest.h>

#include <sstream>

#include "fixture_writer.h"
#include <whichmodel/model_detector.h>
#include "temp_dir.h"

namespace {

using fixture::ggufString;
using fixture::GgufValue;
using fixture::le32;
using fixture::le64;

std::string start(std::uint64_t tensors, std::uint64_t pairs, std::uint32_t version = 3) {
    return "GGUF" + le32(version) + le64(tensors) + le64(pairs);
}

std::string pair(const std::string& key, const GgufValue& value) {
    return ggufString(key) + le32(value.type) + value.payload;
}

std::string tensorInfo(const std::string& name, const std::vector<std::uint64_t>& dims) {
    std::string out = ggufString(name) + le32(static_cast<std::uint32_t>(dims.size()));
    for (auto d : dims) out += le64(d);
    return out + le32(1) + le64(0);
}

struct Outcome {
    bool ok;
    MetadataMap metadata;
    TensorShapeMap shapes;
};

Outcome readBytes(const std::string& bytes) {
    std::istringstream in(bytes);
    Outcome out{false, {}, {}};
    out.ok = ModelDetector::parseGGUFHeader(in, out.metadata, out.shapes);
    return out;
}

Outcome readFile(const fixture::TempDir& dir, const std::string& bytes) {
    const std::string path = dir.file("model.gguf");
    fixture::writeFile(path, bytes);
    Outcome out{false, {}, {}};
    out.ok = ModelDetector::parseGGUFHeader(path, out.metadata, out.shapes);
    return out;
}

struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    MetadataMap metadata;
    TensorShapeMap shapes;
};

const TensorShapeMap kTensorT = {{"t", {64, 3072}}};
const std::string kInfoT = tensorInfo("t", {64, 3072});

std::vector<Case> headerCases() {
    return {
        {"Empty", "", false, {}, {}},
        {"LowerCaseMagic", "gguf" + le32(3) + le64(1) + le64(0) + kInfoT, false, {}, {}},
        {"CutInCounts", start(1, 0).substr(0, 23), false, {}, {}},
        {"Version0", start(1, 0, 0) + kInfoT, true, {}, kTensorT},
        {"VersionMax", start(1, 0, 0xFFFFFFFF) + kInfoT, true, {}, kTensorT},
        {"NoPairsNoTensors", start(0, 0), false, {}, {}},
        {"NoPairsOneTensor", start(1, 0) + kInfoT, true, {}, kTensorT},
        {"KeyOfLimitLength",
         start(1, 1) + pair(std::string(10000, 'k'), GgufValue::u8(1)) + kInfoT,
         true,
         {{std::string(10000, 'k'), "1"}},
         kTensorT},
        // An empty key ends the pairs; the tensor infos are read right after its length.
        {"EmptyKeyEndsPairs", start(1, 1) + le64(0) + kInfoT, true, {}, kTensorT},
        // An over-long key ends the pairs with its text unread: the tensors start there.
        {"LongKeyEndsPairs", start(1, 1) + le64(10001) + kInfoT, true, {}, kTensorT},
        {"Scalars",
         start(1, 6) + pair("u8", GgufValue::u8(255)) + pair("i8", GgufValue::i8(-1)) +
             pair("u32", GgufValue::u32(0xFFFFFFFF)) + pair("i32", GgufValue::i32(-1)) +
             pair("f32", GgufValue::f32(1.5f)) + pair("tenth", GgufValue::f32(0.1f)) + kInfoT,
         true,
         {{"u8", "255"},
          {"i8", "-1"},
          {"u32", "4294967295"},
          {"i32", "-1"},
          {"f32", "1.500000"},
          {"tenth", "0.100000"}},
         kTensorT},
        {"EmptyStringKeepsEarlierValue",
         start(1, 3) + pair("a", GgufValue::str("x")) + pair("a", GgufValue::str("")) +
             pair("b", GgufValue::str("y")) + kInfoT,
         true,
         {{"a", "x"}, {"b", "y"}},
         kTensorT},
        {"LaterStringReplaces",
         start(1, 2) + pair("a", GgufValue::str("x")) + pair("a", GgufValue::str("z")) + kInfoT,
         true,
         {{"a", "z"}},
         kTensorT},
        {"CutInsideU32",
         start(1, 2) + pair("a", GgufValue::str("x")) + ggufString("b") + le32(4) + "\x01\x02",
         false,
         {{"a", "x"}},
         {}},
        {"TenDimensions",
         start(1, 0) + tensorInfo("t", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
         true,
         {},
         {{"t", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}}},
        {"ElevenDimensionsEndTensors",
         start(2, 0) + kInfoT + tensorInfo("u", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}),
         true,
         {},
         kTensorT},
        {"ElevenDimensionsAlone",
         start(1, 0) + tensorInfo("u", std::vector<std::uint64_t>(11, 1)),
         false,
         {},
         {}},
        {"ZeroDimensions",
         start(2, 0) + tensorInfo("s", {}) + kInfoT,
         true,
         {},
         {{"s", {}}, {"t", {64, 3072}}}},
        {"DimensionsCutShort",
         start(1, 0) + ggufString("t") + le32(4) + le64(7) + le64(8),
         true,
         {},
         {{"t", {7, 8, 0, 0}}}},
        {"TrailingFieldsMissing",
         start(1, 0) + ggufString("t") + le32(1) + le64(9),
         true,
         {},
         {{"t", {9}}}},
        {"TopBitNegative",
         start(1, 0) + tensorInfo("t", {0xFFFFFFFFFFFFFFFFULL}),
         true,
         {},
         {{"t", {-1}}}},
        {"DuplicateTensorLaterWins",
         start(2, 0) + tensorInfo("t", {1}) + tensorInfo("t", {2, 3}),
         true,
         {},
         {{"t", {2, 3}}}},
        {"EmptyTensorNameEnds", start(2, 0) + kInfoT + le64(0), true, {}, kTensorT},
    };
}

// Every standard value type is walked by its real size, so the pairs after it and the tensor
// infos are read in place.
std::vector<Case> walkedValueCases() {
    const MetadataMap afterIt = {{"after", "ok"}};
    auto around = [&](const GgufValue& value) {
        return start(1, 3) + pair("skipped", value) + pair("after", GgufValue::str("ok")) +
               pair("general.architecture", GgufValue::str("flux")) + kInfoT;
    };
    const MetadataMap both = {{"after", "ok"}, {"general.architecture", "flux"}};
    return {
        {"U16", around(GgufValue::u16(7)), true, both, kTensorT},
        {"I16", around(GgufValue::i16(-7)), true, both, kTensorT},
        {"Bool", around(GgufValue::boolean(true)), true, both, kTensorT},
        {"U64", around(GgufValue::u64(1)), true, both, kTensorT},
        {"I64", around(GgufValue::i64(-1)), true, both, kTensorT},
        {"F64", around(GgufValue::f64(0.5)), true, both, kTensorT},
        {"ByteArray", around(GgufValue::array(fixture::kU8, {GgufValue::u8(1), GgufValue::u8(2)})),
         true, both, kTensorT},
        {"FloatArray",
         around(GgufValue::array(fixture::kF32, {GgufValue::f32(1), GgufValue::f32(2)})), true,
         both, kTensorT},
        {"StringArray", around(GgufValue::stringArray({"<s>", "", std::string(20000, 'x')})), true,
         both, kTensorT},
        {"NestedArray",
         around(GgufValue::array(fixture::kArray,
                                 {GgufValue::stringArray({"a", "b"}),
                                  GgufValue::array(fixture::kI32, {GgufValue::i32(1)})})),
         true, both, kTensorT},
        {"EmptyArray", around(GgufValue::array(fixture::kBool, {})), true, both, kTensorT},
        {"LongString", around(GgufValue::str(std::string(10001, 'c'))), true, both, kTensorT},
        {"UnknownTypeStops",
         start(1, 3) + pair("first", GgufValue::str("kept")) +
             pair("odd", GgufValue::raw(13, le64(0))) + pair("after", GgufValue::str("ok")) +
             kInfoT,
         false,
         {{"first", "kept"}},
         {}},
        {"UnknownElementTypeStops",
         start(1, 2) + pair("first", GgufValue::str("kept")) +
             pair("odd", GgufValue::raw(fixture::kArray, le32(13) + le64(1) + le64(0))) + kInfoT,
         false,
         {{"first", "kept"}},
         {}},
        {"ArraySizeBeyondAnyFile",
         start(1, 1) +
             pair("odd", GgufValue::raw(fixture::kArray, le32(fixture::kU64) + le64(1ULL << 61))) +
             kInfoT,
         false,
         {},
         {}},
        {"ClaimedArrayAbsent",
         start(1, 2) + pair("first", GgufValue::str("kept")) +
             pair("odd", GgufValue::raw(fixture::kArray, le32(fixture::kU8) + le64(1ULL << 40))),
         false,
         {{"first", "kept"}},
         {}},
        {"ClaimedStringsAbsent",
         start(1, 1) +
             pair("odd", GgufValue::raw(fixture::kArray, le32(fixture::kString) + le64(~0ULL))),
         false,
         {},
         {}},
    };
}

std::string nestedArrays(int depth) {
    std::string payload = le32(fixture::kU8) + le64(0);
    for (int i = 1; i < depth; ++i) payload = le32(fixture::kArray) + le64(1) + payload;
    return payload;
}

std::vector<Case> depthCases() {
    auto file = [](int depth) {
        return start(1, 1) + pair("deep", GgufValue::raw(fixture::kArray, nestedArrays(depth))) +
               kInfoT;
    };
    return {
        {"NestedEightDeep", file(8), true, {}, kTensorT},
        {"NestedNineDeepStops", file(9), false, {}, {}},
    };
}

class GgufTable : public testing::TestWithParam<Case> {};

TEST_P(GgufTable, GivesTheDefinedOutcomeFromStreamAndFile) {
    const Case& c = GetParam();
    const Outcome fromStream = readBytes(c.bytes);
    EXPECT_EQ(fromStream.ok, c.ok);
    EXPECT_EQ(fromStream.metadata, c.metadata);
    EXPECT_EQ(fromStream.shapes, c.shapes);

    fixture::TempDir dir;
    const Outcome fromFile = readFile(dir, c.bytes);
    EXPECT_EQ(fromFile.ok, c.ok);
    EXPECT_EQ(fromFile.metadata, c.metadata);
    EXPECT_EQ(fromFile.shapes, c.shapes);
}

auto caseName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Headers, GgufTable, testing::ValuesIn(headerCases()), caseName);
INSTANTIATE_TEST_SUITE_P(WalkedValues, GgufTable, testing::ValuesIn(walkedValueCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Depth, GgufTable, testing::ValuesIn(depthCases()), caseName);

// Cut a realistic header at every byte: the maps hold exactly the pairs and tensor infos that
// were whole before the cut (a tensor whose dimensions are cut keeps zeros for the rest), and
// the answer is true exactly when a tensor was stored.
TEST(GgufReader, EveryTruncatedPrefixKeepsWhatWasWhole) {
    struct Piece {
        std::string bytes;
        std::string key, text;  // a pair that stores text
        std::string tensor;
        std::vector<std::uint64_t> dims;
    };
    const std::vector<Piece> pieces = {
        {start(2, 5), "", "", "", {}},
        {pair("general.architecture", GgufValue::str("qwen_image")),
         "general.architecture",
         "qwen_image",
         "",
         {}},
        {pair("tokenizer.ggml.tokens", GgufValue::stringArray({"a", "bc"})), "", "", "", {}},
        {pair("general.quantization_version", GgufValue::u32(2)),
         "general.quantization_version",
         "2",
         "",
         {}},
        {pair("llama.use_parallel_residual", GgufValue::boolean(true)), "", "", "", {}},
        {pair("general.file_type", GgufValue::u32(10)), "general.file_type", "10", "", {}},
        {tensorInfo("img_in.weight", {64, 3072}), "", "", "img_in.weight", {64, 3072}},
        {tensorInfo("proj_out.bias", {64}), "", "", "proj_out.bias", {64}},
    };
    std::string bytes;
    for (const auto& p : pieces) bytes += p.bytes;

    fixture::TempDir dir;
    for (std::size_t size = 0; size <= bytes.size(); ++size) {
        MetadataMap metadata;
        TensorShapeMap shapes;
        std::size_t end = 0;
        bool pairsWhole = true;
        for (const auto& p : pieces) {
            const std::size_t pieceStart = end;
            end += p.bytes.size();
            if (!p.key.empty() && size >= end) metadata[p.key] = p.text;
            if (p.tensor.empty()) {
                pairsWhole = pairsWhole && size >= end;
                continue;
            }
            // Name and dimension count read: the tensor is stored, with the dimensions read.
            const std::size_t dimsStart = pieceStart + 8 + p.tensor.size() + 4;
            if (!pairsWhole || size < dimsStart) break;
            std::vector<std::int64_t> dims(p.dims.size(), 0);
            for (std::size_t k = 0; k < dims.size(); ++k) {
                if (size >= dimsStart + 8 * (k + 1)) dims[k] = static_cast<std::int64_t>(p.dims[k]);
            }
            shapes[p.tensor] = dims;
            if (size < end - 12) break;  // the stream failed inside the dimensions
        }
        const std::string prefix = bytes.substr(0, size);
        for (const Outcome& out : {readBytes(prefix), readFile(dir, prefix)}) {
            ASSERT_EQ(out.metadata, metadata) << size;
            ASSERT_EQ(out.shapes, shapes) << size;
            ASSERT_EQ(out.ok, !shapes.empty()) << size;
        }
    }
}

TEST(GgufReader, FilesThatCannotBeReadGiveFalse) {
    fixture::TempDir dir;
    fixture::writeFile(dir.file("empty.gguf"), "");
    std::filesystem::create_directory(dir.path() / "folder.gguf");
    for (const char* name : {"missing.gguf", "empty.gguf", "folder.gguf"}) {
        MetadataMap metadata;
        TensorShapeMap shapes;
        EXPECT_FALSE(ModelDetector::parseGGUFHeader(dir.file(name), metadata, shapes)) << name;
        EXPECT_TRUE(metadata.empty() && shapes.empty()) << name;
    }
}

}  // namespace
