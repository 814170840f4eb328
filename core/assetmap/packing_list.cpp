// Binding of packing lists and the conversion of their digests, types and identifiers.
#include "core/assetmap/packing_list.hpp"

#include <fmt/format.h>

#include "core/assetmap/base64.hpp"
#include "core/assetmap/root_namespace.hpp"
#include "core/bind/record.hpp"
#include "core/types/text.hpp"

namespace pelvane::assetmap {
namespace raw {

// Holds the Algorithm value as written, untrimmed; convert_asset trims it before comparing.
struct DigestMethod {
    std::string algorithm;
};

// Size is bound straight into a 64-bit integer. Type stays text until classify_mime_type, and the
// digest stays base64 text until convert_hash.
struct PklAsset {
    std::string id;
    std::optional<std::string> annotation_text;
    std::string hash;
    std::uint64_t size = 0;
    std::string type;
    std::optional<std::string> original_file_name;
    std::optional<DigestMethod> hash_algorithm;
};

struct PklAssetList {
    std::vector<PklAsset> assets;
};

struct PackingList {
    std::string id;
    std::optional<std::string> annotation_text;
    std::string issue_date;
    std::optional<std::string> issuer;
    std::optional<std::string> creator;
    std::optional<std::string> group_id;
    PklAssetList asset_list;
};

constexpr auto bind_record(bind::Tag<DigestMethod>) {
    return bind::record(bind::required<&DigestMethod::algorithm>("@Algorithm"));
}

constexpr auto bind_record(bind::Tag<PklAsset>) {
    return bind::record(bind::required<&PklAsset::id>("Id"),
                        bind::optional<&PklAsset::annotation_text>("AnnotationText"),
                        bind::required<&PklAsset::hash>("Hash"),
                        bind::required<&PklAsset::size>("Size"),
                        bind::required<&PklAsset::type>("Type"),
                        bind::optional<&PklAsset::original_file_name>("OriginalFileName"),
                        bind::optional<&PklAsset::hash_algorithm>("HashAlgorithm"));
}

// The AssetList element wraps the repeated Asset children, which are collected in document order.
constexpr auto bind_record(bind::Tag<PklAssetList>) {
    return bind::record(bind::required_list<&PklAssetList::assets>("Asset"));
}

// AssetList is required; GroupId is optional and is converted only when present.
constexpr auto bind_record(bind::Tag<PackingList>) {
    return bind::record(bind::required<&PackingList::id>("Id"),
                        bind::optional<&PackingList::annotation_text>("AnnotationText"),
                        bind::required<&PackingList::issue_date>("IssueDate"),
                        bind::optional<&PackingList::issuer>("Issuer"),
                        bind::optional<&PackingList::creator>("Creator"),
                        bind::optional<&PackingList::group_id>("GroupId"),
                        bind::required<&PackingList::asset_list>("AssetList"));
}

}  // namespace raw

namespace {

// The caller has already trimmed the URI, so the comparison is exact and case-sensitive. Any
// unknown URI is kept as Other.
PklNamespace known_pkl_namespace(std::string_view uri) {
    // Compared in this order; the first equal one wins.
    if (uri == kPklNamespaceDCinema2007) return {PklNamespace::DCinema2007{}};
    if (uri == kPklNamespaceImf2013) return {PklNamespace::Imf2013{}};
    if (uri == kPklNamespaceImf2016) return {PklNamespace::Imf2016{}};
    if (uri == kPklNamespaceImf2016Pkl) return {PklNamespace::Imf2016Pkl{}};
    if (uri == kPklNamespaceImf2020) return {PklNamespace::Imf2020{}};
    return {PklNamespace::Other{std::string(uri)}};
}

// Decodes the base64 text and then checks the length against the algorithm. A 28-character base64
// SHA-1 value gives 20 bytes and a 44-character SHA-256 value gives 32; a SHA-256 asset whose hash
// decodes to 20 bytes fails with "SHA-256 digest must be 32 bytes, got 20".
std::expected<AssetHash, AssetMapParseError> convert_hash(const raw::PklAsset& asset,
                                                          HashAlgorithm algorithm) {
    // A decoding failure keeps the decoder's own message and reports it against the Hash member.
    auto bytes = decode_base64(asset.hash);
    if (!bytes) {
        return std::unexpected(
            AssetMapParseError::field("Hash", types::ImfTypeError::invalid_hash(bytes.error())));
    }
    const bool sha256 = algorithm == HashAlgorithm::Sha256;
    const std::size_t wanted = sha256 ? 32 : 20;
    if (bytes->size() != wanted) {
        return std::unexpected(AssetMapParseError::field(
            "Hash", types::ImfTypeError::invalid_hash(
                        fmt::format("{} digest must be {} bytes, got {}",
                                    sha256 ? "SHA-256" : "SHA-1", wanted, bytes->size()))));
    }
    return AssetHash{algorithm, std::move(*bytes)};
}

std::expected<PklAsset, AssetMapParseError> convert_asset(raw::PklAsset& asset) {
    // An asset with no HashAlgorithm element is taken as SHA-1.
    HashAlgorithm algorithm = HashAlgorithm::Sha1;
    if (asset.hash_algorithm) {
        auto uri = types::trim(asset.hash_algorithm->algorithm);
        if (uri == kDigestSha1) {
            algorithm = HashAlgorithm::Sha1;
        } else if (uri == kDigestSha256) {
            algorithm = HashAlgorithm::Sha256;
        } else {
            // The message quotes the URI untrimmed, as it appears in the document.
            return std::unexpected(AssetMapParseError::field(
                "HashAlgorithm",
                types::ImfTypeError::invalid_hash(fmt::format("unsupported hash algorithm URI: {}",
                                                              asset.hash_algorithm->algorithm))));
        }
    }
    // The steps run in a fixed order: algorithm, then Id, then Hash. The first failure is the one
    // reported, and the parameter is non-const because the optional texts are moved out of it.
    auto id = types::ImfUuid::parse(asset.id);
    if (!id) return std::unexpected(AssetMapParseError::field("Id", std::move(id.error())));
    auto hash = convert_hash(asset, algorithm);
    if (!hash) return std::unexpected(std::move(hash.error()));
    return PklAsset{
        *id,        std::move(asset.annotation_text), std::move(*hash),
        asset.size, classify_mime_type(asset.type),   std::move(asset.original_file_name)};
}

}  // namespace

PklNamespace classify_pkl_namespace(std::optional<std::string_view> uri) {
    // A missing root namespace yields the default, Other with an empty URI.
    if (!uri) return {};
    return known_pkl_namespace(types::trim(*uri));
}

// Surrounding whitespace is ignored but case is not, e.g. " text/xml " is TextXml while "Text/XML"
// becomes Other{"Text/XML"}.
MimeType classify_mime_type(std::string_view text) {
    auto type = types::trim(text);
    if (type == "text/xml") return {MimeType::TextXml{}};
    if (type == "application/xml") return {MimeType::ApplicationXml{}};
    if (type == "application/mxf") return {MimeType::ApplicationMxf{}};
    return {MimeType::Other{std::string(type)}};
}

std::expected<PackingList, AssetMapParseError> read_packing_list(std::string_view text,
                                                                 bind::Observations* observations) {
    auto document = bind::parse_document(text);
    if (!document) return std::unexpected(AssetMapParseError::xml(std::move(document.error())));
    // The namespace is read from the parsed root before binding, and it is stored only once every
    // member has converted.
    auto namespace_kind = classify_pkl_namespace(detect_root_namespace(*document));
    auto bound =
        bind::read_root<raw::PackingList>(*document, bind::package_document_options(observations));
    if (!bound) return std::unexpected(AssetMapParseError::xml(std::move(bound.error())));

    // GroupId is converted before Id, so when both are malformed the error names GroupId.
    PackingList list;
    if (bound->group_id) {
        auto group_id = types::ImfUuid::parse(*bound->group_id);
        if (!group_id) {
            return std::unexpected(
                AssetMapParseError::field("GroupId", std::move(group_id.error())));
        }
        list.group_id = *group_id;
    }
    auto id = types::ImfUuid::parse(bound->id);
    if (!id) return std::unexpected(AssetMapParseError::field("Id", std::move(id.error())));
    list.id = *id;
    list.annotation_text = std::move(bound->annotation_text);
    list.issue_date = std::move(bound->issue_date);
    list.issuer = std::move(bound->issuer);
    list.creator = std::move(bound->creator);
    list.asset_list.assets.reserve(bound->asset_list.assets.size());
    // Assets are converted in document order, and the first asset that fails rejects the whole
    // packing list.
    for (auto& raw_asset : bound->asset_list.assets) {
        auto asset = convert_asset(raw_asset);
        if (!asset) return std::unexpected(std::move(asset.error()));
        list.asset_list.assets.push_back(std::move(*asset));
    }
    list.namespace_ = std::move(namespace_kind);
    return list;
}

}  // namespace pelvane::assetmap
