// End to end: damaged copies of the bundled sample package are never reported valid. Each
// document the package declares is read or named, an asset map that cannot be read ends the run
// with the reason, a foreign asset map namespace, members outside their document's namespace and
// text where only elements belong are reported, repeated asset Ids are reported, and repeated
// findings are bounded alike in every report format.
#include "cli/tests/package_copy.hpp"
#include "cli/tests/run_binary.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

namespace pelvane::cli {
namespace {

namespace fs = std::filesystem;
using testing::PackageCopy;
using testing::read_file;
using testing::replace_in;
using testing::run_pelvane;
using testing::source_path;
using testing::write_file;

constexpr const char* kPkl = "PKL_52f61ec0-1517-49b7-a8e2-941c0200c69a.xml";
constexpr const char* kCpl = "CPL_67be5fc8-87f1-4172-8d52-819ca14c7a20.xml";

// The first <Asset> element of the file, `copies` times in its place.
void repeat_first_asset(const fs::path& path, std::size_t copies) {
    std::string text = read_file(path);
    const auto start = text.find("    <Asset>");
    const auto end = text.find("</Asset>\n", start) + std::string("</Asset>\n").size();
    ASSERT_NE(start, std::string::npos);
    const std::string asset = text.substr(start, end - start);
    std::string repeated;
    for (std::size_t i = 1; i < copies; ++i) repeated += asset;
    text.insert(end, repeated);
    write_file(path, text);
}

struct Damage {
    std::string name;
    std::function<void(const PackageCopy&)> apply;
    std::string code;
    std::string severity;  // the JSON list the finding is in
    std::string file;      // named in the finding's message
    std::string why;       // part of the message
    int exit_status = 1;
    bool with_digests = false;   // run without --skip-hashes
    bool asset_map_read = true;  // the summary's asset map line is printed
};

constexpr const char* kParseError = "PELVANE:Package/ParseError";
constexpr const char* kUnexpectedText = "PELVANE:Package/UnexpectedText";
constexpr const char* kUnexpectedNamespace = "PELVANE:Package/UnexpectedNamespace";

// The asset map replaced by something that cannot be read as a file.
void replace_asset_map(const PackageCopy& p, const std::function<void(const fs::path&)>& make) {
    fs::remove(p.file("ASSETMAP.xml"));
    make(p.file("ASSETMAP.xml"));
}

std::vector<Damage> damages() {
    std::vector<Damage> rows = {
        {"PklDeleted", [](const PackageCopy& p) { fs::remove(p.file(kPkl)); },
         "PELVANE:Package/XmlReadError", "errors", kPkl, "file not found"},
        {"PklIsADirectory",
         [](const PackageCopy& p) {
             fs::remove(p.file(kPkl));
             fs::create_directory(p.file(kPkl));
         },
         // A chunk path naming a directory names no file, as a key prefix on a store does.
         "PELVANE:Package/XmlReadError", "errors", kPkl, "file not found"},
        {"PklIsAFifo",
         [](const PackageCopy& p) {
             fs::remove(p.file(kPkl));
             ASSERT_EQ(::mkfifo(p.file(kPkl).c_str(), 0644), 0);
         },
         "PELVANE:Package/XmlReadError", "errors", kPkl, "not a regular file"},
        // Larger than the document limit, yet small on disk: refused before it is read.
        {"PklOverTheSizeLimit",
         [](const PackageCopy& p) { fs::resize_file(p.file(kPkl), (std::uint64_t{1} << 30) + 1); },
         "PELVANE:Package/XmlReadError", "errors", kPkl, "limit for XML documents"},
        {"PklAnnotationNotUtf8",
         [](const PackageCopy& p) {
             replace_in(p.file(kPkl), "<AnnotationText>Untitled", "<AnnotationText>\xFFntitled");
         },
         "PELVANE:Package/XmlReadError", "errors", kPkl, "non-UTF-8 contents"},
        {"CplByteNotUtf8",
         [](const PackageCopy& p) {
             replace_in(p.file(kCpl), "<ContentTitle>", "<ContentTitle>\xFF");
         },
         "PELVANE:Package/XmlReadError", "errors", kCpl, "non-UTF-8 contents"},
        // Still UTF-8 and the same size, but no longer well-formed.
        {"CplRootNameDamaged",
         [](const PackageCopy& p) {
             replace_in(p.file(kCpl), "<CompositionPlaylist ", "<CompositionPlaylisX ");
         },
         "PELVANE:Package/XmlAssetParseError", "errors", kCpl, "could not be parsed"},
        {"VolindexGarbage",
         [](const PackageCopy& p) { write_file(p.file("VOLINDEX.xml"), "garbage, not XML\n"); },
         "ST429-9:2014:7/MalformedXml", "errors", "VOLINDEX.xml", "not well-formed"},
        // An unreadable volume index is only a warning: a single volume is assumed.
        {"VolindexNotUtf8",
         [](const PackageCopy& p) { write_file(p.file("VOLINDEX.xml"), "\xFF\xFE<x/>"); },
         "PELVANE:Package/XmlReadError", "warnings", "VOLINDEX.xml", "non-UTF-8 contents", 0},
        {"AssetMapListsAnAssetTwice",
         [](const PackageCopy& p) { repeat_first_asset(p.file("ASSETMAP.xml"), 2); },
         "ST2067-2:2020:7/DuplicateUuid", "errors", "ASSETMAP.xml",
         "Duplicate asset UUID 6ed567b7-c030-46d6-9c1c-0f09bab4b962 in ASSETMAP"},
        // One byte of the namespace URI flipped; then no default namespace at all.
        {"AssetMapNamespaceFlipped",
         [](const PackageCopy& p) {
             replace_in(p.file("ASSETMAP.xml"), "429-9/2007/AM\"", "429-9/2007/AN\"");
         },
         "ST2067-2:2020:7/AssetMapUnknownNamespace", "errors", "ASSETMAP",
         "unrecognised namespace URI: http://www.smpte-ra.org/schemas/429-9/2007/AN"},
        {"AssetMapNamespaceFlippedWithDigests",
         [](const PackageCopy& p) {
             replace_in(p.file("ASSETMAP.xml"), "429-9/2007/AM\"", "429-9/2007/AN\"");
         },
         "ST2067-2:2020:7/AssetMapUnknownNamespace", "errors", "ASSETMAP",
         "unrecognised namespace URI: http://www.smpte-ra.org/schemas/429-9/2007/AN", 1, true},
        {"AssetMapWithoutNamespace",
         [](const PackageCopy& p) {
             replace_in(p.file("ASSETMAP.xml"),
                        " xmlns=\"http://www.smpte-ra.org/schemas/429-9/2007/AM\"", "");
         },
         "ST2067-2:2020:7/AssetMapUnknownNamespace", "errors", "ASSETMAP",
         "unrecognised namespace URI: (none)"},
        // One white-space byte turned into a quote or a letter, where only elements belong.
        {"AssetMapQuoteInAChunk",
         [](const PackageCopy& p) { replace_in(p.file("ASSETMAP.xml"), "<Chunk>\n", "<Chunk>\""); },
         kUnexpectedText, "errors", "ASSETMAP.xml", "text '\"' inside <Chunk>"},
        {"AssetMapQuoteInAChunkWithDigests",
         [](const PackageCopy& p) { replace_in(p.file("ASSETMAP.xml"), "<Chunk>\n", "<Chunk>\""); },
         kUnexpectedText, "errors", "ASSETMAP.xml", "text '\"' inside <Chunk>", 1, true},
        {"PklLetterInAnAsset",
         [](const PackageCopy& p) { replace_in(p.file(kPkl), "      <Type>", "    F <Type>"); },
         kUnexpectedText, "errors", kPkl, "text 'F' inside <Asset>"},
        {"PklLetterInAnAssetWithDigests",
         [](const PackageCopy& p) { replace_in(p.file(kPkl), "      <Type>", "    F <Type>"); },
         kUnexpectedText, "errors", kPkl, "text 'F' inside <Asset>", 1, true},
        // Text right after a list item is stray text like any other: the document is read on.
        {"AssetMapTextAfterAnAsset",
         [](const PackageCopy& p) {
             replace_in(p.file("ASSETMAP.xml"), "</Asset>\n", "</Asset>junk\n");
         },
         kUnexpectedText, "errors", "ASSETMAP.xml", "text 'junk' inside <AssetList>"},
        {"PklTextAfterAnAsset",
         [](const PackageCopy& p) { replace_in(p.file(kPkl), "</Asset>\n", "</Asset>junk\n"); },
         kUnexpectedText, "errors", kPkl, "text 'junk' inside <AssetList>"},
        // A member outside its document's namespace is named; its value is read all the same.
        {"AssetMapIdInNoNamespace",
         [](const PackageCopy& p) {
             replace_in(p.file("ASSETMAP.xml"), "<Id>urn:uuid:49e02e84",
                        "<Id xmlns=\"\">urn:uuid:49e02e84");
         },
         kUnexpectedNamespace, "errors", "ASSETMAP.xml",
         "ASSETMAP.xml: <Id> is in namespace (none) where "
         "http://www.smpte-ra.org/schemas/429-9/2007/AM is expected"},
        {"PklAssetListUnderAnUndeclaredPrefix",
         [](const PackageCopy& p) {
             replace_in(p.file(kPkl), "<AssetList>", "<p:AssetList>");
             replace_in(p.file(kPkl), "</AssetList>", "</p:AssetList>");
         },
         kUnexpectedNamespace, "errors", kPkl,
         "<AssetList> is under the undeclared prefix p where "
         "http://www.smpte-ra.org/schemas/2067-2/2016/PKL is expected"},
        // An asset map that is there but cannot be read ends the run with the reason; only an
        // absent one is missing. Neither prints the line of an asset map that was read.
        {"AssetMapDeleted", [](const PackageCopy& p) { fs::remove(p.file("ASSETMAP.xml")); },
         kParseError, "critical", "ASSETMAP.xml", "Missing required file: ASSETMAP.xml", 1, false,
         false},
        {"AssetMapIsADirectory",
         [](const PackageCopy& p) {
             replace_asset_map(p, [](const fs::path& at) { fs::create_directory(at); });
         },
         kParseError, "critical", "ASSETMAP.xml",
         "ASSETMAP.xml could not be read: not a regular file", 1, false, false},
        {"AssetMapIsAFifo",
         [](const PackageCopy& p) {
             replace_asset_map(
                 p, [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); });
         },
         kParseError, "critical", "ASSETMAP.xml",
         "ASSETMAP.xml could not be read: not a regular file", 1, false, false},
        {"AssetMapOverTheSizeLimit",
         [](const PackageCopy& p) {
             fs::resize_file(p.file("ASSETMAP.xml"), (std::uint64_t{1} << 30) + 1);
         },
         kParseError, "critical", "ASSETMAP.xml",
         "ASSETMAP.xml could not be read: backend error: larger than the 1073741824-byte limit "
         "for XML documents: ",
         1, false, false},
        {"AssetMapNotUtf8",
         [](const PackageCopy& p) {
             replace_in(p.file("ASSETMAP.xml"), "<AnnotationText>Untitled",
                        "<AnnotationText>\xFFntitled");
         },
         kParseError, "critical", "ASSETMAP.xml",
         "ASSETMAP.xml could not be read: backend error: non-UTF-8 contents", 1, false, false},
    };
    // Permission bits do not stop root, as which the tests may run.
    if (::geteuid() != 0) {
        rows.push_back(
            {"PklUnreadable",
             [](const PackageCopy& p) { fs::permissions(p.file(kPkl), fs::perms::none); },
             "PELVANE:Package/XmlReadError", "errors", kPkl, "Permission denied"});
        rows.push_back(
            {"AssetMapUnreadable",
             [](const PackageCopy& p) { fs::permissions(p.file("ASSETMAP.xml"), fs::perms::none); },
             kParseError, "critical", "ASSETMAP.xml",
             "ASSETMAP.xml could not be read: IO: Permission denied", 1, false, false});
    }
    return rows;
}

void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.name;
}

