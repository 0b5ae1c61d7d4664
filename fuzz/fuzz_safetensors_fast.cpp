// The fast path of the safetensors reader against the streaming reader alone, fed the same
// JSON: the answer, the metadata, the tensors with their types and extents must agree. Where
// the fast path hands over it has kept nothing; where it reads a header itself, its header is
// the streaming reader's. The detector's maps, read from the same bytes into maps that hold an
// entry already, are the streaming reader's header put into them.
#include <whichmodel/model_detector.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "formats/safetensors_json.h"

namespace {

using whichmodel::formats::Header;

struct Read {
    bool ok = false;
    MetadataMap metadata;
    TensorShapeMap shapes;
    std::vector<std::tuple<std::string, std::string, std::uint64_t, std::uint64_t>> table;
    bool tensorInfosWhole = false;

    bool operator==(const Read&) const = default;
};

// Maps that hold an entry already, under a name a header may use too.
Read start(bool prefilled) {
    Read read;
    if (prefilled) {
        read.metadata["a"] = "before";
        read.shapes["a"] = {7};
    }
    return read;
}

// The header put into the maps, each entry replacing what they held under its name.
Read put(bool ok, const Header& header, bool prefilled) {
    Read read = start(prefilled);
    read.ok = ok;
    for (const auto& [key, value] : header.metadata) read.metadata[key] = value.text();
    for (const whichmodel::formats::Tensor& tensor : header) {
        read.shapes[std::string(tensor.name)].assign(tensor.shape.begin(), tensor.shape.end());
        read.table.emplace_back(tensor.name, tensor.type, tensor.begin, tensor.end);
    }
    read.tensorInfosWhole = header.tensorInfosWhole;
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string padded(reinterpret_cast<const char*>(data), size);
    padded.append(whichmodel::formats::kJsonPadding, '\0');
    const std::string_view json(padded.data(), size);
    Header combined, streamed, fast;
    combined.dataStart = streamed.dataStart = fast.dataStart = 8 + size;
    const bool combinedOk = whichmodel::formats::readJson(json, combined);
    const bool streamedOk = whichmodel::formats::readJsonStreaming(json, streamed);
    const Read streamedRead = put(streamedOk, streamed, false);
    if (put(combinedOk, combined, false) != streamedRead) std::abort();
    const bool fastOk = whichmodel::formats::readJsonFast(json, fast);
    // Handed over: nothing was kept. Read: the streaming reader's answer.
    if (!fastOk && (!fast.empty() || !fast.metadata.empty() || fast.tensorInfosWhole)) {
        std::abort();
    }
    if (fastOk && put(fastOk, fast, false) != streamedRead) std::abort();
    // The file: the JSON's length, little-endian, then the JSON.
    std::string file(8, '\0');
    for (int i = 0; i < 8; ++i)
        file[i] = static_cast<char>((std::uint64_t{size} >> (8 * i)) & 0xFF);
    file.append(json);
    for (const bool prefilled : {false, true}) {
        Read maps = start(prefilled);
        std::istringstream in(file);
        maps.ok = ModelDetector::parseSafetensorsHeader(in, maps.metadata, maps.shapes);
        Read expected = put(streamedOk, streamed, prefilled);
        expected.table.clear();
        expected.tensorInfosWhole = false;
        if (maps != expected) std::abort();
    }
    return 0;
}
