// memory_bench: the most bytes one detection holds at once on the largest headers there can
// be (100 MiB), against the header's size and against the bytes the returned record itself
// holds, which no reader can go below. Every allocation is counted, so this program is kept
// apart from the timing benchmarks. Prints one line per header:
//   NAME HEADER_BYTES PEAK_BYTES RECORD_BYTES
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "allocation_counter.h"
#include "fixture_writer.h"
#include <whichmodel/model_detector.h>
#include "model_layouts.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHeaderBytes = 104'000'000;  // just under the 100 MiB limit

// An SDXL checkpoint header padded out with more tensors of the same kind.
std::string largestRealistic() {
    std::string json = fixture::safetensorsJson(fixture::sdxlBaseCheckpoint());
    json.pop_back();
    for (int copy = 0; json.size() < kHeaderBytes; ++copy) {
        json += ",\"copy";
        json += std::to_string(copy);
        json +=
            R"(.model.diffusion_model.output_blocks.8.0.skip_connection.weight":{"dtype":"F16","shape":[640,960,1,1],"data_offsets":[0,1228800]})";
    }
    return json + "}";
}

// The most tensors: each a short name and a one-element shape.
std::string largestTinyTensors() {
    std::string json = "{";
    for (int i = 0; json.size() < kHeaderBytes; ++i) {
        json += '"';
        json += std::to_string(i);
        json += R"(":{"shape":[1]},)";
    }
    json.back() = '}';
    return json;
}

// The most metadata entries: short names, empty values.
std::string largestTinyMetadata() {
    std::string json = "{\"__metadata__\":{";
    for (int i = 0; json.size() < kHeaderBytes; ++i) {
        json += '"';
        json += std::to_string(i);
        json += R"(":"",)";
    }
    json.back() = '}';
    return json + "}";
}

// One tensor whose shape holds the most elements: two bytes of text, eight bytes of number.
std::string largestLongShape() {
    std::string json = "{\"t\":{\"shape\":[";
    while (json.size() < kHeaderBytes) json += "1,";
    json.back() = ']';
    return json + "}}";
}

void measure(const std::string& name, const std::string& json, const fs::path& folder) {
    const fs::path path = folder / (name + ".safetensors");
    fixture::writeFile(path, fixture::safetensorsWithJson(json));
    const std::size_t before = fixture::liveBytes();
    fixture::resetPeak();
    std::size_t record = 0;
    {
        const ModelDetectionResult result = ModelDetector::detectModel(path.string());
        record = fixture::liveBytes() - before;
    }
    const std::size_t peak = fixture::peakBytes() - before;
    fs::remove(path);
    std::cout << name << ' ' << json.size() << ' ' << peak << ' ' << record << std::endl;
}

}  // namespace

int main() {
    const fs::path folder =
        fs::temp_directory_path() / ("whichmodel-memory-" + std::to_string(getpid()));
    fs::create_directories(folder);
    measure("largest_realistic", largestRealistic(), folder);
    measure("largest_tiny_tensors", largestTinyTensors(), folder);
    measure("largest_tiny_metadata", largestTinyMetadata(), folder);
    measure("largest_long_shape", largestLongShape(), folder);
    fs::remove_all(folder);
    return 0;
}
