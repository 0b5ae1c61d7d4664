// Feeds raw bytes to the GGUF reader, as a file's content: into the shape map, and into the
// list that detection reads when it keeps no shapes, which must give the same answer, the
// same metadata, the map's names in order with their shapes' heads, and the same family.
#include <whichmodel/model_detector.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "formats/tensor_list.h"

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
    MetadataMap listedMetadata;
    whichmodel::detail::TensorList tensors;
    if (whichmodel::detail::readGgufHeader(again, listedMetadata, tensors) != ok) std::abort();
    if (listedMetadata != metadata) std::abort();
    const auto sorted = whichmodel::detail::inNameOrder(tensors);
    if (sorted.size() != shapes.size()) std::abort();
    auto entry = shapes.begin();
    for (const whichmodel::detail::ListedTensor* tensor : sorted) {
        const auto& [name, dims] = *entry++;
        if (tensor->name != name || tensor->shape.size() != dims.size()) std::abort();
        for (std::size_t i = 0; i < 2 && i < dims.size(); ++i) {
            if (tensor->shape[i] != dims[i]) std::abort();
        }
    }
    if (ok && whichmodel::detail::analyzeArchitecture(sorted, metadata, "model.gguf") !=
                  ModelDetector::analyzeArchitecture(shapes, metadata, "model.gguf")) {
        std::abort();
    }
    return 0;
}
