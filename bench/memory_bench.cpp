// memory_bench: the most bytes one detection holds at once on the largest headers there can
// be (100 MiB), against the header's size and against the bytes the returned record itself
// holds, which no reader can go below; then the most one examine() holds on the same file,
// and the bound a run budgets for it (examineMemoryBound). Every allocation is counted, so
// this program is kept apart from the timing benchmarks. Prints one line per header:
//   NAME HEADER_BYTES PEAK_BYTES RECORD_BYTES EXAMINE_PEAK_BYTES BOUND_BYTES
// With --write FOLDER it only writes the headers there as model files, for runs of the tool.
// With --runs it measures whole runs under a memory budget instead, local and over the
// loopback server, one line each:
//   NAME JOBS BUDGET_BYTES PEAK_BYTES
#include <stdlib.h>
#include <unistd.h>
#include <whichmodel/model_detector.h>
#include <whichmodel/report.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "examine_all.h"
#include "fixture_writer.h"
#include "http_server.h"
#include "layouts/stable_diffusion.h"
#include "run.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHeaderBytes = 104'000'000;  // just under the 100 MiB limit

// An SDXL checkpoint header padded out with more tensors of the same kind.
std::string largestRealistic(std::size_t bytes = kHeaderBytes) {
    std::string json = fixture::safetensorsJson(fixture::layouts::sdxlBaseCheckpoint());
    json.pop_back();
    for (int copy = 0; json.size() < bytes; ++copy) {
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

// A GGUF header of 256 MiB of short metadata entries, which the reader stops reading at
// 100 MiB: one-tensor file, the pairs first.
std::string largestGgufMetadata() {
    constexpr std::size_t kBytes = 256 << 20;
    std::string pairs;
    std::uint64_t count = 0;
    for (; pairs.size() < kBytes; ++count) {
        pairs += fixture::ggufString(std::to_string(count)) + fixture::le32(0) + "x";
    }
    return "GGUF" + fixture::le32(3) + fixture::le64(1) + fixture::le64(count) + pairs +
           fixture::ggufString("t") + fixture::le32(1) + fixture::le64(1) + fixture::le32(0) +
           fixture::le64(0);
}

struct Header {
    std::string name;  // the file name, with its suffix
    std::string bytes;
};

std::vector<Header> headers() {
    return {
        {"largest_realistic.safetensors", fixture::safetensorsWithJson(largestRealistic())},
        {"largest_tiny_tensors.safetensors", fixture::safetensorsWithJson(largestTinyTensors())},
        {"largest_tiny_metadata.safetensors", fixture::safetensorsWithJson(largestTinyMetadata())},
        {"largest_long_shape.safetensors", fixture::safetensorsWithJson(largestLongShape())},
        {"gguf_256mib_metadata.gguf", largestGgufMetadata()}};
}

void measure(const Header& header, const fs::path& folder) {
    const fs::path path = folder / header.name;
    fixture::writeFile(path, header.bytes);
    const std::size_t before = fixture::liveBytes();
    fixture::resetPeak();
    std::size_t record = 0;
    {
        const ModelDetectionResult result = ModelDetector::detectModel(path.string());
        record = fixture::liveBytes() - before;
    }
    const std::size_t peak = fixture::peakBytes() - before;
    fixture::resetPeak();
    { const whichmodel::FileReport report = whichmodel::examine(path.string()); }
    const std::size_t examinePeak = fixture::peakBytes() - before;
    const std::uint64_t bound = whichmodel::examineMemoryBound(path.string());
    fs::remove(path);
    const std::string name = path.stem().string();
    std::cout << name << ' ' << header.bytes.size() << ' ' << peak << ' ' << record << ' '
              << examinePeak << ' ' << bound << std::endl;
}

// The most bytes held at once while the tool's run (`whichmodel --json -j JOBS
// --memory-budget BUDGET LOCATIONS`) reads `locations`.
std::size_t runPeak(const std::vector<std::string>& locations, unsigned jobs,
                    std::uint64_t budget) {
    RunOptions options;
    options.output = Output::json;
    options.jobs = jobs;
    options.memoryBudget = budget;
    std::ostringstream out, err;
    const std::size_t before = fixture::liveBytes();
    fixture::resetPeak();
    run(locations, options, {.out = out, .err = err});
    return fixture::peakBytes() - before;
}

// Runs under a budget: four 60 MiB headers at -j 4 and 256 MiB, local and as URLs; two 30 MB
// indexes of "[" at 64 MiB; an index of 8 shards of 8 MiB headers beside a plain URL.
void measureRuns(const fs::path& folder) {
    setenv("no_proxy", "*", 1);
    fixture::HttpServer server;
    server.serveFolder(folder);
    const std::string header = fixture::safetensorsWithJson(largestRealistic(60 << 20));
    std::vector<std::string> local, remote;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "m" + std::to_string(i) + ".safetensors";
        fixture::writeFile(folder / name, header);
        local.push_back((folder / name).string());
        remote.push_back(server.url("/" + name));
    }
    std::vector<std::string> indexes, remoteIndexes;
    for (int i = 0; i < 2; ++i) {
        const std::string name = "deep" + std::to_string(i) + ".safetensors.index.json";
        fixture::writeFile(folder / name, std::string(30'000'000, '['));
        indexes.push_back((folder / name).string());
        remoteIndexes.push_back(server.url("/" + name));
    }
    std::string map;
    const std::string shardHeader = fixture::safetensorsWithJson(largestRealistic(8 << 20));
    for (int i = 1; i <= 8; ++i) {
        const std::string name = "s-0000" + std::to_string(i) + "-of-00008.safetensors";
        fixture::writeFile(folder / name, shardHeader);
        map += (map.empty() ? "\"" : ",\"") + std::to_string(i) + "\":\"" + name + "\"";
    }
    fixture::writeFile(folder / "s.safetensors.index.json", "{\"weight_map\":{" + map + "}}");
    const std::vector<std::string> sharded = {server.url("/s.safetensors.index.json"), remote[0]};
    const struct {
        const char* name;
        const std::vector<std::string>& locations;
        unsigned jobs;
        std::uint64_t budget;
    } runs[] = {
        {"local_4x60MiB", local, 4, 256 << 20},
        {"urls_4x60MiB", remote, 4, 256 << 20},
        {"local_indexes_2x30MB_of_brackets", indexes, 2, 64 << 20},
        {"remote_indexes_2x30MB_of_brackets", remoteIndexes, 2, 64 << 20},
        {"remote_index_8x8MiB_and_a_60MiB_url", sharded, 2, 256 << 20},
    };
    for (const auto& run : runs) {
        std::cout << run.name << ' ' << run.jobs << ' ' << run.budget << ' '
                  << runPeak(run.locations, run.jobs, run.budget) << std::endl;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write") {
        fs::create_directories(argv[2]);
        for (const Header& header : headers()) {
            fixture::writeFile(fs::path(argv[2]) / header.name, header.bytes);
        }
        return 0;
    }
    const fs::path folder =
        fs::temp_directory_path() / ("whichmodel-memory-" + std::to_string(getpid()));
    fs::create_directories(folder);
    if (argc == 2 && std::string(argv[1]) == "--runs") {
        measureRuns(folder);
        fs::remove_all(folder);
        return 0;
    }
    for (const Header& header : headers()) measure(header, folder);
    fs::remove_all(folder);
    return 0;
}
