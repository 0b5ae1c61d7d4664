// The two readers of a safetensors header's JSON, private to the detector: the streaming
// reader, which defines the answer on every input, and the fast path, which gives the same
// answer on the headers real writers make and hands every other one to the streaming reader.
#pragma once

#include <whichmodel/model_detector.h>

#include <cstddef>
#include <string_view>

#include "formats/tensor_table.h"
#include "formats/tensor_view.h"

namespace whichmodel::detail {

// Readable bytes the fast path needs after the JSON (simdjson's SIMDJSON_PADDING); their
// values do not matter.
inline constexpr std::size_t kJsonPadding = 64;

// Reads the JSON as a stream of parse events into the maps and, when given, the table (whose
// dataStart makes the offsets absolute). True when the header was read whole; on false the
// maps keep what was stored before the reader stopped.
bool readSafetensorsJsonStreaming(std::string_view json, MetadataMap& metadata,
                                  TensorShapeMap& tensorShapes, TensorTable* table);

// The fast path: true when it read the header whole, with the streaming reader's answer and
// maps exactly. False when the header holds anything it leaves to the streaming reader (a
// parse error, a repeated name, a value of another type than writers put there, a shape
// element that is not an integer): then nothing was stored. `json` must be followed by
// kJsonPadding readable bytes.
bool tryReadSafetensorsJsonFast(std::string_view json, MetadataMap& metadata,
                                TensorShapeMap& tensorShapes, TensorTable* table);

// The fast path into views where the other fills maps, with the same answer and metadata; the
// table's offsets are made absolute from `dataStart`. The names and types view this thread's
// parsed document: they hold until the thread parses another header.
bool tryReadSafetensorsJsonView(std::string_view json, MetadataMap& metadata,
                                HeaderTensors& tensors, std::uint64_t dataStart);

// The fast path, then the streaming reader where it hands over; padded as above.
bool readSafetensorsJson(std::string_view json, MetadataMap& metadata, TensorShapeMap& tensorShapes,
                         TensorTable* table);

}  // namespace whichmodel::detail
