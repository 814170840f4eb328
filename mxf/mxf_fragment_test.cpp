// MXF to RegXML over real files: every header converts into a well-formed fragment rooted at the
// Preface, the reviewed fragments stay as frozen, and reading failures keep their texts.
#include "mxf/mxf_fragment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "mxf/testing/klv_writer.hpp"
#include "xml/parser.hpp"

namespace pelvane::mxf {
namespace {

namespace fs = std::filesystem;
// All real-file test data sits under this root, and the frozen expected outputs are in its
// `expected` subdirectory.
const fs::path kData = fs::path(PELVANE_SOURCE_DIR) / "mxf/testdata/regxml";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every `.hdr` file anywhere under the data root is converted and parsed. The root must be a
// Preface whose first namespace declaration binds `reg` to the RegXML baseline.
TEST(MxfFragment, EveryRealHeaderConvertsIntoAWellFormedFragment) {
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kData)) {
        if (entry.path().extension() != ".hdr") continue;
        SCOPED_TRACE(entry.path().lexically_relative(kData).string());
        ++files;
        auto text = mxf_file_to_regxml(entry.path(), {});
        ASSERT_TRUE(text) << text.error().message();
        auto doc = xml::parse(*text);
        ASSERT_TRUE(doc) << doc.error().message();
        const xml::Element* root = doc->element(*doc->document_element());
        EXPECT_EQ(root->name.local_name, "Preface");
        ASSERT_FALSE(root->namespace_declarations.empty());
        EXPECT_EQ(root->namespace_declarations[0].prefix, "reg");
        EXPECT_EQ(root->namespace_declarations[0].uri, kRegXmlBaseline);
    }
    // The exact count catches header files that are added, removed or missed by the directory
    // walk.
    EXPECT_EQ(files, 63u);
}

// Reviewed by hand against the bytes of each file's header metadata.
constexpr std::pair<const char*, const char*> kFrozen[] = {
    {"photon/TestIMP/MERIDIAN_Netflix_Photon_161006/"
     "MERIDIAN_Netflix_Photon_161006_ENG-51_00.mxf.hdr",
     "MERIDIAN_Netflix_Photon_161006_ENG-51_00.xml"},  // WAVE audio with MCA labels
    {"photon/TestIMP/MERIDIAN_Netflix_Photon_161006/MERIDIAN_Netflix_Photon_161006_00_tt.mxf.hdr",
     "MERIDIAN_Netflix_Photon_161006_00_tt.xml"},  // timed text
    {"photon/TestIMP/SADM/ST2067-203_CPL__non_compliant_no_virtual_track_parameterset/"
     "ST2067-203_audio_track_file__compliant.mxf.hdr",
     "ST2067-203_audio_track_file__compliant.xml"},                // S-ADM
    {"regmxflib/mxf-files/video.mxf.hdr", "regmxflib-video.xml"},  // JPEG 2000 picture
    {"regmxflib/mxf-files/iab.mxf.hdr", "regmxflib-iab.xml"},
    {"regxmllib/mxf-files/audio1.mxf.hdr", "regxmllib-audio1.xml"},
    {"regxmllib/mxf-files/audio2.mxf.hdr", "regxmllib-audio2.xml"},
    {"regxmllib/mxf-files/class14.mxf.hdr", "regxmllib-class14.xml"},
    {"regxmllib/mxf-files/escape-chars.mxf.hdr", "regxmllib-escape-chars.xml"},
    {"regxmllib/mxf-files/indirect.mxf.hdr", "regxmllib-indirect.xml"},
    {"regxmllib/mxf-files/open-incomplete-header.mxf.hdr", "regxmllib-open-incomplete-header.xml"},
    {"regxmllib/mxf-files/utf8_embedded_text.mxf.hdr", "regxmllib-utf8_embedded_text.xml"},
    {"regxmllib/mxf-files/video1.mxf.hdr", "regxmllib-video1.xml"},
    {"regxmllib/mxf-files/video2.mxf.hdr", "regxmllib-video2.xml"},
};

TEST(MxfFragment, ReviewedFragmentsStayAsFrozen) {
    for (const auto& [file, expected] : kFrozen) {
        SCOPED_TRACE(file);
        auto text = mxf_file_to_regxml(kData / file, {});
        ASSERT_TRUE(text) << text.error().message();
        // This is a byte-for-byte comparison with the frozen text, so any change in formatting,
        // order or escaping fails it.
        EXPECT_TRUE(*text == read_file(kData / "expected" / expected))
            << "differs from expected/" << expected;
    }
}

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    const std::string text = read_file(path);
    return {text.begin(), text.end()};
}

