// A model file's header, as every reader fills it and every layer above reads it: the format,
// each tensor's name, shape (outermost first, as the framework defines the tensor: a GGUF
// file's dimensions, stored innermost first, are turned round by its reader), element type and
// where its bytes lie; the metadata, each value with the type the format gives it; where the
// tensor data begins, and what the header says of its own size.
#pragma once

#include <whichmodel/format.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace whichmodel::formats {

// The type of a metadata value: GGUF's value types, in GGUF's numbering. A safetensors
// header's metadata values are all strings.
enum class ValueType : std::uint8_t {
    u8,
    i8,
    u16,
    i16,
    u32,
    i32,
    f32,
    boolean,
    string,
    array,
    u64,
    i64,
    f64,
};

// One metadata value. Numbers keep their bits; an array keeps its element type and length,
// not its elements (a GGUF vocabulary is hundreds of thousands of strings nothing reads).
class Value {
  public:
    static Value string(std::string text) { return Value(ValueType::string, std::move(text)); }
    // A number of the given type from its bits, as the file stores them (the low bytes of
    // `bits` that the type takes).
    static Value number(ValueType type, std::uint64_t bits);
    static Value array(ValueType element, std::uint64_t count);

    ValueType type() const { return type_; }
    bool isString() const { return type_ == ValueType::string; }
    // The text of a string; empty for any other value.
    const std::string& text() const;
    std::string&& takeText() && { return std::move(bytes_); }
    // An integer type's value (bool as 0 or 1); nullopt for any other value, and for a u64
    // beyond the signed range.
    std::optional<std::int64_t> integer() const;
    // f32 and f64; nullopt for any other value.
    std::optional<double> real() const;
    // The bits of a number, as number() took them.
    std::uint64_t bits() const;
    // An array's element type and length.
    ValueType elementType() const { return element_; }
    std::uint64_t count() const { return bits(); }

    bool operator==(const Value&) const = default;

  private:
    Value(ValueType type, std::string bytes) : bytes_(std::move(bytes)), type_(type) {}

    // A string's text; a number's bits or an array's length, little-endian, in eight bytes.
    std::string bytes_;
    ValueType type_;
    ValueType element_ = ValueType::u8;
};

// The metadata by key, in byte-wise order of the keys.
using Metadata = std::map<std::string, Value, std::less<>>;

// The value as text, as the detector's record shows its metadata and the rules read it:
// strings as they are, the 8- and 32-bit integers in decimal, f32 as printf's "%f" prints it;
// nullopt for the types left out (the other numbers, arrays).
std::optional<std::string> textOf(const Value& value);
std::optional<std::string> textOf(Value&& value);

// One tensor of a header, viewing the header's own storage.
struct Tensor {
    std::string_view name;
    std::span<const std::int64_t> shape;  // outermost first
    // The element type as the format names it: a safetensors dtype ("BF16", "F8_E4M3") or a
    // ggml type ("Q4_K"). Empty when the header gives none.
    std::string_view type;
    std::uint32_t ggmlType = 0;  // GGUF only
    // Where the tensor's bytes lie in the file, [begin, end), absolute offsets; both 0 when
    // the header does not say.
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    // The header gives the tensor's type and extent: false only for a GGUF tensor info cut
    // short, whose shape alone was read.
    bool hasData = true;

    std::uint64_t bytes() const { return end > begin ? end - begin : 0; }
};

class Header {
  public:
    Format format = Format::unknown;
    Metadata metadata;
    // Where the tensor data begins: for safetensors known from the length field alone, even
    // when the JSON after it cannot be read; for GGUF once every tensor info was read.
    std::uint64_t dataStart = 0;
    // Every tensor info the header counts was read whole (for safetensors, the JSON was read).
    bool tensorInfosWhole = false;
    // The header runs past the 100 MiB the readers read.
    bool tooLarge = false;
    // The reader came to the end of what it reads without a fault: for GGUF, also when no
    // tensor info was there to read.
    bool walked = false;
    // What the header says of itself: the safetensors JSON's length, GGUF's version and its
    // counts of tensor infos and key/value pairs.
    std::uint64_t jsonLength = 0;
    std::uint32_t ggufVersion = 0;
    std::uint64_t countedTensors = 0;
    std::uint64_t countedPairs = 0;

    // The tensors, in byte-wise order of their names, each name once.
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    Tensor operator[](std::size_t i) const;

