/*
 * Feeds hand-built GGUF bytes to the detector's header reader and checks the answer, the metadata
 * text and the tensor shapes it leaves behind, also when the header is malformed or cut short.
 * Small builders join the counts, key-value pairs and tensor infos into one string, which is read
 * from a stream, from a file or both. Further tests compare detection with and without a shape
 * map, cut a header at every byte, check float text under different locales and slide fields
 * across the edge of the reader's block. The locale tests change state of the whole process, which
 * a guard object resets afterwards.
 */
#include <gtest/gtest.h>
#include <whichmodel/model_detector.h>

#include <bit>
#include <cfloat>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale>
#include <optional>
#include <ostream>
#include <sstream>

#include "fixture_writer.h"
#include "layouts/other_image.h"
#include "layouts/text_encoders.h"
#include "temp_dir.h"

namespace {

using fixture::ggufString;
using fixture::GgufValue;
using fixture::le32;
using fixture::le64;

// The fixed opening of a header, 4 + 4 + 8 + 8 = 24 bytes. The counts are written as given and not
// checked against what follows, so a caller must keep them in step with its pairs and tensors
// unless the mismatch is the point of the case.
std::string start(std::uint64_t tensors, std::uint64_t pairs, std::uint32_t version = 3) {
    return "GGUF" + le32(version) + le64(tensors) + le64(pairs);
}

// The value's type code goes between key and payload, so a raw value can pair any code with any
// bytes.
std::string pair(const std::string& key, const GgufValue& value) {
    return ggufString(key) + le32(value.type) + value.payload;
}

// Dimensions are written in the order given, and the reader's map is expected to hold them in that
// same order. The last 12 bytes are a type number and a data offset, which these tests do not look
// at. For "t" with {64, 3072} the info takes 8 + 1 + 4 + 16 + 12 = 41 bytes.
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

// Uses the stream overload. The maps are returned even when the answer is false, as several cases
// check what was stored before the reader stopped.
Outcome readBytes(const std::string& bytes) {
    std::istringstream in(bytes);
    Outcome out{false, {}, {}};
    out.ok = ModelDetector::parseGGUFHeader(in, out.metadata, out.shapes);
    return out;
}

// Uses the path overload on the same bytes. The file name is fixed, so calls that share a folder
// write to the same path one after another.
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
    // In these tables it is true exactly for the rows that expect a tensor; metadata alone does
    // not make a header count as read.
    bool ok;
    MetadataMap metadata;
    TensorShapeMap shapes;
};

// GoogleTest finds this by argument lookup and prints the name in place of the case's contents,
// which can run to tens of thousands of bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const TensorShapeMap kTensorT = {{"t", {64, 3072}}};
// The bytes that produce kTensorT. The two must change together, since most cases append these
// bytes last to show that the reader was still in the right place.
const std::string kInfoT = tensorInfo("t", {64, 3072});

std::vector<Case> headerCases() {
    // Several rows sit on either side of a limit: a key of 10000 bytes is stored while a length of
    // 10001 ends the pairs, and ten dimensions are accepted while eleven end the tensors. The
    // version number is not judged, as 0 and 0xFFFFFFFF both pass. Dimensions are stored signed,
    // so one with all 64 bits set comes out as -1.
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
    // Puts the value under test in front of two pairs that are stored. If the reader stepped over
    // it by a wrong size, it would look for the next key in the wrong place and lose those pairs
    // or the tensor.
    auto around = [&](const GgufValue& value) {
        return start(1, 3) + pair("skipped", value) + pair("after", GgufValue::str("ok")) +
               pair("general.architecture", GgufValue::str("flux")) + kInfoT;
    };
    // The key "skipped" is missing on purpose: values of these types, and strings of 10001 bytes,
    // are stepped over without being stored.
    const MetadataMap both = {{"after", "ok"}, {"general.architecture", "flux"}};
    // In the rows that stop, pairs read earlier stay in the map but no tensor is reached.
    // ArraySizeBeyondAnyFile claims 2^61 elements of 8 bytes, which is 2^64 and wraps to 0 in
    // 64-bit arithmetic; a reader that trusted the product would skip nothing, find the tensor and
    // wrongly answer true. The absent arrays claim far more than the stream holds, so the reader
    // has to stop at its end.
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

// Returns the payload of the outermost array, whose own type code the caller writes. It is built
// from the inside out: depth 1 is an empty byte array, and each further level puts a 12-byte array
// header with one element in front. Depth 8 therefore gives 96 bytes.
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
    // Eight levels are walked and the tensor after them is found; the ninth makes the reader give
    // up before any tensor, although the bytes themselves are well formed.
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

    // The same bytes go through the path overload, which has to agree with the stream in the
    // answer and in both maps.
    fixture::TempDir dir;
    const Outcome fromFile = readFile(dir, c.bytes);
    EXPECT_EQ(fromFile.ok, c.ok);
    EXPECT_EQ(fromFile.metadata, c.metadata);
    EXPECT_EQ(fromFile.shapes, c.shapes);
}

