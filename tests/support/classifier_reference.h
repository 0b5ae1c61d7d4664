#pragma once

#include <whichmodel/model_detector.h>

namespace fixture {

// The family chain spelled out the plain way: every rule asks every tensor name with a
// substring search of its own. The detector's classifier must answer the same.
ModelArchitecture referenceAnalyzeArchitecture(const TensorShapeMap& tensorShapes,
                                               const MetadataMap& metadata,
                                               const std::string& fileName);

}  // namespace fixture
