// Feeds raw bytes to the GGUF reader, as a file's content.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include <whichmodel/model_detector.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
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
    return 0;
}