// Generic, so that it serves each case type here that has a name member. The names may hold just
// letters, digits and underscores.
auto caseName = [](const auto& info) { return std::string(info.param.name); };
// The three tables feed one fixture, so every row runs through each TEST_P of GgufTable, the
// detection comparison below included.
INSTANTIATE_TEST_SUITE_P(Headers, GgufTable, testing::ValuesIn(headerCases()), caseName);
INSTANTIATE_TEST_SUITE_P(WalkedValues, GgufTable, testing::ValuesIn(walkedValueCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Depth, GgufTable, testing::ValuesIn(depthCases()), caseName);

// Detection that keeps no shapes reads the tensors into a list and sorts it; its record must be
// the one detection keeping the map gives, whatever the header holds.
void expectSameRecordWithoutShapes(const std::string& bytes) {
    fixture::TempDir dir;
    const std::string path = dir.file("model.gguf");
    fixture::writeFile(path, bytes);
    TensorShapeMap shapes;
    // Compares the two overloads with each other and not with a fixed record, so it also works for
    // headers that are cut or malformed.
    EXPECT_EQ(ModelDetector::detectModel(path), ModelDetector::detectModel(path, shapes));
}

TEST_P(GgufTable, DetectionWithoutShapesGivesTheRecordOfDetectionWithThem) {
    expectSameRecordWithoutShapes(GetParam().bytes);
}

TEST(GgufReader, DetectionWithoutShapesReadsRepeatedAndUnsortedNamesAsTheMap) {
    // A repeated name keeps its last shape, which decides the family: the classifier reads a
    // UNet's width from the first dimension the file stores, 2,048 for SDXL, 320 for SD 1.5.
    const std::string name = "model.diffusion_model.input_blocks.1.1.proj_in.weight";
    // Both orders are tried, so that a reader picking the larger or the first shape cannot pass by
    // luck.
    for (const auto& [first, last] : {std::pair{320u, 2048u}, std::pair{2048u, 320u}}) {
        SCOPED_TRACE(last);
        // Another tensor stands between the two with the same name, so they are not neighbours in
        // the file. Sorting brings them together, but it must still be known which came last: for
        // {320, 4} and then {2048, 4}, the record has to be the one for 2048.
        expectSameRecordWithoutShapes(start(3, 0) + tensorInfo(name, {first, 4}) +
                                      tensorInfo("model.diffusion_model.out.2.weight", {4, 4}) +
                                      tensorInfo(name, {last, 4}));
    }
    // Real files list their tensors in the order of the layers, far from name order.
    expectSameRecordWithoutShapes(fixture::ggufHeader(fixture::ggufFromLayout(
        fixture::layouts::qwenImage(), "qwen_image", fixture::kGgmlQ4_0, 2)));
    expectSameRecordWithoutShapes(fixture::ggufHeader(fixture::layouts::qwen25VlGguf(1000)));
}

// Cut a realistic header at every byte: the maps hold exactly the pairs and tensor infos that
// were whole before the cut (a tensor whose dimensions are cut keeps zeros for the rest), and
// the answer is true exactly when a tensor was stored.
TEST(GgufReader, EveryTruncatedPrefixKeepsWhatWasWhole) {
    // One stretch of the header and what it adds to the maps once read. A piece without key and
    // tensor name is walked over but stores nothing, such as the counts or the token array.
    struct Piece {
        std::string bytes;
        std::string key, text;  // a pair that stores text
        std::string tensor;
        std::vector<std::uint64_t> dims;
    };
    // The opening counts promise 2 tensors and 5 pairs, so adding or removing a piece means
    // changing them too.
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
    // Runs up to and including the full size, so the uncut header is checked as well.
    for (std::size_t size = 0; size <= bytes.size(); ++size) {
        MetadataMap metadata;
        TensorShapeMap shapes;
        // For each cut the expected maps are worked out afresh from the piece sizes, with end as
        // the running offset of the current piece's end.
        std::size_t end = 0;
        bool pairsWhole = true;
        for (const auto& p : pieces) {
            const std::size_t pieceStart = end;
            end += p.bytes.size();
            if (!p.key.empty() && size >= end) metadata[p.key] = p.text;
            if (p.tensor.empty()) {
                // Covers the opening counts too. One incomplete piece before the tensors means
                // that no tensor can be reached.
                pairsWhole = pairsWhole && size >= end;
                continue;
            }
            // Name and dimension count read: the tensor is stored, with the dimensions read.
            const std::size_t dimsStart = pieceStart + 8 + p.tensor.size() + 4;
            // For "img_in.weight", 13 characters long, the dimensions begin 8 + 13 + 4 = 25 bytes
            // into the piece. A cut before that point stores nothing for this tensor.
            if (!pairsWhole || size < dimsStart) break;
            std::vector<std::int64_t> dims(p.dims.size(), 0);
            for (std::size_t k = 0; k < dims.size(); ++k) {
                // A dimension counts when all of its 8 bytes are there. With the cut 12 bytes past
                // dimsStart, {64, 3072} is expected as {64, 0}.
                if (size >= dimsStart + 8 * (k + 1)) dims[k] = static_cast<std::int64_t>(p.dims[k]);
            }
            shapes[p.tensor] = dims;
            // The 12 bytes taken off are the type and data offset, so end - 12 is where the
            // dimensions stop. If the cut falls inside those 12 bytes the loop goes on, but the
            // next tensor's dimsStart lies beyond the cut and ends it there.
            if (size < end - 12) break;  // the stream failed inside the dimensions
        }
        const std::string prefix = bytes.substr(0, size);
        for (const Outcome& out : {readBytes(prefix), readFile(dir, prefix)}) {
            // The cut length goes into the message, and the first mismatch ends the test instead
            // of repeating itself for the cuts that follow.
            ASSERT_EQ(out.metadata, metadata) << size;
            ASSERT_EQ(out.shapes, shapes) << size;
            ASSERT_EQ(out.ok, !shapes.empty()) << size;
        }
    }
}

TEST(GgufReader, FilesThatCannotBeReadGiveFalse) {
    fixture::TempDir dir;
    fixture::writeFile(dir.file("empty.gguf"), "");
    // A folder is a different failure from a missing file: on Linux it can be opened for reading,
    // and the error comes with the first read.
    std::filesystem::create_directory(dir.path() / "folder.gguf");
    for (const char* name : {"missing.gguf", "empty.gguf", "folder.gguf"}) {
        MetadataMap metadata;
        TensorShapeMap shapes;
        EXPECT_FALSE(ModelDetector::parseGGUFHeader(dir.file(name), metadata, shapes)) << name;
        EXPECT_TRUE(metadata.empty() && shapes.empty()) << name;
    }
}

// Float values are stored as "%f" prints them in the C locale, whatever locale the program is in.
struct FloatText {
    const char* name;
    // Kept as bits because passing a signalling NaN around as a float may change it, and because
    // NaN payloads and signs have to reach the header exactly.
    std::uint32_t bits;
    const char* text;
};

std::vector<FloatText> floatTexts() {
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    // The two ties lie exactly halfway between two six-digit results: 0.0078125 goes down to
    // 0.007812 and 0.0234375 up to 0.023438, the even last digit each time. The names double as
    // metadata keys, so they must differ from one another.
    return {
        {"one_and_a_half", bits(1.5f), "1.500000"},
        {"tenth", bits(0.1f), "0.100000"},
        {"guidance", bits(3.5f), "3.500000"},
        {"rounded", bits(1234.5678f), "1234.567749"},
        {"tie_to_even_down", bits(0.0078125f), "0.007812"},
        {"tie_to_even_up", bits(0.0234375f), "0.023438"},
        {"max", bits(FLT_MAX), "340282346638528859811704183484516925440.000000"},
        {"1e20", bits(1e20f), "100000002004087734272.000000"},
        {"min_normal", bits(FLT_MIN), "0.000000"},
        {"denormal", bits(std::numeric_limits<float>::denorm_min()), "0.000000"},
        {"1e-7", bits(1e-7f), "0.000000"},
        {"negative", bits(-2.75e-3f), "-0.002750"},
        {"negative_max", bits(-FLT_MAX), "-340282346638528859811704183484516925440.000000"},
        {"negative_tiny", bits(-1e-7f), "-0.000000"},
        {"negative_zero", bits(-0.0f), "-0.000000"},
        {"nan", 0x7FC00000, "nan"},
        {"negative_nan", 0xFFC00000, "-nan"},
        {"signalling_nan", 0x7F800001, "nan"},
        {"negative_nan_payload", 0xFFFFFFFF, "-nan"},
        {"inf", 0x7F800000, "inf"},
        {"negative_inf", 0xFF800000, "-inf"},
    };
}

// One header with a float pair per table row, read from a stream.
MetadataMap readFloatTexts() {
    const std::vector<FloatText> table = floatTexts();
    std::string bytes = start(1, table.size());
    for (const auto& row : table) {
        // A raw payload carries the bits unchanged, which a round trip through a float argument
        // would not promise for every NaN.
        bytes += pair(row.name, GgufValue::raw(fixture::kF32, le32(row.bits)));
    }
    const Outcome out = readBytes(bytes + kInfoT);
    // A failure here is recorded but does not stop the caller, which is why the tests check that a
    // key exists before they look it up.
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.shapes, kTensorT);
    return out.metadata;
}

