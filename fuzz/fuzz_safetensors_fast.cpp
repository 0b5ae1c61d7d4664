// The fast path of the safetensors reader against the streaming reader alone, fed the same
// JSON: the answer, both maps and the tensor table must agree, with and without a table and
// with maps that already hold an entry. Where the fast path reads a header itself, its maps
// must be the streaming reader's too, and the fast path into views must read the same headers
// and view what its maps hold.
#include <whichmodel/model_detector.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "formats/safetensors_json.h"
#include "formats/tensor_view.h"

namespace {

using whichmodel::detail::TensorTable;

struct Read {
    bool ok = false;
    MetadataMap metadata;
    TensorShapeMap shapes;
    TensorTable table;
};

// What the views stand for, as maps and a table.
Read written(bool ok, MetadataMap metadata, const whichmodel::detail::HeaderTensors& tensors) {
    Read read{ok, std::move(metadata), {}, {}};
    for (const auto& [name, shape] : tensors.shapes) {
        read.shapes.emplace(name, std::vector<std::int64_t>(shape.begin(), shape.end()));
    }
    for (const whichmodel::detail::TableEntry& entry : tensors.table.listed) {
        read.table.tensors.emplace(
            std::string(entry.name),
            whichmodel::detail::TensorData{std::string(entry.type), 0, entry.begin, entry.end});
    }
    read.table.dataStart = tensors.table.dataStart;
    read.table.tensorInfosWhole = tensors.table.tensorInfosWhole;
    return read;
}

bool same(const Read& a, const Read& b) {
    return a.ok == b.ok && a.metadata == b.metadata && a.shapes == b.shapes && a.table == b.table;
}

// Maps that hold an entry already, under a name a header may use too.
Read start(bool prefilled, std::size_t size) {
    Read read;
    read.table.dataStart = 8 + size;
    if (prefilled) {
        read.metadata["a"] = "before";
        read.shapes["a"] = {7};
        read.table.tensors["a"] = {"F16", 0, 1, 2};
    }
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string padded(reinterpret_cast<const char*>(data), size);
    padded.append(whichmodel::detail::kJsonPadding, '\0');
    const std::string_view json(padded.data(), size);
    for (const bool withTable : {true, false}) {
        for (const bool prefilled : {false, true}) {
            Read combined = start(prefilled, size), streamed = start(prefilled, size),
                 fast = start(prefilled, size);
            TensorTable* const none = nullptr;
            combined.ok = whichmodel::detail::readSafetensorsJson(
                json, combined.metadata, combined.shapes, withTable ? &combined.table : none);
            streamed.ok = whichmodel::detail::readSafetensorsJsonStreaming(
                json, streamed.metadata, streamed.shapes, withTable ? &streamed.table : none);
            if (!same(combined, streamed)) std::abort();
            fast.ok = whichmodel::detail::tryReadSafetensorsJsonFast(
                json, fast.metadata, fast.shapes, withTable ? &fast.table : none);
            // Handed over: nothing was stored. Read: the streaming reader's answer.
            if (!fast.ok && !same(fast, start(prefilled, size))) std::abort();
            if (fast.ok && !same(fast, streamed)) std::abort();
            if (withTable && !prefilled) {
                whichmodel::detail::HeaderTensors tensors;
                MetadataMap metadata;
                const bool ok = whichmodel::detail::tryReadSafetensorsJsonView(json, metadata,
                                                                               tensors, 8 + size);
                if (ok != fast.ok) std::abort();
                if (ok && !same(written(ok, std::move(metadata), tensors), fast)) std::abort();
                if (!ok && !metadata.empty()) std::abort();
            }
        }
    }
    return 0;
}
