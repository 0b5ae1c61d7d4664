// The detector's record made from a Header: what ModelDetector's entry points give, for the
// library to carry in its reports beside its own answers.
#pragma once

#include <whichmodel/model_detector.h>

#include <string>
#include <string_view>

#include "formats/header.h"

namespace whichmodel::detector {

// The record of a header that was read: the family the classifier answers for its tensors
// (in the order the file stores their dimensions), three metadata keys and the file name;
// the companions and settings of that family; with the tensor names when `tensorNames` says
// so. The metadata is not filled: recordMetadata() gives it, once the header's metadata is no
// longer needed.
ModelDetectionResult recordOf(const formats::Header& header, std::string_view path,
                              bool tensorNames);

// The record of a pickled checkpoint (.ckpt, .pt), which is never read: the note alone.
ModelDetectionResult pickleRecord();

// The header's metadata as the record holds it, as text: strings as they are, the 8- and
// 32-bit integers in decimal, f32 as printf's "%f" prints it; the other values are left out.
// The values are moved out of the header's metadata, which is left empty.
MetadataMap recordMetadata(formats::Metadata&& metadata);

// The file name the classifier reads: everything after the last '/' or '\'.
std::string fileNameOf(std::string_view path);

}  // namespace whichmodel::detector
