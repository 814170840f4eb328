// Binding of VOLINDEX.xml.
#include "core/assetmap/volume_index.hpp"

#include <array>

#include "core/assetmap/asset_map.hpp"
#include "core/bind/record.hpp"

namespace pelvane::assetmap {
namespace raw {

// The shape the binder fills. Its index defaults to 0, unlike the public VolumeIndex's 1, but
// `Index` is required, so a successful read always sets it from the document.
struct VolumeIndex {
    std::uint32_t index = 0;
};

constexpr auto bind_record(bind::Tag<VolumeIndex>) {
    return bind::record(bind::required<&VolumeIndex::index>("Index"));
}

}  // namespace raw

namespace {

// The volume index shares the asset map's namespaces, and is held to the ones its check accepts.
constexpr std::array<std::string_view, 2> kVolumeIndexNamespaces = {kAssetMapNamespaceDCinema2007,
                                                                    kAssetMapNamespaceImf2016};

// Passed as a plain function pointer to check_root_namespace. Acceptance goes by the asset map's
// classifier, while kVolumeIndexNamespaces only names the expected URIs in the report.
bool is_asset_map_namespace(std::string_view uri) {
    return !classify_asset_map_namespace(uri).is<AssetMapNamespace::Other>();
}

}  // namespace

// Parse failures and binding failures both become VolindexError. The root's namespace is checked
// only when a sink is given, and a foreign root is only noted, so binding goes on either way.
std::expected<VolumeIndex, VolindexError> read_volume_index(std::string_view text,
                                                            bind::Observations* observations) {
    auto document = bind::parse_document(text);
    if (!document) return std::unexpected(VolindexError{std::move(document.error())});
    if (observations != nullptr) {
        bind::check_root_namespace(*document, observations->foreign_members, is_asset_map_namespace,
                                   kVolumeIndexNamespaces);
    }
    auto bound =
        bind::read_root<raw::VolumeIndex>(*document, bind::package_document_options(observations));
    if (!bound) return std::unexpected(VolindexError{std::move(bound.error())});
    return VolumeIndex{bound->index};
}

}  // namespace pelvane::assetmap