class DamagedPackage : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedPackage, IsNamedAndFails) {
    const Damage& damage = GetParam();
    const PackageCopy package(damage.name);
    damage.apply(package);

    std::vector<std::string> validate = {"validate", package.path()};
    if (!damage.with_digests) validate.push_back("--skip-hashes");
    auto with = [&validate](std::initializer_list<std::string> more) {
        std::vector<std::string> args = validate;
        args.insert(args.end(), more);
        return args;
    };

    const auto json = run_pelvane(with({"-f", "json"}));
    ASSERT_EQ(json.status, 0) << json.err;
    const auto report = nlohmann::ordered_json::parse(json.out)["validation"];
    std::vector<nlohmann::ordered_json> found;
    for (const auto& list : {"critical", "errors", "warnings", "info"}) {
        for (const auto& finding : report[list]) {
            if (finding["code"] == damage.code) {
                EXPECT_EQ(list, damage.severity) << finding.dump();
                found.push_back(finding);
            }
        }
    }
    ASSERT_EQ(found.size(), 1u) << report.dump(2);
    const std::string message = found[0]["message"];
    const auto& file = found[0]["location"]["file"];
    const bool names_file = message.find(damage.file) != std::string::npos ||
                            (file.is_string() && file.get<std::string>().ends_with(damage.file));
    EXPECT_TRUE(names_file) << found[0].dump();
    EXPECT_NE(message.find(damage.why), std::string::npos) << message;
    if (damage.code == kUnexpectedText || damage.code == kUnexpectedNamespace) {
        // Where the damage stands, for a reader to find it.
        EXPECT_TRUE(found[0]["location"]["line"].is_number()) << found[0].dump();
        EXPECT_TRUE(found[0]["location"]["column"].is_number()) << found[0].dump();
    }

