// The streaming safetensors reader and the walk over the whole document, fed the same bytes,
// must agree on the answer and on both maps.
#include <whichmodel/model_detector.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "safetensors_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    MetadataMap metadata, referenceMetadata;
    TensorShapeMap shapes, referenceShapes;
    std::istringstream in(bytes), referenceIn(bytes);
    const bool ok = ModelDetector::parseSafetensorsHeader(in, metadata, shapes);
    const bool referenceOk =
        fixture::referenceParseSafetensors(referenceIn, referenceMetadata, referenceShapes);
    if (ok != referenceOk || metadata != referenceMetadata || shapes != referenceShapes) {
        std::abort();
    }
    return 0;
}