// The reference text. It follows the C locale in force at the time of the call, so it matches the
// table just while that locale is "C". The longest result, the negative FLT_MAX, needs 47
// characters and a terminator, which fits the 64 bytes.
std::string printfFixed(std::uint32_t bits) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(std::bit_cast<float>(bits)));
    return text;
}

// Puts the C and C++ locales back to "C" when it goes, and LOCPATH as it was.
class LocaleRestorer {
  public:
    LocaleRestorer() {
        // Copied at once, since the pointer from getenv may no longer hold after a later setenv.
        // An unset variable stays an empty optional, which is not the same as one set to an empty
        // value.
        if (const char* path = std::getenv("LOCPATH")) locpath_ = path;
    }
    ~LocaleRestorer() {
        // Setting the global C++ locale to a named one sets the C locale as well. Both end up as
        // "C", whatever they were before the guard was made.
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
        if (locpath_) {
            setenv("LOCPATH", locpath_->c_str(), 1);
        } else {
            unsetenv("LOCPATH");
        }
    }
    // A copy would reset the locale and LOCPATH a second time, at the moment it went out of scope.
    LocaleRestorer(const LocaleRestorer&) = delete;
    LocaleRestorer& operator=(const LocaleRestorer&) = delete;

  private:
    std::optional<std::string> locpath_;
};

