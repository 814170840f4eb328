// Each SCM against the asset map and the package's CPLs.
#include "core/validation/scm_checks.hpp"

#include <fmt/format.h>

#include <set>

#include "core/validation/package_references.hpp"

namespace pelvane::validation {
namespace {

using diagnostics::Category;
using diagnostics::IssueSeverity;
using diagnostics::St2067_9_2018;
using diagnostics::ValidationIssue;

// Every SCM finding is an Error in the Reference category. Only the code and the message vary.
ValidationIssue scm_issue(St2067_9_2018 code, std::string message) {
    return ValidationIssue::make(IssueSeverity::Error, Category::Reference, code,
                                 std::move(message));
}

}  // namespace

void check_sidecar_composition_maps(const package::Package& package,
                                    diagnostics::ValidationReport& report) {
    // Both Id sets are built once and shared by every SCM and every sidecar asset below.
    const auto asset_ids = asset_map_ids(package.asset_map);
    const auto track_files = referenced_track_file_ids(package);
    for (const auto& [key, scm] : package.sidecar_composition_maps) {
        const std::string scm_id = types::to_string(scm.id);
        // Signer and Signature must be present together. Having both or neither passes, and at
        // most one of the two findings is raised per SCM.
        if (scm.has_signer && !scm.has_signature) {
            report.add(scm_issue(St2067_9_2018::SignerWithoutSignature,
                                 fmt::format("SCM {}: Signer element present but Signature "
                                             "element is absent",
                                             scm_id))
                           .with_context("scm_id", scm_id));
        } else if (scm.has_signature && !scm.has_signer) {
            report.add(scm_issue(St2067_9_2018::SignatureWithoutSigner,
                                 fmt::format("SCM {}: Signature element present but Signer "
                                             "element is absent",
                                             scm_id))
                           .with_context("scm_id", scm_id));
        }

        // Duplicates are tracked per SCM. The same sidecar Id in two different SCMs is not
        // reported.
        std::set<types::ImfUuid> seen_assets;
        for (const auto& sidecar : scm.sidecar_assets) {
            const std::string asset_id = types::to_string(sidecar.id);
            // Built per asset because `asset_id` changes with each iteration. It gives every
            // finding about this asset both the SCM Id and the asset Id as context.
            auto with_ids = [&](ValidationIssue issue) {
                return std::move(issue)
                    .with_context("scm_id", scm_id)
                    .with_context("asset_id", asset_id);
            };
            // A repeated asset is still checked below. Its other findings are therefore raised
            // again for each copy.
            if (!seen_assets.insert(sidecar.id).second) {
                report.add(with_ids(scm_issue(
                    St2067_9_2018::DuplicateAssetId,
                    fmt::format("Duplicate SidecarAsset Id {} in SCM {}", asset_id, scm_id))));
            }
            // The asset map is the only place an Id is looked up. An asset missing from it is
            // reported even when a PKL lists it.
            if (!asset_ids.contains(sidecar.id)) {
                report.add(with_ids(
                    scm_issue(St2067_9_2018::SidecarAssetNotFound,
                              fmt::format("SCM {} references sidecar asset {} not found in "
                                          "AssetMap",
                                          scm_id, asset_id))));
            }
            // The set comes from the parsed model's sequences through `referenced_track_file_ids`,
            // not from the CPL text. A sidecar Id used as a track file by any CPL of the package
            // is reported here, not only by the CPLs this asset is associated with.
            if (track_files.contains(sidecar.id)) {
                report.add(with_ids(scm_issue(
                    St2067_9_2018::SidecarAssetReferencedByVirtualTrack,
                    fmt::format("Sidecar asset {} (SCM {}) is referenced by a Virtual Track in a "
                                "CPL",
                                asset_id, scm_id))));
            }
            // Duplicate CPL Ids are tracked per sidecar asset. The same CPL associated with two
            // assets is allowed.
            std::set<types::ImfUuid> seen_cpls;
            for (const auto& cpl_id : sidecar.cpl_ids) {
                const std::string cpl_text = types::to_string(cpl_id);
                // The two checks are independent. A CPL Id that is both repeated and unknown gives
                // a duplicate finding for each repeat and a not-found finding for every
                // occurrence.
                if (!seen_cpls.insert(cpl_id).second) {
                    report.add(with_ids(scm_issue(St2067_9_2018::DuplicateCplId,
                                                  fmt::format("Duplicate CPLId {} in "
                                                              "AssociatedCPLList of sidecar "
                                                              "asset {} (SCM {})",
                                                              cpl_text, asset_id, scm_id)))
                                   .with_context("cpl_id", cpl_text));
                }
                // The CPL Id is looked up among the package's parsed CPLs by key. A CPL that is in
                // the asset map but was not parsed into the package counts as unknown.
                if (!package.composition_playlists.contains(cpl_id)) {
                    report.add(with_ids(scm_issue(St2067_9_2018::CplNotFound,
                                                  fmt::format("SCM {} sidecar asset {} references "
                                                              "CPL {} which is not known in this "
                                                              "package",
                                                              scm_id, asset_id, cpl_text)))
                                   .with_context("cpl_id", cpl_text));
                }
            }
        }
    }
}

}  // namespace pelvane::validation