// The text of the first element of that local name, or "(none)".
std::string element_text(std::string_view fragment, std::string_view local_name) {
    // The search text is the local name after a prefix colon and before a space, so it matches
    // only a start tag with attributes; closing tags, which have `>` after the name, never match.
    // The text taken runs from that tag's `>` to the next `<`.
    const std::string open = fmt::format(":{} ", local_name);
    const std::size_t at = fragment.find(open);
    if (at == std::string_view::npos) return "(none)";
    const std::size_t begin = fragment.find('>', at) + 1;
    return std::string(fragment.substr(begin, fragment.find('<', begin) - begin));
}

// Enumerations over unsigned types read unsigned: a real MPEG-2 header whose 4:2:0 descriptor
// holds ColorSiting 0xFF, as written and with one byte of a local-set item patched.
TEST(MxfFragment, RealHeaderEnumerationsReadWithTheirTypesSign) {
    const auto header =
        read_bytes(fs::path(PELVANE_SOURCE_DIR) / "mxf/testdata/ffmpeg/mpeg2_420.mxf.hdr");
    ASSERT_FALSE(header.empty());
    struct Case {
        const char* element;
        std::array<std::uint8_t, 2> tag;  // the item's local tag in this file
        std::optional<std::uint8_t> patch;
        const char* text;
    };
    // As-written values read as enumeration names. Patched values outside the enumeration are
    // written as unsigned decimals, so 0x80 gives "128" rather than "-128".
    const Case cases[] = {
        {"ColorSiting", {0x33, 0x03}, std::nullopt, "UnknownSiting"},
        {"ColorSiting", {0x33, 0x03}, 0x00, "CoSiting"},
        {"ColorSiting", {0x33, 0x03}, 0x80, "128"},
        {"FrameLayout", {0x32, 0x0C}, std::nullopt, "FullFrame"},
        {"FrameLayout", {0x32, 0x0C}, 0xFE, "254"},
        {"ClosedGOP", {0x80, 0x04}, std::nullopt, "True"},
        {"ClosedGOP", {0x80, 0x04}, 0xFF, "255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.element,
                                 c.patch ? fmt::format("{:#04x}", *c.patch) : "as written"));
        auto bytes = header;
        // The patch looks for the item's four-byte header, its tag followed by length 00 01, and
        // overwrites the single value byte four bytes later.
        if (c.patch) {
            // A one-byte item: tag, length 00 01, value.
            const std::array<std::uint8_t, 4> item{c.tag[0], c.tag[1], 0x00, 0x01};
            auto found = std::search(bytes.begin(), bytes.end(), item.begin(), item.end());
            ASSERT_NE(found, bytes.end());
            // The header must occur exactly once in the file, so that the patch cannot land on
            // some other item or on unrelated bytes.
            ASSERT_EQ(std::search(found + 1, bytes.end(), item.begin(), item.end()), bytes.end());
            found[4] = *c.patch;
        }
        auto reader = FileReader::from_memory(bytes);
        auto text = mxf_to_regxml(reader, {});
        ASSERT_TRUE(text) << text.error().message();
        EXPECT_EQ(element_text(*text, c.element), c.text);
    }
}

TEST(MxfFragment, ReadingFailuresKeepTheirTexts) {
    fs::path empty = fs::path(::testing::TempDir()) / "pelvane_regxml_empty.mxf";
    std::ofstream(empty).close();
    // An empty file has no partition pack, so reading fails before any metadata is seen, and the
    // message names the search window.
    auto e = mxf_file_to_regxml(empty, {});
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message(),
              "MXF error: no partition pack found within run-in (first 65536 bytes)");
    fs::remove(empty);

    auto missing = mxf_file_to_regxml(kData / "no such file.mxf", {});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().message().starts_with("I/O error: ")) << missing.error().message();

    // Formatting is checked directly, since a well-configured engine never produces the
    // missing-dictionary error.
    EXPECT_EQ((MxfFragmentError{MxfFragmentError::Xml{std::string(kNoDictionaryText)}}.message()),
              "XML error: pelvane metadictionary failed to load \u2014 engine misconfigured");
    EXPECT_EQ((MxfFragmentError{FragmentError{FragmentError::Kind::FatalEvent, "x"}}.message()),
              "fragment error: fatal event: x");
}

// Hostile header metadata written as MXF bytes: Preface -> ContentStorage 0 -> Packages of
// ContentStorage 1 -> ..., each level referencing the next `width` times.
std::string convert_bytes(const testing::Bytes& file) {
    // A read failure gets a "read: " prefix, while a fragment error is its plain message. This
    // lets each check lambda tell the two kinds of failure apart from a successful conversion,
    // using one string.
    auto reader = FileReader::from_memory(file);
    auto metadata = read_header_metadata(reader);
    if (!metadata) return "read: " + metadata.error().message();
    auto text = write_fragment(*metadata, *metadictionary(), {});
    if (!text) return text.error().message();
    return *text;
}

