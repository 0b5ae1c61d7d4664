#pragma once

#include <istream>

#include <whichmodel/model_detector.h>

namespace fixture {

// Reads a safetensors header by building the whole JSON document and walking it.
bool referenceParseSafetensors(std::istream& in, MetadataMap& metadata,
                               TensorShapeMap& tensorShapes);

}  // namespace fixture
