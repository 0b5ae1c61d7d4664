// The checkpoint reader: the layout from the first bytes, the pickles interpreted, the tensor
// rebuilds found under their key paths and placed in their storages, the globals kept.
#include "formats/checkpoint.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>

#include "base/bytes.h"
#include "formats/pickle.h"
#include "formats/readers.h"
#include "formats/zip_archive.h"

namespace whichmodel::formats {

namespace {

using pickle::Kind;
using pickle::NodeId;
using pickle::Pickle;

// The element type of each storage class, as safetensors spells it, and its width.
struct StorageType {
    std::string_view name;
    std::string_view dtype;
    unsigned width;
};
constexpr std::array<StorageType, 16> kStorageTypes = {{
    {"HalfStorage", "F16", 2},
    {"FloatStorage", "F32", 4},
    {"DoubleStorage", "F64", 8},
    {"BFloat16Storage", "BF16", 2},
    {"LongStorage", "I64", 8},
    {"IntStorage", "I32", 4},
    {"ShortStorage", "I16", 2},
    {"CharStorage", "I8", 1},
    {"ByteStorage", "U8", 1},
    {"BoolStorage", "BOOL", 1},
    {"ComplexFloatStorage", "C64", 8},
    {"ComplexDoubleStorage", "C128", 16},
    {"QInt8Storage", "I8", 1},
    {"QUInt8Storage", "U8", 1},
    {"QInt32Storage", "I32", 4},
    {"UntypedStorage", "U8", 1},
}};

const StorageType* storageType(std::string_view global) {
    for (const std::string_view module : {"torch.", "torch.cuda.", "torch.storage."}) {
        if (!global.starts_with(module)) continue;
        const std::string_view name = global.substr(module.size());
        for (const StorageType& type : kStorageTypes) {
            if (type.name == name) return &type;
        }
    }
    return nullptr;
}

// The globals PyTorch's weights_only loader admits (torch/_weights_only_unpickler.py,
// _get_allowed_globals, as of 2.9; 1.13 admitted a subset), beside its tensor, storage and
// dtype classes (matched by their form below), and those old checkpoints carry that loaders
// take.
constexpr std::array<std::string_view, 29> kAllowedGlobals = {
    "collections.OrderedDict",
    "collections.Counter",
    "torch.nn.parameter.Parameter",
    "torch.serialization._get_layout",
    "torch.Size",
    "torch.Tensor",
    "torch.device",
    "_codecs.encode",  // protocol 2's bytes
    "builtins.bytearray",
    "builtins.set",
    "builtins.complex",
    "torch._utils._rebuild_parameter",
    "torch._utils._rebuild_parameter_with_state",
    "torch._utils._rebuild_qtensor",
    "torch._utils._rebuild_tensor",
    "torch._utils._rebuild_tensor_v2",
    "torch._utils._rebuild_tensor_v3",
    "torch._utils._rebuild_sparse_tensor",
    "torch._utils._rebuild_meta_tensor_no_storage",
    "torch._utils._rebuild_sparse_csr_tensor",
    "torch._utils._rebuild_wrapper_subclass",
    "torch._utils._rebuild_device_tensor_from_numpy",
    "torch._utils._rebuild_device_tensor_from_cpu_tensor",
    "torch._tensor._rebuild_from_type_v2",
    "torch.storage.TypedStorage",
    "torch.storage.UntypedStorage",
    // Lightning's checkpoint callback, in Stable Diffusion 1.x checkpoints; numpy scalars in
    // training state.
    "pytorch_lightning.callbacks.model_checkpoint.ModelCheckpoint",
    "numpy.core.multiarray.scalar",
    "numpy.dtype",
};

// The dtypes torch names as torch.NAME, by safetensors' names where a tensor may be of one,
// and their widths: the element types of the tensors _rebuild_tensor_v3 rebuilds (torch 2.1
// and later write those of the newer dtypes so, over an untyped storage). The quantised
// dtypes and schemes are admitted but hold no tensor of their own here.
struct DtypeType {
    std::string_view name;
    StorageType type;
};
constexpr std::array<DtypeType, 24> kDtypes = {{
    {"float16", {"", "F16", 2}},
    {"float32", {"", "F32", 4}},
    {"float64", {"", "F64", 8}},
    {"bfloat16", {"", "BF16", 2}},
    {"complex32", {"", "C32", 4}},
    {"complex64", {"", "C64", 8}},
    {"complex128", {"", "C128", 16}},
    {"int8", {"", "I8", 1}},
    {"int16", {"", "I16", 2}},
    {"int32", {"", "I32", 4}},
    {"int64", {"", "I64", 8}},
    {"uint8", {"", "U8", 1}},
    {"uint16", {"", "U16", 2}},
    {"uint32", {"", "U32", 4}},
    {"uint64", {"", "U64", 8}},
    {"bool", {"", "BOOL", 1}},
    {"float8_e4m3fn", {"", "F8_E4M3", 1}},
    {"float8_e5m2", {"", "F8_E5M2", 1}},
    {"float8_e4m3fnuz", {"", "F8_E4M3FNUZ", 1}},
    {"float8_e5m2fnuz", {"", "F8_E5M2FNUZ", 1}},
    {"float8_e8m0fnu", {"", "F8_E8M0", 1}},
    // Two FP4 values a byte, a byte an element, as packed FP4 is kept in U8 elsewhere.
    {"float4_e2m1fn_x2", {"", "U8", 1}},
    {"bits8", {"", "U8", 1}},
    {"bits16", {"", "U16", 2}},
}};
constexpr std::array<std::string_view, 22> kOtherDtypes = {
    "quint8", "qint8", "qint32", "quint4x2", "quint2x4", "bits1x8", "bits2x4", "bits4x2",
    "uint1",  "uint2", "uint3",  "uint4",    "uint5",    "uint6",   "uint7",   "int1",
    "int2",   "int3",  "int4",   "int5",     "int6",     "int7",
};
constexpr std::array<std::string_view, 5> kQuantisation = {
    "per_tensor_affine",
    "per_tensor_symmetric",
    "per_channel_affine",
    "per_channel_symmetric",
    "per_channel_affine_float_qparams",
};

const StorageType* dtypeType(std::string_view global) {
    if (!global.starts_with("torch.")) return nullptr;
    const std::string_view name = global.substr(6);
    for (const DtypeType& d : kDtypes) {
        if (d.name == name) return &d.type;
    }
    return nullptr;
}

// The tensor classes: torch.FloatTensor, torch.cuda.HalfTensor, torch.sparse.LongTensor, ...
constexpr std::array<std::string_view, 10> kTensorClasses = {
    "BFloat16", "Bool", "Byte", "Char", "Double", "Float", "Half", "Int", "Long", "Short",
};

bool tensorClass(std::string_view global) {
    for (const std::string_view module :
         {"torch.", "torch.cuda.", "torch.sparse.", "torch.cuda.sparse."}) {
        if (!global.starts_with(module)) continue;
        std::string_view name = global.substr(module.size());
        if (!name.ends_with("Tensor")) continue;
        name.remove_suffix(6);
        if (std::find(kTensorClasses.begin(), kTensorClasses.end(), name) != kTensorClasses.end()) {
            return true;
        }
    }
    return false;
}

bool storageClass(std::string_view global) {
    const StorageType* type = storageType(global);
    if (!type) return false;
    // torch.storage holds only the two generic classes; the typed ones live in torch and
    // torch.cuda.
    return !global.starts_with("torch.storage.") || type->name == "UntypedStorage";
}

// ---- the tensors of a pickle ------------------------------------------------------------------

struct FoundTensor {
    std::string name;
    std::vector<std::int64_t> shape;
    std::vector<std::int64_t> stride;
    const StorageType* type = nullptr;
    std::string key;
    std::int64_t offset = 0;  // in elements
    std::int64_t storageNumel = -1;
};

class Objects {
  public:
    explicit Objects(const Pickle& p) : p_(p) {}