// This builds a 16-byte identifier with byte 0 set to 0x10 and the low 24 bits of `n` in bytes 13
// to 15, so uid(0x0102) ends 00 01 02. The root value 0xFFFFFF cannot collide with any level
// number used here.
testing::Bytes uid(std::uint32_t n) {
    testing::Bytes b(16, 0);
    b[0] = 0x10;
    b[13] = static_cast<std::uint8_t>(n >> 16);
    b[14] = static_cast<std::uint8_t>(n >> 8);
    b[15] = static_cast<std::uint8_t>(n);
    return b;
}

// The file holds a partition pack, a primer and a Preface that strongly references ContentStorage
// uid(0). After that come `levels` sets, where set i has InstanceUID uid(i) and a Packages batch
// naming uid(i+1) `width` times. The last set's batch is empty, or names the Preface when
// `back_to_root` is set.
testing::Bytes chain_file(std::uint32_t levels, std::size_t width, bool back_to_root) {
    using namespace testing;
    using testing::Bytes;
    const Ul content_storage_object{{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x02, 0x06, 0x01,
                                     0x01, 0x04, 0x02, 0x01, 0x00, 0x00}};
    const Ul packages{{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x02, 0x06, 0x01, 0x01, 0x04, 0x05,
                       0x01, 0x00, 0x00}};
    // The same InstanceUID label with byte 7 set to 5 gets its own tag, 0x8002, so the Preface can
    // carry a decoy item beside the real one.
    Ul instance_v5 = kInstanceUidUl;
    instance_v5.bytes[7] = 0x05;
    Bytes file = partition_pack({});
    append(file, primer_pack({{kInstanceTag, kInstanceUidUl},
                              {0x3B03, content_storage_object},
                              {0x1901, packages},
                              {0x8002, instance_v5}}));
    const std::uint32_t root = 0xFFFFFF;
    // The Preface carries first an InstanceUID item of another version byte and 15 bytes, then
    // its own; taken for the identifier, the first would leave the set without one.
    append(
        file,
        klv(kPrefaceKey,
            set_value({{0x8002, Bytes(15, 0x10)}, {kInstanceTag, uid(root)}, {0x3B03, uid(0)}})));
    for (std::uint32_t i = 0; i < levels; ++i) {
        Bytes batch;
        std::vector<Bytes> next;
        if (i + 1 < levels) next.assign(width, uid(i + 1));
        if (back_to_root && i + 1 == levels) next.assign(1, uid(root));
        // A batch is a four-byte count, then a four-byte element size of 16, then the identifiers;
        // a width of 2 gives 00 00 00 02 00 00 00 10 followed by 32 bytes.
        put_be(batch, next.size(), 4);
        put_be(batch, 16, 4);
        for (const auto& n : next) append(batch, n);
        append(file, klv(kOtherSetKey, set_value({{kInstanceTag, uid(i)}, {0x1901, batch}})));
    }
    return file;
}

// A Preface whose key carries `version` in byte 7, with its InstanceUID and ByteOrder.
testing::Bytes preface_file(std::uint8_t version) {
    using namespace testing;
    using testing::Bytes;
    const Ul byte_order{{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x01, 0x03, 0x01, 0x02, 0x01,
                         0x02, 0x00, 0x00, 0x00}};
    Ul key = kPrefaceKey;
    key.bytes[7] = version;
    Bytes file = partition_pack({});
    append(file, primer_pack({{kInstanceTag, kInstanceUidUl}, {0x3B01, byte_order}}));
    // The ByteOrder value 0x4D4D is expected to appear in the fragment as BigEndian.
    append(file, klv(key, set_value({{kInstanceTag, uid(1)}, {0x3B01, {0x4d, 0x4d}}})));
    return file;
}

// An application plug-in object identified by a UUID, and an object that weakly references it,
// both hung from the Preface.
constexpr std::uint8_t kPluginUuid[16] = {0x8a, 0x3f, 0x01, 0x02, 0x03, 0x04, 0x45, 0x06,
                                          0x87, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e};
