// Binding of sidecar composition maps and the conversion of their identifiers.
#include "core/scm/sidecar_composition_map.hpp"

#include "core/bind/record.hpp"
#include "core/types/text.hpp"

namespace pelvane::scm {
namespace raw {

// issue_date is required, so its absence fails the bind with "missing field `IssueDate`".
// Annotation and Issuer may be absent.
struct Properties {
    std::optional<std::string> annotation;
    std::string issue_date;
    std::optional<std::string> issuer;
};

struct AssociatedCplList {
    std::vector<std::string> cpl_ids;
};

struct SidecarAsset {
    std::string id;
    std::optional<AssociatedCplList> associated_cpl_list;
};

struct SidecarAssetList {
    std::vector<SidecarAsset> sidecar_assets;
};

// signer and signature only record whether the element appears; its content is not kept.
struct SidecarCompositionMap {
    std::string id;
    Properties properties;
    bool signer = false;
    bool signature = false;
    std::optional<SidecarAssetList> sidecar_asset_list;
};

// Each bind_record maps a raw struct's members to child element names. As the tests show, a
// missing required element fails with "missing field", and a repeated single element fails with
// "duplicate field".
constexpr auto bind_record(bind::Tag<Properties>) {
    return bind::record(bind::optional<&Properties::annotation>("Annotation"),
                        bind::required<&Properties::issue_date>("IssueDate"),
                        bind::optional<&Properties::issuer>("Issuer"));
}

constexpr auto bind_record(bind::Tag<AssociatedCplList>) {
    return bind::record(bind::list<&AssociatedCplList::cpl_ids>("CPLId"));
}

constexpr auto bind_record(bind::Tag<SidecarAsset>) {
    return bind::record(bind::required<&SidecarAsset::id>("Id"),
                        bind::optional<&SidecarAsset::associated_cpl_list>("AssociatedCPLList"));
}

constexpr auto bind_record(bind::Tag<SidecarAssetList>) {
    return bind::record(bind::list<&SidecarAssetList::sidecar_assets>("SidecarAsset"));
}

// Signature is matched in the XML-DSig namespace. Because of read_presence, even
// "<Signature>x</Signature>" just sets the flag.
constexpr auto bind_record(bind::Tag<SidecarCompositionMap>) {
    return bind::record(
        bind::required<&SidecarCompositionMap::id>("Id"),
        bind::required<&SidecarCompositionMap::properties>("Properties"),
        bind::optional<&SidecarCompositionMap::signer, bind::read_presence>("Signer"),
        bind::optional<&SidecarCompositionMap::signature, bind::read_presence>("Signature")
            .in_namespace(bind::kXmlDsigNamespace),
        bind::optional<&SidecarCompositionMap::sidecar_asset_list>("SidecarAssetList"));
}

}  // namespace raw

namespace {

// Trims first, so white space around the namespace URI still matches kScmNamespace.
bool is_scm_namespace(std::string_view uri) {
    return types::trim(uri) == kScmNamespace;
}

// The error keeps the identifier text exactly as written, together with the UUID parser's message.
// As the tests show, parse_urn rejects a bare UUID here.
std::expected<types::ImfUuid, ScmParseError> parse_id(const std::string& text) {
    auto id = types::ImfUuid::parse_urn(text);
    if (!id)
        return std::unexpected(ScmParseError{ScmParseError::InvalidId{text, id.error().message()}});
    return *id;
}

}  // namespace

// The variant has exactly two alternatives, so when the value is not Xml, std::get of InvalidId
// cannot throw.
std::string ScmParseError::message() const {
    if (const auto* xml = std::get_if<Xml>(&value)) return xml->error.message();
    return std::get<InvalidId>(value).message;
}

// Runs in order: parse the XML, check the root namespace, bind to the raw structs, then convert
// the identifiers. The first failing step returns its error and no partial map is produced.
std::expected<SidecarCompositionMap, ScmParseError> read_sidecar_composition_map(
    std::string_view text, bind::Observations* observations) {
    auto document = bind::parse_document(text);
    if (!document) {
        return std::unexpected(ScmParseError{ScmParseError::Xml{std::move(document.error())}});
    }
    // The namespace check runs only when there is an Observations to record into.
    if (observations != nullptr) {
        constexpr std::string_view kExpected[] = {kScmNamespace};
        bind::check_root_namespace(*document, observations->foreign_members, is_scm_namespace,
                                   kExpected);
    }
    auto bound = bind::read_root<raw::SidecarCompositionMap>(
        *document, bind::package_document_options(observations));
    if (!bound) return std::unexpected(ScmParseError{ScmParseError::Xml{std::move(bound.error())}});

    SidecarCompositionMap map;
    auto id = parse_id(bound->id);
    if (!id) return std::unexpected(std::move(id.error()));
    map.id = *id;
    map.issue_date = std::move(bound->properties.issue_date);
    map.issuer = std::move(bound->properties.issuer);
    map.annotation = std::move(bound->properties.annotation);
    map.has_signer = bound->signer;
    map.has_signature = bound->signature;
    // With no SidecarAssetList, sidecar_assets stays empty. Otherwise assets and their CPL ids
    // keep document order. A bad CPL id anywhere fails the whole read, even after valid ones.
    if (bound->sidecar_asset_list) {
        for (const auto& raw_asset : bound->sidecar_asset_list->sidecar_assets) {
            auto asset_id = parse_id(raw_asset.id);
            if (!asset_id) return std::unexpected(std::move(asset_id.error()));
            SidecarAsset asset{*asset_id, {}};
            if (raw_asset.associated_cpl_list) {
                for (const auto& text_id : raw_asset.associated_cpl_list->cpl_ids) {
                    auto cpl_id = parse_id(text_id);
                    if (!cpl_id) return std::unexpected(std::move(cpl_id.error()));
                    asset.cpl_ids.push_back(*cpl_id);
                }
            }
            map.sidecar_assets.push_back(std::move(asset));
        }
    }
    return map;
}

}  // namespace pelvane::scm
