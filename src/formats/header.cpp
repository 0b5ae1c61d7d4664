/*
 * Stores metadata values as bytes and a header's tensors as small entries that refer, by offset,
 * to one shared run of text and one of dimensions. Readers add entries in file order and may mark
 * the latest one; settle() then sorts them by name and leaves one entry per name. Name lookups are
 * binary searches, so they hold only after that step. Because entries keep offsets, sorting or
 * dropping them never touches the shared text or dimensions. Metadata lookups go through value(),
 * and textOf() decides which value types have a text form.
 */
#include "formats/header.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>

#include "base/bytes.h"
#include "formats/ggml_types.h"

namespace whichmodel::formats {

namespace {

// Peels off the low byte first, so 0x0102 becomes 02 01 followed by six zero bytes. Value::bits()
// reads the same eight bytes back.
std::string littleEndian(std::uint64_t bits) {
    std::string bytes(8, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
    return bytes;
}

// The value as "%f" prints it in the C locale, whatever locale the program has set: a '.' and
// six decimals, and "nan", "-nan", "inf" or "-inf" for the values that are not finite (spelt
// out here, as standard libraries differ on those).
std::string fixedNotation(float value) {
    // The sign of a NaN has to come from signbit, since every ordered comparison with a NaN is
    // false.
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char text[64];  // the longest, -FLT_MAX, takes 47 characters
    const auto [end, error] = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                            std::chars_format::fixed, 6);
    if (error != std::errc()) return {};
    // to_chars writes no terminating zero, so the string is built from the range it reports.
    return std::string(text, end);
}

}  // namespace

std::optional<std::string> textOf(Value&& value) {
    // Moves the string's buffer out, leaving the value without its text. In the call below,
    // `value` is a named object and so an lvalue, which selects the const overload rather than
    // this one again.
    if (value.isString()) return std::move(value).takeText();
    return textOf(value);
}

std::optional<std::string> textOf(const Value& value) {
    switch (value.type()) {
        case ValueType::string:
            return value.text();
        case ValueType::u8:
        case ValueType::i8:
        case ValueType::u32:
        case ValueType::i32:
            // integer() returns nullopt only for u64 and for types that are not integers, so the
            // dereference holds for these four.
            return std::to_string(*value.integer());
        case ValueType::f32:
            // real() widened the float to double without loss, so narrowing it again gives back
            // the same float.
            return fixedNotation(static_cast<float>(*value.real()));
        default:
            return std::nullopt;
    }
}

// All 64 bits are kept, whatever the type's width; integer() and real() mask off what the type
// does not use, while operator== compares all eight bytes.
Value Value::number(ValueType type, std::uint64_t bits) { return Value(type, littleEndian(bits)); }

// An array's length sits where a number's bits would, which is why count() can simply return
// bits().
Value Value::array(ValueType element, std::uint64_t count) {
    Value value(ValueType::array, littleEndian(count));
    value.element_ = element;
    return value;
}

const std::string& Value::text() const {
    // The function returns a reference, so the empty result needs an object that outlives the
    // call.
    static const std::string kNone;
    return isString() ? bytes_ : kNone;
}

// A string may hold fewer than the eight bytes loaded here, so it is answered with 0 before any
// read.
std::uint64_t Value::bits() const { return isString() ? 0 : loadLe<8>(bytes_.data()); }

std::optional<std::int64_t> Value::integer() const {
    const std::uint64_t b = bits();
    switch (type_) {
        case ValueType::u8:
            return static_cast<std::int64_t>(b & 0xFF);
        case ValueType::i8:
            // The cast to the narrow signed type restores the sign before widening: a low byte of
            // 0xFE gives -2, where the u8 case gives 254.
            return static_cast<std::int8_t>(b & 0xFF);
        case ValueType::u16:
            return static_cast<std::int64_t>(b & 0xFFFF);
        case ValueType::i16:
            return static_cast<std::int16_t>(b & 0xFFFF);
        case ValueType::u32:
            return static_cast<std::int64_t>(b & 0xFFFFFFFF);
        case ValueType::i32:
            return static_cast<std::int32_t>(b & 0xFFFFFFFF);
        case ValueType::boolean:
            return (b & 0xFF) != 0;
        case ValueType::u64:
            if (b > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return std::nullopt;
            }
            return static_cast<std::int64_t>(b);
        case ValueType::i64:
            return static_cast<std::int64_t>(b);
        default:
            return std::nullopt;
    }
}

std::optional<double> Value::real() const {
    if (type_ == ValueType::f32) {
        return std::bit_cast<float>(static_cast<std::uint32_t>(bits() & 0xFFFFFFFF));
    }
    if (type_ == ValueType::f64) return std::bit_cast<double>(bits());
    return std::nullopt;
}

// Builds the view on each call. Name and shape point into this header's storage, so a later add
// that reallocates it leaves earlier views dangling. A type ggml names comes from the ggml table
// instead of the stored text.
Tensor Header::operator[](std::size_t i) const {
    const Entry& e = entries_[i];
    Tensor tensor;
    tensor.name = textAt(e.nameAt, e.nameSize);
    tensor.shape = std::span(dimensions_.data() + e.shapeAt, e.rank);
    tensor.type = e.ggmlNamed ? ggmlType(e.typeAt).name : textAt(e.typeAt, e.typeSize);
    tensor.ggmlType = e.ggmlNamed ? e.typeAt : 0;
    tensor.begin = e.begin;
    tensor.end = e.end;
    tensor.hasData = e.hasData;
    return tensor;
}

// Needs the entries in byte-wise name order, as settle() leaves them.
std::size_t Header::lowerBound(std::string_view name) const {
    const auto at = std::lower_bound(
        entries_.begin(), entries_.end(), name,
        [&](const Entry& e, std::string_view key) { return textAt(e.nameAt, e.nameSize) < key; });
    return static_cast<std::size_t>(at - entries_.begin());
}

bool Header::contains(std::string_view name) const {
    const std::size_t at = lowerBound(name);
    // The bound check comes first because lowerBound() returns size() when every name is less.
    // `this->` is needed as the parameter hides the method name().
    return at < size() && this->name(at) == name;
}

const Value* Header::value(std::string_view key) const {
    const auto found = metadata.find(key);
    return found == metadata.end() ? nullptr : &found->second;
}

const std::string* Header::text(std::string_view key) const {
    const Value* found = value(key);
    return found && found->isString() ? &found->text() : nullptr;
}

std::optional<std::string> Header::metadataText(std::string_view key) const {
    const Value* found = value(key);
    return found ? textOf(*found) : std::nullopt;
}

Header::Text& Header::Text::operator=(const Text& other) {
    if (this == &other) return *this;
    // The copy's capacity is trimmed to the bytes in use. The new block is allocated before the
    // sizes change, so a failed allocation leaves the old text as it was.
    data_ = std::make_unique_for_overwrite<char[]>(other.size_);
    if (other.size_ > 0) std::memcpy(data_.get(), other.data_.get(), other.size_);
    size_ = capacity_ = other.size_;
    return *this;
}

void Header::Text::reserve(std::size_t capacity) {
    // grow() counts from size_, not from capacity_. The difference cannot wrap, since size_ never
    // exceeds capacity_.
    if (capacity > capacity_) grow(capacity - size_);
}

void Header::Text::grow(std::size_t more) {
    // Past 4 GiB of names the places no longer fit: a merged model of that many shards is out
    // of the memory a run gives one file.
    constexpr std::size_t kMost = std::numeric_limits<std::uint32_t>::max();
    // Compared by subtraction so that a huge `more` cannot wrap the sum past the check.
    if (more > kMost - size_) throw std::bad_alloc();
    // Doubling keeps repeated appends cheap: a full 256 bytes needing 10 more grows to 768. The
    // cap keeps every offset within 32 bits.
    const std::size_t capacity = std::min(kMost, std::max(size_ + more, 2 * capacity_ + 256));
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
}

void Header::reserve(std::size_t tensors, std::size_t textBytes, std::size_t dimensions) {
    entries_.reserve(entries_.size() + tensors);
    text_.reserve(text_.size() + textBytes);
    dimensions_.reserve(dimensions_.size() + dimensions);
}

void Header::roomForShape(std::size_t rank) {
    if (rank > dimensions_.capacity() - dimensions_.size()) {
        // With 90 of 100 places used, a rank of 20 grows the room to 200, and a rank of 500 to
        // 590.
        dimensions_.reserve(std::max(dimensions_.size() + rank, 2 * dimensions_.capacity()));
    }
}

// Needs at least one entry, and must come before the next add, which would become the last.
void Header::markLast(Mark mark) { entries_.back().setMark(mark); }

bool Header::settle(Repeats repeats) {
    const auto nameOf = [&](const Entry& e) { return textAt(e.nameAt, e.nameSize); };
    // Writers mostly list their tensors in name order: then one pass tells it, and with no name
    // twice there is nothing to settle.
    const bool inOrder =
        std::adjacent_find(entries_.begin(), entries_.end(), [&](const Entry& a, const Entry& b) {
            // An equal neighbour also counts as out of order, so passing this test proves both
            // order and uniqueness.
            return !(nameOf(a) < nameOf(b));
        }) == entries_.end();
    // Marks have to be looked at even when the names are already in order.
    if (inOrder && repeats != Repeats::marked) return true;
    // The places in name order: as they were added where they are in it, else sorted stably,
    // so that entries of one name keep the order they were added in.
    struct Key {
        const char* name;
        std::uint32_t size;
        std::uint32_t place;
    };
    std::vector<Key> keys;
    keys.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        keys.push_back({text_.data() + e.nameAt, e.nameSize, static_cast<std::uint32_t>(i)});
    }
    if (!inOrder) {
        std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            // Bytes compare as unsigned and a prefix sorts first, "ab" before "abc": the same
            // order as the string_view comparison in lowerBound().
            const int order = std::memcmp(a.name, b.name, std::min(a.size, b.size));
            return order < 0 || (order == 0 && a.size < b.size);
        });
    }
    const auto same = [](const Key& a, const Key& b) {
        return a.size == b.size && std::memcmp(a.name, b.name, a.size) == 0;
    };
    // Of each run of one name, the entry that counts, handed to `take` in name order, up to
    // the first bad one; false on a repeat refused.
    bool bad = false;
    const auto eachCounted = [&](auto take) {
        for (std::size_t at = 0; at < keys.size() && !bad;) {
            std::size_t runEnd = at + 1;
            while (runEnd < keys.size() && same(keys[runEnd], keys[at])) ++runEnd;
            if (repeats == Repeats::refuse && runEnd - at > 1) return false;
            // The stable sort makes the run's first key the earliest added and its last key the
            // latest.
            const std::uint32_t counts =
                (repeats == Repeats::firstCounts ? keys[at] : keys[runEnd - 1]).place;
            Entry& entry = entries_[counts];
            bad = repeats == Repeats::marked && entry.mark() == Mark::bad;
            // A forgotten entry is passed over without ending the walk, while a bad one ends it
            // through the loop condition.
            if (!bad && (repeats != Repeats::marked || entry.mark() == Mark::kept)) {
                entry.setMark(Mark::kept);
                take(counts);
            }
            at = runEnd;
        }
        return true;
    };
    if (entries_.size() < kSettleInPlaceFrom) {
        std::vector<Entry> settled;
        settled.reserve(entries_.size());
        if (!eachCounted([&](std::uint32_t place) { settled.push_back(entries_[place]); })) {
            return false;
        }
        entries_.swap(settled);
        return !bad;
    }
    std::vector<std::uint32_t> order;
    order.reserve(keys.size());
    if (!eachCounted([&](std::uint32_t place) { order.push_back(place); })) return false;
    // Swapping with an empty vector releases the keys' memory before the next table is allocated;
    // clear() would keep it.
    std::vector<Key>().swap(keys);
    // A header of millions of tensors is not held twice: each entry is moved where it goes,
    // cycle by cycle, the ones that do not count after the rest.
    constexpr std::uint32_t kDropped = std::numeric_limits<std::uint32_t>::max();
    // target[i] is the final index of entry i. Entries c, a, b, a under lastCounts give order 3,
    // 2, 0 and so target 2, 3, 1, 0: the first a goes to index 3 and is cut off by the resize.
    std::vector<std::uint32_t> target(entries_.size(), kDropped);
    for (std::size_t k = 0; k < order.size(); ++k) target[order[k]] = static_cast<std::uint32_t>(k);
    std::uint32_t dropped = static_cast<std::uint32_t>(order.size());
    for (std::uint32_t& to : target) {
        if (to == kDropped) to = dropped++;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // Each swap puts one entry in its final place and carries its target along, so there are
        // fewer swaps than entries.
        while (target[i] != i) {
            const std::uint32_t to = target[i];
            std::swap(entries_[i], entries_[to]);
            std::swap(target[i], target[to]);
        }
    }
    entries_.resize(order.size());
    return !bad;
}