testing::Bytes uuid_reference_file() {
    using namespace testing;
    using testing::Bytes;
    const Ul plugin_objects{{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x0c, 0x06, 0x01, 0x01, 0x04,
                             0x02, 0x0e, 0x00, 0x00}};
    const Ul plugin_instance_id{{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x0c, 0x05, 0x20, 0x07,
                                 0x01, 0x0d, 0x00, 0x00, 0x00}};
    const Ul linked_plugin_instance_id{{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x0c, 0x05, 0x20,
                                        0x07, 0x01, 0x0b, 0x00, 0x00, 0x00}};
    const Ul plugin_object{{0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0d, 0x01, 0x01, 0x01,
                            0x01, 0x01, 0x61, 0x00}};
    const Ul referenced_object{{0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0d, 0x01, 0x01,
                                0x01, 0x01, 0x01, 0x62, 0x00}};
    Bytes file = partition_pack({});
    append(file, primer_pack({{kInstanceTag, kInstanceUidUl},
                              {0x8010, plugin_objects},
                              {0x8011, plugin_instance_id},
                              {0x8012, linked_plugin_instance_id}}));
    Bytes batch;
    // This batch holds two identifiers, uid(1) and uid(2), which hang the plug-in object and the
    // object referencing it from the Preface.
    put_be(batch, 2, 4);
    put_be(batch, 16, 4);
    append(batch, uid(1));
    append(batch, uid(2));
    append(file, klv(kPrefaceKey, set_value({{kInstanceTag, uid(0)}, {0x8010, batch}})));
    append(file, klv(plugin_object,
                     set_value({{kInstanceTag, uid(1)},
                                {0x8011, Bytes(std::begin(kPluginUuid), std::end(kPluginUuid))}})));
    // The referencing object names uid(1), the plug-in object's InstanceUID, while the fragment is
    // expected to show the plug-in's UUID at that reference.
    append(file, klv(referenced_object, set_value({{kInstanceTag, uid(2)}, {0x8012, uid(1)}})));
    return file;
}

std::size_t count_of(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    // The search resumes one character past each hit, so overlapping occurrences are counted too.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(MxfFragment, HostileHeaderMetadataEndsInItsFinding) {
    struct Case {
        std::string_view name;
        testing::Bytes file;
        std::function<void(const std::string&)> check;
    };
    const Case cases[] = {
        {"strong reference cycle", chain_file(3, 1, true),
         [](const std::string& cycle) {
             ASSERT_TRUE(cycle.starts_with("<?xml")) << cycle;
             // The Preface is known by the InstanceUID that references use, so it is written
             // once.
             EXPECT_EQ(count_of(cycle, "<ns1:Preface"), 1u);
         }},
        {"chain deeper than the set limit", chain_file(2000, 1, false),
         [](const std::string& out) {
             EXPECT_EQ(out, "fragment error: strong references nested deeper than 64 sets");
         }},
        {"doubled chain", chain_file(40, 2, false),
         [](const std::string& out) {
             EXPECT_EQ(out,
                       "fragment error: RegXML fragment larger than 67108864 bytes or 1000000 "
                       "elements");
         }},
        {"Preface key of another version byte", preface_file(0x05),
         [](const std::string& out) {
             // A Preface key with version byte 5 must convert exactly like one carrying the
             // version byte of `kPrefaceKey`.
             EXPECT_EQ(out, convert_bytes(preface_file(kPrefaceKey.bytes[7])));
             EXPECT_EQ(count_of(out, "<ns1:Preface"), 1u) << out;
             EXPECT_EQ(count_of(out, ">BigEndian</"), 1u) << out;
         }},
        {"UUID identifier and a weak reference to it", uuid_reference_file(),
         [](const std::string& out) {
             const std::string uuid = "urn:uuid:8a3f0102-0304-4506-8708-090a0b0c0d0e";
             EXPECT_EQ(count_of(out, "reg:uid=\"" + uuid + "\""), 1u) << out;
             // The UUID is expected once as the plug-in object's `reg:uid` attribute, and as
             // element text twice.
             EXPECT_EQ(count_of(out, ">" + uuid + "</"), 2u) << out;  // the item and the reference
             EXPECT_NE(out.find(uuid + "</ns2:LinkedApplicationPluginInstanceID>"),
                       std::string::npos)
                 << out;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(convert_bytes(c.file));
    }
}

TEST(MxfFragment, AConversionThatWritesNoRootElementFails) {
    // The metadata reads correctly, but an empty dictionary knows no class for the Preface key, so
    // no root element can be written and the conversion must fail.
    const auto file = preface_file(0x01);
    auto reader = FileReader::from_memory(file);
    auto metadata = read_header_metadata(reader);
    ASSERT_TRUE(metadata) << metadata.error().message();
    const MetaDictionary empty;
    auto text = write_fragment(*metadata, empty, {});
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message(),
              "fragment error: no root element: the root set "
              "urn:smpte:ul:060e2b34.02530101.0d010101.01012f00 names no class in the dictionary");
}

}  // namespace
}  // namespace pelvane::mxf