// Makes the named locale the C and the C++ global locale if it exists and writes decimals
// with a comma.
bool useCommaLocale(const char* name) {
    // When the name is unknown, setlocale returns null and leaves the current locale as it was, so
    // there is nothing to undo.
    if (!std::setlocale(LC_ALL, name)) return false;
    // The name alone proves nothing about the decimal sign, so it is read from the locale now in
    // force, and "C" is put back if it is not a comma.
    if (std::string(std::localeconv()->decimal_point) != ",") {
        std::setlocale(LC_ALL, "C");
        return false;
    }
    try {
        // Streams made after this use the locale by default, so code that formats floats through a
        // stream would write a comma too, just as printf does. The constructor throws if the C++
        // library cannot provide the locale, and the C side then has to be undone.
        std::locale::global(std::locale(name));
    } catch (const std::runtime_error&) {
        std::setlocale(LC_ALL, "C");
        return false;
    }
    return true;
}

TEST(GgufFloat, TextIsPrintfFixedNotationInTheCLocale) {
    LocaleRestorer restorer;
    // printfFixed serves as the reference below, which works only with a point as decimal sign.
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    const MetadataMap metadata = readFloatTexts();
    for (const auto& row : floatTexts()) {
        ASSERT_TRUE(metadata.contains(row.name)) << row.name;
        // Checking against both the written-out text and printf catches a mistake in the table as
        // well as one in the reader.
        EXPECT_EQ(metadata.at(row.name), row.text) << row.name;
        EXPECT_EQ(metadata.at(row.name), printfFixed(row.bits)) << row.name;
    }
}

