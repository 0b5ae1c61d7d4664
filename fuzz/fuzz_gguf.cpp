// Feeds raw bytes to the GGUF reader, as a file's content: the detector's maps, and the header
// every other layer reads, which must give the same answer, the same metadata, the maps' names
// in order with their shapes turned round, and the same family.
#include <whichmodel/model_detector.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "detector/classifier.h"
#include "formats/readers.h"
#include "io/stream_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream in(bytes);
    MetadataMap metadata;
    TensorShapeMap shapes;
    const bool ok = ModelDetector::parseGGUFHeader(in, metadata, shapes);
    // The answer is true exactly when a tensor was stored, and no shape has more than ten
    // dimensions.
    if (ok != !shapes.empty()) std::abort();
    for (const auto& [name, dims] : shapes) {
        if (name.empty() || dims.size() > 10) std::abort();
    }
    for (const auto& [key, value] : metadata) {
        if (key.empty() || value.empty()) std::abort();
    }

    std::istringstream again(bytes);
    whichmodel::io::StreamSource source(again);
    whichmodel::formats::Header header;
    if (whichmodel::formats::readGguf(source, header) != ok) std::abort();
    MetadataMap text;
    for (const auto& [key, value] : header.metadata) {
        if (auto shown = whichmodel::formats::textOf(value)) text[key] = *shown;
    }
    if (text != metadata) std::abort();
    if (header.size() != shapes.size()) std::abort();
    auto entry = shapes.begin();
    for (const whichmodel::formats::Tensor& tensor : header) {
        const auto& [name, dims] = *entry++;
        if (tensor.name != name || tensor.shape.size() != dims.size()) std::abort();
        for (std::size_t i = 0; i < dims.size(); ++i) {
            if (tensor.shape[dims.size() - 1 - i] != dims[i]) std::abort();
        }
    }
    if (ok && whichmodel::detector::classify(header, metadata, "model.gguf") !=
                  ModelDetector::analyzeArchitecture(shapes, metadata, "model.gguf")) {
        std::abort();
    }
    return 0;
}
