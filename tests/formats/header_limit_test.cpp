// The 100 MiB bound on headers: GGUF key/value pairs and tensor infos that run past it stop
// the reader with false and what it had stored, and both readers say the header was too
// large. The files are sparse: their big values are holes.
#include <gtest/gtest.h>
#include <whichmodel/model_detector.h>

#include <fstream>
#include <ostream>
#include <string>

#include "fixture_writer.h"
#include "formats/readers.h"
#include "io/file_source.h"
#include "temp_dir.h"

namespace {

using fixture::ggufString;
using fixture::le32;
using fixture::le64;

constexpr std::uint64_t kLimit = 104'857'600;

// The head, a hole of `hole` zero bytes, then the tail.
void writeSparse(const std::string& path, const std::string& head, std::uint64_t hole,
                 const std::string& tail) {
    std::ofstream out(path, std::ios::binary);
    out << head;
    out.seekp(static_cast<std::streamoff>(head.size() + hole));
    out << tail;
}

std::string info(const std::string& name, std::uint64_t dimension) {
    return ggufString(name) + le32(1) + le64(dimension) + le32(0) + le64(0);
}

// A u8 array value's start; its `count` elements follow as a hole.
std::string byteArrayPair(const std::string& key, std::uint64_t count) {
    return ggufString(key) + le32(9) + le32(0) + le64(count);
}

struct LimitCase {
    const char* name;
    std::string head;
    std::uint64_t hole;
    std::string tail;
    bool read;
    MetadataMap metadata;
    std::size_t tensors;
    bool tooLarge;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

std::vector<LimitCase> limitCases() {
    const std::string architecture =
        ggufString("general.architecture") + le32(8) + ggufString("flux");
    const std::string head2 = "GGUF" + le32(3) + le64(3) + le64(3) + architecture;
    const std::string infos = info("img_in.weight", 64) + info("txt_in.weight", 64) +
                              info("final_layer.linear.weight", 64);
    // The hole that makes the "blob" array end where wanted.
    const std::string blob = byteArrayPair("blob", 0);
    const auto holeEndingAt = [&](std::uint64_t end) { return end - head2.size() - blob.size(); };
    const std::string after = ggufString("k") + le32(4) + le32(7);
    const std::uint64_t blobEnd = kLimit - infos.size() - after.size();
    const auto withCount = [&](std::uint64_t count) {
        return head2 + byteArrayPair("blob", count);
    };
    const MetadataMap both = {{"general.architecture", "flux"}, {"k", "7"}};
    return {
        {"EndsExactlyAtTheLimit", withCount(holeEndingAt(blobEnd)), holeEndingAt(blobEnd),
         after + infos, true, both, 3, false},
        {"LastInfoEndsOneBytePast", withCount(holeEndingAt(blobEnd + 1)), holeEndingAt(blobEnd + 1),
         after + infos, false, both, 2, true},
        {"PairAfterTheLimit",
         withCount(holeEndingAt(kLimit - 3)),
         holeEndingAt(kLimit - 3),
         after + infos,
         false,
         {{"general.architecture", "flux"}},
         0,
         true},
        {"ArrayRunsPast",
         withCount(200 << 20),
         200 << 20,
         after + infos,
         false,
         {{"general.architecture", "flux"}},
         0,
         true},
        // 2^40 empty strings, the first 13 million of them lying in the hole: the reader
        // stops at the limit rather than walking on.
        {"StringArrayRunsPast",
         head2 + ggufString("tokenizer.ggml.tokens") + le32(9) + le32(8) + le64(1ULL << 40),
         200 << 20,
         infos,
         false,
         {{"general.architecture", "flux"}},
         0,
         true},
    };
}

class GgufHeaderLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(GgufHeaderLimit, StopsAtOneHundredMiBKeepingWhatWasStored) {
    const LimitCase& c = GetParam();
    const fixture::TempDir dir;
    const std::string path = dir.file("model.gguf");
    writeSparse(path, c.head, c.hole, c.tail);
    MetadataMap metadata;
    TensorShapeMap shapes;
    EXPECT_EQ(ModelDetector::parseGGUFHeader(path, metadata, shapes), c.read);
    EXPECT_EQ(metadata, c.metadata);
    EXPECT_EQ(shapes.size(), c.tensors);

    whichmodel::io::FileSource source(path);
    whichmodel::formats::Header header;
    EXPECT_EQ(whichmodel::formats::readGguf(source, header), c.read);
    TensorShapeMap headerShapes;  // in the file's order, as the maps hold them
    for (const whichmodel::formats::Tensor& tensor : header) {
        headerShapes[std::string(tensor.name)].assign(tensor.shape.rbegin(), tensor.shape.rend());
    }
    EXPECT_EQ(headerShapes, shapes);
    EXPECT_EQ(header.tooLarge, c.tooLarge);
    EXPECT_EQ(header.tensorInfosWhole, c.read);
}

INSTANTIATE_TEST_SUITE_P(Sparse, GgufHeaderLimit, testing::ValuesIn(limitCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A safetensors length above the limit: nothing is read, and the header says why.
TEST(SafetensorsHeaderLimit, ALengthAboveTheLimitIsTooLarge) {
    for (const std::uint64_t length : {kLimit, kLimit + 1, ~std::uint64_t{0}}) {
        const fixture::TempDir dir;
        const std::string path = dir.file("model.safetensors");
        writeSparse(path, le64(length) + "{", kLimit, "}");
        whichmodel::io::FileSource source(path);
        whichmodel::formats::Header header;
        whichmodel::formats::readSafetensors(source, header);
        EXPECT_EQ(header.tooLarge, length > kLimit) << length;
    }
}

}  // namespace