    // The pairs of a dict, or of a call's result that items were set on (an OrderedDict).
    const std::vector<NodeId>* pairs(NodeId id) const {
        const pickle::Node& node = p_[id];
        if (node.kind == Kind::dict) return &node.items;
        if (node.kind == Kind::call && global(node.callee) == "collections.OrderedDict") {
            return &node.items;
        }
        return nullptr;
    }
    std::string_view global(NodeId id) const {
        const pickle::Node& node = p_[id];
        return node.kind == Kind::global ? p_.text(node) : std::string_view();
    }
    std::optional<std::string> key(NodeId id) const {
        const pickle::Node& node = p_[id];
        if (node.kind == Kind::text) return std::string(p_.text(node));
        if (node.kind == Kind::integer) return std::to_string(node.number);
        return std::nullopt;
    }
    bool integers(NodeId id, std::vector<std::int64_t>& out) const {
        // torch.Size((...)) or a plain tuple.
        const pickle::Node& node = p_[id];
        if (node.kind == Kind::call && global(node.callee) == "torch.Size") {
            const auto* args = p_.sequence(node.args);
            if (!args || args->size() != 1) return false;
            return integers(args->front(), out);
        }
        const auto* items = p_.sequence(id);
        if (!items) return false;
        out.clear();
        for (const NodeId item : *items) {
            std::int64_t value = 0;
            if (!p_.integer(item, value)) return false;
            out.push_back(value);
        }
        return true;
    }

