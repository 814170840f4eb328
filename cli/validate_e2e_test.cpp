// End to end: `validate` and `cpl` runs of the built binary, their outputs and exit statuses.
#include "cli/tests/run_binary.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace pelvane::cli {
namespace {

using testing::run_pelvane;
using testing::RunOptions;
using testing::source_path;

// A path that does not exist, used for read failures in both commands.
const std::string kMissing = "/nonexistent/pelvane-e2e-package";
// A package directory with no asset map: the input is read, but parsing the package fails.
const std::string kNoAssetMap = source_path("cli/testdata/packages/no-assetmap");
// A lone CPL file. The cpl command accepts it as is, while validate rejects it because it is not a
// directory.
const std::string kCplFile =
    source_path("cli/testdata/CPL_0eb3d1b9-b77b-4d3f-bbe5-7c69b15dca85.xml");

// In each text format, a read failure prints nothing on standard output and exits with 1. It
// prints the error on standard error with its two numbered causes.
TEST(ValidateE2e, UnreadableInputFailsTextFormatsWithTheReadersError) {
    for (const std::string format : {"summary", "markdown", "csv"}) {
        const auto result = run_pelvane({"validate", kMissing, "-f", format});
        EXPECT_EQ(result.status, 1) << format;
        EXPECT_EQ(result.out, "") << format;
        EXPECT_EQ(result.err, "Error: cannot read package at " + kMissing +
                                  "\n\nCaused by:\n    0: IO: No such file or directory (os error "
                                  "2)\n    1: No such file or directory (os error 2)\n");
    }
    // A URI with no bucket fails while the input URI is parsed, and the error has the same shape
    // as a missing path.
    const auto uri = run_pelvane({"validate", "s3://", "--skip-hashes"});
    EXPECT_EQ(uri.status, 1);
    EXPECT_EQ(uri.err,
              "Error: cannot read package at s3://\n\nCaused by:\n    0: parsing input URI\n    1: "
              "invalid URI: s3 URI missing bucket: s3://\n");
}

// validate wants a package directory. Given a file, it reports the "Not a directory" error (os
// error 20) under the same heading.
TEST(ValidateE2e, AFileGivenAsThePackageIsNamedInTheError) {
    const auto result = run_pelvane({"validate", kCplFile, "--skip-hashes"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error: cannot read package at " + kCplFile +
                              "\n\nCaused by:\n    0: IO: Not a directory (os error 20)\n"
                              "    1: Not a directory (os error 20)\n");
}

// Both runs print one critical finding at the top level, with no package object and status 0. In
// the second run the PARSE-PACKAGE-FAILED=off rule changes nothing, because the input-failure
// report bypasses the rules.
TEST(ValidateE2e, UnreadableInputWithJsonPrintsOneFindingReport) {
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, {"--rule", "PARSE-PACKAGE-FAILED=off"}}) {
        std::vector<std::string> args = {"validate", kMissing, "--format", "json"};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto result = run_pelvane(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        ASSERT_TRUE(result.out.ends_with("}\n"));
        const auto report = nlohmann::ordered_json::parse(result.out);
        EXPECT_FALSE(report.contains("package"));
        ASSERT_EQ(report["critical"].size(), 1u);
        const auto& finding = report["critical"][0];
        EXPECT_EQ(finding["code"], "PARSE-PACKAGE-FAILED");
        EXPECT_EQ(finding["category"], "Structure");
        EXPECT_TRUE(
            finding["message"].get<std::string>().starts_with("Failed to load IMF package: "));
        EXPECT_EQ(finding["suggestion"],
                  "Ensure the directory contains VOLINDEX.xml and ASSETMAP.xml.");
        EXPECT_FALSE(report.contains("suppressed"));
        EXPECT_EQ(report["is_playable"], false);
    }
}

// Parsing fails, so the summary lists the ParseError finding and ends with the failed verdict.
// Standard error carries only "Validation failed".
TEST(ValidateE2e, PackageWithoutAssetMapGivesParseErrorFinding) {
    const auto failed = run_pelvane({"validate", kNoAssetMap, "--skip-hashes"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "Error: Validation failed\n");
    EXPECT_NE(failed.out.find("  error   PELVANE:Package/ParseError Failed to parse IMF package: "),
              std::string::npos)
        << failed.out;
    EXPECT_TRUE(failed.out.ends_with("\nfailed 1 error(s)\n"));

    // With the finding off, nothing is left to show but the verdict, and the status is zero.
    const auto suppressed =
        run_pelvane({"validate", "--rule", "ParseError=off", kNoAssetMap, "--skip-hashes"});
    EXPECT_EQ(suppressed.status, 0) << suppressed.err;
    // No package was loaded: no header lines, the verdict alone.
    EXPECT_EQ(suppressed.out, "valid\n");

    // --exit-zero keeps the status at zero and standard error empty, though the finding stands.
    const auto exit_zero = run_pelvane({"validate", kNoAssetMap, "--skip-hashes", "--exit-zero"});
    EXPECT_EQ(exit_zero.status, 0);
    EXPECT_EQ(exit_zero.err, "");

    // With warn, the finding moves to the warning list. Once a package (here the placeholder)
    // exists, the JSON nests the findings under "validation", unlike the read-failure report.
    const auto json =
        run_pelvane({"validate", kNoAssetMap, "-f", "json", "--rule", "ParseError=warn"});
    EXPECT_EQ(json.status, 0);
    const auto result = nlohmann::ordered_json::parse(json.out);
    EXPECT_EQ(result["package"]["assetMap"]["id"], "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(result["package"]["assetMap"]["issueDate"], "1970-01-01T00:00:00+00:00");
    ASSERT_EQ(result["validation"]["warnings"].size(), 1u);
    EXPECT_EQ(result["validation"]["warnings"][0]["code"], "PELVANE:Package/ParseError");
    EXPECT_EQ(result["validation"]["warnings"][0]["source"], "EngineInternal");
}

// Named by process id so that parallel test runs use separate directories.
TEST(ValidateE2e, RuleOptionsOverrideTheRulesFileAndEachOther) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("pelvane-rules-e2e-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto rules = (dir / "rules.json").string();
    // The rules file turns ParseError off, so with no --rule option the finding lands in the
    // suppressed list.
    std::ofstream(rules) << "{\"ParseError\": \"off\", \"Other/*\": {\"info\": null}}";
    struct Case {
        std::vector<std::string> rule_options;
        std::string list;
    };
    // Case by case: one --rule beats the file; of two --rule options for the same key, the later
    // one (critical) wins; the full code is accepted as a key, just as the short name is.
    const std::vector<Case> cases = {
        {{}, "suppressed"},
        {{"--rule", "ParseError=warn"}, "warnings"},
        {{"--rule", "ParseError=warn", "--rule", "ParseError=critical"}, "critical"},
        {{"--rule", "PELVANE:Package/ParseError=error"}, "errors"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"validate",      kNoAssetMap,      "-f", "json",
                                         "--skip-hashes", "--rules-config", rules};
        args.insert(args.end(), c.rule_options.begin(), c.rule_options.end());
        const auto result = run_pelvane(args);
        ASSERT_EQ(result.status, 0) << result.err;
        const auto report = nlohmann::ordered_json::parse(result.out)["validation"];
        ASSERT_TRUE(report.contains(c.list)) << c.list;
        ASSERT_EQ(report[c.list].size(), 1u) << c.list;
        EXPECT_EQ(report[c.list][0]["code"], "PELVANE:Package/ParseError");
        // A suppressed finding names the key that suppressed it. With the only finding suppressed,
        // the package counts as playable.
        if (c.list == "suppressed") {
            EXPECT_EQ(report[c.list][0]["context"]["suppressed_by"], "ParseError");
            EXPECT_EQ(report["is_playable"], true);
        }
    }
    std::filesystem::remove_all(dir);
}

// Names that are not UTF-8 are opened as the bytes they are and shown with U+FFFD.
TEST(ValidateE2e, PackageUnderANameThatIsNotUtf8Validates) {
    const auto base =
        std::filesystem::temp_directory_path() / ("pelvane-raw-" + std::to_string(::getpid()));
    // The literal is split after \xff. Otherwise the hex escape would swallow the "d" of "dir",
    // since C++ hex escapes continue while hex digits follow.
    const auto dir = base /
                     "pkg\xff"
                     "dir";
    std::filesystem::create_directories(dir);
    std::filesystem::copy(source_path("examples/sample-imp"), dir);
    // A file the asset map does not list, whose name also holds a non-UTF-8 byte, expected to come
    // back as one warning.
    std::ofstream(dir / "stray\xfe.xml") << "<Stray/>";

    const auto json_run = run_pelvane({"validate", dir.string(), "-f", "json"});
    EXPECT_EQ(json_run.status, 0) << json_run.err;
    const auto json = nlohmann::ordered_json::parse(json_run.out);
    // The 0xff byte is shown as U+FFFD, written as the UTF-8 bytes EF BF BD, while the package is
    // still opened through the raw name.
    EXPECT_EQ(json["package"]["rootPath"], (base / "pkg\xef\xbf\xbd"
                                                   "dir")
                                               .string());
    // Every digest verified; the stray file is named with U+FFFD. (The sample's one error is
    // the image track file that it does not carry.)
    ASSERT_EQ(json["validation"]["errors"].size(), 1u) << json_run.out;
    EXPECT_EQ(json["validation"]["errors"][0]["code"], "ST2067-2:2020:7/UnresolvedUuid");
    ASSERT_EQ(json["validation"]["warnings"].size(), 1u) << json_run.out;
    EXPECT_EQ(json["validation"]["warnings"][0]["message"],
              "File 'stray\xef\xbf\xbd.xml' is present in the package directory but not listed "
              "in the AssetMap");

    // The cpl command must also open the directory under its raw name.
    const auto cpl = run_pelvane({"cpl", dir.string()});
    EXPECT_EQ(cpl.status, 0) << cpl.err;
    EXPECT_TRUE(cpl.out.starts_with("CPL Details\n"));
    std::filesystem::remove_all(base);
}

// Though the report holds a critical finding and the package is not playable, JSON output still
// ends with status 0.
TEST(ValidateE2e, JsonEndsWithStatusZeroWhateverTheFindings) {
    const auto result = run_pelvane({"validate", kNoAssetMap, "-f", "json", "--skip-hashes"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const auto json = nlohmann::ordered_json::parse(result.out);
    EXPECT_EQ(json["validation"]["critical"].size(), 1u);
    EXPECT_EQ(json["validation"]["is_playable"], false);
}

// The summary is for a reader and keeps them; a CSV or Markdown document is standard output alone.
TEST(ValidateE2e, DigestLinesPrecedeTheSummaryAndGoToStandardErrorOtherwise) {
    // A package that loads but lists no packing list: nothing to hash, the totals still shown.
    const std::string package = source_path("cli/testdata/packages/parse-findings");
    // In the summary, the digest totals come first on standard output. This package has nothing to
    // hash, so the totals read 0/0.
    const auto summary = run_pelvane({"validate", package});
    EXPECT_TRUE(summary.out.starts_with("  ok  0/0 asset hashes verified\n")) << summary.out;
    // For CSV and Markdown, standard output starts with the report itself, and the digest lines
    // appear on standard error.
    for (const std::string format : {"csv", "markdown"}) {
        const auto result = run_pelvane({"validate", package, "-f", format});
        EXPECT_TRUE(result.out.starts_with(format == "csv" ? "severity,code,message,"
                                                           : "# IMF Package Validation Report\n"))
            << result.out;
        EXPECT_TRUE(result.err.starts_with("  ok  0/0 asset hashes verified\n")) << result.err;
    }
    // With --skip-hashes, no digest step runs, so no totals line is written to either stream.
    const auto skipped = run_pelvane({"validate", package, "-f", "csv", "--skip-hashes"});
    EXPECT_TRUE(skipped.out.starts_with("severity,code,message,cpl_id,suggestion\n"));
    EXPECT_EQ(skipped.err.find("asset hashes verified"), std::string::npos) << skipped.err;
    // JSON output begins directly with the package object, and no digest lines come before it.
    const auto json = run_pelvane({"validate", package, "-f", "json"});
    EXPECT_TRUE(json.out.starts_with("{\n  \"package\": {\n"));
}

TEST(ValidateE2e, ColourOnlyOnATerminal) {
    struct Case {
        std::vector<testing::EnvChange> env;
        std::string format;
        bool terminal;
        bool colour;
    };
    // NO_COLOR disables colour when set, even to an empty value, but not when set to a non-UTF-8
    // byte. TERM=dumb disables it, but the match is case-sensitive and an unset TERM keeps colour.
    // JSON and Markdown are never coloured.
    const std::vector<Case> cases = {
        {{}, "summary", true, true},
        {{}, "summary", false, false},
        {{{"NO_COLOR", "1"}}, "summary", true, false},
        {{{"NO_COLOR", ""}}, "summary", true, false},
        {{{"TERM", "dumb"}}, "summary", true, false},
        {{{"NO_COLOR", "\xff"}}, "summary", true, true},
        {{{"TERM", "Dumb"}}, "summary", true, true},
        {{{"TERM", std::nullopt}}, "summary", true, true},
        {{}, "json", true, false},
        {{}, "markdown", true, false},
    };
    for (const auto& c : cases) {
        RunOptions options;
        options.env = c.env;
        options.stdout_on_terminal = c.terminal;
        const auto result =
            run_pelvane({"validate", kNoAssetMap, "--skip-hashes", "-f", c.format}, options);
        // Any escape byte on standard output counts as colour.
        const bool has_escape = result.out.find('\x1b') != std::string::npos;
        EXPECT_EQ(has_escape, c.colour) << c.format << " " << c.terminal << "\n" << result.out;
        // A coloured verdict shows "failed" in red and the error count in bold.
        if (c.colour) {
            EXPECT_NE(result.out.find("\x1b[31mfailed\x1b[0m \x1b[1m1 error(s)\x1b[0m\n"),
                      std::string::npos);
        }
    }
}

// The per-file "ok" marks are green on a terminal, while the totals line stays plain. The
// hash-checked files come in the order shown, before the report.
TEST(ValidateE2e, DigestLinesAreColouredOnATerminalButNotTheTotals) {
    RunOptions options;
    options.stdout_on_terminal = true;
    // The sample's CPL names an image track file that the package does not hold: one error.
    const auto result =
        run_pelvane({"validate", source_path("examples/sample-imp"), "--exit-zero"}, options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.out.starts_with(
        "  \x1b[32mok\x1b[0m  CPL_3a8d80e8-80ab-4152-be80-3ba86c032ead.xml — SHA-1 verified "
        "(16KB)\n  \x1b[32mok\x1b[0m  ST2067-203_audio_track_file__compliant.mxf — SHA-1 "
        "verified (358KB)\n  ok  2/2 asset hashes verified\n"))
        << result.out;
    EXPECT_TRUE(result.out.ends_with("\n\x1b[31mfailed\x1b[0m \x1b[1m1 error(s)\x1b[0m\n"))
        << result.out;
}

// A lone CPL file is shown whatever --uuid holds, even a value that is not a UUID.
TEST(CplE2e, SingleCplFileIgnoresUuid) {
    for (const std::vector<std::string>& extra : {std::vector<std::string>{},
                                                  {"--uuid", "not-a-uuid"},
                                                  {"-u", "00000000-0000-0000-0000-000000000001"}}) {
        std::vector<std::string> args = {"cpl", kCplFile};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto result = run_pelvane(args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(
            result.out.starts_with("CPL Details\n===========\n"
                                   "ID: 0eb3d1b9-b77b-4d3f-bbe5-7c69b15dca85\n"
                                   "Title: MERIDIAN\n"))
            << result.out;
        EXPECT_TRUE(
            result.out.ends_with("\nSegments: 1\n  Segment 1: "
                                 "96dbf539-3926-4d52-bd49-53287f1b28af (2 sequences)\n"))
            << result.out;
    }
}

const std::string kHashMismatch = source_path("cli/testdata/packages/hash-mismatch");
const std::string kIdMismatch = source_path("cli/testdata/packages/cpl-id-mismatch");

// Each run still fails with the hash mismatch. The off rule does not reach it, because digest
// findings come after the rules, and --skip-disk-checks does not skip the digests.
TEST(ValidateE2e, DigestFindingsAreAddedAfterTheRules) {
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, {"--rule", "FILE-HASH-ERROR=off"}, {"--skip-disk-checks"}}) {
        std::vector<std::string> args = {"validate", kHashMismatch};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto result = run_pelvane(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Error: Validation failed\n");
        EXPECT_TRUE(result.out.starts_with(
            "  FAIL  CPL_3a8d80e8-80ab-4152-be80-3ba86c032ead.xml — hash mismatch (16KB)\n"
            "  FAIL  0/1 verified, 1 failed\n"))
            << result.out;
        EXPECT_NE(result.out.find("  error   FILE-HASH-ERROR Hash mismatch for "
                                  "3a8d80e8-80ab-4152-be80-3ba86c032ead ("),
                  std::string::npos);
    }
    // Without digests the package has no failing finding, so the status is zero, as it is with
    // --exit-zero.
    EXPECT_EQ(run_pelvane({"validate", kHashMismatch, "--skip-hashes"}).status, 0);
    EXPECT_EQ(run_pelvane({"validate", kHashMismatch, "--exit-zero"}).status, 0);
    // In JSON the mismatch is an error in the Asset category, and the status is still zero.
    const auto json = run_pelvane({"validate", kHashMismatch, "-f", "json"});
    EXPECT_EQ(json.status, 0);
    const auto report = nlohmann::ordered_json::parse(json.out)["validation"];
    ASSERT_EQ(report["errors"].size(), 1u);
    EXPECT_EQ(report["errors"][0]["code"], "FILE-HASH-ERROR");
    EXPECT_EQ(report["errors"][0]["category"], "Asset");
}

TEST(CplE2e, PackageCplsByAssetMapId) {
    const std::string details =
        "CPL Details\n===========\nID: 3a8d80e8-80ab-4152-be80-3ba86c032ead\n";
    struct Case {
        std::string package;
        std::optional<std::string> uuid;
        std::string err;
    };
    // The lookup accepts a urn:uuid prefix and upper case. It does not accept the braced form
    // without hyphens, and a string that is not a UUID gives the same not-found error.
    const std::vector<Case> cases = {
        {source_path("examples/sample-imp"), std::nullopt, ""},
        {source_path("examples/sample-imp"), "3a8d80e8-80ab-4152-be80-3ba86c032ead", ""},
        {source_path("examples/sample-imp"), "urn:uuid:3A8D80E8-80AB-4152-BE80-3BA86C032EAD", ""},
        {source_path("examples/sample-imp"), "{3a8d80e880ab4152be803ba86c032ead}",
         "Error: CPL with UUID {3a8d80e880ab4152be803ba86c032ead} not found\n"},
        {source_path("examples/sample-imp"), "00000000-0000-0000-0000-000000000001",
         "Error: CPL with UUID 00000000-0000-0000-0000-000000000001 not found\n"},
        {source_path("examples/sample-imp"), "not-a-uuid",
         "Error: CPL with UUID not-a-uuid not found\n"},
        // Filed under an asset-map Id that differs from its own Id: found without --uuid and by
        // the asset-map Id, not by its own Id.
        {kIdMismatch, std::nullopt, ""},
        {kIdMismatch, "11111111-2222-4333-8444-555555555555", ""},
        {kIdMismatch, "3a8d80e8-80ab-4152-be80-3ba86c032ead",
         "Error: CPL with UUID 3a8d80e8-80ab-4152-be80-3ba86c032ead not found\n"},
        {kNoAssetMap, std::nullopt, "Error: Missing required file: ASSETMAP.xml\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"cpl", c.package};
        if (c.uuid) args.insert(args.end(), {"--uuid", *c.uuid});
        const auto result = run_pelvane(args);
        EXPECT_EQ(result.err, c.err) << c.uuid.value_or("(none)");
        if (c.err.empty()) {
            EXPECT_EQ(result.status, 0);
            EXPECT_TRUE(result.out.starts_with(details)) << result.out;
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.out, "");
        }
    }
}

// The copied asset map names files this directory lacks, so no CPL is found. The symbolic link
// shows that a link to a package directory is followed.
TEST(CplE2e, PackageWithoutCpls) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("pelvane-no-cpl-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(source_path("examples/sample-imp/ASSETMAP.xml"),
                               dir / "ASSETMAP.xml");
    const auto result = run_pelvane({"cpl", dir.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Error: No CPLs found in package\n");
    std::filesystem::create_directory_symlink(source_path("examples/sample-imp"), dir / "link");
    EXPECT_EQ(run_pelvane({"cpl", (dir / "link").string()}).status, 0);
    std::filesystem::remove_all(dir);
}

// Two CPLs, listed in the asset map against their key order: the first by key is shown.
TEST(CplE2e, WithoutUuidTheFirstCplByAssetMapIdIsShown) {
    // The asset map lists the 3a8d80e8 CPL first. The 0eb3d1b9 one is still the one shown, because
    // it is first by Id.
    const auto dir =
        std::filesystem::temp_directory_path() / ("pelvane-two-cpls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string sample = "CPL_3a8d80e8-80ab-4152-be80-3ba86c032ead.xml";
    const std::string meridian = "CPL_0eb3d1b9-b77b-4d3f-bbe5-7c69b15dca85.xml";
    std::filesystem::copy_file(source_path("examples/sample-imp/" + sample), dir / sample);
    std::filesystem::copy_file(kCplFile, dir / meridian);
    // Builds the smallest asset entry the test needs: an Id and one chunk path.
    const auto asset = [](const std::string& id, const std::string& path) {
        return "<Asset><Id>urn:uuid:" + id + "</Id><ChunkList><Chunk><Path>" + path +
               "</Path></Chunk></ChunkList></Asset>";
    };
    std::ofstream(dir / "ASSETMAP.xml")
        << "<?xml version=\"1.0\"?>\n<AssetMap xmlns=\"http://www.smpte-ra.org/schemas/429-9/"
           "2007/AM\"><Id>urn:uuid:7353868a-57c6-49d3-8a2d-32827d21b364</Id><VolumeCount>1"
           "</VolumeCount><IssueDate>2024-01-19T15:48:42Z</IssueDate><AssetList>"
        << asset("3a8d80e8-80ab-4152-be80-3ba86c032ead", sample)
        << asset("0eb3d1b9-b77b-4d3f-bbe5-7c69b15dca85", meridian) << "</AssetList></AssetMap>\n";
    const auto first = run_pelvane({"cpl", dir.string()});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(first.out.starts_with(
        "CPL Details\n===========\nID: 0eb3d1b9-b77b-4d3f-bbe5-7c69b15dca85\n"))
        << first.out;
    // -u picks the other CPL by its asset-map Id.
    const auto named =
        run_pelvane({"cpl", dir.string(), "-u", "3a8d80e8-80ab-4152-be80-3ba86c032ead"});
    EXPECT_TRUE(named.out.starts_with(
        "CPL Details\n===========\nID: 3a8d80e8-80ab-4152-be80-3ba86c032ead\n"))
        << named.out;
    std::filesystem::remove_all(dir);
}

// Writing to /dev/full fails with "No space left on device". Both commands exit 1, and validate
// does so even with --exit-zero.
TEST(OutputE2e, AReportThatCannotBeWrittenFails) {
    RunOptions options;
    options.stdout_file = "/dev/full";
    const auto cpl = run_pelvane({"cpl", kCplFile}, options);
    EXPECT_EQ(cpl.status, 1);
    EXPECT_EQ(cpl.err,
              "Error: failed writing to standard output\n\nCaused by:\n    No space left on device "
              "(os error "
              "28)\n");
    const auto validate =
        run_pelvane({"validate", kNoAssetMap, "--skip-hashes", "--exit-zero"}, options);
    EXPECT_EQ(validate.status, 1);
    EXPECT_TRUE(validate.err.starts_with("Error: failed writing to standard output\n"));
}

// A symbolic link to a CPL file is shown as a single CPL, not read as a package.
TEST(CplE2e, SymbolicLinkToACplFileIsASingleFile) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("pelvane-cpl-link-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::create_symlink(kCplFile, dir / "link.xml");
    const auto result = run_pelvane({"cpl", (dir / "link.xml").string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.out.starts_with("CPL Details\n"));
    std::filesystem::remove_all(dir);
}

// A readable file that is not a CPL fails while parsing. A missing path fails with the package
// reader's error, as validate does.
TEST(CplE2e, UnreadableAndInvalidCplFiles) {
    const auto not_a_cpl = run_pelvane({"cpl", source_path("cli/testdata/LICENSE")});
    EXPECT_EQ(not_a_cpl.status, 1);
    EXPECT_EQ(not_a_cpl.out, "");
    EXPECT_TRUE(not_a_cpl.err.starts_with(
        "Error: parsing CPL file " + source_path("cli/testdata/LICENSE") + "\n\nCaused by:\n    "))
        << not_a_cpl.err;

    const auto missing = run_pelvane({"cpl", kMissing});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "Error: cannot read package at " + kMissing +
                               "\n\nCaused by:\n    0: IO: No such file or directory (os error "
                               "2)\n    1: No such file or directory (os error 2)\n");
}

// Both messages show a file name that is not UTF-8 with replacement characters.
TEST(CplE2e, CplFileErrorsShowThePathAsText) {
    // One file holds two bytes that are not valid UTF-8 and fails while being read. The other is
    // empty and fails while being parsed. Both error messages show the 0xff in the name as U+FFFD.
    const auto dir =
        std::filesystem::temp_directory_path() / ("pelvane-cpl-name-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string binary = (dir / "bin\xff.xml").string();
    std::ofstream(binary, std::ios::binary) << "\xfe\xff";
    const std::string empty = (dir / "empty\xff.xml").string();
    std::ofstream(empty, std::ios::binary) << "";
    const std::string shown = dir.string() + "/bin\xef\xbf\xbd.xml";
    const auto unreadable = run_pelvane({"cpl", binary});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.err, "Error: reading CPL file " + shown +
                                  "\n\nCaused by:\n    stream did not contain valid UTF-8\n");
    const auto unparsable = run_pelvane({"cpl", empty});
    EXPECT_EQ(unparsable.status, 1);
    EXPECT_TRUE(unparsable.err.starts_with("Error: parsing CPL file " + dir.string() +
                                           "/empty\xef\xbf\xbd.xml\n\nCaused by:\n    "))
        << unparsable.err;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pelvane::cli