// To be run once per set of tensors, as a second run would take absolute positions for offsets.
// With start 100, an offset of 10 and a size of 4 become 110 and 114. A size that does not fit
// after begin leaves end equal to begin, so bytes() gives 0.
void Header::placeData(std::uint64_t start) {
    for (Entry& e : entries_) {
        if (!e.hasData) continue;
        const std::uint64_t offset = e.begin, size = e.end;
        e.begin = offset > kMaxUint64 - start ? kMaxUint64 : start + offset;
        e.end = size <= kMaxUint64 - e.begin ? e.begin + size : e.begin;
    }
}

// The three stores are emptied together because entries index the other two. Their capacity stays
// for the next fill.
void Header::clearTensors() {
    entries_.clear();
    text_.clear();
    dimensions_.clear();
}

void Header::append(const Header& other, std::uint64_t offset) {
    entries_.reserve(entries_.size() + other.size());
    for (const Tensor& tensor : other) {
        Entry& entry = newEntry(tensor.name, tensor.shape, tensor.ggmlType,
                                saturatingAdd(tensor.begin, offset),
                                saturatingAdd(tensor.end, offset), tensor.hasData,
                                /*reversed=*/false);
        // Adding text can reallocate text_ but not entries_, so the `entry` reference stays valid.
        entry.typeAt = text_.append(tensor.type);
        entry.typeSize = static_cast<std::uint32_t>(tensor.type.size());
    }
}

}  // namespace whichmodel::formats