    // The tensor a call rebuilds, where it is one.
    std::optional<FoundTensor> tensor(NodeId id) const {
        NodeId callee = 0;
        NodeId args = 0;
        if (p_[id].kind != Kind::call) return std::nullopt;
        callee = p_[id].callee;
        args = p_[id].args;
        // Parameters and subclasses wrap the rebuild a few calls deep.
        for (int hops = 0; hops < 8; ++hops) {
            const std::string_view name = global(callee);
            const auto* list = p_.sequence(args);
            if (!list) return std::nullopt;
            if (name == "torch._utils._rebuild_parameter" ||
                name == "torch._utils._rebuild_parameter_with_state") {
                if (list->empty() || p_[list->front()].kind != Kind::call) return std::nullopt;
                callee = p_[list->front()].callee;
                args = p_[list->front()].args;
                continue;
            }
            if (name == "torch._tensor._rebuild_from_type_v2") {
                if (list->size() < 3) return std::nullopt;
                callee = (*list)[0];
                args = (*list)[2];
                continue;
            }
            if (name == "torch._utils._rebuild_tensor_v2" ||
                name == "torch._utils._rebuild_tensor") {
                return rebuild(*list);
            }
            // (storage, offset, size, stride, requires_grad, hooks, dtype, metadata): the
            // storage untyped, the elements of the dtype.
            if (name == "torch._utils._rebuild_tensor_v3") {
                if (list->size() < 7) return std::nullopt;
                const StorageType* type = dtypeType(global((*list)[6]));
                auto found = type ? rebuild(*list) : std::nullopt;
                if (found) found->type = type;
                return found;
            }
            return std::nullopt;
        }
        return std::nullopt;
    }

  private:
    std::optional<FoundTensor> rebuild(const std::vector<NodeId>& args) const {
        if (args.size() < 4 || p_[args[0]].kind != Kind::persistent) return std::nullopt;
        FoundTensor found;
        if (!p_.integer(args[1], found.offset) || !integers(args[2], found.shape) ||
            !integers(args[3], found.stride) || found.stride.size() != found.shape.size()) {
            return std::nullopt;
        }
        const auto* id = p_.sequence(p_[args[0]].args);
        if (!id || id->size() < 5) return std::nullopt;
        const auto tag = key((*id)[0]);
        const auto storageKey = key((*id)[2]);
        found.type = storageType(global((*id)[1]));
        if (!tag || *tag != "storage" || !storageKey || !found.type ||
            !p_.integer((*id)[4], found.storageNumel)) {
            return std::nullopt;
        }
        found.key = *storageKey;
        return found;
    }

