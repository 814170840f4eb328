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
    if (auto size = cursor.read_u32_be(); !size) return klv(size.error());
    PrimerPack primer;
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto tag = cursor.read_u16_be();
        if (!tag) return klv(tag.error());
        auto label = cursor.read_bytes(16);
        if (!label) {
            return std::unexpected(MxfError{MxfError::Io{IoError::unexpected_eof()}});
        }
        primer.tags.insert_or_assign(*tag, Ul::from_bytes(label->first<16>()));
    }
    return primer;
}

}  // namespace pelvane::mxf
