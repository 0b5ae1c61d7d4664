// The plain way to read a safetensors header: parse the whole JSON document, then walk it.
// The detector's streaming reader must give the same answer and maps on every input; the
// tests hold the two side by side.
#include "safetensors_reference.h"

#include <cmath>
#include <exception>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {

constexpr std::uint64_t kMaxHeaderLength = 104'857'600;  // 100 MiB

std::uint64_t decodeU64(const unsigned char* bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

// A "shape" element as a signed 64-bit integer: integers as they are (an unsigned one as the
// JSON library converts it), floating values truncated toward zero. Anything else, a floating
// value outside the signed 64-bit range included, cannot be a dimension.
std::int64_t toDimension(const nlohmann::json& element) {
    if (element.is_number_float()) {
        const double value = element.get<double>();
        // -2^63 <= value < 2^63; NaN fails both comparisons.
        if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) {
            throw std::range_error("shape element outside the signed 64-bit range");
        }
        return static_cast<std::int64_t>(value);
    }
    if (!element.is_number()) {
        throw std::invalid_argument("shape element is not a number");
    }
    return element.get<std::int64_t>();
}

}  // namespace

namespace fixture {

bool referenceParseSafetensors(std::istream& in, MetadataMap& metadata,
                               TensorShapeMap& tensorShapes) {
    unsigned char lengthBytes[8];
    in.read(reinterpret_cast<char*>(lengthBytes), sizeof lengthBytes);
    if (in.gcount() != sizeof lengthBytes) return false;
    const std::uint64_t headerLength = decodeU64(lengthBytes);
    if (headerLength == 0 || headerLength > kMaxHeaderLength) return false;

    // Exhaustion here is not a parse failure; it reaches the caller.
    const auto header = std::make_unique_for_overwrite<char[]>(headerLength);
    in.read(header.get(), static_cast<std::streamsize>(headerLength));
    if (static_cast<std::uint64_t>(in.gcount()) != headerLength) return false;

    try {
        const nlohmann::json root = nlohmann::json::parse(header.get(), header.get() + headerLength,
                                                          /*cb=*/nullptr,
                                                          /*allow_exceptions=*/true,
                                                          /*ignore_comments=*/false);

        // Generic iteration: an object yields its members, an array its elements, null
        // nothing and any other value itself once; key() on a non-member throws.
        if (root.contains("__metadata__")) {
            const nlohmann::json& metadataValue = root["__metadata__"];
            for (auto it = metadataValue.begin(); it != metadataValue.end(); ++it) {
                metadata[it.key()] = it.value().get<std::string>();
            }
        }

        for (auto it = root.begin(); it != root.end(); ++it) {
            const std::string& name = it.key();
            if (name == "__metadata__") continue;
            const nlohmann::json& tensor = it.value();
            if (!tensor.contains("shape")) continue;
            std::vector<std::int64_t> dimensions;
            for (const auto& element : tensor["shape"]) dimensions.push_back(toDimension(element));
            tensorShapes[name] = std::move(dimensions);
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace fixture
