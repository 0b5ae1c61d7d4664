// Feeds raw bytes to the safetensors reader, as a file's content.
#include <whichmodel/model_detector.h>

#include <cstddef>
#include <cstdint>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    MetadataMap metadata;
    TensorShapeMap shapes;
    ModelDetector::parseSafetensorsHeader(in, metadata, shapes);
    return 0;
}
