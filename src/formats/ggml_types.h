// The ggml tensor types GGUF files record: each number's name and block.
#pragma once

#include <cstdint>
#include <string_view>

namespace whichmodel::formats {

// `blockElements` elements take `blockBytes` bytes; {"", 0, 0} for a number ggml does not
// define.
struct GgmlType {
    std::string_view name;
    std::uint32_t blockElements;
    std::uint32_t blockBytes;
};
GgmlType ggmlType(std::uint32_t type);

}  // namespace whichmodel::formats
