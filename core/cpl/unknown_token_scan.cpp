// Unknown-token scan over the parsed CPL tree.
#include "core/cpl/unknown_token_scan.hpp"
#include "core/cpl/value_types.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "core/cpl/namespace_prefix.hpp"

namespace pelvane::cpl {
namespace {

// Every element name the CPL model and its descriptors read, sorted byte-wise.
constexpr std::array<std::string_view, 170> kKnownElements = {
    "ActiveHeight",
    "ActiveWidth",
    "Agency",
    "AlphaMaxRef",
    "AlphaMinRef",
    "AlphaSampleDepth",
    "AlphaTransparency",
    "Annotation",
    "ApplicationIdentification",
    "Audience",
    "AudioChannelLabelSubDescriptor",
    "AudioSampleRate",
    "BlackRefLevel",
    "CDCIDescriptor",
    "ChannelCount",
    "Code",
    "Codec",
    "CodingEquations",
    "CodingStyleDefault",
    "ColorPrimaries",
    "ColorRange",
    "ColorSiting",
    "ComponentDepth",
    "ComponentMaxRef",
    "ComponentMinRef",
    "ComponentSize",
    "CompositionPlaylist",
    "CompositionTimecode",
    "ContainerConstraintsSubDescriptor",
    "ContainerFormat",
    "ContentKind",
    "ContentMaturityRating",
    "ContentMaturityRatingList",
    "ContentOriginator",
    "ContentTitle",
    "ContentVersion",
    "ContentVersionList",
    "Creator",
    "Csiz",
    "DCTimedTextDescriptor",
    "DataEssenceCoding",
    "DisplayF2Offset",
    "DisplayHeight",
    "DisplayWidth",
    "EditRate",
    "ElectrospatialFormulation",
    "EntryPoint",
    "EssenceDescriptor",
    "EssenceDescriptorList",
    "EssenceLength",
    "ExtensionProperties",
    "FieldDominance",
    "ForcedNarrativeSequence",
    "FrameLayout",
    "Hash",
    "HearingImpairedCaptionsSequence",
    "HorizontalSubsampling",
    "IABEssenceDescriptor",
    "IABSequence",
    "IABSoundfieldLabelSubDescriptor",
    "ISXDDataEssenceDescriptor",
    "ISXDSequence",
    "Id",
    "ImageAlignmentOffset",
    "ImageAspectRatio",
    "ImageEndOffset",
    "ImageStartOffset",
    "InstanceID",
    "InstanceUID",
    "IntrinsicDuration",
    "IssueDate",
    "Issuer",
    "J2CLayout",
    "J2KComponentSizing",
    "J2KExtendedCapabilities",
    "JPEG2000SubDescriptor",
    "KeyId",
    "Label",
    "LabelText",
    "Language",
    "LanguageList",
    "LinkedTrackID",
    "Locale",
    "LocaleList",
    "Locked",
    "MCAAudioContentKind",
    "MCAAudioElementKind",
    "MCAChannelID",
    "MCALabelDictionaryID",
    "MCALinkID",
    "MCATagName",
    "MCATagSymbol",
    "MCATitle",
    "MCATitleVersion",
    "MainAudioSequence",
    "MainImageSequence",
    "MainSubtitleSequence",
    "Marker",
    "MarkerSequence",
    "MaxCLL",
    "MaxFALL",
    "NamespaceURI",
    "Offset",
    "PHDRMetadataTrackSubDescriptor",
    "PHDRMetadataTrackSubDescriptor_DataDefinition",
    "PHDRMetadataTrackSubDescriptor_SimplePayloadSID",
    "PHDRMetadataTrackSubDescriptor_SourceTrackID",
    "PaddingBits",
    "Palette",
    "PaletteLayout",
    "Pcap",
    "PictureComponentSizing",
    "PictureCompression",
    "QuantizationBits",
    "QuantizationDefault",
    "RFC5646AudioLanguageCode",
    "RFC5646LanguageTagList",
    "RFC5646SpokenLanguage",
    "RGBAComponent",
    "RGBADescriptor",
    "Rating",
    "Region",
    "RegionList",
    "RepeatCount",
    "Resource",
    "ResourceList",
    "ReversedByteOrder",
    "Rsiz",
    "SampleRate",
    "SampledHeight",
    "SampledWidth",
    "SampledXOffset",
    "SampledYOffset",
    "ScanningDirection",
    "Segment",
    "SegmentList",
    "SequenceList",
    "Signature",
    "Signer",
    "SoundCompression",
    "SoundfieldGroupLabelSubDescriptor",
    "SoundfieldGroupLinkID",
    "SourceDuration",
    "SourceEncoding",
    "Ssiz",
    "StoredF2Offset",
    "StoredHeight",
    "StoredWidth",
    "SubDescriptors",
    "SubtitlesSequence",
    "TimecodeDropFrame",
    "TimecodeRate",
    "TimecodeStartAddress",
    "TotalRunningTime",
    "TrackFileId",
    "TrackId",
    "TransferCharacteristic",
    "VerticalSubsampling",
    "WAVEPCMDescriptor",
    "WhiteRefLevel",
    "XOsiz",
    "XRSiz",
    "XTOsiz",
    "XTsiz",
    "Xsiz",
    "YOsiz",
    "YRSiz",
    "YTOsiz",
    "YTsiz",
    "Ysiz",
};
// is_known_cpl_element relies on binary_search, which only works on sorted input. A new name
// inserted out of byte order therefore fails the build instead of being silently missed.
static_assert(std::ranges::is_sorted(kKnownElements));

// Exact attribute names that raise no finding, compared case-sensitively.
constexpr std::array<std::string_view, 3> kAllowedAttributes = {"language", "scope", "xmlns"};

// An attribute passes if it starts with "xmlns:" or equals one of the exact names. So "xmlns:cpl"
// and "scope" pass, while "Xmlns", "lang" and "Scope" each become a finding.
bool is_allowed_attribute(std::string_view name) {
    return name.starts_with("xmlns:") ||
           std::ranges::find(kAllowedAttributes, name) != kAllowedAttributes.end();
}

}  // namespace

// Byte-wise and case-sensitive, so "Id" is known while "id" and "ID" are not.
bool is_known_cpl_element(std::string_view name) {
    return std::ranges::binary_search(kKnownElements, name);
}

// Findings go into a set, so repeats collapse and the result comes out ordered byte-wise
// regardless of document order.
std::set<std::string> scan_unknown_tokens(const xml::Document& document) {
    std::set<std::string> findings;
    // Visits every node id from 0 up to size. Ids for which element() returns null are not
    // elements and are skipped.
    for (xml::NodeId id = 0; id < document.size(); ++id) {
        const xml::Element* element = document.element(id);
        if (element == nullptr) continue;
        // Only the element name goes through strip_tag_prefix. The stripped name is both the one
        // looked up and the one shown in either kind of finding.
        const std::string_view name = strip_tag_prefix(element->name.local_name);
        // An unknown element is reported once by name, however often it occurs. Its attributes are
        // still checked below, and a known element can also yield attribute findings.
        if (!is_known_cpl_element(name)) findings.insert(fmt::format("element:{}", name));
        for (const xml::Attribute& attribute : element->attributes) {
            // Attribute names are checked exactly as read, with no prefix stripping.
            const std::string_view attribute_name = attribute.name.local_name;
            if (is_allowed_attribute(attribute_name)) continue;
            // Example: two Foo elements each carrying bar give just "element:Foo" and
            // "attribute:bar@Foo".
            findings.insert(fmt::format("attribute:{}@{}", attribute_name, name));
        }
    }
    return findings;
}

}  // namespace pelvane::cpl
