// LocalSet: one header-metadata set (ST 377-1 local set coding: two-byte tags, two-byte
// lengths), its items keyed by the labels the primer pack gives their tags.
//   auto set = decode_local_set(triplet.key, std::move(triplet.value), primer);
//   for (const LocalItem& item : set->items()) { ... item.key, item.value ... }
// A set keeps its value as it was coded, checked once when decoded, and its items are views into
// it: a set takes the bytes of its value and a few dozen more, however many items it has.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "mxf/auid.hpp"
#include "mxf/error.hpp"
#include "mxf/primer.hpp"

namespace pelvane::mxf {

// One property of a set: its label (UL form, from the primer pack) and a view of its value
// bytes, valid while the set lives.
struct LocalItem {
    Auid key;
    std::span<const std::uint8_t> value;

    friend bool operator==(const LocalItem& a, const LocalItem& b) {
        return a.key == b.key && std::ranges::equal(a.value, b.value);
    }
};

// Copies share the tag table and copy the value; a copy compares equal to its source.
class LocalSet {
  public:
    class ItemIterator {
      public:
        using value_type = LocalItem;
        using reference = LocalItem;
        using pointer = void;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::input_iterator_tag;

        ItemIterator() = default;
        LocalItem operator*() const;
        ItemIterator& operator++() {
            at_ += 4 + length();
            return *this;
        }
        ItemIterator operator++(int) {
            ItemIterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const ItemIterator& a, const ItemIterator& b) {
            return a.at_ == b.at_;
        }

      private:
        friend class LocalSet;
        ItemIterator(const LocalSet* set, std::size_t at) : set_(set), at_(at) {}
        std::size_t length() const;

        const LocalSet* set_ = nullptr;
        std::size_t at_ = 0;
    };

    // The items in the order of the set's value; a repeated tag repeats.
    class Items {
      public:
        ItemIterator begin() const { return {set_, 0}; }
        ItemIterator end() const { return {set_, set_->value_.size()}; }
        std::size_t size() const { return static_cast<std::size_t>(std::distance(begin(), end())); }
        bool empty() const { return set_->value_.empty(); }

      private:
        friend class LocalSet;
        explicit Items(const LocalSet* set) : set_(set) {}
        const LocalSet* set_;
    };

    Auid key;

    LocalSet() = default;
    // A set of these items, coded anew; every value must be at most 65535 bytes long
    // (std::length_error otherwise).
    LocalSet(const Auid& set_key, std::span<const LocalItem> items);

    Items items() const { return Items(this); }
    // The first item with this key.
    std::optional<LocalItem> find(const Auid& item_key) const;
    // The coded value the items are views into: its bytes are the set's own.
    std::span<const std::uint8_t> coded_value() const { return value_; }

    friend bool operator==(const LocalSet& a, const LocalSet& b);

  private:
    friend std::expected<LocalSet, KlvError> decode_local_set(const Auid&,
                                                              std::vector<std::uint8_t>&&,
                                                              std::shared_ptr<const PrimerPack>);

    std::vector<std::uint8_t> value_;         // tag, length, bytes; checked to code whole items
    std::shared_ptr<const PrimerPack> tags_;  // holds every tag the value uses
};

// A tag, length or value cut short is a KLV I/O error; a tag the primer lacks UnknownLocalTag.
// The set keeps `value` itself, and `primer` for the labels of its tags.
std::expected<LocalSet, KlvError> decode_local_set(const Auid& key,
                                                   std::vector<std::uint8_t>&& value,
                                                   std::shared_ptr<const PrimerPack> primer);
// The same for a value the set is to copy.
std::expected<LocalSet, KlvError> decode_local_set(const Auid& key,
                                                   std::span<const std::uint8_t> value,
                                                   const PrimerPack& primer);

}  // namespace pelvane::mxf
