// The GGUF reader's header: each tensor's ggml type and the bytes it takes, where the data
// section begins, and whether the tensor infos were read whole; the shapes (turned round to
// the file's order), metadata and answer the same as the detector's own reader gives.
#include <gtest/gtest.h>
#include <whichmodel/model_detector.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fixture_writer.h"
#include "formats/ggml_types.h"
#include "formats/readers.h"
#include "io/stream_source.h"

namespace {

using fixture::GgufFile;
using fixture::GgufTensor;
using fixture::GgufValue;

// What the header says of each tensor's data, by name: only for the infos read whole.
struct TensorData {
    std::string type;
    std::uint32_t ggmlType = 0;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

struct TensorTable {
    std::map<std::string, TensorData> tensors;
    std::uint64_t dataStart = 0;
    bool tensorInfosWhole = false;
};

// ggml type numbers the fixture writer does not name.
constexpr std::uint32_t kQ6_K = 14;
constexpr std::uint32_t kMxfp4 = 39;
constexpr std::uint32_t kRemovedQ4_2 = 4;
constexpr std::uint32_t kRemovedQ4_0_4_4 = 31;

struct Read {
    bool ok = false;
    MetadataMap metadata;
    TensorShapeMap shapes;
    TensorTable table;
};

// Reads the header from a stream positioned just past `before`: its shapes in the file's order
// and its metadata as text, as the detector's maps hold them, and the table of its data.
Read readWithTable(const std::string& header, const std::string& before = {}) {
    std::istringstream in(before + header);
    in.seekg(static_cast<std::streamoff>(before.size()));
    whichmodel::io::StreamSource source(in);
    whichmodel::formats::Header read;
    Read out;
    out.ok = whichmodel::formats::readGguf(source, read);
    for (const auto& [key, value] : read.metadata) {
        if (auto text = whichmodel::formats::textOf(value)) out.metadata[key] = *text;
    }
    for (const whichmodel::formats::Tensor& tensor : read) {
        std::vector<std::int64_t>& shape = out.shapes[std::string(tensor.name)];
        shape.assign(tensor.shape.rbegin(), tensor.shape.rend());
        if (!tensor.hasData) continue;
        out.table.tensors[std::string(tensor.name)] =
            TensorData{std::string(tensor.type), tensor.ggmlType, tensor.begin, tensor.end};
    }
    out.table.dataStart = read.dataStart;
    out.table.tensorInfosWhole = read.tensorInfosWhole;
    return out;
}

Read readPlain(const std::string& header) {
    std::istringstream in(header);
    Read read;
    read.ok = ModelDetector::parseGGUFHeader(in, read.metadata, read.shapes);
    return read;
}

void expectSameAsPlain(const Read& withTable, const std::string& header) {
    const Read plain = readPlain(header);
    EXPECT_EQ(withTable.ok, plain.ok);
    EXPECT_EQ(withTable.metadata, plain.metadata);
    EXPECT_EQ(withTable.shapes, plain.shapes);
}

// Where the tensor infos end: the header's length before the padding to the data section.
std::uint64_t infoEnd(const GgufFile& file) {
    std::uint64_t size = 4 + 4 + 8 + 8;
    for (const auto& [key, value] : file.pairs) size += 8 + key.size() + 4 + value.payload.size();
    for (const auto& tensor : file.tensors) {
        size += 8 + tensor.name.size() + 4 + 8 * tensor.dims.size() + 4 + 8;
    }
    return size;
}

std::uint64_t roundUp(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Where the fixture writer places the tensor's data, relative to the data section: the bytes
// of the tensors before it, each 32-byte aligned.
std::uint64_t fixtureOffset(const GgufFile& file, std::size_t index) {
    GgufFile before = file;
    before.tensors.resize(index);
    return fixture::ggufDataSize(before);
}

// The type name and the bytes the reader should give each of the file's tensors, in order.
struct Expected {
    std::string type;
    std::uint64_t bytes;
};

struct LayoutCase {
    std::string name;
    GgufFile file;
    std::uint64_t alignment;         // the one the data section should start at
    std::vector<Expected> expected;  // one per tensor
    std::string before = {};         // bytes in the stream before the header
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

GgufFile withAlignment(GgufValue alignment) {
    return {3,
            {{"general.architecture", GgufValue::str("flux")},
             {"general.alignment", std::move(alignment)}},
            {{"img_in.weight", {64, 3072}, fixture::kGgmlQ8_0}, {"img_in.bias", {3072}, 0}}};
}
const std::vector<Expected> kWithAlignment = {{"Q8_0", 2 * 3072 * 34}, {"F32", 3072 * 4}};

std::vector<std::string> tokens(std::size_t count) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back("token" + std::to_string(i));
    return out;
}

const LayoutCase kLayoutCases[] = {
    {"EveryCommonTypeAtAlignment32",
     {3,
      {{"general.architecture", GgufValue::str("sd3")}, {"general.alignment", GgufValue::u32(32)}},
      {{"a.f32", {4096}, fixture::kGgmlF32},
       {"b.f16", {64, 64}, fixture::kGgmlF16},
       {"c.bf16", {320}, fixture::kGgmlBF16},
       {"d.q8_0", {64, 3}, fixture::kGgmlQ8_0},
       {"e.q4_0", {32, 5}, fixture::kGgmlQ4_0},
       {"f.q5_0", {32, 2}, fixture::kGgmlQ5_0},
       {"g.q2_k", {256}, fixture::kGgmlQ2_K},
       {"h.q3_k", {256, 2}, fixture::kGgmlQ3_K},
       {"i.q4_k", {256, 2}, fixture::kGgmlQ4_K},
       {"j.q5_k", {512}, fixture::kGgmlQ5_K},
       {"k.q6_k", {256, 3}, kQ6_K}}},
     32,
     {{"F32", 16384},
      {"F16", 8192},
      {"BF16", 640},
      {"Q8_0", 6 * 34},
      {"Q4_0", 5 * 18},
      {"Q5_0", 2 * 22},
      {"Q2_K", 84},
      {"Q3_K", 2 * 110},
      {"Q4_K", 2 * 144},
      {"Q5_K", 2 * 176},
      {"Q6_K", 3 * 210}}},
    {"Alignment64", withAlignment(GgufValue::u32(64)), 64, kWithAlignment},
    {"Alignment256", withAlignment(GgufValue::u32(256)), 256, kWithAlignment},
    {"Alignment1", withAlignment(GgufValue::u32(1)), 1, kWithAlignment},
    {"AlignmentZeroMeans32", withAlignment(GgufValue::u32(0)), 32, kWithAlignment},
    {"AlignmentNotPowerOfTwoMeans32", withAlignment(GgufValue::u32(48)), 32, kWithAlignment},
    {"AlignmentNotU32Means32", withAlignment(GgufValue::u64(64)), 32, kWithAlignment},
    {"AlignmentAbsentMeans32",
     {3, {}, {{"t", {32, 2}, kMxfp4}, {"u", {7, 3}, fixture::kGgmlF16}}},
     32,
     {{"MXFP4", 2 * 17}, {"F16", 42}}},
    {"UndefinedTypesTakeNoBytes",
     {3, {}, {{"a", {32}, kRemovedQ4_2}, {"b", {32}, kRemovedQ4_0_4_4}, {"c", {32}, 1000}}},
     32,
     {{"", 0}, {"", 0}, {"", 0}}},
    {"ElementCountBeyond64BitsTakesNoBytes",
     {3, {}, {{"a", {8}, 0}, {"b", {1ULL << 32, 1ULL << 32, 2}, 0}}},
     32,
     {{"F32", 32}, {"F32", 0}}},
    {"ByteCountBeyond64BitsTakesNoBytes", {3, {}, {{"a", {1ULL << 62}, 0}}}, 32, {{"F32", 0}}},
    {"ZeroDimensionTakesNoBytes",
     {3, {}, {{"a", {1ULL << 40, 0, 1ULL << 40}, 0}, {"b", {4}, 0}}},
     32,
     {{"F32", 0}, {"F32", 16}}},
    {"InfosAfterVocabularyAcrossBlocks",
     {3,
      {{"tokenizer.ggml.tokens", GgufValue::stringArray(tokens(20000))},
       {"general.alignment", GgufValue::u32(64)}},
      {{"x", {256, 4}, fixture::kGgmlQ4_K}, {"y", {10}, fixture::kGgmlF16}}},
     64,
     {{"Q4_K", 4 * 144}, {"F16", 20}}},
    {"InfosAfterLongStringPassedOver",
     {3,
      {{"general.description", GgufValue::str(std::string(200000, 'd'))}},
      {{"x", {64, 2}, fixture::kGgmlQ8_0}}},
     32,
     {{"Q8_0", 4 * 34}}},
    {"StreamPositionedPastLeadingBytes", withAlignment(GgufValue::u32(64)), 64, kWithAlignment,
     std::string(100, 'x')},
};

class GgufHeaderLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(GgufHeaderLayout, TypesExtentsAndDataStart) {
    const LayoutCase& c = GetParam();
    ASSERT_EQ(c.expected.size(), c.file.tensors.size());
    const std::string header = fixture::ggufHeader(c.file);
    // The writer pads the infos to 32 bytes, which checks the infos' end computed here.
    ASSERT_EQ(roundUp(infoEnd(c.file), 32), header.size());

    const Read read = readWithTable(header, c.before);
    expectSameAsPlain(read, header);
    EXPECT_TRUE(read.ok);
    EXPECT_TRUE(read.table.tensorInfosWhole);
    const std::uint64_t dataStart = roundUp(infoEnd(c.file), c.alignment);
    EXPECT_EQ(read.table.dataStart, dataStart);

    EXPECT_EQ(read.table.tensors.size(), c.file.tensors.size());
    for (std::size_t i = 0; i < c.file.tensors.size(); ++i) {
        const GgufTensor& tensor = c.file.tensors[i];
        SCOPED_TRACE(tensor.name);
        const auto found = read.table.tensors.find(tensor.name);
        ASSERT_NE(found, read.table.tensors.end());
        EXPECT_EQ(found->second.type, c.expected[i].type);
        EXPECT_EQ(found->second.ggmlType, tensor.type);
        EXPECT_EQ(found->second.begin, dataStart + fixtureOffset(c.file, i));
        EXPECT_EQ(found->second.end - found->second.begin, c.expected[i].bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, GgufHeaderLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return info.param.name; });

// Where the header is cut: each length of a small header, named by the part it ends in.
struct CutCase {
    std::string name;
    std::size_t length;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

const GgufFile kSmall = {
    3,
    {{"general.architecture", GgufValue::str("sdxl")}, {"general.alignment", GgufValue::u32(64)}},
    {{"w", {64, 2}, fixture::kGgmlQ8_0}, {"b", {2}, fixture::kGgmlF32}}};

std::vector<CutCase> cuts() {
    const std::string header = fixture::ggufHeader(kSmall);
    const std::uint64_t pairsEnd = infoEnd({3, kSmall.pairs, {}});
    std::vector<CutCase> out;
    for (std::size_t length = 0; length <= header.size(); ++length) {
        const char* part = length < 24                ? "InCounts"
                           : length < pairsEnd        ? "InKeyValues"
                           : length < infoEnd(kSmall) ? "InTensorInfos"
                                                      : "AfterInfos";
        out.push_back({std::string(part) + "_" + std::to_string(length), length});
    }
    return out;
}

class GgufHeaderCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(GgufHeaderCut, WholeOnlyOnceEveryInfoIsRead) {
    const std::string header = fixture::ggufHeader(kSmall).substr(0, GetParam().length);
    const Read read = readWithTable(header);
    expectSameAsPlain(read, header);

    const bool whole = GetParam().length >= infoEnd(kSmall);
    EXPECT_EQ(read.table.tensorInfosWhole, whole);
    EXPECT_EQ(read.table.dataStart, whole ? roundUp(infoEnd(kSmall), 64) : 0);
    // Only the infos that lie whole inside the cut have an entry, and each has its shape.
    std::size_t wholeInfos = 0;
    for (GgufFile prefix = kSmall; !prefix.tensors.empty(); prefix.tensors.pop_back()) {
        if (infoEnd(prefix) <= GetParam().length) ++wholeInfos;
    }
    EXPECT_EQ(read.table.tensors.size(), wholeInfos);
    for (const auto& [name, data] : read.table.tensors) EXPECT_TRUE(read.shapes.contains(name));
}

INSTANTIATE_TEST_SUITE_P(Lengths, GgufHeaderCut, ::testing::ValuesIn(cuts()),
                         [](const auto& info) { return info.param.name; });

// The first info whole and the second cut: the first keeps its entry and the answer is the
// plain reader's (true, as one tensor was read), yet the infos are not whole.
TEST(GgufHeaderCutInSecondInfo, FirstEntryKept) {
    GgufFile first = kSmall;
    first.tensors.resize(1);
    const std::string header = fixture::ggufHeader(kSmall).substr(0, infoEnd(first) + 10);
    const Read read = readWithTable(header);
    expectSameAsPlain(read, header);
    EXPECT_TRUE(read.ok);
    EXPECT_FALSE(read.table.tensorInfosWhole);
    ASSERT_EQ(read.table.tensors.size(), 1U);
    EXPECT_EQ(read.table.tensors.begin()->first, "w");
    EXPECT_EQ(read.table.tensors.begin()->second.type, "Q8_0");
}

struct TypeCase {
    std::string name;
    std::uint32_t number;
    std::string_view typeName;
    std::uint32_t blockElements;
    std::uint32_t blockBytes;
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

const TypeCase kTypeCases[] = {
    {"F32", 0, "F32", 1, 4},
    {"F16", 1, "F16", 1, 2},
    {"Q4_0", 2, "Q4_0", 32, 18},
    {"Q4_1", 3, "Q4_1", 32, 20},
    {"Removed4", 4, "", 0, 0},
    {"Removed5", 5, "", 0, 0},
    {"Q5_0", 6, "Q5_0", 32, 22},
    {"Q5_1", 7, "Q5_1", 32, 24},
    {"Q8_0", 8, "Q8_0", 32, 34},
    {"Q8_1", 9, "Q8_1", 32, 36},
    {"Q2_K", 10, "Q2_K", 256, 84},
    {"Q3_K", 11, "Q3_K", 256, 110},
    {"Q4_K", 12, "Q4_K", 256, 144},
    {"Q5_K", 13, "Q5_K", 256, 176},
    {"Q6_K", 14, "Q6_K", 256, 210},
    {"Q8_K", 15, "Q8_K", 256, 292},
    {"IQ2_XXS", 16, "IQ2_XXS", 256, 66},
    {"IQ2_XS", 17, "IQ2_XS", 256, 74},
    {"IQ3_XXS", 18, "IQ3_XXS", 256, 98},
    {"IQ1_S", 19, "IQ1_S", 256, 50},
    {"IQ4_NL", 20, "IQ4_NL", 32, 18},
    {"IQ3_S", 21, "IQ3_S", 256, 110},
    {"IQ2_S", 22, "IQ2_S", 256, 82},
    {"IQ4_XS", 23, "IQ4_XS", 256, 136},
    {"I8", 24, "I8", 1, 1},
    {"I16", 25, "I16", 1, 2},
    {"I32", 26, "I32", 1, 4},
    {"I64", 27, "I64", 1, 8},
    {"F64", 28, "F64", 1, 8},
    {"IQ1_M", 29, "IQ1_M", 256, 56},
    {"BF16", 30, "BF16", 1, 2},
    {"RemovedQ4_0_4_4", 31, "", 0, 0},
    {"RemovedQ4_0_4_8", 32, "", 0, 0},
    {"RemovedQ4_0_8_8", 33, "", 0, 0},
    {"TQ1_0", 34, "TQ1_0", 256, 54},
    {"TQ2_0", 35, "TQ2_0", 256, 66},
    {"RemovedIQ4_NL_4_4", 36, "", 0, 0},
    {"RemovedIQ4_NL_8_8", 38, "", 0, 0},
    {"MXFP4", 39, "MXFP4", 32, 17},
    {"NVFP4", 40, "NVFP4", 64, 36},
    {"Q1_0", 41, "Q1_0", 128, 18},
    {"Q2_0", 42, "Q2_0", 64, 18},
    {"BeyondTheLast", 43, "", 0, 0},
    {"Huge", 0xFFFFFFFFU, "", 0, 0},
};

class GgufHeaderType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(GgufHeaderType, NameAndBlock) {
    const TypeCase& c = GetParam();
    const auto type = whichmodel::formats::ggmlType(c.number);
    EXPECT_EQ(type.name, c.typeName);
    EXPECT_EQ(type.blockElements, c.blockElements);
    EXPECT_EQ(type.blockBytes, c.blockBytes);
}

INSTANTIATE_TEST_SUITE_P(Numbers, GgufHeaderType, ::testing::ValuesIn(kTypeCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
