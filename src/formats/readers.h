// The header readers: one per format, each filling a Header from a source.
#pragma once

#include <cstdint>

#include "formats/header.h"
#include "io/source.h"

namespace whichmodel::formats {

// Both formats' headers are read up to 100 MiB from the start of the file.
inline constexpr std::uint64_t kMaxHeaderBytes = 104'857'600;
// The longest GGUF key, string value or tensor name read; a longer one is passed over.
inline constexpr std::uint64_t kMaxGgufText = 10'000;

// A safetensors header: the u64 length (1 to 100 MiB), then that many bytes of JSON. True when
// the JSON was read and walked whole. On false the header keeps what was read before the
// reader stopped: where the data begins (from the length alone), tooLarge for a length past
// the bound, and the metadata and tensors the JSON gave before the value that could not be
// read. `header` is empty on entry.
bool readSafetensors(io::Source& source, Header& header);

// What a reader keeps of each tensor beside its name and shape.
enum class TensorData : bool {
    kept,     // its type and where its bytes lie
    skipped,  // nothing: the detector's record and maps need no more (hasData is false)
};

// A GGUF header: magic, version, counts, key/value pairs, tensor infos. True when at least one
// tensor info was read and nothing ran past the 100 MiB bound or could not be walked; the
// pairs and infos read before the reader stopped stay in the header. `header` is empty on
// entry. With the tensors' data skipped, neither dataStart nor tensorInfosWhole is set.
bool readGguf(io::Source& source, Header& header, TensorData data = TensorData::kept);

// A GGUF key given twice keeps its later value unless textOf() leaves that one out (an empty
// string is never kept), so that the detector's record reads the key as it always has.

}  // namespace whichmodel::formats
