// Runs the classifier over tensor maps, metadata and file names decoded from the input, and
// checks it answers as the plain chain does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "classifier_input.h"
#include "classifier_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ClassifierInput input =
        decodeClassifierInput(std::string(reinterpret_cast<const char*>(data), size));
    const ModelArchitecture first =
        ModelDetector::analyzeArchitecture(input.shapes, input.metadata, input.fileName);
    const auto value = static_cast<std::int32_t>(first);
    if (value < 0 || value > 9) std::abort();
    // The answer depends on nothing but the inputs.
    if (ModelDetector::analyzeArchitecture(input.shapes, input.metadata, input.fileName) != first) {
        std::abort();
    }
    if (fixture::referenceAnalyzeArchitecture(input.shapes, input.metadata, input.fileName) !=
        first) {
        std::abort();
    }
    return 0;
}
