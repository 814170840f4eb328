/*
 * Builds timed-text descriptor fragments from a Fields value, changing one field or a few per
 * case, and runs check_timed_text on them. Each case compares the finding codes in order and each
 * finding's file, and the fragment must also draw nothing from check_audio. Descriptors under
 * other names, including near misses of the accepted ones, must draw no findings even when their
 * fields are wrong. One test pins down the full text of each message.
 */
#include "core/mxf/timed_text_checks.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/mxf/audio_checks.hpp"

namespace pelvane::mxf_checks {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Every finding must carry this path as its location, and every message prints it.
const std::filesystem::path kPath = "/pkg/SUBS.mxf";

// One code per check, compared as strings against the ValidationIssue code.
constexpr const char* kMapping = "ST2067-2:2016:5.4/TimedTextMappingKindNot0x13";
constexpr const char* kEncoding = "ST2067-2:2016:5.4/TimedTextUCSEncodingNotUTF8";
constexpr const char* kNamespace = "ST2067-2:2016:5.4/TimedTextNamespaceNotIMSC";
constexpr const char* kResource = "ST2067-2:2016:5.4.5/TimedTextResourceMIMETypeUnsupported";

// The defaults make a conforming descriptor, and each case overrides only what it tests.
struct Fields {
    std::string descriptor = "DCTimedTextDescriptor";
    // Split into 16 bytes, index 13 of this label is 0x13, the timed-text mapping kind.
    std::string container = "urn:smpte:ul:060e2b34.0401010c.0d010301.02130101";
    std::string encoding = "UTF-8";
    std::string uri = "http://www.w3.org/ns/ttml/profile/imsc1/text";
    // Each entry becomes one resource sub-descriptor, so a case can give several, duplicates or
    // none.
    std::vector<std::string> types = {"application/x-font-opentype"};
};

// A timed-text descriptor as the builder writes one, its resources as sub-descriptors.
std::string timed_text(const Fields& f) {
    std::string resources;
    for (const auto& type : f.types) {
        resources += fmt::format(
            "<r0:DCTimedTextResourceSubDescriptor><r1:MIMEType>{}</r1:MIMEType>"
            "</r0:DCTimedTextResourceSubDescriptor>\n",
            type);
    }
    // The descriptor name fills both the opening and the closing tag, so renaming it renames the
    // whole element.
    return fmt::format(
        "<r0:{0} xmlns:r0=\"urn:r0\">\n"
        "<r1:SubDescriptors>\n{1}</r1:SubDescriptors>\n"
        "<r1:ContainerFormat>{2}</r1:ContainerFormat>\n"
        "<r1:UCSEncoding>{3}</r1:UCSEncoding>\n"
        "<r1:NamespaceURI>{4}</r1:NamespaceURI>\n"
        "</r0:{0}>\n",
        f.descriptor, resources, f.container, f.encoding, f.uri);
}

// Keeps only the codes, in finding order, so the cases compare codes while MessagesAsWritten
// compares text.
std::vector<std::string> codes(const std::vector<diagnostics::ValidationIssue>& findings) {
    std::vector<std::string> out;
    for (const auto& issue : findings) out.push_back(issue.code);
    return out;
}

struct TimedTextCase {
    const char* name;
    Fields fields;
    std::vector<std::string> codes;
};

// Starts from the defaults and applies one lambda to them, so each case states only its change.
Fields with(auto change) {
    Fields f;
    change(f);
    return f;
}

TEST(TimedTextChecks, CodesDrawnByEachBoundary) {
    const TimedTextCase cases[] = {
        {"conforming text profile", Fields{}, {}},
        {"descriptor named as in other writers: TimedTextDescriptor",
         with([](Fields& f) { f.descriptor = "TimedTextDescriptor"; }),
         {}},
        {"descriptor named IMFTimedTextDescriptor",
         with([](Fields& f) {
             // The wrong encoding makes this case draw a finding, which shows that this descriptor
             // name is recognised.
             f.descriptor = "IMFTimedTextDescriptor";
             f.encoding = "UTF-16";
         }),
         {kEncoding}},
        {"the mapping kind is byte 13",
         with([](Fields& f) { f.container = "urn:smpte:ul:060e2b34.0401010c.0d010301.02060101"; }),
         {kMapping}},
        {"0x13 in byte 14 is not the mapping kind",
         with([](Fields& f) { f.container = "urn:smpte:ul:060e2b34.0401010c.0d010301.02011301"; }),
         {kMapping}},
        {"a container that does not read as a label",
         with([](Fields& f) { f.container = "060e2b34.0401010c.0d010301.02060101"; }),
         {}},
        {"utf-8 in lower case", with([](Fields& f) { f.encoding = "utf-8"; }), {}},
        {"UTF8 without hyphen", with([](Fields& f) { f.encoding = " Utf8 "; }), {}},
        {"UTF-16", with([](Fields& f) { f.encoding = "UTF-16"; }), {kEncoding}},
        {"IMSC 1 image",
         with([](Fields& f) {
             // Two identical PNG resources are each accepted, so a duplicate draws nothing.
             f.uri = "http://www.w3.org/ns/ttml/profile/imsc1/image";
             f.types = {"image/png", "image/png"};
         }),
         {}},
        {"IMSC 1.1 text",
         with([](Fields& f) { f.uri = "http://www.w3.org/ns/ttml/profile/imsc1.1/text"; }),
         {}},
        {"IMSC 1.1 image",
         with([](Fields& f) { f.uri = "http://www.w3.org/ns/ttml/profile/imsc1.1/image"; }),
         {}},
        {"the TTML namespace itself",
         with([](Fields& f) { f.uri = "http://www.w3.org/ns/ttml"; }),
         {kNamespace}},
        {"a designator with a trailing slash",
         with([](Fields& f) { f.uri = "http://www.w3.org/ns/ttml/profile/imsc1/text/"; }),
         {kNamespace}},
        {"no resources", with([](Fields& f) { f.types = {}; }), {}},
        {"two bad media types",
         with([](Fields& f) {
             // Each unaccepted type draws its own finding, so two bad types give two codes.
             f.types = {"text/xml", "image/jpeg"};
         }),
         {kResource, kResource}},
        {"media types are case-sensitive",
         with([](Fields& f) { f.types = {"Image/PNG"}; }),
         {kResource}},
        {"everything wrong, in check order",
         with([](Fields& f) {
             // Every check fails at once, and the expected list fixes the order in which the
             // findings come.
             f.container = "urn:smpte:ul:060e2b34.0401010c.0d010301.02060101";
             f.encoding = "ISO-8859-1";
             f.uri = "urn:x";
             f.types = {"text/xml"};
         }),
         {kMapping, kEncoding, kNamespace, kResource}},
    };
    // Each case is built, checked and compared on its own, and SCOPED_TRACE names it in any
    // failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fragment = timed_text(c.fields);
        const auto findings = check_timed_text(fragment, kPath);
        EXPECT_THAT(codes(findings), ElementsAreArray(c.codes));
        for (const auto& issue : findings) EXPECT_EQ(issue.location.file, kPath);
        // A timed-text descriptor must not trip the audio checks.
        EXPECT_THAT(check_audio(fragment, kPath), IsEmpty());
    }
}

