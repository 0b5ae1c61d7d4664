// The safetensors reader's header: each tensor's type and where its bytes lie, read beside the
// shapes, with the detector's maps the same as the reader that walks the whole document gives.
#include <gtest/gtest.h>
#include <whichmodel/model_detector.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "fixture_writer.h"
#include "formats/readers.h"
#include "io/stream_source.h"
#include "layouts/adapters.h"
#include "layouts/flux.h"
#include "layouts/stable_diffusion.h"
#include "safetensors_reference.h"

namespace {

// What the header says of each tensor's data, by name.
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

struct Read {
    bool ok = false;
    MetadataMap metadata;
    TensorShapeMap shapes;
};

// The detector's maps of the bytes.
Read readMaps(const std::string& bytes) {
    std::istringstream in(bytes);
    Read out;
    out.ok = ModelDetector::parseSafetensorsHeader(in, out.metadata, out.shapes);
    return out;
}

// Reads the bytes into a header, checking that the detector's maps are those of the reader
// that walks the whole document, and that the header's tensors are the maps' shapes.
TensorTable readTable(const std::string& bytes, const std::string& what) {
    std::istringstream in(bytes);
    whichmodel::io::StreamSource source(in);
    whichmodel::formats::Header header;
    const bool ok = whichmodel::formats::readSafetensors(source, header);
    const Read maps = readMaps(bytes);
    Read reference;
    {
        std::istringstream again(bytes);
        reference.ok =
            fixture::referenceParseSafetensors(again, reference.metadata, reference.shapes);
    }
    EXPECT_EQ(ok, maps.ok) << what;
    EXPECT_EQ(maps.ok, reference.ok) << what;
    EXPECT_EQ(maps.metadata, reference.metadata) << what;
    EXPECT_EQ(maps.shapes, reference.shapes) << what;
    // An entry for each tensor that reaches the shapes, and no other.
    TensorTable table;
    table.dataStart = header.dataStart;
    table.tensorInfosWhole = header.tensorInfosWhole;
    std::vector<std::string> tableNames, shapeNames;
    for (const whichmodel::formats::Tensor& tensor : header) {
        table.tensors[std::string(tensor.name)] =
            TensorData{std::string(tensor.type), tensor.ggmlType, tensor.begin, tensor.end};
        tableNames.emplace_back(tensor.name);
    }
    for (const auto& entry : maps.shapes) shapeNames.push_back(entry.first);
    EXPECT_EQ(tableNames, shapeNames) << what;
    return table;
}

std::uint64_t bytesPerElement(const std::string& dtype) {
    if (dtype == "F64" || dtype == "I64" || dtype == "U64") return 8;
    if (dtype == "F32" || dtype == "I32" || dtype == "U32") return 4;
    if (dtype == "F16" || dtype == "BF16" || dtype == "I16" || dtype == "U16") return 2;
    return 1;
}

// ---- Headers as writers lay them out --------------------------------------------------

struct LayoutCase {
    const char* name;
    fixture::Layout layout;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

fixture::Layout mixedPrecision() {
    fixture::Layout layout;
    layout.tensors = {{"model.diffusion_model.input_blocks.0.0.weight", {320, 4, 3, 3}, "BF16"},
                      {"model.diffusion_model.input_blocks.0.0.bias", {320}, "F32"},
                      {"scaled_fp8", {0}, "F8_E4M3"},
                      {"model.diffusion_model.out.2.weight", {4, 320, 3, 3}, "F8_E4M3"},
                      {"step", {}, "I64"},
                      {"mask", {7}, "BOOL"},
                      {"codes", {3, 5}, "U8"}};
    layout.metadata = {{"format", "pt"}};
    return layout;
}

std::vector<LayoutCase> layoutCases() {
    return {
        {"NoTensors", fixture::Layout{{}, {{"format", "pt"}}}},
        {"OneTensor", fixture::Layout{{{"w", {2, 3}, "F32"}}, {}}},
        {"MixedPrecision", mixedPrecision()},
        {"Sd15Checkpoint", fixture::layouts::sd15Checkpoint()},
        {"SdxlBaseCheckpoint", fixture::layouts::sdxlBaseCheckpoint()},
        {"FluxDev", fixture::layouts::fluxDev()},
        {"KohyaLora", fixture::layouts::kohyaLdmLora(768, 320)},
    };
}

class SafetensorsHeaderLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(SafetensorsHeaderLayouts, GivesEachTensorsTypeAndAbsoluteExtent) {
    const fixture::Layout& layout = GetParam().layout;
    const std::string bytes = fixture::safetensorsHeader(layout);
    const TensorTable table = readTable(bytes, GetParam().name);
    EXPECT_TRUE(readMaps(bytes).ok);
    EXPECT_TRUE(table.tensorInfosWhole);
    EXPECT_EQ(table.dataStart, bytes.size());  // the length field and the padded JSON
    ASSERT_EQ(table.tensors.size(), layout.tensors.size());

