// Detection reads the header and nothing behind it: shown on sparse files of real sizes, with
// the bytes this process read as the kernel counts them.
#include <gtest/gtest.h>
#include <whichmodel/model_detector.h>

#include <fstream>

#include "fixture_writer.h"
#include "layouts/other_image.h"
#include "layouts/stable_diffusion.h"
#include "temp_dir.h"

namespace {

std::uint64_t bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

std::uint64_t bytesReadBy(const std::string& path, ModelArchitecture& architecture) {
    const std::uint64_t before = bytesReadSoFar();
    architecture = ModelDetector::detectModel(path).architecture;
    return bytesReadSoFar() - before;
}

constexpr std::uint64_t kSlack = 256 * 1024;  // read-ahead blocks and the /proc read itself

TEST(HeaderOnly, SafetensorsDetectionReadsOnlyTheHeader) {
    fixture::TempDir dir;
    const fixture::Layout layout = fixture::layouts::sdxlBaseCheckpoint();
    const std::string header = fixture::safetensorsHeader(layout);
    const std::string path = dir.file("sd_xl_base_1.0.safetensors");
    fixture::writeFile(path, header, header.size() + fixture::safetensorsDataSize(layout));
    ASSERT_GT(std::filesystem::file_size(path), 6ULL << 30);

    ModelArchitecture architecture{};
    const std::uint64_t read = bytesReadBy(path, architecture);
    EXPECT_EQ(architecture, ModelArchitecture::SDXL_BASE);
    EXPECT_GE(read, header.size());
    EXPECT_LT(read, header.size() + kSlack);
}

TEST(HeaderOnly, GgufDetectionReadsOnlyTheHeader) {
    fixture::TempDir dir;
    const std::string header = fixture::ggufHeader(fixture::ggufFromLayout(
        fixture::layouts::qwenImage(), "qwen_image", fixture::kGgmlQ2_K, 10));
    const std::string path = dir.file("qwen-image-Q2_K.gguf");
    fixture::writeFile(path, header, 7ULL << 30);

    ModelArchitecture architecture{};
    const std::uint64_t read = bytesReadBy(path, architecture);
    EXPECT_EQ(architecture, ModelArchitecture::QWEN2VL);
    EXPECT_LT(read, header.size() + kSlack);
}

}  // namespace
