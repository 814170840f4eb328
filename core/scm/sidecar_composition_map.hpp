// Sidecar composition maps (ST 2067-9): which sidecar assets go with which compositions.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/bind/bind_error.hpp"
#include "core/bind/stray_text.hpp"
#include "core/types/uuid.hpp"

namespace pelvane::scm {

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

// Identifiers must be "urn:uuid:" URNs. `stray` (optional) collects the text standing where
// only elements belong.
std::expected<SidecarCompositionMap, ScmParseError> read_sidecar_composition_map(
    std::string_view text, bind::StrayTexts* stray = nullptr);

}  // namespace pelvane::scm
