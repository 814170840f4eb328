// Sidecar composition maps (ST 2067-9): which sidecar assets go with which compositions.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/bind/bind_error.hpp"
#include "core/bind/read_options.hpp"
#include "core/types/uuid.hpp"

namespace pelvane::scm {

inline constexpr std::string_view kScmNamespace = "http://www.smpte-ra.org/ns/2067-9/2018";

struct SidecarAsset {
    types::ImfUuid id;
    std::vector<types::ImfUuid> cpl_ids;

    friend bool operator==(const SidecarAsset&, const SidecarAsset&) = default;
};

struct SidecarCompositionMap {
    types::ImfUuid id;
    std::string issue_date;
    std::optional<std::string> issuer;
    std::optional<std::string> annotation;
    bool has_signer = false;
    bool has_signature = false;
    std::vector<SidecarAsset> sidecar_assets;

    friend bool operator==(const SidecarCompositionMap&, const SidecarCompositionMap&) = default;
};

struct ScmParseError {
    struct Xml {
        bind::BindError error;
    };
    // An identifier without "urn:uuid:" or that is no UUID.
    struct InvalidId {
        std::string value;
        std::string message;
    };

    std::variant<Xml, InvalidId> value;

    // For logs and tests; the loader drops these errors.
    std::string message() const;
};

// Identifiers must be "urn:uuid:" URNs. `observations` (optional) collects the text standing
// where only elements belong, a root outside kScmNamespace and the members outside the root's
// namespace (the signature outside the XML-DSig namespace).
std::expected<SidecarCompositionMap, ScmParseError> read_sidecar_composition_map(
    std::string_view text, bind::Observations* observations = nullptr);

}  // namespace pelvane::scm
