// Primer pack decoding.
#include "mxf/primer.hpp"

#include "mxf/ber.hpp"

namespace pelvane::mxf {

std::expected<PrimerPack, MxfError> decode_primer_pack(std::span<const std::uint8_t> value) {
    ByteCursor cursor(value);
    const auto klv = [](KlvError e) {
        return std::unexpected(MxfError{MxfError::Klv{std::move(e)}});
    };
    auto count = cursor.read_u32_be();
    if (!count) return klv(count.error());
    // The item size is discarded; each entry is read as a two-byte tag and a 16-byte label.
    if (auto size = cursor.read_u32_be(); !size) return klv(size.error());
    PrimerPack primer;
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto tag = cursor.read_u16_be();
        if (!tag) return klv(tag.error());
        auto label = cursor.read_bytes(16);
        if (!label) {
            return std::unexpected(MxfError{MxfError::Io{IoError::unexpected_eof()}});
        }
        primer.entries.push_back({*tag, Ul::from_bytes(label->first<16>())});
    }
    // A repeated tag: the last entry stands.
    auto& entries = primer.entries;
    // The stable sort keeps equal tags in read order, so the loop keeps the last of each run:
    // (3,A),(1,B),(3,C) sorts to (1,B),(3,A),(3,C) and leaves (1,B),(3,C), sorted as label() needs
    // for its binary search.
    std::ranges::stable_sort(entries, {}, &PrimerPack::Entry::tag);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i + 1 < entries.size() && entries[i + 1].tag == entries[i].tag) continue;
        entries[kept++] = entries[i];
    }
    entries.resize(kept);
    // Drops the capacity that the duplicates took.
    entries.shrink_to_fit();
    return primer;
}

}  // namespace pelvane::mxf
