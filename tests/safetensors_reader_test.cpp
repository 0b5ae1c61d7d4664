#include <gtest/gtest.h>

#include <sstream>

#include "fixture_writer.h"
#include "model_detector.h"
#include "model_layouts.h"
#include "temp_dir.h"

namespace {

using fixture::le64;
using fixture::safetensorsWithJson;

struct Outcome {
    bool ok;
    MetadataMap metadata;
    TensorShapeMap shapes;
};

Outcome readBytes(const std::string& bytes) {
    std::istringstream in(bytes);
    Outcome out{false, {}, {}};
    out.ok = ModelDetector::parseSafetensorsHeader(in, out.metadata, out.shapes);
    return out;
}

struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    MetadataMap metadata;
    TensorShapeMap shapes;
};

std::vector<Case> cases() {
    const std::string tensorA = R"("a":{"dtype":"F16","shape":[2,3],"data_offsets":[0,12]})";
    return {
        {"EmptyFile", "", false, {}, {}},
        {"ShortLength", std::string(7, '\x01'), false, {}, {}},
        {"LengthZero", le64(0), false, {}, {}},
        {"LengthAboveLimit", le64(104'857'601) + "{}", false, {}, {}},
        {"LengthTopBitSet", le64(0x8000000000000002ULL) + "{}", false, {}, {}},
        {"LengthBeyondFile", le64(10) + "{}", false, {}, {}},
        {"EmptyObject", safetensorsWithJson("{}"), true, {}, {}},
        {"TrailingSpaces", safetensorsWithJson("{}      "), true, {}, {}},
        {"TextStopsEarly", safetensorsWithJson(R"({"a":)"), false, {}, {}},
        {"TrailingGarbage", safetensorsWithJson("{} x"), false, {}, {}},
        {"CommentsRejected", safetensorsWithJson("{/* c */}"), false, {}, {}},
        {"MetadataOnly",
         safetensorsWithJson(R"({"__metadata__":{"k":"v","e":""}})"),
         true,
         {{"k", "v"}, {"e", ""}},
         {}},
        {"MetadataNumberAfterString",
         safetensorsWithJson(R"({"__metadata__":{"a":"x","b":1},)" + tensorA + "}"),
         false,
         {{"a", "x"}},
         {}},
        {"MetadataNumberBeforeString",
         safetensorsWithJson(R"({"__metadata__":{"a":1,"b":"x"}})"),
         false,
         {},
         {}},
        {"MetadataIsNumber",
         safetensorsWithJson(R"({"__metadata__":5,)" + tensorA + "}"),
         false,
         {},
         {}},
        {"MetadataIsString", safetensorsWithJson(R"({"__metadata__":"s"})"), false, {}, {}},
        {"MetadataIsBoolean", safetensorsWithJson(R"({"__metadata__":true})"), false, {}, {}},
        {"MetadataIsArray", safetensorsWithJson(R"({"__metadata__":["s"]})"), false, {}, {}},
        {"MetadataIsNull",
         safetensorsWithJson(R"({"__metadata__":null,)" + tensorA + "}"),
         true,
         {},
         {{"a", {2, 3}}}},
        {"MetadataIsEmptyArray",
         safetensorsWithJson(R"({"__metadata__":[],)" + tensorA + "}"),
         true,
         {},
         {{"a", {2, 3}}}},
        {"OddMembersPassedOver",
         safetensorsWithJson(R"({"s":"x","n":1,"o":{"dtype":"F16"},)" + tensorA + "}"),
         true,
         {},
         {{"a", {2, 3}}}},
        {"ShapeForms",
         safetensorsWithJson(
             R"({"e":{"shape":[]},"n":{"shape":null},"s":{"shape":7},"f":{"shape":[3.9,-2]}})"),
         true,
         {},
         {{"e", {}}, {"n", {}}, {"s", {7}}, {"f", {3, -2}}}},
        {"ShapeStringStopsAtThatTensor",
         safetensorsWithJson(R"({"a":{"shape":[1]},"b":{"shape":["2"]},"c":{"shape":[3]}})"),
         false,
         {},
         {{"a", {1}}}},
        {"ShapeBooleanStops", safetensorsWithJson(R"({"a":{"shape":[true]}})"), false, {}, {}},
        {"ShapeFloatOutOfRange",
         safetensorsWithJson(R"({"a":{"shape":[1]},"b":{"shape":[1e19]}})"),
         false,
         {},
         {{"a", {1}}}},
        {"ShapeFloatAtLowerBound",
         safetensorsWithJson(R"({"a":{"shape":[-9223372036854775808.0]}})"),
         true,
         {},
         {{"a", {INT64_MIN}}}},
        {"RootNull", safetensorsWithJson("null"), true, {}, {}},
        {"RootEmptyArray", safetensorsWithJson("[]"), true, {}, {}},
        {"RootArray", safetensorsWithJson("[1]"), false, {}, {}},
        {"RootString", safetensorsWithJson(R"("x")"), false, {}, {}},
        {"RootNumber", safetensorsWithJson("1"), false, {}, {}},
        {"RootBoolean", safetensorsWithJson("false"), false, {}, {}},
        {"DuplicateNameLastWins",
         safetensorsWithJson(R"({"a":{"shape":[1]},"a":{"shape":[2,2]}})"),
         true,
         {},
         {{"a", {2, 2}}}},
    };
}

