// Code texts and defaults of every code kind, indexed by the value's position.
#include "core/diagnostics/codes.hpp"

namespace pelvane::diagnostics {
namespace {

// One row per code: its text plus the severity and category it defaults to. code, default_severity
// and default_category all read the same row, so the three always agree for a value.
struct DefaultedRow {
    std::string_view code;
    IssueSeverity severity;
    Category::Kind category;
};

// Position i holds the text for enum value i, because row() indexes by the underlying value.
// Entries must follow the enum's declaration order, and a reordered list silently maps values to
// the wrong text.
constexpr std::array<std::string_view, 12> kPelvaneCodes = {
    "PELVANE:Package/UnreferencedAsset",
    "PELVANE:Package/UnlistedEssence",
    "PELVANE:Package/ParseError",
    "PELVANE:Package/PklParseError",
    "PELVANE:Package/XmlAssetParseError",
    "PELVANE:Package/XmlReadError",
    "PELVANE:Package/ReadDirError",
    "PELVANE:Package/DirEntryError",
    "PELVANE:Package/PathTraversal",
    "PELVANE:Package/UnexpectedText",
    "PELVANE:Package/FileChangedDuringHash",
    "PELVANE:Package/UnexpectedNamespace",
};
// Same position rule as above; these texts are returned exactly as written.
constexpr std::array<std::string_view, 2> kSt429_9_2014Codes = {
    "ST429-9:2014:7/VolindexMissing",
    "ST429-9:2014:7/MalformedXml",
};
// A few entries carry other prefixes. Lookup is purely by position, so they are returned exactly
// as written, whatever this table's name.
constexpr std::array<std::string_view, 15> kSt2067_2_2020Codes = {
    "ST2067-2:2020:7/AssetMap",
    "ST2067-2:2020:7/MalformedXml",
    "ST2067-2:2020:9/MalformedXml",
    "ST2067-2:2020:7/NoCpls",
    "ST2067-2:2020:8.3/SizeMismatch",
    "ST2067-2:2020:8.3/FileNotFound",
    "ST2067-2:2020:8.3/ChecksumMismatch",
    "ST2067-2:2020:7/UnresolvedUuid",
    "ST2067-2:2020:7/DuplicateUuid",
    "IMF:General/IoError",
    "ST2067-2:2020:6.4.2/EssenceDescriptorList",
    "ST2067-2:2020:9/PklUnknownNamespace",
    "ST2067-2:2020:7/AssetMapUnknownNamespace",
    "ST429-9:2014:6.3/AssetMapHasNoPackingList",
    "ST429-9:2014:6.3/PklIdNotInAssetMap",
};
// Same position rule; these codes have no default severity or category here, only text.
constexpr std::array<std::string_view, 7> kSt2067_9_2018Codes = {
    "ST2067-9:2018:5/SidecarAssetReferencedByVirtualTrack",
    "ST2067-9:2018:7.2.3/DuplicateAssetId",
    "ST2067-9:2018:7.2.4/SignerWithoutSignature",
    "ST2067-9:2018:7.2.5/SignatureWithoutSigner",
    "ST2067-9:2018:7.3.1/SidecarAssetNotFound",
    "ST2067-9:2018:7.3.1.1/CplNotFound",
    "ST2067-9:2018:7.3.1.1/DuplicateCplId",
};
// The same position rule applies, and each row also fixes the default severity and category. For
// example, HeaderPartitionOpen defaults to Warning while its neighbours are Error.
constexpr std::array<DefaultedRow, 7> kSt377_1_2011Rows = {{
    {"ST377-1:2011:5/NotMxf", IssueSeverity::Error, Category::Kind::Container},
    {"ST377-1:2011:5/ParseError", IssueSeverity::Error, Category::Kind::Container},
    {"ST377-1:2011:11/NoEssenceContainers", IssueSeverity::Error, Category::Kind::Container},
    {"ST377-1:2011:7/OP1a", IssueSeverity::Error, Category::Kind::Container},
    {"ST377-1:2011:6.4/NonHeaderFirstPartition", IssueSeverity::Error, Category::Kind::Container},
    {"ST377-1:2011:8.3.3/HeaderPartitionOpen", IssueSeverity::Warning, Category::Kind::Container},
    {"ST377-1:2011:8.3.3/MissingHeaderMetadata", IssueSeverity::Error, Category::Kind::Container},
}};
// Both rows default to Error in Audio.
constexpr std::array<DefaultedRow, 2> kSt377_4_2012Rows = {{
    {"ST377-4:2012:6.3.2/MCALinkIDMissing", IssueSeverity::Error, Category::Kind::Audio},
    {"ST377-4:2012:6.3.2/SoundfieldGroupLinkIDMismatch", IssueSeverity::Error,
     Category::Kind::Audio},
}};
// Most rows here are Error. The SoundfieldGroupMissing family and RFC5646SpokenLanguageMissing
// default to Warning, and categories differ by row even within one clause.
constexpr std::array<DefaultedRow, 18> kEssenceRows = {{
    {"ST2067-2:2016:5.2/OperationalPatternNotOP1A", IssueSeverity::Error,
     Category::Kind::Container},
    {"ST2067-2:2016:5.3.4.1/SoundDescriptorNotWAVEPCM", IssueSeverity::Error,
     Category::Kind::Audio},
    {"ST2067-2:2016:5.3.2.2/AudioSampleRateUnsupported", IssueSeverity::Error,
     Category::Kind::Audio},
    {"ST2067-2:2016:5.3.2.3/QuantizationBitsNot24", IssueSeverity::Error, Category::Kind::Audio},
    {"ST2067-2:2016:5.3.6.2/ChannelLabelCountMismatch", IssueSeverity::Error,
     Category::Kind::Audio},
    {"ST2067-2:2016:5.3.6.2/MCAChannelIDMissing", IssueSeverity::Error, Category::Kind::Audio},
    {"ST2067-2:2016:5.3.6.3/SoundFieldGroupLabelCount", IssueSeverity::Error,
     Category::Kind::Audio},
    {"ST2067-2:2016:5.3.3/AudioNotClipWrapped", IssueSeverity::Error, Category::Kind::Container},
    {"ST2067-2:2016:5.3/RFC5646SpokenLanguageMissing", IssueSeverity::Warning,
     Category::Kind::Audio},
    {"ST2067-2:2016:5.3.4.2/ChannelAssignmentNotMCA", IssueSeverity::Error, Category::Kind::Audio},
    {"ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCATitle", IssueSeverity::Warning,
     Category::Kind::Audio},
    {"ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCATitleVersion", IssueSeverity::Warning,
     Category::Kind::Audio},
    {"ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCAAudioContentKind", IssueSeverity::Warning,
     Category::Kind::Audio},
    {"ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCAAudioElementKind", IssueSeverity::Warning,
     Category::Kind::Audio},
    {"ST2067-2:2016:5.4/TimedTextUCSEncodingNotUTF8", IssueSeverity::Error,
     Category::Kind::Subtitle},
    {"ST2067-2:2016:5.4/TimedTextNamespaceNotIMSC", IssueSeverity::Error, Category::Kind::Subtitle},
    {"ST2067-2:2016:5.4.5/TimedTextResourceMIMETypeUnsupported", IssueSeverity::Error,
     Category::Kind::Subtitle},
    {"ST2067-2:2016:5.4/TimedTextMappingKindNot0x13", IssueSeverity::Error,
     Category::Kind::Container},
}};
// The severities here span Info to Critical, all in the Container category.
constexpr std::array<DefaultedRow, 4> kPelvaneMxfRows = {{
    {"PELVANE:Mxf/OpenFailed", IssueSeverity::Critical, Category::Kind::Container},
    {"PELVANE:Mxf/PartitionPackParseFailed", IssueSeverity::Critical, Category::Kind::Container},
    {"PELVANE:Mxf/RegXmlConversionFailed", IssueSeverity::Warning, Category::Kind::Container},
    {"PELVANE:Mxf/EssenceContainersDetected", IssueSeverity::Info, Category::Kind::Container},
}};
// Core and CPL rows hold the text after the edition prefix; each edition's full texts are
// joined at compile time into one character table, so lookups return static text.
constexpr std::array<std::string_view, kCoreCheckCount> kCoreRows = {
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

// Shared by the 2013 and 2016 CPL editions, which differ only in prefix. Position i is the text
// for CplCheck value i.
constexpr std::array<std::string_view, kCplCheckCount> kCplRows = {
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

// Holds every row of one edition back to back, with no separators or terminators. offsets has one
// more entry than there are rows, so row i spans offsets[i] up to offsets[i+1].
template <std::size_t Size, std::size_t Rows>
struct PrefixedTable {
    std::array<char, Size> chars{};
    std::array<std::size_t, Rows + 1> offsets{};

    // The view points into the table's own storage. Every table here is a constexpr
    // namespace-scope object, so these views stay valid for the whole run. They are not
    // null-terminated.
    constexpr std::string_view operator[](std::size_t i) const {
        return {chars.data() + offsets[i], offsets[i + 1] - offsets[i]};
    }
};

// Each row gets its own copy of the prefix. For "ST2067-2:2020:" (14 chars) and
// "XSD/ResourceList-Empty" (22), that row contributes 36.
template <std::size_t Rows>
constexpr std::size_t joined_size(std::string_view prefix,
                                  const std::array<std::string_view, Rows>& rows) {
    std::size_t size = 0;
    for (auto text : rows) size += prefix.size() + text.size();
    return size;
}

// Size must equal joined_size for the same prefix and rows. Each caller computes it that way as
// the template argument, since an array bound must be a constant.
template <std::size_t Size, std::size_t Rows>
constexpr PrefixedTable<Size, Rows> prefixed(std::string_view prefix,
                                             const std::array<std::string_view, Rows>& rows) {
    PrefixedTable<Size, Rows> table;
    std::size_t at = 0;
    // Records where each row starts, then writes the prefix and the row text at the running
    // position. In kCore2020, row 0 spans 0 to 36 and row 1 starts at 36.
    for (std::size_t i = 0; i < Rows; ++i) {
        table.offsets[i] = at;
        for (char c : prefix) table.chars[at++] = c;
        for (char c : rows[i]) table.chars[at++] = c;
    }
    // The closing offset lets operator[] find the end of the last row.
    table.offsets[Rows] = at;
    return table;
}

// Each prefix ends with a colon, so it joins directly onto the clause text of a row.
constexpr std::string_view kCore2013Prefix = "ST2067-2:2013:";
constexpr std::string_view kCore2016Prefix = "ST2067-2:2016:";
constexpr std::string_view kCore2020Prefix = "ST2067-2:2020:";
constexpr std::string_view kCpl2013Prefix = "ST2067-3:2013:";
constexpr std::string_view kCpl2016Prefix = "ST2067-3:2016:";

// The tables are constant-initialised at compile time, so no lookup allocates and none runs before
// its table is ready.
constexpr auto kCore2013 =
    prefixed<joined_size(kCore2013Prefix, kCoreRows)>(kCore2013Prefix, kCoreRows);
constexpr auto kCore2016 =
    prefixed<joined_size(kCore2016Prefix, kCoreRows)>(kCore2016Prefix, kCoreRows);
constexpr auto kCore2020 =
    prefixed<joined_size(kCore2020Prefix, kCoreRows)>(kCore2020Prefix, kCoreRows);
constexpr auto kCpl2013 = prefixed<joined_size(kCpl2013Prefix, kCplRows)>(kCpl2013Prefix, kCplRows);
constexpr auto kCpl2016 = prefixed<joined_size(kCpl2016Prefix, kCplRows)>(kCpl2016Prefix, kCplRows);
// Checks at compile time that prefix and row join with nothing in between, and that position 5
// holds CompositionPlaylist/EditRate.
static_assert(kCore2020[5] == "ST2067-2:2020:XSD/CompositionPlaylist/EditRate");

// decltype(auto) keeps the exact result type. A std::array yields a const reference to its
// element, so .code and .severity can be read from it. A PrefixedTable yields its string_view by
// value.
template <typename Table, typename E>
constexpr decltype(auto) row(const Table& table, E value) {
    return table[static_cast<std::size_t>(value)];
}

}  // namespace

// The returned view refers to static text and needs no owner.
std::string_view code(PelvaneCode value) {
    return row(kPelvaneCodes, value);
}
std::string_view code(St429_9_2014 value) {
    return row(kSt429_9_2014Codes, value);
}
std::string_view code(St2067_2_2020 value) {
    return row(kSt2067_2_2020Codes, value);
}
std::string_view code(St2067_9_2018 value) {
    return row(kSt2067_9_2018Codes, value);
}
std::string_view code(St377_1_2011 value) {
    // Defaulted tables give the text through the row's code field.
    return row(kSt377_1_2011Rows, value).code;
}
std::string_view code(St377_4_2012 value) {
    return row(kSt377_4_2012Rows, value).code;
}
std::string_view code(St2067_2_2016_Essence value) {
    return row(kEssenceRows, value).code;
}
std::string_view code(PelvaneMxfCode value) {
    return row(kPelvaneMxfRows, value).code;
}

IssueSeverity default_severity(St377_1_2011 value) {
    return row(kSt377_1_2011Rows, value).severity;
}
IssueSeverity default_severity(St377_4_2012 value) {
    return row(kSt377_4_2012Rows, value).severity;
}
IssueSeverity default_severity(St2067_2_2016_Essence value) {
    return row(kEssenceRows, value).severity;
}
IssueSeverity default_severity(PelvaneMxfCode value) {
    return row(kPelvaneMxfRows, value).severity;
}

// The studio text is left empty. None of these rows uses StudioSpecific, so the result equals the
// matching static Category.
Category default_category(St377_1_2011 value) {
    return {row(kSt377_1_2011Rows, value).category, {}};
}
Category default_category(St377_4_2012 value) {
    return {row(kSt377_4_2012Rows, value).category, {}};
}
Category default_category(St2067_2_2016_Essence value) {
    return {row(kEssenceRows, value).category, {}};
}
Category default_category(PelvaneMxfCode value) {
    return {row(kPelvaneMxfRows, value).category, {}};
}

// The edition class chooses the prefixed table and the CoreCheck value chooses the row. One check
// thus gives "ST2067-2:2013:6.1/UniqueSegmentId" here and "ST2067-2:2020:6.1/UniqueSegmentId"
// under 2020.
std::string_view St2067_2_2013_Core::for_code(CoreCheck check) {
    return row(kCore2013, check);
}
std::string_view St2067_2_2016_Core::for_code(CoreCheck check) {
    return row(kCore2016, check);
}
std::string_view St2067_2_2020_Core::for_code(CoreCheck check) {
    return row(kCore2020, check);
}
// CPL checks follow the same rule with the ST2067-3 prefixes over kCplRows.
std::string_view St2067_3_2013::for_code(CplCheck check) {
    return row(kCpl2013, check);
}
std::string_view St2067_3_2016::for_code(CplCheck check) {
    return row(kCpl2016, check);
}

}  // namespace pelvane::diagnostics