// A program that sets a comma-decimal locale still gets "3.500000". The locale comes from the
// system when it has one; otherwise it is compiled into a temporary folder with localedef and
// found through LOCPATH, which glibc reads at each setlocale call.
TEST(GgufFloat, TextDoesNotFollowACommaDecimalLocale) {
    LocaleRestorer restorer;
    fixture::TempDir dir;  // outlives the locale loaded from it
    bool found = false;
    // Systems spell and install locales differently, so several are tried and the first with a
    // decimal comma is taken.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8",
                             "fr_FR", "it_IT.UTF-8", "es_ES.UTF-8", "nl_NL.UTF-8"}) {
        if ((found = useCommaLocale(name))) break;
    }
    int localedefStatus = 0;
    if (!found) {
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + dir.file("de_DE.UTF-8") + "' >/dev/null 2>&1";
        // localedef exits non-zero on warnings too, with a usable locale: setlocale decides.
        localedefStatus = std::system(command.c_str());
        // Under LOCPATH a locale is looked up as a subfolder with its name, so the output folder
        // of localedef has to be called the same as the locale requested next.
        setenv("LOCPATH", dir.path().c_str(), 1);
        found = useCommaLocale("de_DE.UTF-8");
    }
    if (!found) {
        GTEST_SKIP() << "no comma-decimal locale on this machine, and localedef could not make "
                        "de_DE.UTF-8 (status "
                     << localedefStatus << ")";
    }
    // Proves that the comma is in force. Without this the rest could pass under a point-decimal
    // locale and show nothing.
    ASSERT_EQ(printfFixed(std::bit_cast<std::uint32_t>(3.5f)), "3,500000");

    const MetadataMap metadata = readFloatTexts();
    for (const auto& row : floatTexts()) {
        ASSERT_TRUE(metadata.contains(row.name)) << row.name;
        EXPECT_EQ(metadata.at(row.name), row.text) << row.name;
    }
}

// The reader takes the stream in blocks of 65536 bytes (GgufCursor::kBlockSize in gguf_cursor.h)
// and reads a field straight from its block when it lies whole in it. These cases put one field
// of each kind at each offset around the first block's end, so that it ends before it, ends on
// it, crosses it or starts after it; the maps must come out as if there were no blocks.
constexpr std::size_t kBlockSize = 65536;

// Bytes seen by the reader through istream::read, recording how much it asks for each time.
class RecordingBuffer : public std::stringbuf {
  public:
    explicit RecordingBuffer(std::string bytes) : std::stringbuf(std::move(bytes), std::ios::in) {}
    // The sizes asked for, not the sizes delivered, so a last block that comes back short still
    // appears with its full request.
    std::vector<std::streamsize> requests;

  protected:
    // istream::read passes its count on to this function, which makes it the place to see the
    // reader's block size from outside.
    std::streamsize xsgetn(char* out, std::streamsize count) override {
        requests.push_back(count);
        return std::stringbuf::xsgetn(out, count);
    }
};

