// The diagnostic code catalogue: every code text, default severity and category, edition tables.
#include "core/diagnostics/codes.hpp"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/diagnostics/issue.hpp"

namespace pelvane::diagnostics {
namespace {

// This helper relies on each kind being numbered from zero with no gaps, which holds because no
// enumerator is given an explicit value. The caller passes the count, so a new enumerator goes
// unchecked until that count is raised.
template <typename E>
std::vector<std::string_view> all_codes(std::size_t count) {
    std::vector<std::string_view> codes;
    for (std::size_t i = 0; i < count; ++i) codes.push_back(code(static_cast<E>(i)));
    return codes;
}

// Every value of the four kinds with defaults is built through from_code. The test checks that the
// finding takes its code text, default severity and default category from the value alone, and
// keeps the message unchanged.
TEST(CodeCatalogueTest, DefaultedKindsGiveCodeSeverityAndCategory) {
    struct Row {
        ValidationIssue issue;
        std::string_view code;
        IssueSeverity severity;
        // This is the category's text, compared against to_string of the finding's category.
        std::string_view category;
    };
    // The message "m" is the same in every row. Only the value-dependent fields vary.
    const std::vector<Row> rows = {
        {ValidationIssue::from_code(St377_1_2011::NotMxf, "m"), "ST377-1:2011:5/NotMxf",
         IssueSeverity::Error, "Container"},
        {ValidationIssue::from_code(St377_1_2011::ParseError, "m"), "ST377-1:2011:5/ParseError",
         IssueSeverity::Error, "Container"},
        {ValidationIssue::from_code(St377_1_2011::NoEssenceContainers, "m"),
         "ST377-1:2011:11/NoEssenceContainers", IssueSeverity::Error, "Container"},
        {ValidationIssue::from_code(St377_1_2011::OP1a, "m"), "ST377-1:2011:7/OP1a",
         IssueSeverity::Error, "Container"},
        {ValidationIssue::from_code(St377_1_2011::NonHeaderFirstPartition, "m"),
         "ST377-1:2011:6.4/NonHeaderFirstPartition", IssueSeverity::Error, "Container"},
        {ValidationIssue::from_code(St377_1_2011::HeaderPartitionOpen, "m"),
         "ST377-1:2011:8.3.3/HeaderPartitionOpen", IssueSeverity::Warning, "Container"},
        {ValidationIssue::from_code(St377_1_2011::MissingHeaderMetadata, "m"),
         "ST377-1:2011:8.3.3/MissingHeaderMetadata", IssueSeverity::Error, "Container"},
        {ValidationIssue::from_code(St377_4_2012::MCALinkIDMissing, "m"),
         "ST377-4:2012:6.3.2/MCALinkIDMissing", IssueSeverity::Error, "Audio"},
        {ValidationIssue::from_code(St377_4_2012::SoundfieldGroupLinkIDMismatch, "m"),
         "ST377-4:2012:6.3.2/SoundfieldGroupLinkIDMismatch", IssueSeverity::Error, "Audio"},
        {ValidationIssue::from_code(St2067_2_2016_Essence::OperationalPatternNotOP1A, "m"),
         "ST2067-2:2016:5.2/OperationalPatternNotOP1A", IssueSeverity::Error, "Container"},
        {ValidationIssue::from_code(St2067_2_2016_Essence::SoundDescriptorNotWAVEPCM, "m"),
         "ST2067-2:2016:5.3.4.1/SoundDescriptorNotWAVEPCM", IssueSeverity::Error, "Audio"},
        {ValidationIssue::from_code(St2067_2_2016_Essence::AudioSampleRateUnsupported, "m"),
         "ST2067-2:2016:5.3.2.2/AudioSampleRateUnsupported", IssueSeverity::Error, "Audio"},
        {ValidationIssue::from_code(St2067_2_2016_Essence::QuantizationBitsNot24, "m"),
         "ST2067-2:2016:5.3.2.3/QuantizationBitsNot24", IssueSeverity::Error, "Audio"},
        {ValidationIssue::from_code(St2067_2_2016_Essence::ChannelLabelCountMismatch, "m"),
         "ST2067-2:2016:5.3.6.2/ChannelLabelCountMismatch", IssueSeverity::Error, "Audio"},
        {ValidationIssue::from_code(St2067_2_2016_Essence::MCAChannelIDMissing, "m"),
         "ST2067-2:2016:5.3.6.2/MCAChannelIDMissing", IssueSeverity::Error, "Audio"},
        {ValidationIssue::from_code(St2067_2_2016_Essence::SoundFieldGroupLabelCount, "m"),
         "ST2067-2:2016:5.3.6.3/SoundFieldGroupLabelCount", IssueSeverity::Error, "Audio"},
        {ValidationIssue::from_code(St2067_2_2016_Essence::AudioNotClipWrapped, "m"),
         "ST2067-2:2016:5.3.3/AudioNotClipWrapped", IssueSeverity::Error, "Container"},
        {ValidationIssue::from_code(St2067_2_2016_Essence::RFC5646SpokenLanguageMissing, "m"),
         "ST2067-2:2016:5.3/RFC5646SpokenLanguageMissing", IssueSeverity::Warning, "Audio"},
        {ValidationIssue::from_code(St2067_2_2016_Essence::ChannelAssignmentNotMCA, "m"),
         "ST2067-2:2016:5.3.4.2/ChannelAssignmentNotMCA", IssueSeverity::Error, "Audio"},
        {ValidationIssue::from_code(St2067_2_2016_Essence::SoundfieldGroupMissingMCATitle, "m"),
         "ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCATitle", IssueSeverity::Warning, "Audio"},
        {ValidationIssue::from_code(St2067_2_2016_Essence::SoundfieldGroupMissingMCATitleVersion,
                                    "m"),
         "ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCATitleVersion", IssueSeverity::Warning,
         "Audio"},
        {ValidationIssue::from_code(
             St2067_2_2016_Essence::SoundfieldGroupMissingMCAAudioContentKind, "m"),
         "ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCAAudioContentKind", IssueSeverity::Warning,
         "Audio"},
        {ValidationIssue::from_code(
             St2067_2_2016_Essence::SoundfieldGroupMissingMCAAudioElementKind, "m"),
         "ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCAAudioElementKind", IssueSeverity::Warning,
         "Audio"},
        {ValidationIssue::from_code(St2067_2_2016_Essence::TimedTextUCSEncodingNotUTF8, "m"),
         "ST2067-2:2016:5.4/TimedTextUCSEncodingNotUTF8", IssueSeverity::Error, "Subtitle"},
        {ValidationIssue::from_code(St2067_2_2016_Essence::TimedTextNamespaceNotIMSC, "m"),
         "ST2067-2:2016:5.4/TimedTextNamespaceNotIMSC", IssueSeverity::Error, "Subtitle"},
        {ValidationIssue::from_code(St2067_2_2016_Essence::TimedTextResourceMIMETypeUnsupported,
                                    "m"),
         "ST2067-2:2016:5.4.5/TimedTextResourceMIMETypeUnsupported", IssueSeverity::Error,
         "Subtitle"},
        {ValidationIssue::from_code(St2067_2_2016_Essence::TimedTextMappingKindNot0x13, "m"),
         "ST2067-2:2016:5.4/TimedTextMappingKindNot0x13", IssueSeverity::Error, "Container"},
        {ValidationIssue::from_code(PelvaneMxfCode::OpenFailed, "m"), "PELVANE:Mxf/OpenFailed",
         IssueSeverity::Critical, "Container"},
        {ValidationIssue::from_code(PelvaneMxfCode::PartitionPackParseFailed, "m"),
         "PELVANE:Mxf/PartitionPackParseFailed", IssueSeverity::Critical, "Container"},
        {ValidationIssue::from_code(PelvaneMxfCode::RegXmlConversionFailed, "m"),
         "PELVANE:Mxf/RegXmlConversionFailed", IssueSeverity::Warning, "Container"},
        {ValidationIssue::from_code(PelvaneMxfCode::EssenceContainersDetected, "m"),
         "PELVANE:Mxf/EssenceContainersDetected", IssueSeverity::Info, "Container"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.issue.code, row.code);
        // Streaming the code into the failure output names the row that failed, because the loop
        // gives no index.
        EXPECT_EQ(row.issue.severity, row.severity) << row.code;
        EXPECT_EQ(to_string(row.issue.category), row.category) << row.code;
        EXPECT_EQ(row.issue.message, "m");
    }
    // This is 31 rows: 7 from ST 377-1, 2 from ST 377-4, 18 essence checks and 4 MXF codes. A
    // value added to one of those kinds needs both a row and a raised term here.
    EXPECT_EQ(rows.size(), 7u + 2u + 18u + 4u);
}

TEST(CodeCatalogueTest, PlainKinds) {
    // The whole kind is compared as one list, so a reordered enum shows up as a mismatch at the
    // moved position.
    EXPECT_EQ(all_codes<PelvaneCode>(12),
              (std::vector<std::string_view>{
                  "PELVANE:Package/UnreferencedAsset", "PELVANE:Package/UnlistedEssence",
                  "PELVANE:Package/ParseError", "PELVANE:Package/PklParseError",
                  "PELVANE:Package/XmlAssetParseError", "PELVANE:Package/XmlReadError",
                  "PELVANE:Package/ReadDirError", "PELVANE:Package/DirEntryError",
                  "PELVANE:Package/PathTraversal", "PELVANE:Package/UnexpectedText",
                  "PELVANE:Package/FileChangedDuringHash", "PELVANE:Package/UnexpectedNamespace"}));
    EXPECT_EQ(to_string(St429_9_2014::VolindexMissing), "ST429-9:2014:7/VolindexMissing");
    EXPECT_EQ(to_string(St429_9_2014::MalformedXml), "ST429-9:2014:7/MalformedXml");
    // The clause numbers differ per value, from 5 up to 7.3.1.1. Only the name after the slash
    // follows the enum.
    EXPECT_EQ(
        all_codes<St2067_9_2018>(7),
        (std::vector<std::string_view>{
            "ST2067-9:2018:5/SidecarAssetReferencedByVirtualTrack",
            "ST2067-9:2018:7.2.3/DuplicateAssetId", "ST2067-9:2018:7.2.4/SignerWithoutSignature",
            "ST2067-9:2018:7.2.5/SignatureWithoutSigner",
            "ST2067-9:2018:7.3.1/SidecarAssetNotFound", "ST2067-9:2018:7.3.1.1/CplNotFound",
            "ST2067-9:2018:7.3.1.1/DuplicateCplId"}));
    // Each row pairs a value with its expected text, so these rows must stay in declaration order.
    const std::pair<St2067_2_2020, std::string_view> rows[] = {
        {St2067_2_2020::AssetMap, "ST2067-2:2020:7/AssetMap"},
        {St2067_2_2020::MalformedXml, "ST2067-2:2020:7/MalformedXml"},
        {St2067_2_2020::PklMalformedXml, "ST2067-2:2020:9/MalformedXml"},
        {St2067_2_2020::NoCpls, "ST2067-2:2020:7/NoCpls"},
        {St2067_2_2020::SizeMismatch, "ST2067-2:2020:8.3/SizeMismatch"},
        {St2067_2_2020::FileNotFound, "ST2067-2:2020:8.3/FileNotFound"},
        {St2067_2_2020::ChecksumMismatch, "ST2067-2:2020:8.3/ChecksumMismatch"},
        {St2067_2_2020::UnresolvedUuid, "ST2067-2:2020:7/UnresolvedUuid"},
        {St2067_2_2020::DuplicateUuid, "ST2067-2:2020:7/DuplicateUuid"},
        {St2067_2_2020::IoError, "IMF:General/IoError"},
        {St2067_2_2020::EssenceDescriptorList, "ST2067-2:2020:6.4.2/EssenceDescriptorList"},
        {St2067_2_2020::PklUnknownNamespace, "ST2067-2:2020:9/PklUnknownNamespace"},
        {St2067_2_2020::AssetMapUnknownNamespace, "ST2067-2:2020:7/AssetMapUnknownNamespace"},
        {St2067_2_2020::AssetMapHasNoPackingList, "ST429-9:2014:6.3/AssetMapHasNoPackingList"},
        {St2067_2_2020::PklIdNotInAssetMap, "ST429-9:2014:6.3/PklIdNotInAssetMap"},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // This check ties each row's position to the value's integer. If the enum is reordered,
        // this fails even when every text still matches its value.
        EXPECT_EQ(static_cast<std::size_t>(rows[i].first), i);
        EXPECT_EQ(to_string(rows[i].first), rows[i].second);
    }
}

// The edition tables are checked against one shared list of suffixes. Each edition adds only its
// prefix: index 0 under 2020 is expected to be "ST2067-2:2020:XSD/ResourceList-Empty".
TEST(CodeCatalogueTest, EditionTablesShareRowsAndDifferInPrefix) {
    const std::vector<std::string_view> core_rows = {
        "XSD/ResourceList-Empty",
        "XSD/ContentTitle",
        "XSD/TotalRunningTime-Format",
        "XSD/SegmentList",
        "XSD/Segment",
        "XSD/CompositionPlaylist/EditRate",
        "XSD/CompositionPlaylist/IssueDate",
        "XSD/CompositionPlaylist/IssueDate-Format",
        "XSD/CompositionTimecode/DropFrame",
        "XSD/CompositionTimecode/Rate",
        "XSD/CompositionTimecode/StartAddress",
        "XSD/CompositionTimecode/Rate-Zero",
        "XSD/CompositionTimecode/StartAddress-Format",
        "XSD/CompositionTimecode/Rate-Mismatch",
        "XSD/LocaleList-NonEmpty",
        "6.1/UniqueSegmentId",
        "6.1/UniqueEssenceDescriptorId",
        "6.1/UniqueResourceId",
        "6.10/IntrinsicDuration",
        "6.10/EntryPoint",
        "6.10/SourceDuration",
        "6.10/ResourceDuration",
        "6.10/RepeatCount",
        "6.10/TrackFileId",
        "6.9/VirtualTrackContinuity",
        "6.9.3/VirtualTrackEditRate",
        "10/TimedText-SampleRate",
        "10/TimedText-EmptyLanguageTag",
        "10/TimedText-MalformedLanguageTag",
        "ST377-4/AudioSampleRate",
        "ST377-4/ChannelCount",
        "ST377-4/MCASubDescriptors",
        "ST377-4/SoundfieldGroup",
        "ST377-4/MCATagSymbol",
        "ST377-4/SoundfieldChannelCount",
        "8/DigitalSignature",
        "6.4.2/DanglingEssenceDescriptor",
        "6.4.2/EssenceDescriptorList",
    };
    const std::vector<std::string_view> cpl_rows = {
        "5.5.1.2/ContentKindUnknown",
        "6.4.2/SourceEncodingNoEssenceDescriptorList",
        "6.4.2/SourceEncodingUnresolved",
        "6.4.2/EssenceDescriptorListEmpty",
        "6.11/ContentVersionListEmpty",
        "6.11/ContentVersionIdInvalid",
        "6.11/ContentVersionLabelTextMissing",
        "6.12/LocaleLanguageTagInvalid",
        "7.3/TrackIdNotUnique",
        "7.4/MarkerOffsetOutOfRange",
        "7.4/MarkerLabelUnknown",
        "7.2.2/SegmentDuration",
        "6.1.9/ContentVersionIdDuplicate",
        "7.3/SegmentDurationIntegerEditUnits",
    };
    // ASSERT stops the test here when a table's length differs from its constant, before the loops
    // below index into the vectors.
    ASSERT_EQ(core_rows.size(), kCoreCheckCount);
    ASSERT_EQ(cpl_rows.size(), kCplCheckCount);
    for (std::size_t i = 0; i < kCoreCheckCount; ++i) {
        const auto check = static_cast<CoreCheck>(i);
        EXPECT_EQ(St2067_2_2013_Core::for_code(check),
                  "ST2067-2:2013:" + std::string(core_rows[i]));
        EXPECT_EQ(St2067_2_2016_Core::for_code(check),
                  "ST2067-2:2016:" + std::string(core_rows[i]));
        EXPECT_EQ(St2067_2_2020_Core::for_code(check),
                  "ST2067-2:2020:" + std::string(core_rows[i]));
    }
    for (std::size_t i = 0; i < kCplCheckCount; ++i) {
        const auto check = static_cast<CplCheck>(i);
        EXPECT_EQ(St2067_3_2013::for_code(check), "ST2067-3:2013:" + std::string(cpl_rows[i]));
        EXPECT_EQ(St2067_3_2016::for_code(check), "ST2067-3:2016:" + std::string(cpl_rows[i]));
    }
    // These spot checks use literal full texts. They still catch a wrong mapping if the enum and
    // the row list above shift together.
    EXPECT_EQ(St2067_2_2020_Core::for_code(CoreCheck::CompositionPlaylistEditRate),
              "ST2067-2:2020:XSD/CompositionPlaylist/EditRate");
    EXPECT_EQ(St2067_2_2013_Core::for_code(CoreCheck::EntryPoint), "ST2067-2:2013:6.10/EntryPoint");
    EXPECT_EQ(St2067_2_2016_Core::for_code(CoreCheck::EssenceDescriptorList),
              "ST2067-2:2016:6.4.2/EssenceDescriptorList");
    EXPECT_EQ(St2067_3_2016::for_code(CplCheck::SegmentDurationIntegerEditUnits),
              "ST2067-3:2016:7.3/SegmentDurationIntegerEditUnits");
    // This assignment fails to compile unless for_code keeps the exact CoreCodeFn signature that
    // the validators take.
    const CoreCodeFn fn = &St2067_2_2016_Core::for_code;
    EXPECT_EQ(fn(CoreCheck::MCATagSymbol), "ST2067-2:2016:ST377-4/MCATagSymbol");
}

// All code texts are gathered into one list. The test checks that only the one intended text
// repeats, that the total count is right, and that every text classifies to the expected source.
TEST(CodeCatalogueTest, CodeTextsAreDistinctAndDeriveTheirSource) {
    std::vector<std::string_view> codes;
    auto append = [&](const std::vector<std::string_view>& more) {
        codes.insert(codes.end(), more.begin(), more.end());
    };
    // The counts for these kinds, 12+2+14+7+7+2+18+4, add up to the 66 in the total below. Each
    // one must match its enum's size.
    append(all_codes<PelvaneCode>(12));
    append(all_codes<St429_9_2014>(2));
    append(all_codes<St2067_2_2020>(14));
    append(all_codes<St2067_9_2018>(7));
    append(all_codes<St377_1_2011>(7));
    append(all_codes<St377_4_2012>(2));
    append(all_codes<St2067_2_2016_Essence>(18));
    append(all_codes<PelvaneMxfCode>(4));
    // Each check contributes three texts, one per edition. They differ only in the year, so all
    // stay distinct.
    for (std::size_t i = 0; i < kCoreCheckCount; ++i) {
        codes.push_back(St2067_2_2013_Core::for_code(static_cast<CoreCheck>(i)));
        codes.push_back(St2067_2_2016_Core::for_code(static_cast<CoreCheck>(i)));
        codes.push_back(St2067_2_2020_Core::for_code(static_cast<CoreCheck>(i)));
    }
    for (std::size_t i = 0; i < kCplCheckCount; ++i) {
        codes.push_back(St2067_3_2013::for_code(static_cast<CplCheck>(i)));
        codes.push_back(St2067_3_2016::for_code(static_cast<CplCheck>(i)));
    }
    // The braced range builds a temporary vector from the array, so append can take it.
    append({XSD_LAYER_CODES.begin(), XSD_LAYER_CODES.end()});
    append({APP2E_2023_CODES.begin(), APP2E_2023_CODES.end()});
    append({kParsePackageFailed, kFileHashError, kDigestS3NotVerified, kApp2e2020AppIdMismatch,
            kApp2e2025FnTimedText, kApp2e2025HicTimedText});
    // One text is shared on purpose: the package pass and the 2020 core-constraints validator
    // report the same essence-descriptor-list rule.
    std::set<std::string_view> distinct;
    std::vector<std::string_view> repeated;
    for (auto text : codes) {
        // insert returns false in second when the text is already in the set. The repeat is
        // recorded at its second occurrence. The enum kinds come first, so the core table's copy
        // is the one recorded.
        if (!distinct.insert(text).second) repeated.push_back(text);
    }
    EXPECT_EQ(repeated,
              (std::vector<std::string_view>{"ST2067-2:2020:6.4.2/EssenceDescriptorList"}));
    // 66 from the enum kinds, 3×38 core texts, 2×14 CPL texts, 5 XSD texts, 71 Application #2E
    // texts and 6 loose constants make 290.
    EXPECT_EQ(codes.size(), 66u + 3u * 38u + 2u * 14u + 5u + 71u + 6u);

    for (auto text : codes) {
        // A text classifies as ProseRule by default. A "PELVANE:" prefix makes it EngineInternal,
        // and an exact XSD layer match makes it XsdLayer. Only the exact match counts:
        // "ST2067-2:2020:XSD/Segment" stays ProseRule.
        IssueSource expected = IssueSource::ProseRule;
        if (text.starts_with("PELVANE:")) expected = IssueSource::EngineInternal;
        if (std::find(XSD_LAYER_CODES.begin(), XSD_LAYER_CODES.end(), text) !=
            XSD_LAYER_CODES.end()) {
            expected = IssueSource::XsdLayer;
        }
        EXPECT_EQ(issue_source_from_code(text), expected) << text;
    }
    // "IMF:General/IoError" is already in the list. This line states its result directly, because
    // it is the one text with neither an edition prefix nor "PELVANE:".
    EXPECT_EQ(issue_source_from_code("IMF:General/IoError"), IssueSource::ProseRule);
    // Checking both ends of the array catches an entry dropped or added at either end while the
    // length stays 71.
    EXPECT_EQ(APP2E_2023_CODES.front(), "ST2067-21:2023:5.2/FrameRate");
    EXPECT_EQ(APP2E_2023_CODES.back(), "ST2067-21:2023:7.5/MaxCLLMaxFALL");
}

}  // namespace
}  // namespace pelvane::diagnostics
