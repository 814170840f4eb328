/*
 * Tests validate_mxf_file and validate_mxf_headers end to end by writing byte-patched copies of
 * one fixture into a scratch directory and comparing the report's finding codes and messages. Each
 * surgery case patches a fresh copy, and its expected messages must appear in the listed order.
 * Other tests check that every finding carries the file location and the asset id, that files
 * which cannot be opened give one finding per stage, and which packing-list assets are read.
 */
#include "core/mxf/header_pass.hpp"

#include <sys/stat.h>

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/mxf/test_support.hpp"

namespace pelvane::mxf_checks {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Every finding of the single-file tests should carry this id as its asset_uuid context.
const types::ImfUuid kAssetId = *types::ImfUuid::parse("0b5a3c0e-4a61-4e3e-9a9e-38c5d1f4a7b2");

// Layout of ffmpeg/op1a_j2k.mxf, the file every case below patches a copy of:
//   0..15    header partition pack key (13: kind 0x02 Header, 14: status 0x04 ClosedComplete)
//   16..19   BER length 0x83 00 00 68: a 104-byte pack value from 20
//   52..59   HeaderByteCount (4608)
//   84..99   operational pattern 060e2b34.04010101.0d010201.01010900 (96: byte 12, 98: byte 14)
//   100..107 essence container batch: count 1, item size 16
//   124..    KLV fill, then the primer pack at 512 and the header metadata sets
// ffmpeg writes OP1a with qualifier byte 14 = 0x09; the clean base sets it to 0x01.
constexpr std::size_t kKind = 13, kStatus = 14, kLength = 16, kHeaderByteCount = 52,
                      kPatternByte12 = 96, kPatternByte14 = 98, kItemSize = 104;

// The size check guards the fixed offsets below. Resetting byte 14 lets the clean base pass the
// partition check's pattern test as well as the strict one.
Bytes clean_fixture() {
    Bytes bytes = read_bytes(testdata("ffmpeg/op1a_j2k.mxf"));
    EXPECT_EQ(bytes.size(), 8761u);
    bytes[kPatternByte14] = 0x01;
    return bytes;
}

// The file is always written as track.mxf, the name that the strict parse's messages cite.
diagnostics::ValidationReport check_bytes(const Bytes& bytes) {
    ScratchDir dir;
    const auto path = dir.write("track.mxf", bytes);
    auto report = diagnostics::ValidationReport::make();
    validate_mxf_file(kAssetId, path, report);
    return report;
}

struct SurgeryCase {
    const char* name;
    std::function<void(Bytes&)> patch;
    std::vector<std::string> codes;
    // codes must equal the report's code list exactly, while messages only need to be found
    // somewhere in the joined text.
    std::vector<std::string> messages;  // expected substrings, of any finding, in this order
};

// The partition check reports the essence container count on every file it reads, so most cases
// expect that Info code beside their own.
TEST(MxfHeaderPass, ByteSurgeryOnAnOp1aFile) {
    const std::string ec = "Info PELVANE:Mxf/EssenceContainersDetected";
    // For the strict parse: 200 bytes of run-in move the key off offset 0 (NotMxf), and zero bytes
    // hit end of file inside the key (NotMxf). A cut at 60 bytes fails inside the value read (IO
    // error), 0x80 and 0x89 are refused BER forms, and 87 is below the minimum of 88. Bytes 18 and
    // 19 set to 0x10 0x01 make 0x83 00 10 01, which is 4097 and one above the cap.
    const SurgeryCase cases[] = {
        {"clean", [](Bytes&) {}, {ec}, {"declares 1 essence container UL(s)"}},
        {"ffmpeg's own qualifier 0x09: only the partition check looks at byte 14",
         [](Bytes& b) { b[kPatternByte14] = 0x09; },
         {"Error ST2067-2:2016:5.2/OperationalPatternNotOP1A", ec},
         {"uses Operational Pattern UL 060e2b34.04010101.0d010201.01010900 — ST 2067-2 §5.2 "
          "requires OP1a (ST 378:2004)"}},
        {"item complexity byte 12 = 0x02 (OP2a): both stages",
         [](Bytes& b) { b[kPatternByte12] = 0x02; },
         {"Error ST2067-2:2016:5.2/OperationalPatternNotOP1A", "Error ST377-1:2011:7/OP1a", ec},
         {"has Operational Pattern 'urn:smpte:ul:060e2b34.04010101.0d010201.02010100' but IMF "
          "requires OP1a (ST 2067-2 §5.1)"}},
        {"200 bytes of run-in prepended: found by the scan, refused by the strict parse",
         [](Bytes& b) { b.insert(b.begin(), 200, 0x00); },
         {"Warning ST377-1:2011:5/NotMxf", ec},
         {"File 'track.mxf' has MXF MIME type but is not a valid MXF file"}},
        {"status 0x01 OpenIncomplete",
         [](Bytes& b) { b[kStatus] = 0x01; },
         {"Warning ST377-1:2011:8.3.3/HeaderPartitionOpen", ec},
         {"is OpenIncomplete — finished IMF deliveries should be ClosedComplete"}},
        {"status 0x03 OpenComplete",
         [](Bytes& b) { b[kStatus] = 0x03; },
         {"Warning ST377-1:2011:8.3.3/HeaderPartitionOpen", ec},
         {"is OpenComplete"}},
        {"status 0x02 ClosedIncomplete is no finding",
         [](Bytes& b) { b[kStatus] = 0x02; },
         {ec},
         {}},
        {"kind 0x03: a body partition first",
         [](Bytes& b) { b[kKind] = 0x03; },
         {"Error ST377-1:2011:6.4/NonHeaderFirstPartition", ec},
         {"is Body, not the Header partition required by ST 377-1 §6.4"}},
        {"HeaderByteCount zeroed",
         [](Bytes& b) { std::fill_n(b.begin() + kHeaderByteCount, 8, 0); },
         {"Error ST377-1:2011:8.3.3/MissingHeaderMetadata", ec},
         {"has no header metadata (HeaderByteCount = 0)"}},
        {"body partition cut inside its first essence element",
         [](Bytes& b) { b.resize(7300); },
         {ec},
         {}},
        {"file cut inside the partition pack",
         [](Bytes& b) { b.resize(60); },
         {"Critical PELVANE:Mxf/PartitionPackParseFailed",
          "Warning PELVANE:Mxf/RegXmlConversionFailed", "Warning ST377-1:2011:5/ParseError"},
         {": KLV error: I/O error: unexpected end of file",
          "Could not parse MXF header of 'track.mxf': IO error: unexpected end of file"}},
        {"zero bytes",
         [](Bytes& b) { b.clear(); },
         {"Critical PELVANE:Mxf/PartitionPackParseFailed",
          "Warning PELVANE:Mxf/RegXmlConversionFailed", "Warning ST377-1:2011:5/NotMxf"},
         {": no partition pack found within run-in (first 65536 bytes)"}},
        {"pack length 0x80 (indefinite)",
         [](Bytes& b) { b[kLength] = 0x80; },
         {"Critical PELVANE:Mxf/PartitionPackParseFailed",
          "Warning PELVANE:Mxf/RegXmlConversionFailed", "Warning ST377-1:2011:5/ParseError"},
         {"KLV error: BER long-form length uses 0 octets; maximum is 8",
          "KLV parse error at byte offset 16: Indefinite BER length not supported in partition "
          "packs"}},
        {"pack length 0x89",
         [](Bytes& b) { b[kLength] = 0x89; },
         {"Critical PELVANE:Mxf/PartitionPackParseFailed",
          "Warning PELVANE:Mxf/RegXmlConversionFailed", "Warning ST377-1:2011:5/ParseError"},
         {"BER long-form length uses 9 octets", "BER length too wide: 9 bytes"}},
        {"short-form length 87: the batch is cut",
         [](Bytes& b) { b[kLength] = 87; },
         {"Critical PELVANE:Mxf/PartitionPackParseFailed",
          "Warning PELVANE:Mxf/RegXmlConversionFailed", "Warning ST377-1:2011:5/ParseError"},
         {"Header partition pack missing or too short (got 87 bytes, need ≥ 88)"}},
        {"length 4097: read by the partition check, above the strict parse's cap",
         [](Bytes& b) { b[kLength + 2] = 0x10, b[kLength + 3] = 0x01; },
         {"Warning PELVANE:Mxf/RegXmlConversionFailed", "Warning ST377-1:2011:5/ParseError", ec},
         {"Header partition pack body too large (got 4097 bytes, parser cap is 4096)"}},
        {"batch item size 17",
         [](Bytes& b) { b[kItemSize + 3] = 17; },
         {"Warning ST377-1:2011:11/NoEssenceContainers", ec},
         {"MXF track file 'track.mxf' has no essence containers in its header partition"}},
    };
    // Each case patches its own fresh copy, so patches never add up across cases.
    for (const auto& c : cases) {
        Bytes bytes = clean_fixture();
        c.patch(bytes);
        const auto report = check_bytes(bytes);
        EXPECT_THAT(codes(report), ElementsAreArray(c.codes)) << c.name;
        std::string all;
        for (const auto* issue : all_findings(report)) all += issue->message + "\n";
        // The search resumes at the start of the last match, so the expected messages must occur
        // in order, and two of them may match at the same place.
        std::size_t at = 0;
        for (const auto& message : c.messages) {
            const auto found = all.find(message, at);
            EXPECT_NE(found, std::string::npos) << c.name << ": " << message << "\n" << all;
            // On a miss the position stays put, so the messages after it are still searched from
            // the last match.
            if (found != std::string::npos) at = found;
        }
    }
}

// Status 0x01 and pattern byte 12 = 0x02 together give findings from both the partition stage and
// the strict stage.
TEST(MxfHeaderPass, EveryFindingNamesTheFileAndTheAsset) {
    Bytes bytes = clean_fixture();
    bytes[kStatus] = 0x01;
    bytes[kPatternByte12] = 0x02;
    ScratchDir dir;
    const auto path = dir.write("track.mxf", bytes);
    auto report = diagnostics::ValidationReport::make();
    validate_mxf_file(kAssetId, path, report);
    const auto findings = all_findings(report);
    // Four findings: the open-partition warning, the two operational pattern errors and the
    // essence container info.
    ASSERT_EQ(findings.size(), 4u);
    for (const auto* issue : findings) {
        diagnostics::Location only_file;
        only_file.file = path;
        // The location holds the file path and nothing more, for findings of every stage alike.
        EXPECT_EQ(issue->location, only_file) << issue->code;
        EXPECT_EQ(issue->context, (std::map<std::string, std::string>{
                                      {"asset_uuid", "0b5a3c0e-4a61-4e3e-9a9e-38c5d1f4a7b2"}}))
            << issue->code;
    }
    // Stage A's findings carry the full path; the strict parse's, the file name only.
    EXPECT_EQ(report.warnings[0].message,
              "Header partition in MXF file at " + path.string() +
                  " is OpenIncomplete — finished IMF deliveries should be ClosedComplete");
    // errors[0] is the partition check's and errors[1] the strict parse's: stage A runs before
    // stage C, and the two are filed under different categories.
    EXPECT_EQ(report.errors[1].message,
              "MXF track file 'track.mxf' has Operational Pattern "
              "'urn:smpte:ul:060e2b34.04010101.0d010201.02010100' but IMF requires OP1a (ST "
              "2067-2 §5.1)");
    EXPECT_EQ(report.errors[1].category.kind, diagnostics::Category::Kind::Encoding);
    EXPECT_EQ(report.errors[0].category.kind, diagnostics::Category::Kind::Container);
    EXPECT_EQ(report.info[0].message,
              "MXF file at " + path.string() +
                  " declares 1 essence container UL(s) in its header partition");
}

// A FIFO, a directory and a missing path each fail to open; the O_NONBLOCK open keeps the FIFO
// from waiting for a writer.
TEST(MxfHeaderPass, UnopenableFilesGiveOneFindingPerStageAndNeverBlock) {
    ScratchDir dir;
    const auto fifo = dir.path() / "fifo.mxf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::filesystem::path path;
        std::string cause;
    };
    for (const Case& c :
         {Case{fifo, "not a regular file (FIFO)"},
          Case{dir.path(), "not a regular file (directory)"},
          Case{dir.path() / "missing.mxf", "No such file or directory (os error 2)"}}) {
        auto report = diagnostics::ValidationReport::make();
        validate_mxf_file(kAssetId, c.path, report);
        EXPECT_THAT(codes(report), ElementsAre("Critical PELVANE:Mxf/OpenFailed",
                                               "Warning PELVANE:Mxf/RegXmlConversionFailed",
                                               "Warning ST377-1:2011:5/ParseError"));
        ASSERT_EQ(report.critical.size(), 1u);
        // The open failure names the full path, while the strict parse's warning names only the
        // file name, both with the same cause.
        EXPECT_EQ(report.critical[0].message,
                  "Could not open MXF file " + c.path.string() + ": " + c.cause);
        EXPECT_EQ(report.warnings[0].message, "Could not convert MXF header metadata of " +
                                                  c.path.string() +
                                                  " to RegXML: I/O error: " + c.cause);
        EXPECT_EQ(report.warnings[1].message, "Could not parse MXF header of '" +
                                                  c.path.filename().string() +
                                                  "': IO error: " + c.cause);
    }
}