    for (const fixture::Tensor& tensor : layout.tensors) {
        const auto found = table.tensors.find(tensor.name);
        ASSERT_NE(found, table.tensors.end()) << tensor.name;
        const TensorData& data = found->second;
        EXPECT_EQ(data.type, tensor.dtype) << tensor.name;
        std::uint64_t elements = 1;
        for (const std::int64_t d : tensor.shape) elements *= static_cast<std::uint64_t>(d);
        EXPECT_EQ(data.end - data.begin, elements * bytesPerElement(tensor.dtype)) << tensor.name;
        EXPECT_EQ(data.ggmlType, 0u) << tensor.name;
    }

    // The extents lie end to end from the start of the data to the end of the file.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extents;
    for (const auto& entry : table.tensors)
        extents.emplace_back(entry.second.begin, entry.second.end);
    std::sort(extents.begin(), extents.end());
    std::uint64_t at = table.dataStart;
    for (const auto& [begin, end] : extents) {
        EXPECT_EQ(begin, at);
        at = end;
    }
    EXPECT_EQ(at, table.dataStart + fixture::safetensorsDataSize(layout));
}

INSTANTIATE_TEST_SUITE_P(Writers, SafetensorsHeaderLayouts, testing::ValuesIn(layoutCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Odd members ---------------------------------------------------------------------

// What one tensor's entry holds, its extent as the header writes it (from the data start).
struct Entry {
    std::string name;
    std::string type;
    std::uint64_t begin;
    std::uint64_t end;
};

struct MemberCase {
    const char* name;
    const char* json;
    bool ok;
    std::vector<Entry> entries;  // in name order; an unread extent is {0, 0}, not moved
};

void PrintTo(const MemberCase& c, std::ostream* os) { *os << c.name; }

std::vector<MemberCase> memberCases() {
    return {
        {"AllThree",
         R"({"t":{"dtype":"BF16","shape":[2],"data_offsets":[0,4]}})",
         true,
         {{"t", "BF16", 0, 4}}},
        {"MembersInAnyOrder",
         R"({"t":{"data_offsets":[4,8],"shape":[2],"dtype":"F16"}})",
         true,
         {{"t", "F16", 4, 8}}},
        {"RepeatedDtypeLastWins",
         R"({"t":{"dtype":"F16","shape":[1],"dtype":"BF16","data_offsets":[0,2]}})",
         true,
         {{"t", "BF16", 0, 2}}},
        {"RepeatedDtypeLastNotAString",
         R"({"t":{"dtype":"F16","shape":[1],"dtype":5,"data_offsets":[0,2]}})",
         true,
         {{"t", "", 0, 2}}},
        {"RepeatedOffsetsLastWins",
         R"({"t":{"dtype":"U8","shape":[4],"data_offsets":[0,2],"data_offsets":[4,8]}})",
         true,
         {{"t", "U8", 4, 8}}},
        {"RepeatedOffsetsLastUnreadable",
         R"({"t":{"dtype":"U8","shape":[4],"data_offsets":[0,4],"data_offsets":["4",8]}})",
         true,
         {{"t", "U8", 0, 0}}},
        {"RepeatedOffsetsLastReadable",
         R"({"t":{"dtype":"U8","shape":[4],"data_offsets":[0],"data_offsets":[2,6]}})",
         true,
         {{"t", "U8", 2, 6}}},
        {"RepeatedTensorLastWins",
         R"({"t":{"dtype":"F16","shape":[1],"data_offsets":[0,2]},)"
         R"("t":{"dtype":"F32","shape":[1],"data_offsets":[2,6]}})",
         true,
         {{"t", "F32", 2, 6}}},
        {"RepeatedTensorLastLacksFields",
         R"({"t":{"dtype":"F16","shape":[1],"data_offsets":[0,2]},"t":{"shape":[1]}})",
         true,
         {{"t", "", 0, 0}}},
        {"TensorThenNotATensor",
         R"({"t":{"dtype":"F16","shape":[1],"data_offsets":[0,2]},"t":"gone"})",
         true,
         {}},
        {"TensorThenNoShape",
         R"({"t":{"dtype":"F16","shape":[1],"data_offsets":[0,2]},"t":{"dtype":"F16"}})",
         true,
         {}},
        {"NoShapeNoEntry", R"({"t":{"dtype":"F16","data_offsets":[0,2]}})", true, {}},
        {"MissingDtype", R"({"t":{"shape":[1],"data_offsets":[0,2]}})", true, {{"t", "", 0, 2}}},
        {"MissingOffsets", R"({"t":{"dtype":"F16","shape":[1]}})", true, {{"t", "F16", 0, 0}}},
        {"DtypeNotAString",
         R"({"a":{"dtype":null,"shape":[1]},"b":{"dtype":["F16"],"shape":[1]},)"
         R"("c":{"dtype":{"x":"F16"},"shape":[1]},"d":{"dtype":true,"shape":[1]}})",
         true,
         {{"a", "", 0, 0}, {"b", "", 0, 0}, {"c", "", 0, 0}, {"d", "", 0, 0}}},
        {"DtypeEmptyString", R"({"t":{"dtype":"","shape":[1]}})", true, {{"t", "", 0, 0}}},
        {"OffsetsOfStrings",
         R"({"t":{"shape":[1],"data_offsets":["0","2"]}})",
         true,
         {{"t", "", 0, 0}}},
        {"OffsetsOfFloats",
         R"({"t":{"shape":[1],"data_offsets":[0.0,2.0]}})",
         true,
         {{"t", "", 0, 0}}},
        {"OffsetNegative", R"({"t":{"shape":[1],"data_offsets":[-1,2]}})", true, {{"t", "", 0, 0}}},
        {"OffsetMinusZeroIsZero",
         R"({"t":{"shape":[1],"data_offsets":[-0,2]}})",
         true,
         {{"t", "", 0, 2}}},
        {"OffsetBeyond64Bits",
         R"({"t":{"shape":[1],"data_offsets":[0,18446744073709551616]}})",
         true,
         {{"t", "", 0, 0}}},
        {"OffsetPastTheRangeOnceAbsolute",
         R"({"t":{"shape":[1],"data_offsets":[0,18446744073709551615]}})",
         true,
         {{"t", "", 0, 0}}},
        {"OffsetsCountWrong",
         R"({"a":{"shape":[1],"data_offsets":[]},"b":{"shape":[1],"data_offsets":[2]},)"
         R"("c":{"shape":[1],"data_offsets":[0,2,4]}})",
         true,
         {{"a", "", 0, 0}, {"b", "", 0, 0}, {"c", "", 0, 0}}},
        {"OffsetsNotAnArray",
         R"({"a":{"shape":[1],"data_offsets":null},"b":{"shape":[1],"data_offsets":2},)"
         R"("c":{"shape":[1],"data_offsets":{"a":0,"b":2}},"d":{"shape":[1],"data_offsets":"0,2"}})",
         true,
         {{"a", "", 0, 0}, {"b", "", 0, 0}, {"c", "", 0, 0}, {"d", "", 0, 0}}},
        {"OffsetsNested",
         R"({"a":{"shape":[1],"data_offsets":[[0],[2]]},"b":{"shape":[1],"data_offsets":[0,{"e":2}]}})",
         true,
         {{"a", "", 0, 0}, {"b", "", 0, 0}}},
        {"OffsetsReversedKeptAsWritten",
         R"({"t":{"shape":[1],"data_offsets":[8,4]}})",
         true,
         {{"t", "", 8, 4}}},
        {"FieldsOfANestedObjectPassedOver",
         R"({"t":{"dtype":"F16","x":{"dtype":"F32","data_offsets":[6,9]},"shape":[1],)"
         R"("data_offsets":[0,2]}})",
         true,
         {{"t", "F16", 0, 2}}},
        {"ShapeObjectKeysAreNotFields",
         R"({"t":{"shape":{"dtype":1,"data_offsets":2},"dtype":"I8","data_offsets":[0,2]}})",
         true,
         {{"t", "I8", 0, 2}}},
        {"MetadataPassedOver",
         R"({"__metadata__":{"dtype":"F16","data_offsets":"x"},"t":{"dtype":"U8","shape":[1],)"
         R"("data_offsets":[0,1]}})",
         true,
         {{"t", "U8", 0, 1}}},
        {"BadShapeStopsTheEntriesThere",
         R"({"a":{"dtype":"F16","shape":[1],"data_offsets":[0,2]},)"
         R"("b":{"dtype":"F16","shape":["1"],"data_offsets":[2,4]},)"
         R"("c":{"dtype":"F16","shape":[1],"data_offsets":[4,6]}})",
         false,
         {{"a", "F16", 0, 2}}},
        {"BadMetadataStoresNoEntry",
         R"({"__metadata__":{"k":1},"t":{"dtype":"F16","shape":[1],"data_offsets":[0,2]}})",
         false,
         {}},
        {"RootNull", "null", true, {}},
    };
}

class SafetensorsHeaderMembers : public testing::TestWithParam<MemberCase> {};

TEST_P(SafetensorsHeaderMembers, FillsTheEntriesAsTheLastValuesSay) {
    const MemberCase& c = GetParam();
    const std::string bytes = fixture::safetensorsWithJson(c.json);
    const TensorTable table = readTable(bytes, c.name);
    EXPECT_EQ(readMaps(bytes).ok, c.ok);
    EXPECT_TRUE(table.tensorInfosWhole);
    const std::uint64_t dataStart = bytes.size();
    EXPECT_EQ(table.dataStart, dataStart);

    std::vector<Entry> got;
    for (const auto& [name, data] : table.tensors) {
        const bool unread = data.begin == 0 && data.end == 0;
        got.push_back({name, data.type, unread ? 0 : data.begin - dataStart,
                       unread ? 0 : data.end - dataStart});
    }
    ASSERT_EQ(got.size(), c.entries.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, c.entries[i].name);
        EXPECT_EQ(got[i].type, c.entries[i].type) << got[i].name;
        EXPECT_EQ(got[i].begin, c.entries[i].begin) << got[i].name;
        EXPECT_EQ(got[i].end, c.entries[i].end) << got[i].name;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, SafetensorsHeaderMembers, testing::ValuesIn(memberCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Where the data begins, when the header cannot be read --------------------------

struct StartCase {
    const char* name;
    std::string bytes;
    std::uint64_t dataStart;  // 0: never known
    bool tensorInfosWhole;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

std::vector<StartCase> startCases() {
    using fixture::le64;
    using fixture::safetensorsWithJson;
    return {
        {"EmptyFile", "", 0, false},
        {"ShortLength", std::string(5, '\x02'), 0, false},
        {"LengthZero", le64(0), 0, false},
        {"LengthAboveLimit", le64(104'857'601) + "{}", 0, false},
        {"LengthAtLimitFileCut", le64(104'857'600) + "{}", 104'857'608, false},
        {"HeaderCutShort", le64(4096) + R"({"t":{"shape":[1]}})", 4104, false},
        {"TextStopsEarly", safetensorsWithJson(R"({"t":{"dtype":"F16",)"), 28, false},
        {"TrailingGarbage", safetensorsWithJson("{} x"), 12, false},
        {"Parsed", safetensorsWithJson("{}"), 10, true},
    };
}

class SafetensorsHeaderStart : public testing::TestWithParam<StartCase> {};

TEST_P(SafetensorsHeaderStart, IsSetOnceTheLengthIsRead) {
    const StartCase& c = GetParam();
    const TensorTable table = readTable(c.bytes, c.name);
    EXPECT_EQ(table.dataStart, c.dataStart);
    EXPECT_EQ(table.tensorInfosWhole, c.tensorInfosWhole);
    EXPECT_TRUE(table.tensors.empty());
}

INSTANTIATE_TEST_SUITE_P(Lengths, SafetensorsHeaderStart, testing::ValuesIn(startCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The header reads as the whole document does ---------------------------------------

// The odd forms the reader is held to, each against the reader of the whole document.
TEST(SafetensorsHeaderDifferential, SameAnswerAndMapsOnOddForms) {
    const char* jsons[] = {
        R"({"__metadata__":{"a":"1"},"__metadata__":null,"t":{"shape":[1]}})",
        R"({"__metadata__":null,"__metadata__":{"b":"2","a":"1"}})",
        R"({"__metadata__":{"a":"1","a":2}})",
        R"({"__metadata__":{"a":2,"a":"1"}})",
        R"({"__metadata__":{"a":{"x":"y"},"b":"c"}})",
        R"({"__metadata__":[[]]})",
        R"({"__metadata__":[null]})",
        R"({"t":{"shape":[1]},"t":"gone"})",
        R"({"t":"back","t":{"shape":[2]}})",
        R"({"t":{"shape":[1],"shape":[2,3]}})",
        R"({"t":{"shape":["x"],"shape":[4]}})",
        R"({"t":{"shape":[4]},"t":{"dtype":"F16"}})",
        R"({"t":{"shape":{"b":2,"a":1,"b":3}}})",
        R"({"t":{"shape":{"a":[1]}}})",
        R"({"t":{"shape":[[1]]}})",
        R"({"t":{"shape":[{"a":1}]}})",
        R"({"t":{"shape":[null]}})",
        R"({"t":{"shape":true}})",
        R"({"t":{"shape":-3.5}})",
        R"({"t":{"x":{"shape":[9]},"shape":[1]}})",
        R"({"t":{"shape":[18446744073709551615, -9223372036854775808, 1e300]}})",
        R"({"a":{"shape":[1]},"b":{"shape":[true]},"c":{"shape":[3]}})",
        R"({"b":{"shape":[1]},"a":{"shape":[false]}})",
        R"({"z":{"shape":[1]},"__metadata__":{"k":1}})",
        R"([{"__metadata__":{"a":"b"}}])",
        R"([[]])",
        R"({"":{"shape":[]}," ":{"shape":[0]}})",
        R"({"t":{"shape":[1]}} {})",
        R"({"t":{"data_offsets":[0,2],"shape":[1],"data_offsets":{"shape":[5]}}})",
        R"({"t":{"dtype":{"shape":[3]},"shape":[1]},"u":{"data_offsets":[{"shape":1}]}})",
    };
    for (const char* json : jsons) readTable(fixture::safetensorsWithJson(json), json);
}

// Every byte of a writer's header replaced by each JSON token in turn: the header and the maps
// still read as the whole document does.
TEST(SafetensorsHeaderDifferential, SameAnswerAndMapsOverByteFlips) {
    fixture::Layout layout;
    layout.tensors = {{"model.diffusion_model.out.2.weight", {4, 320, 3, 3}},
                      {"first_stage_model.decoder.conv_in.weight", {512, 4, 3, 3}, "F32"}};
    layout.metadata = {{"modelspec.architecture", "stable-diffusion-v1"}};
    const std::string bytes = fixture::safetensorsHeader(layout);
    for (std::size_t at = 8; at < bytes.size(); ++at) {
        for (const char replacement : {'0', '"', '[', '{', '}', ',', ':', '-', ' '}) {
            std::string flipped = bytes;
            flipped[at] = replacement;
            readTable(flipped, std::to_string(at) + replacement);
            if (HasFailure()) return;
        }
    }
}

}  // namespace