class SafetensorsTable : public testing::TestWithParam<Case> {};

TEST_P(SafetensorsTable, GivesTheDefinedOutcome) {
    const Case& c = GetParam();
    const Outcome out = readBytes(c.bytes);
    EXPECT_EQ(out.ok, c.ok);
    EXPECT_EQ(out.metadata, c.metadata);
    EXPECT_EQ(out.shapes, c.shapes);
}

INSTANTIATE_TEST_SUITE_P(Headers, SafetensorsTable, testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SafetensorsReader, ReadsAHeaderOfExactlyTheLimit) {
    std::string json = R"({"a":{"shape":[4]}})";
    json.resize(104'857'600, ' ');
    const Outcome out = readBytes(safetensorsWithJson(json));
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.shapes, (TensorShapeMap{{"a", {4}}}));
}

TEST(SafetensorsReader, StoresTensorsInNameOrderWithDimensionsInFileOrder) {
    fixture::Layout layout;
    layout.tensors = {{"z.weight", {3, 1, 2}}, {"a.weight", {5}}, {"m.bias", {}}};
    layout.metadata = {{"format", "pt"}};
    const Outcome out = readBytes(fixture::safetensorsHeader(layout));
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.metadata, (MetadataMap{{"format", "pt"}}));
    EXPECT_EQ(out.shapes,
              (TensorShapeMap{{"a.weight", {5}}, {"m.bias", {}}, {"z.weight", {3, 1, 2}}}));
}

// A file cut anywhere before the end of its header cannot be read, and stores nothing: the
// JSON is parsed whole before anything is kept.
TEST(SafetensorsReader, EveryTruncatedPrefixFailsAndStoresNothing) {
    fixture::Layout layout;
    layout.tensors = {{"model.diffusion_model.out.2.weight", {4, 320, 3, 3}},
                      {"model.diffusion_model.out.2.bias", {4}}};
    layout.metadata = {{"modelspec.architecture", "stable-diffusion-v1"}};
    const std::string bytes = fixture::safetensorsHeader(layout);
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        const Outcome out = readBytes(bytes.substr(0, size));
        ASSERT_FALSE(out.ok) << size;
        ASSERT_TRUE(out.metadata.empty() && out.shapes.empty()) << size;
    }
    EXPECT_TRUE(readBytes(bytes).ok);
}

TEST(SafetensorsReader, FilesThatCannotBeReadGiveFalse) {
    fixture::TempDir dir;
    fixture::writeFile(dir.file("empty.safetensors"), "");
    std::filesystem::create_directory(dir.path() / "folder.safetensors");
    for (const char* name : {"missing.safetensors", "empty.safetensors", "folder.safetensors"}) {
        MetadataMap metadata;
        TensorShapeMap shapes;
        EXPECT_FALSE(ModelDetector::parseSafetensorsHeader(dir.file(name), metadata, shapes))
            << name;
        EXPECT_TRUE(metadata.empty() && shapes.empty()) << name;
    }
}

}  // namespace
