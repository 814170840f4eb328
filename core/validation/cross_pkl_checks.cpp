// Digests and sizes of an asset across packing lists.
#include "core/validation/cross_pkl_checks.hpp"

#include <fmt/format.h>

#include <map>
#include <vector>

#include "core/validation/file_hasher.hpp"

namespace pelvane::validation {
namespace {

using diagnostics::Category;
using diagnostics::IssueSeverity;
using diagnostics::St2067_2_2020;
using diagnostics::ValidationIssue;

// One PKL's statement about one asset: the PKL's Id text, the digest bytes as Base64 and the
// declared size.
struct Record {
    std::string pkl_key;
    std::string digest;  // Base64
    std::uint64_t size = 0;
};

// The first eight characters of an Id or digest text, to keep messages short; a shorter text comes
// back whole.
std::string_view head(const std::string& text) {
    return std::string_view(text).substr(0, 8);
}

}  // namespace

void check_cross_pkl_consistency(const package::Package& package,
                                 diagnostics::ValidationReport& report) {
    // With fewer than two PKLs nothing is compared, so an Id repeated within a single PKL is not
    // reported by this check.
    if (package.packing_lists.size() < 2) return;
    // A std::map keyed by asset Id, so findings come out in Id order; each vector keeps PKL map
    // order, then document order within a PKL.
    std::map<types::ImfUuid, std::vector<Record>> groups;
    for (const auto& [key, pkl] : package.packing_lists) {
        const std::string key_text = types::to_string(key);
        for (const auto& asset : pkl.asset_list.assets) {
            groups[asset.id].push_back(
                Record{key_text, base64_encode(asset.hash.bytes), asset.size});
        }
    }
    // Every group holds at least one record, so front() is valid; a group with a single record has
    // nothing to compare.
    for (const auto& [id, records] : groups) {
        const std::string id_text = types::to_string(id);
        const Record& first = records.front();
        // Each later record is compared with the first, not with its predecessor. With digests A,
        // B, B, the three records give two ChecksumMismatch findings, each naming the first PKL.
        for (std::size_t i = 1; i < records.size(); ++i) {
            const Record& later = records[i];
            if (later.digest != first.digest) {
                report.add(ValidationIssue::make(
                               IssueSeverity::Error, Category::Asset,
                               St2067_2_2020::ChecksumMismatch,
                               fmt::format("Asset {} has different hashes in PKL {} ({}) vs PKL "
                                           "{} ({})",
                                           id_text, head(first.pkl_key), head(first.digest),
                                           head(later.pkl_key), head(later.digest)))
                               .with_context("asset_uuid", id_text));
            }
            // Size is checked separately from the digest, so one record can give both findings,
            // ChecksumMismatch first.
            if (later.size != first.size) {
                report.add(ValidationIssue::make(
                               IssueSeverity::Error, Category::Asset, St2067_2_2020::SizeMismatch,
                               fmt::format("Asset {} has different sizes in PKL {} ({} bytes) vs "
                                           "PKL {} ({} bytes)",
                                           id_text, head(first.pkl_key), first.size,
                                           head(later.pkl_key), later.size))
                               .with_context("asset_uuid", id_text));
            }
        }
    }
}

}  // namespace pelvane::validation