    const auto summary = run_pelvane(validate);
    EXPECT_EQ(summary.status, damage.exit_status) << summary.out;
    const bool valid =
        summary.out.ends_with("\nvalid\n") || summary.out.find("\nvalid  ") != std::string::npos;
    EXPECT_EQ(valid, damage.exit_status == 0) << summary.out;
    EXPECT_EQ(summary.out.find("  ok  ASSETMAP.xml \u2014 ") != std::string::npos,
              damage.asset_map_read)
        << summary.out;
}

INSTANTIATE_TEST_SUITE_P(SamplePackage, DamagedPackage, ::testing::ValuesIn(damages()),
                         [](const auto& info) { return info.param.name; });

TEST(DamagedPackageFindings, AnUnreadableDeclaredDocumentCarriesItsAssetId) {
    const PackageCopy package("asset-id");
    fs::remove(package.file(kPkl));
    const auto json = run_pelvane({"validate", package.path(), "--skip-hashes", "-f", "json"});
    const auto errors = nlohmann::ordered_json::parse(json.out)["validation"]["errors"];
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0]["code"], "PELVANE:Package/XmlReadError");
    EXPECT_EQ(errors[0]["context"]["asset_uuid"], "52f61ec0-1517-49b7-a8e2-941c0200c69a");
    EXPECT_EQ(errors[0]["location"]["file"], package.file(kPkl).string());
}

