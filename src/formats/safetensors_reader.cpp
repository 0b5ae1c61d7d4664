// The safetensors header reader: a u64 length, then that many bytes of JSON, read by the fast
// path where it can and by the streaming reader where it hands over (safetensors_json.h).
#include <algorithm>
#include <array>
#include <memory>

#include "base/bytes.h"
#include "formats/readers.h"
#include "formats/safetensors_json.h"

namespace whichmodel::formats {

bool readJson(std::string_view json, Header& header) {
    return readJsonFast(json, header) || readJsonStreaming(json, header);
}

bool readSafetensors(io::Source& source, Header& header) {
    header.format = Format::safetensors;
    std::array<char, 8> lengthBytes;
    if (source.read(0, lengthBytes) != lengthBytes.size()) return false;
    const std::uint64_t length = loadLe<8>(lengthBytes.data());
    if (length == 0) return false;
    header.jsonLength = length;
    if (length > kMaxHeaderBytes) {
        header.tooLarge = true;
        return false;
    }
    // Where the data would begin, known even when the header then cannot be read.
    header.dataStart = lengthBytes.size() + length;
    // A header longer than what follows cannot be read: say so before allocating for it.
    if (const auto size = source.size();
        size && (*size < lengthBytes.size() || *size - lengthBytes.size() < length)) {
        return false;
    }
    // Memory running out is no answer about the header: it reaches the caller.
    auto json = std::make_unique_for_overwrite<char[]>(length + kJsonPadding);
    if (source.read(lengthBytes.size(), std::span(json.get(), length)) != length) return false;
    std::fill_n(json.get() + length, kJsonPadding, '\0');
    header.walked = readJson(std::string_view(json.get(), length), header);
    return header.walked;
}

}  // namespace whichmodel::formats
