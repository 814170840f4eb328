// Binding of VOLINDEX.xml.
#include "core/assetmap/volume_index.hpp"

#include "core/bind/record.hpp"

namespace pelvane::assetmap {
namespace raw {

struct VolumeIndex {
    std::uint32_t index = 0;
};

constexpr auto bind_record(bind::Tag<VolumeIndex>) {
    return bind::record(bind::required<&VolumeIndex::index>("Index"));
}

}  // namespace raw

std::expected<VolumeIndex, VolindexError> read_volume_index(std::string_view text,
                                                            bind::StrayTexts* stray) {
    auto document = bind::read_document<raw::VolumeIndex>(text, stray);
    if (!document) return std::unexpected(VolindexError{std::move(document.error())});
    return VolumeIndex{document->index};
}

}  // namespace pelvane::assetmap
