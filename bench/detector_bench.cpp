// How fast one detection is, next to the floors it cannot beat: simdjson's parse and a walk
// over every key and shape element that keeps nothing, nlohmann/json's own parser with a
// handler that keeps nothing, a plain read of the same bytes, a minimal GGUF walk, and that
// walk keeping the sorted tensor names every record carries. Beside them, the record's own
// cost apart: the GGUF reader alone, building the shape map, listing the names, classifying.
// The allocator is the plain one here; memory is measured by memory_bench, whose counting
// allocator would slow this down.
#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <whichmodel/model_detector.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <tuple>

#include "fixture_writer.h"
#include "layouts/flux.h"
#include "layouts/other_image.h"
#include "layouts/stable_diffusion.h"
#include "layouts/text_encoders.h"

namespace {

namespace fs = std::filesystem;

const fs::path& benchFolder() {
    static const fs::path folder = [] {
        fs::path path =
            fs::temp_directory_path() / ("whichmodel-bench-" + std::to_string(getpid()));
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

struct BenchFile {
    std::string path;
    std::string bytes;
};

const BenchFile& benchFile(const std::string& name) {
    static std::map<std::string, BenchFile> files;
    auto found = files.find(name);
    if (found != files.end()) return found->second;
    std::string bytes;
    if (name == "sdxl.safetensors") {
        bytes = fixture::safetensorsHeader(fixture::layouts::sdxlBaseCheckpoint());
    } else if (name == "flux.safetensors") {
        bytes = fixture::safetensorsHeader(fixture::layouts::fluxDev());
    } else if (name == "qwen.gguf") {
        bytes = fixture::ggufHeader(fixture::ggufFromLayout(fixture::layouts::qwenImage(),
                                                            "qwen_image", fixture::kGgmlQ4_K, 14));
    } else {
        bytes = fixture::ggufHeader(fixture::layouts::qwen25VlGguf());
    }
    const std::string path = (benchFolder() / name).string();
    fixture::writeFile(path, bytes);
    return files[name] = {path, std::move(bytes)};
}

// The measured steps are functions of their own, so that instruction counters (callgrind's
// --toggle-collect=*Once*) can count exactly one of them.
[[gnu::noinline]] void detectOnce(const std::string& path) {
    benchmark::DoNotOptimize(ModelDetector::detectModel(path));
}

void detect(benchmark::State& state, const std::string& name) {
    const BenchFile& file = benchFile(name);
    // Once outside the count, as the floors' parsers are made outside it: what is set up once
    // per thread or process (the reader's parser, the classifier's automaton) is not a cost of
    // each file.
    benchmark::DoNotOptimize(ModelDetector::detectModel(file.path));
    for (auto _ : state) detectOnce(file.path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes.size()));
}

// The GGUF reader alone: the header read into the two maps (then freed), without the record.
[[gnu::noinline]] void readHeaderOnce(const std::string& path) {
    MetadataMap metadata;
    TensorShapeMap shapes;
    benchmark::DoNotOptimize(ModelDetector::parseGGUFHeader(path, metadata, shapes));
    benchmark::DoNotOptimize(shapes.size());
}

void readHeader(benchmark::State& state, const std::string& name) {
    const BenchFile& file = benchFile(name);
    for (auto _ : state) readHeaderOnce(file.path);
}

// The I/O floor: open the file and read its bytes.
[[gnu::noinline]] void readBytesOnce(const std::string& path, std::string& buffer) {
    std::ifstream in(path, std::ios::binary);
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    benchmark::DoNotOptimize(buffer.data());
}

void readBytes(benchmark::State& state, const std::string& name) {
    const BenchFile& file = benchFile(name);
    std::string buffer(file.bytes.size(), '\0');
    for (auto _ : state) readBytesOnce(file.path, buffer);
}

// The JSON library's floor: its lexer and parser with a handler that keeps nothing.
struct NothingKept {
    using Json = nlohmann::json;
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
    bool string(Json::string_t&) { return true; }
    bool binary(Json::binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
    bool key(Json::string_t&) { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }
};

[[gnu::noinline]] void saxFloorOnce(const char* begin, const char* end) {
    NothingKept handler;
    benchmark::DoNotOptimize(nlohmann::json::sax_parse(begin, end, &handler));
}

void saxFloor(benchmark::State& state, const std::string& name) {
    const BenchFile& file = benchFile(name);
    for (auto _ : state) saxFloorOnce(file.bytes.data() + 8, file.bytes.data() + file.bytes.size());
}

// The simdjson floor: the DOM parse on a parser kept from call to call, as the fast path keeps
// one per thread, and a walk over every member and every shape element that keeps nothing.
[[gnu::noinline]] void simdjsonFloorOnce(simdjson::dom::parser& parser,
                                         const simdjson::padded_string& json) {
    simdjson::dom::object root;
    if (parser.parse(json).get(root)) std::abort();
    std::size_t walked = 0;
    for (const auto [name, value] : root) {
        walked += name.size();
        simdjson::dom::object tensor;
        if (value.get_object().get(tensor)) continue;
        for (const auto [member, memberValue] : tensor) {
            walked += member.size();
            simdjson::dom::array shape;
            if (member != "shape" || memberValue.get_array().get(shape)) continue;
            for (simdjson::dom::element dimension : shape) {
                std::int64_t extent = 0;
                if (dimension.get_int64().get(extent)) std::abort();
                walked += static_cast<std::size_t>(extent);
            }
        }
    }
    benchmark::DoNotOptimize(walked);
}

void simdjsonFloor(benchmark::State& state, const std::string& name) {
    const BenchFile& file = benchFile(name);
    const simdjson::padded_string json(file.bytes.substr(8));
    simdjson::dom::parser parser;
    for (auto _ : state) simdjsonFloorOnce(parser, json);
}

// The record's own cost, apart from any parse: the shape map built from names and dimensions
// already at hand, as the fast path builds it (one node, one name and one dimension array per
// tensor, each put at the end), ...
struct Parsed {
    std::vector<std::string_view> names;
    std::vector<std::vector<std::int64_t>> shapes;
    TensorShapeMap map;
};

const Parsed& parsed(const std::string& name) {
    static std::map<std::string, Parsed> cache;
    Parsed& entry = cache[name];
    if (entry.map.empty()) {
        const BenchFile& file = benchFile(name);
        std::istringstream in(file.bytes);
        MetadataMap metadata;
        if (name.ends_with(".gguf")) {
            ModelDetector::parseGGUFHeader(in, metadata, entry.map);
        } else {
            ModelDetector::parseSafetensorsHeader(in, metadata, entry.map);
        }
        for (const auto& [tensor, shape] : entry.map) {
            entry.names.push_back(tensor);
            entry.shapes.push_back(shape);
        }
    }
    return entry;
}

[[gnu::noinline]] void buildMapOnce(const Parsed& from) {
    TensorShapeMap map;
    for (std::size_t i = 0; i < from.names.size(); ++i) {
        auto& dimensions =
            map.emplace_hint(map.end(), std::piecewise_construct,
                             std::forward_as_tuple(from.names[i]), std::forward_as_tuple())
                ->second;
        dimensions.assign(from.shapes[i].begin(), from.shapes[i].end());
    }
    benchmark::DoNotOptimize(map.size());
}

void buildMap(benchmark::State& state, const std::string& name) {
    const Parsed& from = parsed(name);
    for (auto _ : state) buildMapOnce(from);
}

// ... the record's name list made from the map (copied, as a caller that keeps the shapes has
// it) ...
[[gnu::noinline]] void nameListOnce(const TensorShapeMap& map) {
    std::vector<std::string> names;
    names.reserve(map.size());
    for (const auto& entry : map) names.push_back(entry.first);
    benchmark::DoNotOptimize(names.data());
}

void nameList(benchmark::State& state, const std::string& name) {
    const Parsed& from = parsed(name);
    for (auto _ : state) nameListOnce(from.map);
}

// ... and the classifier on the map.
[[gnu::noinline]] void classifyOnce(const TensorShapeMap& map) {
    benchmark::DoNotOptimize(ModelDetector::analyzeArchitecture(map, {}, "model.safetensors"));
}

void classify(benchmark::State& state, const std::string& name) {
    const Parsed& from = parsed(name);
    for (auto _ : state) classifyOnce(from.map);
}

template <bool kKeepNames>
[[gnu::noinline]] void ggufWalkOnce(const std::string& path, std::string& buffer) {
    std::ifstream in(path, std::ios::binary);
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto* p = reinterpret_cast<const unsigned char*>(buffer.data());
    auto u32 = [&] {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    };
    auto u64 = [&] {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        p += 8;
        return v;
    };
    auto sizeOf = [](std::uint32_t type) -> std::uint64_t {
        return type <= 1 || type == 7 ? 1 : type <= 3 ? 2 : type <= 6 ? 4 : 8;
    };
    p += 8;
    const std::uint64_t tensors = u64(), pairs = u64();
    for (std::uint64_t i = 0; i < pairs; ++i) {
        p += u64();
        const std::uint32_t type = u32();
        if (type == 8) {
            p += u64();
        } else if (type == 9) {
            const std::uint32_t element = u32();
            const std::uint64_t count = u64();
            if (element == 8) {
                for (std::uint64_t k = 0; k < count; ++k) p += u64();
            } else {
                p += count * sizeOf(element);
            }
        } else {
            p += sizeOf(type);
        }
    }
    std::size_t nameBytes = 0;
    std::vector<std::string> names;
    if (kKeepNames) names.reserve(tensors);
    for (std::uint64_t j = 0; j < tensors; ++j) {
        const std::uint64_t length = u64();
        nameBytes += length;
        if (kKeepNames) names.emplace_back(reinterpret_cast<const char*>(p), length);
        p += length;
        p += u32() * 8 + 12;
    }
    if (kKeepNames && !std::is_sorted(names.begin(), names.end())) {
        std::sort(names.begin(), names.end());
    }
    benchmark::DoNotOptimize(nameBytes);
    benchmark::DoNotOptimize(names.data());
}

[[gnu::noinline]] void ggufFloorOnce(const std::string& path, std::string& buffer) {
    ggufWalkOnce<false>(path, buffer);
}

[[gnu::noinline]] void recordFloorOnce(const std::string& path, std::string& buffer) {
    ggufWalkOnce<true>(path, buffer);
}

void recordFloor(benchmark::State& state, const std::string& name) {
    const BenchFile& file = benchFile(name);
    std::string buffer(file.bytes.size(), '\0');
    for (auto _ : state) recordFloorOnce(file.path, buffer);
}

// The GGUF floor: the header read in one go, then walked by a minimal cursor that passes
// over every value and tensor info.
void ggufFloor(benchmark::State& state, const std::string& name) {
    const BenchFile& file = benchFile(name);
    std::string buffer(file.bytes.size(), '\0');
    for (auto _ : state) ggufFloorOnce(file.path, buffer);
}

}  // namespace

BENCHMARK_CAPTURE(detect, sdxl_checkpoint, std::string("sdxl.safetensors"));
BENCHMARK_CAPTURE(saxFloor, sdxl_checkpoint, std::string("sdxl.safetensors"));
BENCHMARK_CAPTURE(readBytes, sdxl_checkpoint, std::string("sdxl.safetensors"));
BENCHMARK_CAPTURE(simdjsonFloor, sdxl_checkpoint, std::string("sdxl.safetensors"));
BENCHMARK_CAPTURE(buildMap, sdxl_checkpoint, std::string("sdxl.safetensors"));
BENCHMARK_CAPTURE(nameList, sdxl_checkpoint, std::string("sdxl.safetensors"));
BENCHMARK_CAPTURE(classify, sdxl_checkpoint, std::string("sdxl.safetensors"));
BENCHMARK_CAPTURE(detect, flux_diffusion_model, std::string("flux.safetensors"));
BENCHMARK_CAPTURE(saxFloor, flux_diffusion_model, std::string("flux.safetensors"));
BENCHMARK_CAPTURE(readBytes, flux_diffusion_model, std::string("flux.safetensors"));
BENCHMARK_CAPTURE(simdjsonFloor, flux_diffusion_model, std::string("flux.safetensors"));
BENCHMARK_CAPTURE(buildMap, flux_diffusion_model, std::string("flux.safetensors"));
BENCHMARK_CAPTURE(nameList, flux_diffusion_model, std::string("flux.safetensors"));
BENCHMARK_CAPTURE(classify, flux_diffusion_model, std::string("flux.safetensors"));
BENCHMARK_CAPTURE(detect, qwen_image_gguf, std::string("qwen.gguf"));
BENCHMARK_CAPTURE(readHeader, qwen_image_gguf, std::string("qwen.gguf"));
BENCHMARK_CAPTURE(ggufFloor, qwen_image_gguf, std::string("qwen.gguf"));
BENCHMARK_CAPTURE(recordFloor, qwen_image_gguf, std::string("qwen.gguf"));
BENCHMARK_CAPTURE(buildMap, qwen_image_gguf, std::string("qwen.gguf"));
BENCHMARK_CAPTURE(nameList, qwen_image_gguf, std::string("qwen.gguf"));
BENCHMARK_CAPTURE(classify, qwen_image_gguf, std::string("qwen.gguf"));
BENCHMARK_CAPTURE(detect, llm_gguf, std::string("llm.gguf"));
BENCHMARK_CAPTURE(readHeader, llm_gguf, std::string("llm.gguf"));
BENCHMARK_CAPTURE(ggufFloor, llm_gguf, std::string("llm.gguf"));

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (const char* name : {"sdxl.safetensors", "flux.safetensors", "qwen.gguf", "llm.gguf"}) {
        benchFile(name);  // made before any measurement
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(benchFolder());
    return 0;
}