    const Pickle& p_;
};

// The wrappers loaders take the weights out of, in the order they look for them.
constexpr std::array<std::string_view, 5> kWrappers = {"state_dict", "params_ema", "params",
                                                       "model", "module"};
constexpr std::size_t kMaxNameDepth = 64;

std::string joined(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// Tensors by their key paths from the object, under the wrappers unwrapped; the numbers and
// strings of the levels unwrapped become metadata, as "pickle.<key>" ("pickle.global_step").
void findTensors(const Pickle& p, NodeId root, std::vector<FoundTensor>& out, Metadata& metadata) {
    const Objects objects(p);
    NodeId at = root;
    for (int level = 0; level < 8; ++level) {
        const auto* pairs = objects.pairs(at);
        if (!pairs) break;
        NodeId inner = 0;
        for (std::size_t i = 0; i + 1 < pairs->size(); i += 2) {
            const pickle::Node& value = p[(*pairs)[i + 1]];
            const auto key = objects.key((*pairs)[i]);
            if (!key) continue;
            // Under "pickle.": a safetensors header's keys never meet them.
            if (value.kind == Kind::integer || value.kind == Kind::boolean) {
                metadata.emplace("pickle." + *key, Value::string(std::to_string(value.number)));
            } else if (value.kind == Kind::text) {
                metadata.emplace("pickle." + *key, Value::string(std::string(p.text(value))));
            }
        }
        for (const std::string_view wrapper : kWrappers) {
            for (std::size_t i = 0; i + 1 < pairs->size() && inner == 0; i += 2) {
                const auto key = objects.key((*pairs)[i]);
                if (key && *key == wrapper && objects.pairs((*pairs)[i + 1])) {
                    inner = (*pairs)[i + 1];
                }
            }
            if (inner != 0) break;
        }
        if (inner == 0) break;
        at = inner;
    }
    // Depth first with a stack of our own: the input's nesting never reaches the call stack.
    struct Step {
        NodeId id;
        std::string path;
        std::size_t depth;
    };
    std::vector<Step> steps{{at, {}, 0}};
    std::size_t budget = p.nodes.size() * 2 + 16;  // shared nodes may be named twice, cycles not
    while (!steps.empty() && budget-- > 0) {
        Step step = std::move(steps.back());
        steps.pop_back();
        if (auto tensor = objects.tensor(step.id)) {
            tensor->name = std::move(step.path);
            out.push_back(std::move(*tensor));
            continue;
        }
        if (step.depth >= kMaxNameDepth) continue;
        if (const auto* pairs = objects.pairs(step.id)) {
            for (std::size_t i = pairs->size() / 2; i-- > 0;) {
                const auto key = objects.key((*pairs)[2 * i]);
                if (key)
                    steps.push_back({(*pairs)[2 * i + 1], joined(step.path, *key), step.depth + 1});
            }
        } else if (const auto* items = p.sequence(step.id)) {
            for (std::size_t i = items->size(); i-- > 0;) {
                steps.push_back(
                    {(*items)[i], joined(step.path, std::to_string(i)), step.depth + 1});
            }
        }
    }
}

// Every global of the pickle, once each, where it is first met from the object: its key path,
// or, for one the object does not reach, the byte it was named at.
void collectGlobals(const Pickle& p, std::string_view pickleName, std::vector<PickleGlobal>& out) {
    const Objects objects(p);
    std::vector<std::string> where(p.nodes.size());
    std::vector<bool> seen(p.nodes.size(), false);
    if (p.fault == pickle::Fault::none) {
        std::vector<std::pair<NodeId, std::string>> steps{{p.root, {}}};
        while (!steps.empty()) {
            auto [id, path] = std::move(steps.back());
            steps.pop_back();
            if (seen[id]) continue;
            seen[id] = true;
            const pickle::Node& node = p[id];
            if (node.kind == Kind::global) {
                where[id] = path.empty() ? std::string("the object") : path;
                continue;
            }
            // Pushed last to first, so that they are met in the order the object holds them:
            // a call's callee, its arguments and state, then what was set on its result.
            const auto pairs = objects.pairs(id);
            for (std::size_t i = node.items.size(); i-- > 0;) {
                std::string childPath = path;
                if (pairs && i % 2 == 1) {
                    if (const auto key = objects.key(node.items[i - 1])) {
                        childPath = joined(path, *key);
                    }
                }
                steps.emplace_back(node.items[i], std::move(childPath));
            }
            if (node.kind == Kind::call || node.kind == Kind::persistent) {
                for (const NodeId child : {node.state, node.args, node.callee}) {
                    if (child != 0) steps.emplace_back(child, path);
                }
            }
        }
    }
    for (std::size_t id = 0; id < p.nodes.size(); ++id) {
        const pickle::Node& node = p.nodes[id];
        if (node.kind != Kind::global) continue;
        const std::string name(p.text(node));
        if (std::any_of(out.begin(), out.end(),
                        [&](const PickleGlobal& g) { return g.name == name; })) {
            continue;
        }
        std::string at = !where[id].empty()
                             ? std::move(where[id])
                             : std::string(pickleName) + " byte " + std::to_string(node.number);
        out.push_back({name, std::move(at), allowedGlobal(name)});
    }
}

// ---- reading the pickles --------------------------------------------------------------------

// A pickle from `offset` whose length is not known: read in growing pieces until its STOP.
Pickle pickleAt(io::Source& source, std::uint64_t offset, std::uint64_t available,
                std::string& bytes) {
    std::uint64_t piece = std::uint64_t{1} << 16;
    while (true) {
        const std::uint64_t want = std::min({piece, available, kMaxHeaderBytes});
        bytes.assign(want, '\0');
        bytes.resize(source.read(offset, bytes));
        Pickle p = pickle::interpret(bytes);
        if (p.fault != pickle::Fault::cut || bytes.size() < want || want == available ||
            want == kMaxHeaderBytes) {
            if (p.fault == pickle::Fault::cut && want == kMaxHeaderBytes && want < available) {
                p.fault = pickle::Fault::limit;
                p.limitName = "pickle bytes";
                p.limitValue = kMaxHeaderBytes;
            }
            return p;
        }
        piece *= 8;
    }
}

bool faulted(const Pickle& p, std::uint64_t base, CheckpointRead& read) {
    switch (p.fault) {
        case pickle::Fault::none:
            return false;
        case pickle::Fault::cut:
            read.fault = CheckpointRead::Fault::cut;
            read.at = base + p.faultAt;
            return true;
        case pickle::Fault::bad:
            read.fault = CheckpointRead::Fault::bad;
            read.at = base + p.faultAt;
            return true;
        case pickle::Fault::limit:
            read.fault = CheckpointRead::Fault::limit;
            read.what = std::string(p.limitName);
            read.limitValue = p.limitValue;
            read.at = base + p.faultAt;
            return true;
    }
    return true;
}

// The bytes a tensor takes in its storage, from its first element to its last.
std::uint64_t tensorSpan(const FoundTensor& t) {
    std::uint64_t last = 0;
    for (std::size_t i = 0; i < t.shape.size(); ++i) {
        if (t.shape[i] <= 0) return 0;
        if (t.stride[i] < 0) return kMaxUint64;
        last = saturatingAdd(last, saturatingMultiply(static_cast<std::uint64_t>(t.shape[i] - 1),
                                                      static_cast<std::uint64_t>(t.stride[i])));
    }
    return saturatingMultiply(saturatingAdd(last, 1), t.type->width);
}

// Where a storage's bytes are, and how many there are of them in the file.
struct StoragePlace {
    std::uint64_t begin = 0;
    std::uint64_t bytes = 0;
};

void addTensors(const std::vector<FoundTensor>& tensors,
                const std::map<std::string, StoragePlace>& places, std::uint64_t fileBytes,
                Header& header, CheckpointRead& read, bool placed = true) {
    std::uint64_t firstData = kMaxUint64;
    for (const FoundTensor& t : tensors) {
        const std::uint64_t span = tensorSpan(t);
        if (!placed) {
            header.add(t.name, t.shape, t.type->dtype, 0, 0, 0);
            continue;
        }
        const auto place = places.find(t.key);
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
        if (place != places.end()) {
            begin = saturatingAdd(
                place->second.begin,
                saturatingMultiply(static_cast<std::uint64_t>(std::max<std::int64_t>(t.offset, 0)),
                                   t.type->width));
            end = saturatingAdd(begin, span);
            // A storage shorter than its tensor: the tensor runs on past what the file holds.
            const std::uint64_t storageEnd =
                saturatingAdd(place->second.begin, place->second.bytes);
            if (end > storageEnd) {
                read.storagesWhole = false;
                end = saturatingAdd(fileBytes, end - storageEnd);
                begin = fileBytes;
            }
            firstData = std::min(firstData, place->second.begin);
        } else {
            // A storage the file ends before.
            read.storagesWhole = false;
            begin = fileBytes;
            end = saturatingAdd(fileBytes, span);
        }
        header.add(t.name, t.shape, t.type->dtype, 0, begin, end);
    }
    header.dataStart = firstData == kMaxUint64 ? 0 : firstData;
}

bool readZip(io::Source& source, std::uint64_t fileBytes, Header& header, CheckpointRead& read) {
    read.layout = CheckpointRead::Layout::zip;
    ZipArchive zip(source);
    if (zip.state() == ZipArchive::State::bad) {
        read.fault = CheckpointRead::Fault::no_pickle;
        return false;
    }
    const ZipEntry* data = nullptr;
    for (const ZipEntry& entry : zip.entries()) {
        const std::size_t slash = entry.name.find('/');
        if (slash != std::string::npos && entry.name.substr(slash) == "/data.pkl") {
            data = &entry;
            break;
        }
    }
    if (!data) {
        if (zip.state() == ZipArchive::State::cut) {
            read.fault = CheckpointRead::Fault::cut;
            read.at = zip.readUpTo();
        } else {
            read.fault = CheckpointRead::Fault::no_pickle;
        }
        return false;
    }
    if (data->size > kMaxHeaderBytes) {
        read.fault = CheckpointRead::Fault::too_large;
        read.limitValue = kMaxHeaderBytes;
        return false;
    }
    const std::string prefix = data->name.substr(0, data->name.size() - 8);
    auto bytes = zip.read(*data, kMaxHeaderBytes);
    if (!bytes) {
        read.fault = CheckpointRead::Fault::no_pickle;
        return false;
    }
    const Pickle p = pickle::interpret(*bytes);
    collectGlobals(p, "data.pkl", read.globals);
    if (faulted(p, 0, read)) return false;
    read.whole = true;
    std::vector<FoundTensor> tensors;
    findTensors(p, p.root, tensors, header.metadata);
    std::map<std::string, StoragePlace> places;
    for (const FoundTensor& t : tensors) {
        if (places.contains(t.key)) continue;
        const ZipEntry* entry = zip.find(prefix + "data/" + t.key);
        if (!entry) {
            if (zip.state() == ZipArchive::State::whole) {
                read.fault = CheckpointRead::Fault::no_storage;
                read.what = t.key;
                return false;
            }
            continue;  // after where the file was cut
        }
        // A whole archive's directory places every entry inside the file: its bytes are placed
        // after the local header's fixed part and name, without reading that header for its
        // extra field (torch pads it to align the data), which would cost a read, or over HTTP
        // a request, per storage. A cut archive's local headers were read already.
        std::optional<std::uint64_t> offset =
            saturatingAdd(entry->headerOffset, 30 + entry->name.size());
        if (zip.state() != ZipArchive::State::whole) offset = zip.dataOffset(*entry);
        if (!offset) continue;
        places[t.key] = {*offset, entry->size};
    }
    addTensors(tensors, places, fileBytes, header, read);
    return true;
}

// The legacy format's magic number, as its first pickle holds it.
constexpr std::string_view kLegacyMagic = "\x6c\xfc\x9c\x46\xf9\x20\x6a\xa8\x50\x19";

bool readPickles(io::Source& source, std::uint64_t fileBytes, Header& header,
                 CheckpointRead& read) {
    std::string bytes;
    Pickle first = pickleAt(source, 0, fileBytes, bytes);
    collectGlobals(first, "pickle", read.globals);
    if (faulted(first, 0, read)) return false;
    const auto& magic = first[first.root];
    const bool legacy = magic.kind == Kind::big_integer && first.text(magic) == kLegacyMagic;
    if (!legacy) {
        read.layout = CheckpointRead::Layout::bare;
        read.whole = true;
        std::vector<FoundTensor> tensors;
        findTensors(first, first.root, tensors, header.metadata);
        // A bare pickle keeps no storages of its own: its tensors' bytes are nowhere here.
        addTensors(tensors, {}, fileBytes, header, read, /*placed=*/false);
        return true;
    }
    read.layout = CheckpointRead::Layout::legacy;
    std::uint64_t at = first.end;
    // The protocol version and the sys-info, then the object, then the storage keys.
    Pickle object;
    for (int i = 0; i < 4; ++i) {
        Pickle p = pickleAt(source, at, fileBytes > at ? fileBytes - at : 0, bytes);
        collectGlobals(p, i == 2 ? "the object pickle" : "a legacy pickle", read.globals);
        if (faulted(p, at, read)) return false;
        at += p.end;
        if (i == 2) object = std::move(p);
        if (i == 3) {
            read.whole = true;
            std::vector<FoundTensor> tensors;
            findTensors(object, object.root, tensors, header.metadata);
            std::map<std::string, const StorageType*> types;
            for (const FoundTensor& t : tensors) types.emplace(t.key, t.type);
            std::map<std::string, StoragePlace> places;
            const auto* keys = p.sequence(p.root);
            for (std::size_t k = 0; keys && k < keys->size(); ++k) {
                const auto& keyNode = p[(*keys)[k]];
                if (keyNode.kind != Kind::text) break;
                const std::string key(p.text(keyNode));
                const auto type = types.find(key);
                std::array<char, 8> count{};
                if (source.read(at, count) != count.size()) break;
                const std::uint64_t numel = loadLe<8>(count.data());
                const unsigned width = type != types.end() ? type->second->width : 1;
                const std::uint64_t stored = saturatingMultiply(numel, width);
                const std::uint64_t begin = at + 8;
                const std::uint64_t inFile = fileBytes > begin ? fileBytes - begin : 0;
                places[key] = {begin, std::min(stored, inFile)};
                at = saturatingAdd(begin, stored);
            }
            addTensors(tensors, places, fileBytes, header, read);
        }
    }
    return true;
}

}  // namespace

bool allowedGlobal(std::string_view name) {
    if (std::find(kAllowedGlobals.begin(), kAllowedGlobals.end(), name) != kAllowedGlobals.end()) {
        return true;
    }
    if (name.starts_with("torch.")) {
        const std::string_view rest = name.substr(6);
        const auto listed = [rest](const auto& list) {
            return std::find(list.begin(), list.end(), rest) != list.end();
        };
        if (dtypeType(name) || listed(kOtherDtypes) || listed(kQuantisation)) return true;
    }
    return tensorClass(name) || storageClass(name);
}

bool readCheckpoint(io::Source& source, Header& header, CheckpointRead& read) {
    header.format = Format::pytorch;
    const std::uint64_t fileBytes = source.size().value_or(kMaxUint64);
    std::array<char, 4> head{};
    const std::size_t got = source.read(0, head);
    const bool zip =
        got == 4 && std::string_view(head.data(), 4) == std::string_view("PK\x03\x04", 4);
    const bool ok = zip ? readZip(source, fileBytes, header, read)
                        : readPickles(source, fileBytes, header, read);
    header.tensorInfosWhole = read.whole;
    header.walked = ok;
    if (!header.settle(Header::Repeats::firstCounts)) return false;
    return ok;
}

}  // namespace whichmodel::formats