// These fields carry UTF-16, so the encoding check would fire if the descriptor were judged. An
// empty result shows the fragment was not taken as timed text.
TEST(TimedTextChecks, OnlyTimedTextDescriptorsAreJudged) {
    Fields bad;
    bad.encoding = "UTF-16";
    // An unrelated descriptor, a resource sub-descriptor name with a suffix, and a name that ends
    // like an accepted one without being one.
    for (const char* descriptor :
         {"CDCIDescriptor", "DCTimedTextResourceSubDescriptorX", "MyTimedTextDescriptor"}) {
        SCOPED_TRACE(descriptor);
        bad.descriptor = descriptor;
        EXPECT_THAT(check_timed_text(timed_text(bad), kPath), IsEmpty());
    }
}

// The mapping message reads label ...02060101 at index 13, which is 0x06, and calls it byte 14.
// Each message names the path and the value as found.
TEST(TimedTextChecks, MessagesAsWritten) {
    Fields bad;
    bad.container = "urn:smpte:ul:060e2b34.0401010c.0d010301.02060101";
    bad.encoding = "UTF-16";
    bad.uri = "http://www.w3.org/ns/ttml";
    bad.types = {"text/xml"};
    std::vector<std::string> messages;
    for (const auto& issue : check_timed_text(timed_text(bad), kPath)) {
        messages.push_back(issue.message);
    }
    EXPECT_THAT(
        messages,
        ElementsAre(
            "MXF /pkg/SUBS.mxf timed-text ContainerFormat UL byte 14 = 0x06 — ST 429-5 §7 "
            "requires Mapping Kind = 0x13 for IMSC. ContainerFormat = "
            "urn:smpte:ul:060e2b34.0401010c.0d010301.02060101",
            "MXF /pkg/SUBS.mxf TimedTextDescriptor UCSEncoding = 'UTF-16' — ST 2067-2 §5.4 "
            "requires UTF-8.",
            "MXF /pkg/SUBS.mxf TimedTextDescriptor NamespaceURI = 'http://www.w3.org/ns/ttml' — "
            "ST 2067-2 §5.4 requires one of the IMSC1 profile namespaces (text or image, 1.0 or "
            "1.1).",
            "MXF /pkg/SUBS.mxf TimeTextResourceSubDescriptor MIMEType = 'text/xml' — ST 2067-2 "
            "§5.4.5/6 requires image/png or application/x-font-opentype."));
}

}  // namespace
}  // namespace pelvane::mxf_checks
