// The two readers of a safetensors header's JSON: the streaming reader, which defines the
// answer on every input, and the fast path, which gives the same answer on the headers real
// writers make and hands every other one to the streaming reader.
#pragma once

#include <cstddef>
#include <string_view>

#include "formats/header.h"

namespace whichmodel::formats {

// Readable bytes the fast path needs after the JSON (simdjson's SIMDJSON_PADDING); their
// values do not matter.
inline constexpr std::size_t kJsonPadding = 64;

// Reads the JSON as a stream of parse events into the header's metadata and tensors, each
// tensor's offsets made absolute from header.dataStart. True when the header was read whole;
// on false the header keeps what was read before the value that could not be read, as a walk
// over the whole document in name order would have it.
bool readJsonStreaming(std::string_view json, Header& header);

// The fast path: true when it read the header whole, with the streaming reader's answer and
// header exactly. False when the header holds anything it leaves to the streaming reader (a
// parse error, a repeated name, a value of another type than writers put there, a shape
// element that is not an integer): then nothing was kept. `json` must be followed by
// kJsonPadding readable bytes.
bool readJsonFast(std::string_view json, Header& header);

// The fast path, then the streaming reader where it hands over; padded as above.
bool readJson(std::string_view json, Header& header);

}  // namespace whichmodel::formats
