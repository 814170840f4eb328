// Local set decoding.
#include "mxf/local_set.hpp"

#include "mxf/ber.hpp"

namespace pelvane::mxf {

const LocalItem* LocalSet::find(const Auid& item_key) const {
    for (const auto& item : items) {
        if (item.key == item_key) return &item;
    }
    return nullptr;
}

std::expected<LocalSet, KlvError> decode_local_set(const Auid& key,
                                                   std::span<const std::uint8_t> value,
                                                   const PrimerPack& primer) {
    LocalSet set{key, {}};
    ByteCursor cursor(value);
    while (!cursor.at_end()) {
        auto tag = cursor.read_u16_be();
        if (!tag) return std::unexpected(tag.error());
        auto length = cursor.read_u16_be();
        if (!length) return std::unexpected(length.error());
        auto bytes = cursor.read_bytes(*length);
        if (!bytes) return std::unexpected(bytes.error());
        const auto label = primer.find(*tag);
        if (!label) return std::unexpected(KlvError{KlvError::UnknownLocalTag{*tag}});
        set.items.push_back(LocalItem{Auid::from_ul(*label), {bytes->begin(), bytes->end()}});
    }
    return set;
}

}  // namespace pelvane::mxf