// The header is start(tensors, pairs + 1), a padding pair, then before + field + after; the
// padding places the field.
struct BoundaryCase {
    const char* name;
    std::uint64_t tensors;
    std::uint64_t pairs;  // besides the padding pair
    // Together they are the bytes that follow the padding; before may hold the start of the very
    // pair or tensor info that field belongs to.
    std::string before, field, after;
    MetadataMap metadata;
    TensorShapeMap shapes;
};

void PrintTo(const BoundaryCase& c, std::ostream* os) { *os << c.name; }

// A byte array: walked over in the block, and never stored.
std::string paddingPair(std::size_t length) {
    // With length 0 the pair takes 8 + 3 + 4 + 4 + 8 = 27 bytes, and each further unit of length
    // adds one byte. That lets the test move a field by single bytes.
    return pair("pad", GgufValue::raw(fixture::kArray, le32(fixture::kU8) + le64(length) +
                                                           std::string(length, 'Z')));
}

std::vector<BoundaryCase> boundaryCases() {
    // A field among the pairs, followed by the pair "after" and the tensor "t".
    auto inPairs = [](const char* name, std::string before, std::string field, std::string after,
                      MetadataMap stored) {
        // The pair "after" follows every one of these fields, so a reader that came out of the
        // field at the wrong place would fail to find it.
        stored["after"] = "ok";
        return BoundaryCase{name,
                            1,
                            2,
                            std::move(before),
                            std::move(field),
                            after + pair("after", GgufValue::str("ok")) + kInfoT,
                            std::move(stored),
                            kTensorT};
    };
    auto value = [&](const char* name, const GgufValue& v, MetadataMap stored) {
        // The key and type code go in front, which leaves the value's payload as the field that
        // meets the block end.
        return inPairs(name, ggufString("v") + le32(v.type), v.payload, "", std::move(stored));
    };
    // A field in the tensor info of "t" {64, 3072}, followed by the tensor "u".
    auto inTensors = [](const char* name, std::string before, std::string field, std::string after,
                        TensorShapeMap shapes) {
        // There are no pairs besides the padding, so the tensor infos start right after it.
        return BoundaryCase{name,
                            2,
                            0,
                            std::move(before),
                            std::move(field),
                            after + tensorInfo("u", {5}),
                            {},
                            std::move(shapes)};
    };
    const TensorShapeMap tAndU = {{"t", {64, 3072}}, {"u", {5}}};
    const std::string text = "boundary-text";
    const std::string stringType = ggufString("v") + le32(fixture::kString);
    // An array of three strings: "a" is read before the field, the second element is the one under
    // test, and "bc" follows it.
    const std::string vocab = ggufString("v") + le32(fixture::kArray) + le32(fixture::kString) +
                              le64(3) + ggufString("a");
    const std::string u16Array = ggufString("v") + le32(fixture::kArray);
    const std::string dims = le64(64) + le64(3072);
    // The type and the data offset form one 12-byte field, so the block end also falls between and
    // inside the two numbers.
    const std::string typeAndOffset = le32(fixture::kGgmlQ8_0) + le64(0x0102030405060708ULL);
    const std::string tWithDimCount = ggufString("t") + le32(2);
    // Numbers such as 0x89ABCDEF and 0x0102030405060708 have no two bytes alike, so one lost or
    // swapped at the block end changes the stored value. Rows that expect an empty map hold values
    // the reader steps over; there the pair "after" and the tensor show that it kept its place.
    return {
        value("U8Value", GgufValue::u8(200), {{"v", "200"}}),
        value("I8Value", GgufValue::i8(-100), {{"v", "-100"}}),
        value("U32Value", GgufValue::u32(0x89ABCDEF), {{"v", "2309737967"}}),
        value("I32Value", GgufValue::i32(-123456789), {{"v", "-123456789"}}),
        value("F32Value", GgufValue::f32(1234.5678f), {{"v", "1234.567749"}}),
        value("SkippedU64Value", GgufValue::u64(0x0123456789ABCDEFULL), {}),
        value("SkippedF64Value", GgufValue::f64(-1.0e300), {}),
        value("SkippedByteArray", GgufValue::array(fixture::kU8, std::vector(12, GgufValue::u8(7))),
              {}),
        inPairs("StringLength", stringType, le64(text.size()), text, {{"v", text}}),
        inPairs("StringText", stringType + le64(text.size()), text, "", {{"v", text}}),
        inPairs("KeyLength", "", le64(text.size()), text + le32(fixture::kU8) + "\x07",
                {{text, "7"}}),
        inPairs("KeyText", le64(text.size()), text, le32(fixture::kU8) + "\x07", {{text, "7"}}),
        inPairs("KeyTypeCode", ggufString("v"), le32(fixture::kI32), le32(0xFFFFFFF6),
                {{"v", "-10"}}),
        inPairs("ArrayElementType", u16Array, le32(fixture::kU16), le64(3) + std::string(6, 'x'),
                {}),
        inPairs("ArrayCount", u16Array + le32(fixture::kU16), le64(3), std::string(6, 'x'), {}),
        inPairs("StringArrayElementLength", vocab, le64(text.size()), text + ggufString("bc"), {}),
        inPairs("StringArrayElementText", vocab + le64(text.size()), text, ggufString("bc"), {}),
        inTensors("TensorNameLength", "", le64(1), "t" + le32(2) + dims + typeAndOffset, tAndU),
        inTensors("DimensionCount", ggufString("t"), le32(2), dims + typeAndOffset, tAndU),
        inTensors("Dimension", tWithDimCount, le64(0x0102030405060708ULL),
                  le64(3072) + typeAndOffset, {{"t", {0x0102030405060708LL, 3072}}, {"u", {5}}}),
        inTensors("TypeAndDataOffset", tWithDimCount + dims, typeAndOffset, "", tAndU),
    };
}