// Asset 1 is read, 2 has no path, 3 points at a missing file, and 4 has a file but is not
// application/mxf. Asset 1 listed a second time is skipped by the set of ids already seen.
TEST(MxfHeaderPass, ChoosesThePackingListsMxfAssetsThatHaveAFile) {
    ScratchDir dir;
    const auto track = dir.write("track.mxf", clean_fixture());
    const auto other = dir.write("other.mxf", clean_fixture());
    const auto id = [](const char* text) { return *types::ImfUuid::parse(text); };
    const auto mxf_type = assetmap::classify_mime_type("application/mxf");

    package::Package model;
    model.root_path = dir.path();
    assetmap::PackingList pkl;
    const auto asset = [&](types::ImfUuid asset_id, assetmap::MimeType type) {
        assetmap::PklAsset a;
        a.id = asset_id;
        a.mime_type = std::move(type);
        pkl.asset_list.assets.push_back(a);
    };
    asset(id("00000000-0000-4000-8000-000000000001"), mxf_type);  // checked
    asset(id("00000000-0000-4000-8000-000000000002"), mxf_type);  // no path
    asset(id("00000000-0000-4000-8000-000000000003"), mxf_type);  // no file
    asset(id("00000000-0000-4000-8000-000000000004"), assetmap::classify_mime_type("text/xml"));
    asset(id("00000000-0000-4000-8000-000000000001"), mxf_type);  // listed twice: read once
    model.packing_lists[id("00000000-0000-4000-8000-0000000000aa")] = pkl;
    model.asset_paths[id("00000000-0000-4000-8000-000000000001")] = track;
    model.asset_paths[id("00000000-0000-4000-8000-000000000003")] = dir.path() / "gone.mxf";
    model.asset_paths[id("00000000-0000-4000-8000-000000000004")] = other;

    // The asset without a file is skipped when the manifest reported it, and otherwise named: a
    // file gone since the manifest looked.
    const std::set<std::string, std::less<>> reported{"00000000-0000-4000-8000-000000000003"};
    auto report = diagnostics::ValidationReport::make();
    // Asset 3 is in reported and its stat fails, so it is skipped before any open; only asset 1
    // yields a finding.
    const auto reads = validate_mxf_headers(model, report, &reported);
    ASSERT_THAT(codes(report), ElementsAre("Info PELVANE:Mxf/EssenceContainersDetected"));
    for (const auto& issue : report.info) {
        EXPECT_EQ(issue.context.at("asset_uuid"), "00000000-0000-4000-8000-000000000001");
    }
    EXPECT_TRUE(report.is_compliant);
    // A reported asset that is skipped is never counted as unread.
    EXPECT_THAT(reads.unread, IsEmpty());

    auto unreported = diagnostics::ValidationReport::make();
    // Without reported, asset 3 is opened and draws the three open-failure findings beside asset
    // 1's info.
    const auto named = validate_mxf_headers(model, unreported);
    ASSERT_THAT(codes(unreported), ElementsAre("Critical PELVANE:Mxf/OpenFailed",
                                               "Warning PELVANE:Mxf/RegXmlConversionFailed",
                                               "Warning ST377-1:2011:5/ParseError",
                                               "Info PELVANE:Mxf/EssenceContainersDetected"));
    EXPECT_EQ(unreported.critical[0].message, "Could not open MXF file " +
                                                  (dir.path() / "gone.mxf").string() +
                                                  ": No such file or directory (os error 2)");
    EXPECT_EQ(unreported.critical[0].context.at("asset_uuid"),
              "00000000-0000-4000-8000-000000000003");
    // Asset 3 is unread, and only asset 1 has a version.
    EXPECT_THAT(named.unread, ElementsAre("00000000-0000-4000-8000-000000000003"));
    EXPECT_THAT(named.versions, SizeIs(1));

    auto empty = diagnostics::ValidationReport::make();
    // A default package has no packing lists, so nothing is read and nothing is reported.
    validate_mxf_headers(package::Package{}, empty);
    EXPECT_THAT(codes(empty), IsEmpty());
}

}  // namespace
}  // namespace pelvane::mxf_checks
