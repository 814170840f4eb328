// Local set decoding, and the items as views into the coded value.
#include "mxf/local_set.hpp"

#include <stdexcept>

#include "mxf/ber.hpp"

namespace pelvane::mxf {
namespace {

// Reads two bytes at `at` as a big-endian number, so bytes 0x33 0x03 give 0x3303. The caller must
// keep `at + 1` inside the value; the decoder's framing check is what keeps iterator reads in
// range.
std::uint16_t u16_at(const std::vector<std::uint8_t>& value, std::size_t at) {
    return static_cast<std::uint16_t>(value[at] << 8 | value[at + 1]);
}

}  // namespace

// An item's length is the two bytes after its two-byte tag, so the item starting at `at_` occupies
// `4 + length()` bytes, which is the step `operator++` takes.
std::size_t LocalSet::ItemIterator::length() const {
    return u16_at(set_->value_, at_ + 2);
}

LocalItem LocalSet::ItemIterator::operator*() const {
    const auto& value = set_->value_;
    // Decoding checked that every tag has a label.
    const Ul* label = set_->tags_->label(u16_at(value, at_));
    // The value bytes start four bytes past the item start, after the tag and the length, and the
    // span points into `value_` itself, so it is only valid while this set and its value are
    // unchanged.
    return LocalItem{Auid::from_ul(*label), std::span(value).subspan(at_ + 4, length())};
}

// Labels get tags in order of first appearance and a repeated label reuses its tag, so items
// labelled A, B, A are coded with tags 0, 1, 0.
LocalSet::LocalSet(const Auid& set_key, std::span<const LocalItem> items) : key(set_key) {
    auto tags = std::make_shared<PrimerPack>();
    for (const LocalItem& item : items) {
        if (item.value.size() > 0xFFFF)
            throw std::length_error("a local set item holds at most 65535 bytes");
        const Ul label = item.key.as_ul();
        std::uint16_t tag = 0;
        while (tag < tags->entries.size() && !(tags->entries[tag].label == label)) ++tag;
        if (tag == tags->entries.size()) {
            // `tag` is 16 bits wide, so at most 65535 entries (tags 0 to 0xFFFE) can be given out;
            // this stops before a further label would need a tag that no longer fits.
            if (tag == 0xFFFF) throw std::length_error("a local set has at most 65535 labels");
            tags->entries.push_back({tag, label});
        }
        // The cast cannot truncate, because longer values were rejected before any bytes were
        // written.
        const auto length = static_cast<std::uint16_t>(item.value.size());
        // The header is the tag and then the length, both big-endian, so tag 1 with a 300-byte
        // value codes as 00 01 01 2C.
        value_.insert(value_.end(),
                      {static_cast<std::uint8_t>(tag >> 8), static_cast<std::uint8_t>(tag),
                       static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
        value_.insert(value_.end(), item.value.begin(), item.value.end());
    }
    tags_ = std::move(tags);
}

// This is a linear scan in coded order that returns the first match, so later items with a
// repeated key are never returned.
std::optional<LocalItem> LocalSet::find(const Auid& item_key) const {
    for (const LocalItem& item : items()) {
        if (item.key == item_key) return item;
    }
    return std::nullopt;
}

// Sets compare by key and by the sequence of decoded items, meaning each item's label and value
// bytes, so two sets with different tag numbers or primers but the same labelled items in the same
// order compare equal.
bool operator==(const LocalSet& a, const LocalSet& b) {
    return a.key == b.key && std::ranges::equal(a.items(), b.items());
}

// The whole value is walked once, and `ItemIterator` relies on that walk: every item has a full
// four-byte header, its bytes fit in the value, and its tag has a label in `primer`.
std::expected<LocalSet, KlvError> decode_local_set(const Auid& key,
                                                   std::vector<std::uint8_t>&& value,
                                                   std::shared_ptr<const PrimerPack> primer) {
    ByteCursor cursor(value);
    while (!cursor.at_end()) {
        auto tag = cursor.read_u16_be();
        if (!tag) return std::unexpected(tag.error());
        auto length = cursor.read_u16_be();
        if (!length) return std::unexpected(length.error());
        auto bytes = cursor.read_bytes(*length);
        if (!bytes) return std::unexpected(bytes.error());
        // The label check runs after the bytes are read, so an item that is both cut short and
        // unknown reports the read error.
        if (!primer->label(*tag)) return std::unexpected(KlvError{KlvError::UnknownLocalTag{*tag}});
    }
    // The value and primer are moved into the set only once every item has passed, so a failure
    // leaves no partial set.
    LocalSet set;
    set.key = key;
    set.value_ = std::move(value);
    set.tags_ = std::move(primer);
    return set;
}

std::expected<LocalSet, KlvError> decode_local_set(const Auid& key,
                                                   std::span<const std::uint8_t> value,
                                                   const PrimerPack& primer) {
    // The copied value and a fresh shared copy of the primer go through the moving overload, so
    // both paths apply the same checks.
    return decode_local_set(key, std::vector<std::uint8_t>(value.begin(), value.end()),
                            std::make_shared<const PrimerPack>(primer));
}

}  // namespace pelvane::mxf