// One asset repeated in the packing list: 1,000 duplicate findings are kept, then one more
// counts the rest, and every report format shows the same findings.
TEST(DamagedPackageFindings, RepeatedFindingsAreBoundedInEveryFormat) {
    struct Case {
        std::size_t copies;
        std::size_t findings;
        std::string summary;  // the last finding's message, empty when nothing was left out
    };
    const Case cases[] = {
        {1001, 1000, ""},
        {1002, 1001,
         std::string("\u2026 and 1 more ST2067-2:2020:7/DuplicateUuid findings in ") + kPkl},
        {1500, 1001,
         std::string("\u2026 and 499 more ST2067-2:2020:7/DuplicateUuid findings in ") + kPkl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copies);
        const PackageCopy package("cap-" + std::to_string(c.copies));
        repeat_first_asset(package.file(kPkl), c.copies);
        const auto json = run_pelvane({"validate", package.path(), "--skip-hashes", "-f", "json"});
        const auto report = nlohmann::ordered_json::parse(json.out);
        std::vector<std::string> messages;
        for (const auto& finding : report["validation"]["errors"]) {
            if (finding["code"] == "ST2067-2:2020:7/DuplicateUuid") {
                messages.push_back(finding["message"]);
            }
        }
        ASSERT_EQ(messages.size(), c.findings);
        if (c.summary.empty()) {
            EXPECT_TRUE(messages.back().starts_with("Duplicate asset UUID")) << messages.back();
        } else {
            EXPECT_EQ(messages.back(), c.summary);
        }
        for (const auto& format : {"csv", "markdown"}) {
            SCOPED_TRACE(format);
            const auto text =
                run_pelvane({"validate", package.path(), "--skip-hashes", "-f", format});
            std::size_t lines = 0;
            for (auto at = text.out.find("Duplicate asset UUID"); at != std::string::npos;
                 at = text.out.find("Duplicate asset UUID", at + 1)) {
                ++lines;
            }
            EXPECT_EQ(lines, std::size_t{1000});
            if (!c.summary.empty()) {
                EXPECT_NE(text.out.find(c.summary), std::string::npos);
            }
        }
    }
}

}  // namespace
}  // namespace pelvane::cli
