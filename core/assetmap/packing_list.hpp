// Packing lists (ST 429-8, ST 2067-2): every asset's size, media type and digest.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/assetmap/error.hpp"
#include "core/bind/read_options.hpp"
#include "core/types/uuid.hpp"

namespace pelvane::assetmap {

// These URIs are compared exactly with the trimmed root namespace, in the order they are declared
// here.
inline constexpr std::string_view kPklNamespaceDCinema2007 =
    "http://www.smpte-ra.org/schemas/429-8/2007/PKL";
inline constexpr std::string_view kPklNamespaceImf2013 =
    "http://www.smpte-ra.org/schemas/2067-2/2013";
inline constexpr std::string_view kPklNamespaceImf2016 =
    "http://www.smpte-ra.org/schemas/2067-2/2016";
inline constexpr std::string_view kPklNamespaceImf2016Pkl =
    "http://www.smpte-ra.org/schemas/2067-2/2016/PKL";
inline constexpr std::string_view kPklNamespaceImf2020 = "http://www.smpte-ra.org/ns/2067-2/2020";

// The trimmed Algorithm value must equal one of these two URIs, or the asset is rejected with an
// error naming HashAlgorithm.
inline constexpr std::string_view kDigestSha1 = "http://www.w3.org/2000/09/xmldsig#sha1";
inline constexpr std::string_view kDigestSha256 = "http://www.w3.org/2001/04/xmlenc#sha256";

// Tells which known packing list schema the root element declares. Any other URI, or none, goes to
// Other.
struct PklNamespace {
    struct DCinema2007 {
        friend bool operator==(const DCinema2007&, const DCinema2007&) = default;
    };
    struct Imf2013 {
        friend bool operator==(const Imf2013&, const Imf2013&) = default;
    };
    struct Imf2016 {
        friend bool operator==(const Imf2016&, const Imf2016&) = default;
    };
    struct Imf2016Pkl {
        friend bool operator==(const Imf2016Pkl&, const Imf2016Pkl&) = default;
    };
    struct Imf2020 {
        friend bool operator==(const Imf2020&, const Imf2020&) = default;
    };
    // Any other URI, trimmed; empty when the root has no namespace.
    struct Other {
        std::string uri;
        friend bool operator==(const Other&, const Other&) = default;
    };

    // A default-constructed value is Other with an empty URI, which is also what a root without a
    // namespace gives.
    std::variant<DCinema2007, Imf2013, Imf2016, Imf2016Pkl, Imf2020, Other> value = Other{};

    // Kind must be exactly one of the variant's alternatives; any other type makes
    // std::holds_alternative ill-formed, so a wrong Kind fails to compile instead of returning
    // false.
    template <typename Kind>
    bool is() const {
        return std::holds_alternative<Kind>(value);
    }
    friend bool operator==(const PklNamespace&, const PklNamespace&) = default;
};

PklNamespace classify_pkl_namespace(std::optional<std::string_view> uri);

// Sha1 is what an asset without a HashAlgorithm element gets.
enum class HashAlgorithm : std::uint8_t { Sha1, Sha256 };

// convert_hash checks the byte count against the algorithm, so every AssetHash from
// read_packing_list has 20 or 32 bytes to match its algorithm.
struct AssetHash {
    HashAlgorithm algorithm = HashAlgorithm::Sha1;
    std::vector<std::uint8_t> bytes;  // 20 for Sha1, 32 for Sha256

    friend bool operator==(const AssetHash&, const AssetHash&) = default;
};

struct MimeType {
    struct TextXml {
        friend bool operator==(const TextXml&, const TextXml&) = default;
    };
    struct ApplicationXml {
        friend bool operator==(const ApplicationXml&, const ApplicationXml&) = default;
    };
    struct ApplicationMxf {
        friend bool operator==(const ApplicationMxf&, const ApplicationMxf&) = default;
    };
    struct Other {
        std::string type;  // trimmed
        friend bool operator==(const Other&, const Other&) = default;
    };

    // The default is Other with an empty type.
    std::variant<TextXml, ApplicationXml, ApplicationMxf, Other> value = Other{};

    template <typename Kind>
    bool is() const {
        return std::holds_alternative<Kind>(value);
    }
    // The package's XML assets are the text/xml and application/xml ones.
    bool is_xml() const { return is<TextXml>() || is<ApplicationXml>(); }
    friend bool operator==(const MimeType&, const MimeType&) = default;
};

// Trims and compares exactly with "text/xml", "application/xml" and "application/mxf".
MimeType classify_mime_type(std::string_view text);

// The converted asset: its identifier is parsed, its digest decoded and its Type classified, while
// its size is kept as bound.
struct PklAsset {
    types::ImfUuid id;
    std::optional<std::string> annotation_text;
    AssetHash hash;
    std::uint64_t size = 0;
    MimeType mime_type;
    std::optional<std::string> original_file_name;

    friend bool operator==(const PklAsset&, const PklAsset&) = default;
};

struct PklAssetList {
    std::vector<PklAsset> assets;

    friend bool operator==(const PklAssetList&, const PklAssetList&) = default;
};

// group_id is set only when the document has a GroupId, and namespace_ comes from the root
// element, not from any member.
struct PackingList {
    types::ImfUuid id;
    std::optional<std::string> annotation_text;
    std::string issue_date;
    std::optional<std::string> issuer;
    std::optional<std::string> creator;
    std::optional<types::ImfUuid> group_id;
    PklAssetList asset_list;
    PklNamespace namespace_;

    // The defaulted equality compares every member, namespace_ included, so two lists that differ
    // only in their schema are unequal.
    friend bool operator==(const PackingList&, const PackingList&) = default;
};

// `observations` (optional) collects the text standing where only elements belong and the
// members outside the root element's namespace; the signer and the signature are not read, so
// neither is looked at.
std::expected<PackingList, AssetMapParseError> read_packing_list(
    std::string_view text, bind::Observations* observations = nullptr);

}  // namespace pelvane::assetmap
