/*
 * Checks that file_validation_issue turns each variant except ChangedDuringHash into a complete
 * expected finding: severity, category, source, code string, message, location, context and
 * suggestion. Checks that digest_findings turns a DigestPhaseResult's errors into generic
 * FILE-HASH-ERROR findings carrying the values' own texts. Checks that a MissingFile there is
 * dropped, reported as a change during hashing or reported as missing, depending on
 * checks_reported and the flag passed. Checks that unverified S3 objects give a single warning.
 */
#include "core/validation/file_validation_issue.hpp"

#include <gtest/gtest.h>

#include "core/validation/digest_findings.hpp"

namespace pelvane::validation {
namespace {

using diagnostics::Category;
using diagnostics::IssueSeverity;
using diagnostics::IssueSource;
using E = FileValidationError;

constexpr const char* kId = "7f8c0ad3-1b06-4f6b-be23-cc7ae3fca304";
constexpr const char* kPkl = "15e778c6-e524-4425-bc55-55ca602d84f9";

TEST(FileValidationIssue, EveryVariantAsAFinding) {
    // file is the expected location's file, nullopt where the variant has no path. context must
    // match exactly, so an extra key fails the case.
    const struct {
        E error;
        IssueSeverity severity;
        Category category;
        const char* code;
        std::string message;
        std::optional<std::filesystem::path> file;
        std::map<std::string, std::string> context;
        std::optional<std::string> suggestion;
    } cases[] = {
        {{E::NotInAssetMap{kId, std::nullopt}},
         IssueSeverity::Error,
         Category::Reference,
         "ST2067-2:2020:7/UnresolvedUuid",
         std::string("PKL asset ") + kId + " (no filename) not found in AssetMap",
         std::nullopt,
         {{"asset_uuid", kId}},
         std::nullopt},
        {{E::MissingFile{kId, "pkg/a.mxf"}},
         IssueSeverity::Error,
         Category::Asset,
         "ST2067-2:2020:8.3/FileNotFound",
         std::string("Missing file for asset ") + kId + ": pkg/a.mxf",
         "pkg/a.mxf",
         {{"asset_uuid", kId}},
         std::nullopt},
        {{E::SizeMismatch{kId, "pkg/a.mxf", 100, 101}},
         IssueSeverity::Error,
         Category::Asset,
         "ST2067-2:2020:8.3/SizeMismatch",
         std::string("Size mismatch for asset ") + kId +
             " (pkg/a.mxf): PKL declares 100 bytes, file is 101 bytes",
         "pkg/a.mxf",
         {{"asset_uuid", kId}, {"expected_size", "100"}, {"actual_size", "101"}},
         std::nullopt},
        {{E::HashMismatch{kId, "pkg/a.mxf", "AAAA", "BBBB"}},
         IssueSeverity::Critical,
         Category::Asset,
         "ST2067-2:2020:8.3/ChecksumMismatch",
         std::string("Hash mismatch for asset ") + kId +
             " (pkg/a.mxf): expected AAAA, computed BBBB",
         "pkg/a.mxf",
         {{"asset_uuid", kId}},
         "Re-deliver the asset or re-generate the PKL hash"},
        {{E::Io{kId, "pkg/a.mxf", "Cannot access file: Permission denied"}},
         IssueSeverity::Error,
         Category::Asset,
         "IMF:General/IoError",
         std::string("IO error reading asset ") + kId +
             " (pkg/a.mxf): Cannot access file: Permission denied",
         "pkg/a.mxf",
         {{"asset_uuid", kId}},
         std::nullopt},
        {{E::DuplicateAssetUuid{kId, kPkl}},
         IssueSeverity::Error,
         Category::Reference,
         "ST2067-2:2020:7/DuplicateUuid",
         std::string("Duplicate asset UUID ") + kId + " in PKL " + kPkl,
         std::nullopt,
         {{"asset_uuid", kId}, {"pkl_id", kPkl}},
         std::nullopt},
        {{E::PklUnknownNamespace{kPkl, "http://x/PKL"}},
         IssueSeverity::Error,
         Category::Structure,
         "ST2067-2:2020:9/PklUnknownNamespace",
         std::string("PKL ") + kPkl +
             " carries unrecognised namespace 'http://x/PKL' \u2014 not in the published SMPTE "
             "PKL namespace set",
         std::nullopt,
         {{"pkl_id", kPkl}, {"namespace", "http://x/PKL"}},
         std::nullopt},
        {{E::AssetMapUnknownNamespace{"http://x/AM"}},
         IssueSeverity::Error,
         Category::Structure,
         "ST2067-2:2020:7/AssetMapUnknownNamespace",
         "ASSETMAP carries an unrecognised namespace URI: http://x/AM",
         std::nullopt,
         {{"namespace", "http://x/AM"}},
         std::nullopt},
        {{E::NoPackingList{}},
         IssueSeverity::Critical,
         Category::Structure,
         "ST429-9:2014:6.3/AssetMapHasNoPackingList",
         "AssetMap declares no PKL (no asset has <PackingList>true</PackingList>)",
         std::nullopt,
         {},
         std::nullopt},
        {{E::PklNotDeclared{kPkl}},
         IssueSeverity::Error,
         Category::Reference,
         "ST429-9:2014:6.3/PklIdNotInAssetMap",
         std::string("PKL document ") + kPkl +
             " is not declared as a PackingList asset in the AssetMap",
         std::nullopt,
         {{"pkl_id", kPkl}},
         std::nullopt},
    };
    // Each EXPECT is labelled with the case's code, so a failure names the row it came from.
    for (const auto& c : cases) {
        const auto finding = file_validation_issue(c.error);
        EXPECT_EQ(finding.severity, c.severity) << c.code;
        EXPECT_EQ(finding.category, c.category) << c.code;
        // Every finding built by file_validation_issue here is expected to come from a prose rule.
        EXPECT_EQ(finding.source, IssueSource::ProseRule) << c.code;
        EXPECT_EQ(finding.code, c.code);
        EXPECT_EQ(finding.message, c.message);
        // A Location with only file set mirrors what in_file builds; with nullopt it equals a
        // default Location.
        diagnostics::Location location;
        location.file = c.file;
        EXPECT_EQ(finding.location, location) << c.code;
        EXPECT_EQ(finding.context, c.context) << c.code;
        EXPECT_EQ(finding.suggestion, c.suggestion) << c.code;
    }
}

TEST(DigestFindings, OwnTextsAsFileHashErrorsMissingFilesOnlyWithoutDiskChecks) {
    DigestPhaseResult result;
    // Errors a to d are in this order, and the expected texts keep it.
    result.errors = {
        {E::NotInAssetMap{"a", "a.mxf"}},
        {E::MissingFile{"b", "pkg/b.mxf"}},
        {E::SizeMismatch{"c", "pkg/c.mxf", 1, 2}},
        {E::HashMismatch{"d", "pkg/d.mxf", "AAAA", "BBBB"}},
    };
    // Checks that each finding has the generic shape: Error, Asset, FILE-HASH-ERROR, with no
    // location, context or suggestion. It then collects the messages, which are the values' own
    // texts, such as "expected 1 bytes, found 2" rather than the finding wording.
    const auto texts = [](const std::vector<diagnostics::ValidationIssue>& findings) {
        std::vector<std::string> out;
        for (const auto& f : findings) {
            EXPECT_EQ(f.severity, IssueSeverity::Error);
            EXPECT_EQ(f.category, Category::Asset);
            EXPECT_EQ(f.code, "FILE-HASH-ERROR");
            EXPECT_EQ(f.location, diagnostics::Location{});
            EXPECT_TRUE(f.context.empty());
            EXPECT_FALSE(f.suggestion.has_value());
            out.push_back(f.message);
        }
        return out;
    };
    // The missing file that the structure pass's manifest reported is its own.
    result.checks_reported = {"b"};
    // With false and b in checks_reported, b's missing file is dropped, leaving three texts.
    EXPECT_EQ(
        texts(digest_findings(result, false)),
        (std::vector<std::string>{"PKL asset a (a.mxf) not found in AssetMap",
                                  "Size mismatch for c (pkg/c.mxf): expected 1 bytes, found 2",
                                  "Hash mismatch for d (pkg/d.mxf): expected AAAA, got BBBB"}));
    // One it did not report was there for the checks: it is gone since.
    result.checks_reported.clear();
    // b keeps its place, so the list still has four findings and the change finding sits at index
    // 1.
    const auto gone = digest_findings(result, false);
    ASSERT_EQ(gone.size(), 4u);
    EXPECT_EQ(gone[1].code, "PELVANE:Package/FileChangedDuringHash");
    // This text is the GoneAtDigest case of the value's own message.
    EXPECT_EQ(gone[1].message,
              "'pkg/b.mxf' was present for the package's checks and is missing at its digest; "
              "verify it again when nothing writes to the package");
    // Without the structure pass's manifest nothing else would report the missing file.
    EXPECT_EQ(texts(digest_findings(result, true)),
              (std::vector<std::string>{
                  "PKL asset a (a.mxf) not found in AssetMap", "Missing file for b: pkg/b.mxf",
                  "Size mismatch for c (pkg/c.mxf): expected 1 bytes, found 2",
                  "Hash mismatch for d (pkg/d.mxf): expected AAAA, got BBBB"}));
}

// An empty result gives no findings. A count of 3 unverified remote assets gives one Warning whose
// source is EngineInternal rather than a prose rule, with the count in its message.
TEST(DigestFindings, ObjectStoreInputWarnsThatNothingWasVerified) {
    DigestPhaseResult result;
    EXPECT_TRUE(digest_findings(result, false).empty());
    result.unverified_remote_assets = 3;
    const auto findings = digest_findings(result, false);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].severity, IssueSeverity::Warning);
    EXPECT_EQ(findings[0].code, "PELVANE:Digest/S3NotVerified");
    EXPECT_EQ(findings[0].source, IssueSource::EngineInternal);
    EXPECT_EQ(findings[0].message,
              "Digests of 3 S3 object(s) were not verified: the digest check reads local files "
              "only; use --skip-hashes to silence this warning");
}

}  // namespace
}  // namespace pelvane::validation