    class Iterator {
      public:
        using value_type = Tensor;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Iterator(const Header* header, std::size_t at) : header_(header), at_(at) {}
        Tensor operator*() const { return (*header_)[at_]; }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++at_;
            return before;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }
        std::size_t index() const { return at_; }

      private:
        const Header* header_ = nullptr;
        std::size_t at_ = 0;
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, entries_.size()}; }

    // The name and shape of tensor i, without making the whole view.
    std::string_view name(std::size_t i) const {
        return textAt(entries_[i].nameAt, entries_[i].nameSize);
    }
    std::span<const std::int64_t> shape(std::size_t i) const {
        return std::span(dimensions_.data() + entries_[i].shapeAt, entries_[i].rank);
    }

    // The index of the first tensor whose name is not less than `name`; size() for none.
    std::size_t lowerBound(std::string_view name) const;
    bool contains(std::string_view name) const;

    // The value of a metadata key, or nullptr.
    const Value* value(std::string_view key) const;
    // The text of a metadata key whose value is a string, or nullptr.
    const std::string* text(std::string_view key) const;
    // The text of a metadata key's value as textOf() gives it; nullopt when the key is absent.
    std::optional<std::string> metadataText(std::string_view key) const;

    // ---- For the readers ----------------------------------------------------------------

    // Room for this many more tensors, names and dimensions, where a reader knows them.
    void reserve(std::size_t tensors, std::size_t textBytes, std::size_t dimensions);
    // Room for a shape of `rank` dimensions more, at least; where it grows the room, to twice
    // what it was or to what the shape needs, whichever is more, so that one long shape is not
    // held three times over.
    void roomForShape(std::size_t rank);
    // Adds a tensor: its name and type are copied, its shape given outermost first.
    void add(std::string_view name, std::span<const std::int64_t> shape, std::string_view type,
             std::uint32_t ggmlType, std::uint64_t begin, std::uint64_t end, bool hasData = true);
    // A GGUF tensor: its shape given innermost first (as GGUF stores it), its type ggml's; a
    // cut info (hasData false) has no type.
    void addGgml(std::string_view name, std::span<const std::int64_t> shape, std::uint32_t ggmlType,
                 std::uint64_t begin, std::uint64_t end, bool hasData);
    // How a reader marks the tensors it added, for settle().
    enum class Mark : std::uint8_t {
        kept,       // the tensor, as added
        bad,        // the name's value could not be read: it and every name after it are out
        forgotten,  // the name's last value is no tensor: the name is out
    };
    // Marks the tensor added last.
    void markLast(Mark mark);

    // Puts the tensors added in name order. `Repeats::refuse`: false when a name was added
    // twice (the tensors are then left in no order to rely on). `Repeats::lastCounts`: of a name
    // added more than once, the one added last stays. `Repeats::marked`: of each name the one added
    // last decides by its mark, and the names from the first bad one on are out; false when there
    // was a bad one. `Repeats::firstCounts`: the one added first stays.
    enum class Repeats : std::uint8_t { refuse, lastCounts, firstCounts, marked };
    bool settle(Repeats repeats);
    // From this many tensors on, settle() moves them in place rather than into a copy.
    static constexpr std::size_t kSettleInPlaceFrom = 1 << 16;

    // Sets the extents of the tensors added so far from offsets into the data section: each
    // tensor's begin holds its offset and its end its size until then. Where a sum would pass
    // the end of the 64-bit range, the extent stops there.
    void placeData(std::uint64_t start);

    // Drops every tensor (the metadata stays).
    void clearTensors();

    // Adds the tensors of another header, their extents moved on by `offset` (another shard's
    // data, placed after the files before it). Settle afterwards.
    void append(const Header& other, std::uint64_t offset);

  private:
    // Places in text_ and dimensions_: a header is read up to 100 MiB, so 32 bits hold them
    // (a model of many shards, merged, is bounded by keep()).
    // 40 bytes: a header of millions of tiny tensors holds one per tensor.
    struct Entry {
        std::uint32_t nameAt;
        std::uint32_t nameSize;
        std::uint32_t shapeAt;
        // Where the type's text is in text_; for a type ggml names, the ggml type itself.
        std::uint32_t typeAt;
        std::uint32_t typeSize;
        std::uint32_t rank : 28;
        std::uint32_t markBits : 2;
        std::uint32_t hasData : 1;
        std::uint32_t ggmlNamed : 1;  // the type is ggml's name for typeAt, not kept in text_
        std::uint64_t begin;
        std::uint64_t end;

        Mark mark() const { return static_cast<Mark>(markBits); }
        void setMark(Mark mark) { markBits = static_cast<std::uint32_t>(mark) & 3; }
    };
    static constexpr std::size_t kMostRank = (std::size_t{1} << 28) - 1;

    // Bytes put end to end, viewed by place (never by pointer, so a header may move or be
    // copied): names and types.
    class Text {
      public:
        Text() = default;
        Text(const Text& other) { *this = other; }
        Text& operator=(const Text& other);
        Text(Text&&) noexcept = default;
        Text& operator=(Text&&) noexcept = default;

        std::size_t size() const { return size_; }
        const char* data() const { return data_.get(); }
        void reserve(std::size_t capacity);
        // Where the text now lies.
        std::uint32_t append(std::string_view text) {
            if (text.size() > capacity_ - size_) grow(text.size());
            if (!text.empty()) std::memcpy(data_.get() + size_, text.data(), text.size());
            const auto at = static_cast<std::uint32_t>(size_);
            size_ += text.size();
            return at;
        }
        void clear() { size_ = 0; }

      private:
        void grow(std::size_t more);

        std::unique_ptr<char[]> data_;
        std::size_t size_ = 0;
        std::size_t capacity_ = 0;
    };

    std::string_view textAt(std::uint32_t at, std::size_t size) const {
        return std::string_view(text_.data() + at, size);
    }
    // A tensor's entry with its name and shape kept; the shape turned round where `reversed`.
    Entry& newEntry(std::string_view name, std::span<const std::int64_t> shape,
                    std::uint32_t ggmlType, std::uint64_t begin, std::uint64_t end, bool hasData,
                    bool reversed);

    std::vector<Entry> entries_;
    Text text_;
    std::vector<std::int64_t> dimensions_;
};

