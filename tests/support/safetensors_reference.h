#pragma once

#include <whichmodel/model_detector.h>

#include <istream>

namespace fixture {

// Reads a safetensors header by building the whole JSON document and walking it.
bool referenceParseSafetensors(std::istream& in, MetadataMap& metadata,
                               TensorShapeMap& tensorShapes);

}  // namespace fixture