class GgufBlockBoundary : public testing::TestWithParam<BoundaryCase> {};

TEST_P(GgufBlockBoundary, FieldIsReadAtEveryOffsetAroundTheBlockEnd) {
    const BoundaryCase& c = GetParam();
    const std::string head = start(c.tensors, c.pairs + 1);
    // Where the field would start with no padding at all. For U8Value this is 24 + 27 + 13 = 64.
    const std::size_t unpadded = head.size() + paddingPair(0).size() + c.before.size();
    // For an 8-byte length, offsets -16 to -9 end before the block does, -8 ends exactly on its
    // end, -7 to -1 cross it, and 0 to 8 start in the next block.
    for (std::ptrdiff_t offset = -16; offset <= 8; ++offset) {
        const std::size_t fieldAt = kBlockSize + offset;
        SCOPED_TRACE(testing::Message() << "field at block end " << std::showpos << offset);
        // The padding makes up the difference: U8Value at offset -16 has to start at 65520 and
        // gets 65520 - 64 = 65456 bytes of it.
        const std::string bytes =
            head + paddingPair(fieldAt - unpadded) + c.before + c.field + c.after;
        // Guards the arithmetic above: if a builder changed its size, the field would no longer
        // sit where the trace message says.
        ASSERT_EQ(bytes.compare(fieldAt, c.field.size(), c.field), 0);

        RecordingBuffer buffer(bytes);
        std::istream in(&buffer);
        MetadataMap metadata;
        TensorShapeMap shapes;
        EXPECT_TRUE(ModelDetector::parseGGUFHeader(in, metadata, shapes));
        EXPECT_EQ(metadata, c.metadata);
        EXPECT_EQ(shapes, c.shapes);
        // The offsets above are around a real block end.
        ASSERT_GE(buffer.requests.size(), 2u);
        // If the reader's block size changed without kBlockSize here following, the offsets would
        // no longer lie around a block end. This check then fails, where the comparisons of the
        // maps might still pass.
        ASSERT_EQ(buffer.requests.front(), static_cast<std::streamsize>(kBlockSize));
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, GgufBlockBoundary, testing::ValuesIn(boundaryCases()), caseName);

}  // namespace