// Inline: the readers add a tensor for every few dozen bytes of a header.

inline Header::Entry& Header::newEntry(std::string_view name, std::span<const std::int64_t> shape,
                                       std::uint32_t ggmlType, std::uint64_t begin,
                                       std::uint64_t end, bool hasData, bool reversed) {
    if (shape.size() > kMostRank ||
        shape.size() > std::numeric_limits<std::uint32_t>::max() - dimensions_.size()) {
        throw std::bad_alloc();
    }
    const auto nameAt = text_.append(name);
    const auto shapeAt = static_cast<std::uint32_t>(dimensions_.size());
    // One at a time: shapes are a few dimensions, and a call to copy them costs more.
    if (reversed) {
        for (std::size_t i = shape.size(); i-- > 0;) dimensions_.push_back(shape[i]);
    } else {
        for (const std::int64_t dimension : shape) dimensions_.push_back(dimension);
    }
    // Half as much again when full, not twice: the entries are most of a large header.
    if (entries_.size() == entries_.capacity()) {
        entries_.reserve(entries_.capacity() + entries_.capacity() / 2 + 16);
    }
    return entries_.emplace_back(Entry{.nameAt = nameAt,
                                       .nameSize = static_cast<std::uint32_t>(name.size()),
                                       .shapeAt = shapeAt,
                                       .typeAt = ggmlType,
                                       .typeSize = 0,
                                       .rank = static_cast<std::uint32_t>(shape.size()),
                                       .markBits = static_cast<std::uint32_t>(Mark::kept),
                                       .hasData = hasData,
                                       .ggmlNamed = false,
                                       .begin = begin,
                                       .end = end});
}

inline void Header::add(std::string_view name, std::span<const std::int64_t> shape,
                        std::string_view type, std::uint32_t ggmlType, std::uint64_t begin,
                        std::uint64_t end, bool hasData) {
    Entry& entry = newEntry(name, shape, ggmlType, begin, end, hasData, /*reversed=*/false);
    entry.typeAt = text_.append(type);
    entry.typeSize = static_cast<std::uint32_t>(type.size());
}

inline void Header::addGgml(std::string_view name, std::span<const std::int64_t> shape,
                            std::uint32_t ggmlType, std::uint64_t begin, std::uint64_t end,
                            bool hasData) {
    Entry& entry = newEntry(name, shape, ggmlType, begin, end, hasData, /*reversed=*/true);
    entry.ggmlNamed = hasData;
}

}  // namespace whichmodel::formats
