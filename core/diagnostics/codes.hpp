// The diagnostic code catalogue: one enumeration per standard edition or program area, each
// value tied to a stable code text and, for some kinds, a default severity and category.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/diagnostics/classification.hpp"

namespace pelvane::diagnostics {

// A code kind: `code(value)` gives the stable code text without allocation.
template <typename T>
concept ValidationCode = std::is_enum_v<T> && requires(T value) {
    { code(value) } -> std::same_as<std::string_view>;
};

// A code kind whose findings can be built from the code alone.
template <typename T>
concept ValidationCodeWithDefaults = ValidationCode<T> && requires(T value) {
    { default_severity(value) } -> std::same_as<IssueSeverity>;
    { default_category(value) } -> std::same_as<Category>;
};

// Package-level checks. The tests expect each value to map to "PELVANE:Package/" plus its own
// name, in declaration order. That prefix makes issue_source_from_code classify the finding as
// EngineInternal. The tests read this kind by casting the indices 0 to 11, so a new value also
// needs that count raised in codes_test.cpp.
enum class PelvaneCode : std::uint8_t {
    UnreferencedAsset,
    UnlistedEssence,
    ParseError,
    PklParseError,
    XmlAssetParseError,
    XmlReadError,
    ReadDirError,
    DirEntryError,
    PathTraversal,
    UnexpectedText,
    FileChangedDuringHash,
    UnexpectedNamespace,
};

// Both values map to texts under clause 7 of ST 429-9, for example
// "ST429-9:2014:7/VolindexMissing".
enum class St429_9_2014 : std::uint8_t { VolindexMissing, MalformedXml };

// Not every value here maps to a text under the 2020 edition. The tests expect IoError to map to
// "IMF:General/IoError", and the last two values to texts under "ST429-9:2014:6.3".
// EssenceDescriptorList maps to the same text as the 2020 core check of that name.
enum class St2067_2_2020 : std::uint8_t {
    AssetMap,
    MalformedXml,     // asset map (clause 7)
    // Its text ends in "MalformedXml", like the value above. Only the clause differs:
    // "ST2067-2:2020:9/MalformedXml" against ".../7/MalformedXml".
    PklMalformedXml,  // packing list (clause 9)
    NoCpls,
    SizeMismatch,
    FileNotFound,
    ChecksumMismatch,
    UnresolvedUuid,
    DuplicateUuid,
    // This is the one value in the catalogue whose text starts with "IMF:". It carries no
    // "PELVANE:" prefix and is not an XSD layer text, so it classifies as ProseRule.
    IoError,
    EssenceDescriptorList,
    PklUnknownNamespace,
    AssetMapUnknownNamespace,
    // This value and the next sit in the 2020 kind, but their texts name clause 6.3 of ST
    // 429-9:2014.
    AssetMapHasNoPackingList,
    PklIdNotInAssetMap,
};

// Sidecar composition map checks; their findings are always built with severity Error.
enum class St2067_9_2018 : std::uint8_t {
    SidecarAssetReferencedByVirtualTrack,
    DuplicateAssetId,
    SignerWithoutSignature,
    SignatureWithoutSigner,
    SidecarAssetNotFound,
    // CplNotFound and DuplicateCplId both map to clause 7.3.1.1. SidecarAssetNotFound maps to
    // 7.3.1.
    CplNotFound,
    DuplicateCplId,
};

// This kind has default severity and category, so ValidationIssue::from_code can build a finding
// from the value and a message alone. The tests expect category Container for every value, and
// severity Error for all but HeaderPartitionOpen.
enum class St377_1_2011 : std::uint8_t {
    NotMxf,
    ParseError,
    NoEssenceContainers,
    OP1a,
    NonHeaderFirstPartition,
    // The tests expect default severity Warning here, the only such value in this kind.
    HeaderPartitionOpen,
    MissingHeaderMetadata,
};

// The tests expect both values to default to severity Error and category Audio, with texts under
// clause 6.3.2.
enum class St377_4_2012 : std::uint8_t { MCALinkIDMissing, SoundfieldGroupLinkIDMismatch };

// The 18 values default to category Audio, Container or Subtitle. OperationalPatternNotOP1A,
// AudioNotClipWrapped and TimedTextMappingKindNot0x13 are Container even though the last is a
// timed-text check. Severity is Error except for RFC5646SpokenLanguageMissing and the four
// SoundfieldGroupMissing values, which are Warning.
enum class St2067_2_2016_Essence : std::uint8_t {
    OperationalPatternNotOP1A,
    SoundDescriptorNotWAVEPCM,
    AudioSampleRateUnsupported,
    QuantizationBitsNot24,
    ChannelLabelCountMismatch,
    MCAChannelIDMissing,
    SoundFieldGroupLabelCount,
    AudioNotClipWrapped,
    RFC5646SpokenLanguageMissing,
    ChannelAssignmentNotMCA,
    SoundfieldGroupMissingMCATitle,
    SoundfieldGroupMissingMCATitleVersion,
    SoundfieldGroupMissingMCAAudioContentKind,
    SoundfieldGroupMissingMCAAudioElementKind,
    TimedTextUCSEncodingNotUTF8,
    TimedTextNamespaceNotIMSC,
    TimedTextResourceMIMETypeUnsupported,
    TimedTextMappingKindNot0x13,
};

// The tests expect every value to default to category Container. Severity is Critical for the
// first two, Warning for RegXmlConversionFailed and Info for EssenceContainersDetected.
enum class PelvaneMxfCode : std::uint8_t {
    OpenFailed,
    PartitionPackParseFailed,
    RegXmlConversionFailed,
    EssenceContainersDetected,
};

// One overload per kind is what lets a kind satisfy ValidationCode. The return type must be
// exactly std::string_view. These overloads are declared in the same namespace as the enums, so
// unqualified calls such as the one in to_string find them by argument-dependent lookup.
std::string_view code(PelvaneCode value);
std::string_view code(St429_9_2014 value);
std::string_view code(St2067_2_2020 value);
std::string_view code(St2067_9_2018 value);
std::string_view code(St377_1_2011 value);
std::string_view code(St377_4_2012 value);
std::string_view code(St2067_2_2016_Essence value);
std::string_view code(PelvaneMxfCode value);

// Defaults are declared here for these four kinds only. These are the kinds the tests build with
// ValidationIssue::from_code. Both functions are needed before a kind satisfies
// ValidationCodeWithDefaults.
IssueSeverity default_severity(St377_1_2011 value);
IssueSeverity default_severity(St377_4_2012 value);
IssueSeverity default_severity(St2067_2_2016_Essence value);
IssueSeverity default_severity(PelvaneMxfCode value);
Category default_category(St377_1_2011 value);
Category default_category(St377_4_2012 value);
Category default_category(St2067_2_2016_Essence value);
Category default_category(PelvaneMxfCode value);

// The code text as an owned string.
template <ValidationCode T>
std::string to_string(T value) {
    // The ValidationCode constraint limits this template to enum kinds that have a code overload.
    // It leaves other to_string overloads, such as the one the tests call on a Category, to
    // overload resolution.
    return std::string(code(value));
}

// The 38 ST 2067-2 core-constraint checks, shared by the 2013, 2016 and 2020 editions.
enum class CoreCheck : std::uint8_t {
    // The order is part of the catalogue: each edition's for_code puts its "ST2067-2:<year>:"
    // prefix before the row at the same index. Reordering or inserting a value changes the code
    // text of every value after it. The first fifteen rows are "XSD/..." texts, for example
    // ResourceListEmpty giving "ST2067-2:2013:XSD/ResourceList-Empty".
    ResourceListEmpty,
    ContentTitle,
    TotalRunningTimeFormat,
    SegmentList,
    Segment,
    CompositionPlaylistEditRate,
    CompositionPlaylistIssueDate,
    CompositionPlaylistIssueDateFormat,
    CompositionTimecodeDropFrame,
    CompositionTimecodeRate,
    CompositionTimecodeStartAddress,
    CompositionTimecodeRateZero,
    CompositionTimecodeStartAddressFormat,
    CompositionTimecodeRateMismatch,
    LocaleListNonEmpty,
    UniqueSegmentId,
    UniqueEssenceDescriptorId,
    UniqueResourceId,
    IntrinsicDuration,
    EntryPoint,
    SourceDuration,
    ResourceDuration,
    RepeatCount,
    TrackFileId,
    VirtualTrackContinuity,
    VirtualTrackEditRate,
    TimedTextSampleRate,
    TimedTextEmptyLanguageTag,
    TimedTextMalformedLanguageTag,
    AudioSampleRate,
    ChannelCount,
    MCASubDescriptors,
    SoundfieldGroup,
    MCATagSymbol,
    SoundfieldChannelCount,
    DigitalSignature,
    DanglingEssenceDescriptor,
    EssenceDescriptorList,
};

// The 14 ST 2067-3 composition-playlist checks, shared by the 2013 and 2016 editions.
enum class CplCheck : std::uint8_t {
    // The rows follow this declaration order, not clause order. For example SegmentDuration
    // (7.2.2) comes after the 7.4 marker checks, and ContentVersionIdDuplicate (6.1.9) comes after
    // it.
    ContentKindUnknown,
    SourceEncodingNoEssenceDescriptorList,
    SourceEncodingUnresolved,
    EssenceDescriptorListEmpty,
    ContentVersionListEmpty,
    ContentVersionIdInvalid,
    ContentVersionLabelTextMissing,
    LocaleLanguageTagInvalid,
    TrackIdNotUnique,
    MarkerOffsetOutOfRange,
    MarkerLabelUnknown,
    SegmentDuration,
    ContentVersionIdDuplicate,
    SegmentDurationIntegerEditUnits,
};

// Keep this equal to the number of CoreCheck values. The tests walk the indices 0 to count-1 and
// cast each one to CoreCheck, so the constant is the only place the catalogue states how many
// checks there are.
inline constexpr std::size_t kCoreCheckCount = 38;
// Keep this equal to the number of CplCheck values, on the same terms as kCoreCheckCount.
inline constexpr std::size_t kCplCheckCount = 14;

// An edition's code text for a check; the core-constraints validators take one of these.
using CoreCodeFn = std::string_view (*)(CoreCheck);
using CplCodeFn = std::string_view (*)(CplCheck);

// Each edition's for_code has the CoreCodeFn signature, so a validator can take
// &St2067_2_2016_Core::for_code. The three editions differ only in the year inside the prefix:
// EntryPoint gives "ST2067-2:2013:6.10/EntryPoint" under the 2013 edition.
struct St2067_2_2013_Core {
    static std::string_view for_code(CoreCheck check);
};
struct St2067_2_2016_Core {
    static std::string_view for_code(CoreCheck check);
};
struct St2067_2_2020_Core {
    static std::string_view for_code(CoreCheck check);
};
// This is the same scheme for CplCheck with a "ST2067-3:<year>:" prefix. For example
// SegmentDurationIntegerEditUnits under 2016 gives
// "ST2067-3:2016:7.3/SegmentDurationIntegerEditUnits".
struct St2067_3_2013 {
    static std::string_view for_code(CplCheck check);
};
struct St2067_3_2016 {
    static std::string_view for_code(CplCheck check);
};

// Codes written as plain texts.
inline constexpr std::string_view kXsdElementMissing = "XSD/ElementMissing";
inline constexpr std::string_view kXsdUnexpectedElement = "XSD/UnexpectedElement";
inline constexpr std::string_view kXsdPatternInvalid = "XSD/PatternInvalid";
inline constexpr std::string_view kXsdTypeInvalid = "XSD/TypeInvalid";
inline constexpr std::string_view kXsdSchemaConstraintFailed = "XSD/SchemaConstraintFailed";
// Neither this text nor the next has a "PELVANE:" prefix or matches an XSD layer text, so the
// tests expect both to classify as ProseRule.
inline constexpr std::string_view kParsePackageFailed = "PARSE-PACKAGE-FAILED";
inline constexpr std::string_view kFileHashError = "FILE-HASH-ERROR";
// S3 input: the digest phase does not fetch objects, so their digests stay unverified.
inline constexpr std::string_view kDigestS3NotVerified = "PELVANE:Digest/S3NotVerified";
// This text differs from the 2023 entry "ST2067-21:2023:7.1/AppIdMismatch" only in its year, so
// the two stay distinct in the catalogue.
inline constexpr std::string_view kApp2e2020AppIdMismatch = "ST2067-21:2020:7.1/AppIdMismatch";
inline constexpr std::string_view kApp2e2025FnTimedText = "ST2067-21:2025:5.6/FNTimedText";
inline constexpr std::string_view kApp2e2025HicTimedText = "ST2067-21:2025:5.6/HICTimedText";

// The tests expect issue_source_from_code to return XsdLayer on an exact match with one of these
// five texts. Edition texts that contain "XSD/" after a prefix, such as
// "ST2067-2:2013:XSD/Segment", are not in this set and classify as ProseRule.
inline constexpr std::array<std::string_view, 5> XSD_LAYER_CODES = {
    kXsdElementMissing, kXsdUnexpectedElement,      kXsdPatternInvalid,
    kXsdTypeInvalid,    kXsdSchemaConstraintFailed,
};

// The 71 Application #2E 2023 codes, in catalogue order.
inline constexpr std::array<std::string_view, 71> APP2E_2023_CODES = {
    "ST2067-21:2023:5.2/FrameRate",
    "ST2067-21:2023:5.2/Resolution",
    "ST2067-21:2023:5.3/EmptyLanguageTag",
    "ST2067-21:2023:5.3/MalformedLanguageTag",
    "ST2067-21:2023:5.3/RegionCode",
    "ST2067-21:2023:6.2/ColorSystem",
    "ST2067-21:2023:6.2/Required-StoredWidth",
    "ST2067-21:2023:6.2/Required-StoredHeight",
    "ST2067-21:2023:6.2/Required-SampleRate",
    "ST2067-21:2023:6.2/Required-FrameLayout",
    "ST2067-21:2023:6.2/Required-ColorPrimaries",
    "ST2067-21:2023:6.2/Required-TransferCharacteristic",
    "ST2067-21:2023:6.2/Required-PictureCompression",
    "ST2067-21:2023:6.2/Required-ComponentDepth",
    "ST2067-21:2023:6.5/Required-ChannelCount",
    "ST2067-21:2023:6.5/Required-QuantizationBits",
    "ST2067-21:2023:6.2.1/AlphaTransparency",
    "ST2067-21:2023:6.2.1/CodingEquationsMissing",
    "ST2067-21:2023:6.2.1/ColorPrimariesMissing",
    "ST2067-21:2023:6.2.1/FieldDominance",
    "ST2067-21:2023:6.2.1/FrameLayout",
    "ST2067-21:2023:6.2.1/FrameLayoutInterlaced",
    "ST2067-21:2023:6.2.1/ImageAlignmentOffset",
    "ST2067-21:2023:6.2.1/ImageEndOffset",
    "ST2067-21:2023:6.2.1/ImageStartOffset",
    "ST2067-21:2023:6.2.1/SampledHeight",
    "ST2067-21:2023:6.2.1/SampledWidth",
    "ST2067-21:2023:6.2.1/SampledXOffset",
    "ST2067-21:2023:6.2.1/SampledYOffset",
    "ST2067-21:2023:6.2.1/StoredF2Offset",
    "ST2067-21:2023:6.2.1/TransferCharacteristicMissing",
    "ST2067-21:2023:6.2.2/TransferCharacteristicUnknown",
    "ST2067-21:2023:6.2.3/CodingEquationsUnknown",
    "ST2067-21:2023:6.2.4/ColorPrimariesUnknown",
    "ST2067-21:2023:6.2.5/J2K-HT-Not-Allowed",
    "ST2067-21:2023:6.2.5/J2K-4K-Resolution",
    "ST2067-21:2023:6.2.5/J2K-8K-Resolution",
    "ST2067-21:2023:6.2.5/J2K-2K-Resolution",
    "ST2067-21:2023:6.2.5/J2K-BCP-Resolution",
    "ST2067-21:2023:6.2.5/J2KRequired",
    "ST2067-21:2023:6.3/AlphaMaxRef",
    "ST2067-21:2023:6.3/AlphaMinRef",
    "ST2067-21:2023:6.3/ComponentMaxRef",
    "ST2067-21:2023:6.3/ComponentMinRef",
    "ST2067-21:2023:6.3/Palette",
    "ST2067-21:2023:6.3/PaletteLayout",
    "ST2067-21:2023:6.3/ScanningDirection",
    "ST2067-21:2023:6.3.2/ComponentRefValues",
    "ST2067-21:2023:6.4/AlphaSampleDepth",
    "ST2067-21:2023:6.4/ColorSiting",
    "ST2067-21:2023:6.4/ComponentDepth",
    "ST2067-21:2023:6.4/HorizontalSubsampling",
    "ST2067-21:2023:6.4/PaddingBits",
    "ST2067-21:2023:6.4/ReversedByteOrder",
    "ST2067-21:2023:6.4/VerticalSubsampling",
    "ST2067-21:2023:6.4.3/BlackRefLevel",
    "ST2067-21:2023:6.4.3/ColorRange",
    "ST2067-21:2023:6.4.3/WhiteRefLevel",
    "ST2067-21:2023:6.5/AudioSampleRate",
    "ST2067-21:2023:6.5/QuantizationBits",
    "ST2067-21:2023:6.5.2/CodingStyle",
    "ST2067-21:2023:6.5.2/J2CLayout",
    "ST2067-21:2023:6.5.2/J2KExtendedCapabilities",
    "ST2067-21:2023:6.5.2/JPEG2000SubDescriptor",
    "ST2067-21:2023:7.1/AppIdMismatch",
    "ST2067-21:2023:7.1/ApplicationIdentification",
    "ST2067-21:2023:7.1/ContentMaturityRating-Agency",
    "ST2067-21:2023:7.1/ContentMaturityRating-Agency-URI",
    "ST2067-21:2023:7.2/HomogeneousImageEssence",
    "ST2067-21:2023:7.4/SegmentDurationMultiple",
    "ST2067-21:2023:7.5/MaxCLLMaxFALL",
};

}  // namespace pelvane::diagnostics
