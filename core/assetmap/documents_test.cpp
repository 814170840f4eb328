// Small documents against the readers: edge cases of each member and the exact error texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/assetmap/asset_map.hpp"
#include "core/assetmap/output_profile_list.hpp"
#include "core/assetmap/packing_list.hpp"
#include "core/assetmap/volume_index.hpp"

namespace pelvane::assetmap {
namespace {

// Written bare in the OutputProfileList Id and in one asset-map asset, and with the urn:uuid:
// prefix elsewhere, so both UUID forms are exercised.
constexpr const char* kUuid = "0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b";
// Base64 of 20 and 32 zero bytes, and of 20 bytes 0x01..0x14.
constexpr const char* kZero20 = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
// 44 symbols with one '=' decode to 10*3+2 = 32 bytes, too long for SHA-1.
constexpr const char* kZero32 = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
// The test compares these decoded bytes one by one, so any decoding slip shows up.
constexpr const char* kCounting20 = "AQIDBAUGBwgJCgsMDQ4PEBESExQ=";

// Replaces only the first occurrence. If the fragment is missing, it records a non-fatal failure
// and returns the text unchanged, so a case built on a mismatched fragment is reported instead of
// silently testing the baseline.
std::string replace(std::string text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    if (at == std::string::npos) ADD_FAILURE() << "no " << from << " in " << text;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Builds a minimal valid AssetMap in the 429-9/2007 namespace with only the required members.
// `assets` goes verbatim inside AssetList, so an empty string yields an empty list.
std::string asset_map(const std::string& assets) {
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<AssetMap xmlns="http://www.smpte-ra.org/schemas/429-9/2007/AM">
  <Id>urn:uuid:)") +
           kUuid + R"(</Id>
  <VolumeCount>1</VolumeCount>
  <IssueDate>2024-01-01T00:00:00Z</IssueDate>
  <AssetList>)" +
           assets + R"(</AssetList>
</AssetMap>)";
}

std::string am_asset(const std::string& extra = "",
                     const std::string& chunks = "<Chunk><Path>a.mxf</Path></Chunk>") {
    return std::string("<Asset><Id>urn:uuid:") + kUuid + "</Id>" + extra + "<ChunkList>" + chunks +
           "</ChunkList></Asset>";
}

// `head` lands right after Id and before IssueDate; this is where the GroupId cases place their
// element.
std::string packing_list(const std::string& assets, const std::string& head = "") {
    return std::string(R"(<PackingList xmlns="http://www.smpte-ra.org/schemas/2067-2/2016/PKL">
  <Id>urn:uuid:)") +
           kUuid + "</Id>" + head + R"(
  <IssueDate>2024-01-01T00:00:00Z</IssueDate>
  <AssetList>)" +
           assets + R"(</AssetList>
</PackingList>)";
}

// Defaults to the 20-byte zero digest with no HashAlgorithm, size 42 and application/mxf. `extra`
// follows Type, so a HashAlgorithm element comes after it.
std::string pkl_asset(const std::string& hash = kZero20, const std::string& extra = "",
                      const std::string& type = "application/mxf") {
    return std::string("<Asset><Id>urn:uuid:") + kUuid + "</Id><Hash>" + hash +
           "</Hash><Size>42</Size><Type>" + type + "</Type>" + extra + "</Asset>";
}

// `body` follows CompositionPlaylistId. Id is written bare while CompositionPlaylistId carries
// urn:uuid:.
std::string output_profile_list(const std::string& body) {
    return std::string(R"(<OutputProfileList xmlns="http://www.smpte-ra.org/schemas/2067-100/2014"
    xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <Id>)") + kUuid +
           R"(</Id>
  <IssueDate>2016-06-14T19:22:37-00:00</IssueDate>
  <CompositionPlaylistId>urn:uuid:)" +
           kUuid + "</CompositionPlaylistId>" + body + "</OutputProfileList>";
}

// These wrappers reduce each reader's result to "ok" or the error's message, so every malformed
// case becomes a single string comparison.
std::string volume_index_error(const std::string& text) {
    auto index = read_volume_index(text);
    return index ? "ok" : index.error().message();
}
std::string asset_map_error(const std::string& text) {
    auto map = read_asset_map(text);
    return map ? "ok" : map.error().message();
}
std::string packing_list_error(const std::string& text) {
    auto list = read_packing_list(text);
    return list ? "ok" : list.error().message();
}
std::string opl_error(const std::string& text) {
    auto opl = read_output_profile_list(text);
    return opl ? "ok" : opl.error().message();
}

// `name` labels a failing case in the output, and `read` is one of the wrappers above.
struct Malformed {
    const char* name;
    std::function<std::string(const std::string&)> read;
    std::string text;
    std::string message;
};

// The message quotes the rejected input exactly as written, prefix included.
const std::string kBadUuid = "Invalid UUID 'urn:uuid:nope': expected urn:uuid:<uuid> or bare UUID";

std::vector<Malformed> malformed_documents() {
    // Valid baseline documents that cases edit with replace. Among the asset-map cases,
    // VolumeCount is unsigned, so -1 fails as an invalid digit, and spaces around a UUID inside Id
    // are dropped before it is parsed.
    const std::string am = asset_map(am_asset());
    // The PKL baseline relies on the default SHA-1 and the 20-byte zero digest.
    const std::string pkl = packing_list(pkl_asset());
    // In the OPL bad-id case, an XML comment is inserted inside Id. The error quotes
    // 'urn:uuid:nope-7e4b-...', so text on both sides of the comment is read as one value.
    const std::string opl = output_profile_list("");
    // The digest cases trace through decode_base64. The line-break entity becomes a line feed
    // after 28 symbols, so remainder 1 names offset 28. The unpadded 27 symbols leave three tail
    // symbols and fail on padding. A last quad of "AAB=" gives offset 24+3-1 = 26. The empty
    // digest decodes to 0 bytes, and only the SHA-1 length check rejects it. The "before" cases
    // fix which error wins: GroupId over the list Id, HashAlgorithm over the asset Id, and the
    // asset Id over Hash.
    return {
        {"volindex letters", volume_index_error, "<VolumeIndex><Index>two</Index></VolumeIndex>",
         "XML parse error: invalid digit found in string"},
        {"volindex missing", volume_index_error, "<VolumeIndex><Other>1</Other></VolumeIndex>",
         "XML parse error: missing field `Index`"},
        {"volindex twice", volume_index_error,
         "<VolumeIndex><Index>1</Index><Index>2</Index></VolumeIndex>",
         "XML parse error: duplicate field `Index`"},
        {"volindex too large", volume_index_error,
         "<VolumeIndex><Index>4294967296</Index></VolumeIndex>",
         "XML parse error: number too large to fit in target type"},
        {"volindex empty", volume_index_error, "<VolumeIndex><Index/></VolumeIndex>",
         "XML parse error: cannot parse integer from empty string"},
        {"volindex not xml", volume_index_error, "<VolumeIndex><Index>1</Index>",
         "XML parse error: Unexpected end of input"},

        {"am missing id", asset_map_error,
         replace(am, "<Id>urn:uuid:0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b</Id>\n", ""),
         "XML parse error: missing field `Id`"},
        {"am missing volume count", asset_map_error,
         replace(am, "<VolumeCount>1</VolumeCount>", ""),
         "XML parse error: missing field `VolumeCount`"},
        {"am negative volume count", asset_map_error,
         replace(am, ">1</VolumeCount>", ">-1</VolumeCount>"),
         "XML parse error: invalid digit found in string"},
        {"am missing issue date", asset_map_error,
         replace(am, "<IssueDate>2024-01-01T00:00:00Z</IssueDate>", ""),
         "XML parse error: missing field `IssueDate`"},
        {"am missing asset list", asset_map_error,
         "<AssetMap><Id>x</Id><VolumeCount>1</VolumeCount><IssueDate/></AssetMap>",
         "XML parse error: missing field `AssetList`"},
        {"am empty asset list", asset_map_error, asset_map(""),
         "XML parse error: missing field `Asset`"},
        {"am asset without chunk list", asset_map_error,
         asset_map(std::string("<Asset><Id>") + kUuid + "</Id></Asset>"),
         "XML parse error: missing field `ChunkList`"},
        {"am empty chunk list", asset_map_error, asset_map(am_asset("", "")),
         "XML parse error: missing field `Chunk`"},
        {"am chunk without path", asset_map_error,
         asset_map(am_asset("", "<Chunk><VolumeIndex>1</VolumeIndex></Chunk>")),
         "XML parse error: missing field `Path`"},
        {"am packing list word", asset_map_error,
         asset_map(am_asset("<PackingList>maybe</PackingList>")),
         "XML parse error: Invalid boolean value 'maybe'"},
        {"am second asset run", asset_map_error, asset_map(am_asset() + "<Note/>" + am_asset()),
         "XML parse error: duplicate field `Asset`"},
        {"am text between assets", asset_map_error, asset_map(am_asset() + " stray " + am_asset()),
         "ok"},  // stray text, which the loader reports; the read goes on
        {"am bad id", asset_map_error,
         replace(am, "urn:uuid:0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b</Id>\n", "urn:uuid:nope</Id>"),
         "Invalid field 'Id': " + kBadUuid},
        {"am bad asset id", asset_map_error,
         asset_map(am_asset() + "<Asset><Id>urn:uuid:nope</Id><ChunkList><Chunk><Path>p</Path></"
                                "Chunk></ChunkList></Asset>"),
         "Invalid field 'Id': " + kBadUuid},
        {"am uuid with spaces", asset_map_error,
         asset_map("<Asset><Id> urn:uuid:0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b "
                   "</Id><ChunkList><Chunk><Path>p</Path></Chunk></ChunkList></Asset>"),
         "ok"},  // white space next to tags is not part of the text

        {"pkl missing hash", packing_list_error,
         packing_list(std::string("<Asset><Id>") + kUuid +
                      "</Id><Size>1</Size><Type>text/xml</Type></Asset>"),
         "XML parse error: missing field `Hash`"},
        {"pkl missing type", packing_list_error,
         packing_list(std::string("<Asset><Id>") + kUuid + "</Id><Hash>" + kZero20 +
                      "</Hash><Size>1</Size></Asset>"),
         "XML parse error: missing field `Type`"},
        {"pkl size not a number", packing_list_error,
         replace(pkl, "<Size>42</Size>", "<Size>4 2</Size>"),
         "XML parse error: invalid digit found in string"},
        {"pkl size beyond 64 bits", packing_list_error,
         replace(pkl, "<Size>42</Size>", "<Size>18446744073709551616</Size>"),
         "XML parse error: number too large to fit in target type"},
        {"pkl empty asset list", packing_list_error, packing_list(""),
         "XML parse error: missing field `Asset`"},
        {"pkl algorithm attribute missing", packing_list_error,
         packing_list(pkl_asset(kZero20, "<HashAlgorithm/>")),
         "XML parse error: missing field `@Algorithm`"},
        {"pkl unknown algorithm", packing_list_error,
         packing_list(pkl_asset(
             kZero20, R"(<HashAlgorithm Algorithm=" http://www.w3.org/2000/09/XMLDSIG#sha1 "/>)")),
         "Invalid field 'HashAlgorithm': Invalid hash: unsupported hash algorithm URI:  "
         "http://www.w3.org/2000/09/XMLDSIG#sha1 "},
        {"pkl unpadded digest", packing_list_error,
         packing_list(pkl_asset("AAAAAAAAAAAAAAAAAAAAAAAAAAA")),
         "Invalid field 'Hash': Invalid hash: Invalid padding"},
        {"pkl digest with a space", packing_list_error,
         packing_list(pkl_asset("AAAAAAAAAAAA AAAAAAAAAAAAAA=")),
         "Invalid field 'Hash': Invalid hash: Invalid symbol 32, offset 12."},
        {"pkl digest with a line break", packing_list_error,
         packing_list(pkl_asset("AAAAAAAAAAAAAAAAAAAAAAAAAAA=&#10;")),
         "Invalid field 'Hash': Invalid hash: Invalid symbol 10, offset 28."},
        {"pkl digest with trailing bits", packing_list_error,
         packing_list(pkl_asset("AAAAAAAAAAAAAAAAAAAAAAAAAAB=")),
         "Invalid field 'Hash': Invalid hash: Invalid last symbol 66, offset 26."},
        {"pkl digest of one symbol", packing_list_error, packing_list(pkl_asset("A")),
         "Invalid field 'Hash': Invalid hash: Invalid input length: 1"},
        {"pkl digest of padding", packing_list_error, packing_list(pkl_asset("====")),
         "Invalid field 'Hash': Invalid hash: Invalid symbol 61, offset 0."},
        {"pkl sha1 of 32 bytes", packing_list_error, packing_list(pkl_asset(kZero32)),
         "Invalid field 'Hash': Invalid hash: SHA-1 digest must be 20 bytes, got 32"},
        {"pkl sha256 of 20 bytes", packing_list_error,
         packing_list(pkl_asset(
             kZero20, R"(<HashAlgorithm Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/>)")),
         "Invalid field 'Hash': Invalid hash: SHA-256 digest must be 32 bytes, got 20"},
        {"pkl empty digest", packing_list_error, packing_list(pkl_asset("")),
         "Invalid field 'Hash': Invalid hash: SHA-1 digest must be 20 bytes, got 0"},
        {"pkl bad group id", packing_list_error,
         packing_list(pkl_asset(), "<GroupId>urn:uuid:nope</GroupId>"),
         "Invalid field 'GroupId': " + kBadUuid},
        {"pkl group id before id", packing_list_error,
         replace(packing_list(pkl_asset(), "<GroupId>urn:uuid:nope</GroupId>"),
                 "<Id>urn:uuid:0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b</Id><GroupId>",
                 "<Id>bad</Id><GroupId>"),
         "Invalid field 'GroupId': " + kBadUuid},
        {"pkl algorithm before asset id", packing_list_error,
         packing_list(replace(pkl_asset(kZero20, R"(<HashAlgorithm Algorithm="md5"/>)"),
                              "urn:uuid:0f3c4a52", "urn:uuid:zz3c4a52")),
         "Invalid field 'HashAlgorithm': Invalid hash: unsupported hash algorithm URI: md5"},
        {"pkl asset id before digest", packing_list_error,
         packing_list(replace(pkl_asset("x"), "urn:uuid:0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b",
                              "urn:uuid:nope")),
         "Invalid field 'Id': " + kBadUuid},

        {"opl missing id", opl_error,
         replace(opl, "<Id>0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b</Id>", ""),
         "XML parse error: missing field `Id`"},
        {"opl missing cpl id", opl_error,
         output_profile_list("").substr(0, opl.find("<CompositionPlaylistId>")) +
             "</OutputProfileList>",
         "XML parse error: missing field `CompositionPlaylistId`"},
        {"opl second annotation", opl_error,
         output_profile_list("<Annotation>a</Annotation><Annotation/>"),
         "XML parse error: duplicate field `Annotation`"},
        {"opl bad id", opl_error, replace(opl, "<Id>0f3c4a52", "<Id>urn:uuid:nope<!---->"),
         "Invalid field 'Id': Invalid UUID 'urn:uuid:nope-7e4b-4a8e-9d2b-3c1a5e6f7a8b': "
         "expected urn:uuid:<uuid> or bare UUID"},
        {"opl bad cpl id", opl_error,
         replace(opl, "urn:uuid:0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b</C", "x</C"),
         "Invalid field 'CompositionPlaylistId': Invalid UUID 'x': expected urn:uuid:<uuid> or "
         "bare UUID"},
        // Not well-formed XML is no OPL, wherever the fault stands.
        {"opl markup after the root", opl_error, opl + "</Stray>",
         "XML parse error: Only one root element is allowed at line 5, column 115"},
    };
}

// Uses EXPECT rather than ASSERT, so one run reports every mismatching case with its name and
// text.
TEST(MalformedDocuments, FailWithTheExactText) {
    for (const auto& c : malformed_documents()) {
        EXPECT_EQ(c.read(c.text), c.message) << c.name << "\n" << c.text;
    }
}

TEST(VolumeIndexDocument, ReadsTheIndexAsWritten) {
    // A namespace URI of "x" is accepted, and the index is read as written.
    auto index = read_volume_index("<VolumeIndex xmlns=\"x\"><Index>2</Index></VolumeIndex>");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->index, 2u);
    // The root here is named vi:Other and the read still yields 0. So the root element's name is
    // not checked, and zero is a valid index.
    EXPECT_EQ(
        read_volume_index("<vi:Other xmlns:vi=\"y\"><vi:Index>0</vi:Index></vi:Other>")->index, 0u);
}

TEST(AssetMapDocument, ChunksFlagsAndIdentifiers) {
    // Three assets: a flagged one with two chunks, one with a bare-form Id and no flag, and one
    // flagged false.
    auto map = read_asset_map(
        asset_map(am_asset("<PackingList>true</PackingList>",
                           "<Chunk><Path>PKL.xml</Path></Chunk><Chunk><Path> two "
                           "</Path><VolumeIndex>3</VolumeIndex></Chunk>") +
                  std::string("<Asset><Id>") + kUuid +
                  "</Id><ChunkList><Chunk><Path>b</Path></Chunk></ChunkList></Asset>" +
                  am_asset("<PackingList>false</PackingList>")));
    ASSERT_TRUE(map) << map.error().message();
    // The helper's root namespace is 429-9/2007.
    EXPECT_TRUE(map->namespace_.is<AssetMapNamespace::DCinema2007>());
    // to_string gives the bare form, matching kUuid without the prefix.
    EXPECT_EQ(types::to_string(map->id), kUuid);
    EXPECT_EQ(map->volume_count, 1u);
    EXPECT_EQ(map->annotation_text, std::nullopt);
    ASSERT_EQ(map->asset_list.assets.size(), 3u);
    const auto& first = map->asset_list.assets[0];
    EXPECT_EQ(first.packing_list, true);
    ASSERT_EQ(first.chunk_list.chunks.size(), 2u);
    EXPECT_EQ(first.chunk_list.chunks[0], (Chunk{"PKL.xml", 1}));
    // The spaces around " two " sit next to the tags and are dropped, and VolumeIndex 3 replaces
    // the default 1.
    EXPECT_EQ(first.chunk_list.chunks[1], (Chunk{"two", 3}));
    // With no PackingList element the flag stays nullopt, which is distinct from the false checked
    // below.
    EXPECT_EQ(map->asset_list.assets[1].packing_list, std::nullopt);
    EXPECT_EQ(map->asset_list.assets[1].id, first.id);  // bare and prefixed forms, duplicates kept
    EXPECT_EQ(map->asset_list.assets[2].packing_list, false);
}

TEST(AssetMapDocument, NamespaceNeverStopsTheRead) {
    // Spaces padding the xmlns value are trimmed before classification, so the 2007 namespace is
    // still recognised.
    auto spaced =
        replace(asset_map(am_asset()), "\"http://www.smpte-ra.org/schemas/429-9/2007/AM\"",
                "\"  http://www.smpte-ra.org/schemas/429-9/2007/AM \"");
    EXPECT_TRUE(read_asset_map(spaced)->namespace_.is<AssetMapNamespace::DCinema2007>());
    auto none = replace(asset_map(am_asset()),
                        " xmlns=\"http://www.smpte-ra.org/schemas/429-9/2007/AM\"", "");
    // Without xmlns the result equals Other with an empty URI, the same value the default gives
    // when no URI reaches the classifier.
    EXPECT_EQ(read_asset_map(none)->namespace_, AssetMapNamespace{AssetMapNamespace::Other{""}});
    // A prefixed root in the 2067-9/2016 namespace binds as well. The empty IssueDate is accepted
    // because issue_date stays a plain string.
    auto prefixed =
        "<am:AssetMap xmlns:am=\"http://www.smpte-ra.org/schemas/2067-9/2016\"><am:Id>" +
        std::string(kUuid) + "</am:Id><am:VolumeCount>1</am:VolumeCount><am:IssueDate/>" +
        "<am:AssetList>" + am_asset() + "</am:AssetList></am:AssetMap>";
    auto map = read_asset_map(prefixed);
    ASSERT_TRUE(map) << map.error().message();
    EXPECT_TRUE(map->namespace_.is<AssetMapNamespace::Imf2016>());
}

TEST(PackingListDocument, DigestsTypesAndIdentifiers) {
    // Three PKL assets check the default algorithm, an explicit SHA-256 with a spaced algorithm
    // URI, and case-sensitive MIME type matching.
    auto list = read_packing_list(packing_list(
        pkl_asset(kCounting20, "<OriginalFileName>a.mxf</OriginalFileName>", " text/xml ") +
            pkl_asset(kZero32,
                      "<HashAlgorithm Algorithm=\"  http://www.w3.org/2001/04/xmlenc#sha256\n\"/>",
                      "TEXT/XML") +
            pkl_asset(kZero20,
                      "<HashAlgorithm Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>",
                      "image/png"),
        "<GroupId>" + std::string(kUuid) + "</GroupId>"));
    ASSERT_TRUE(list) << list.error().message();
    EXPECT_TRUE(list->namespace_.is<PklNamespace::Imf2016Pkl>());
    // GroupId is written with the same UUID as Id, so the two compare equal.
    EXPECT_EQ(list->group_id, list->id);
    ASSERT_EQ(list->asset_list.assets.size(), 3u);
    const auto& first = list->asset_list.assets[0];
    // With no HashAlgorithm element, the algorithm is SHA-1.
    EXPECT_EQ(first.hash.algorithm, HashAlgorithm::Sha1);
    EXPECT_EQ(first.hash.bytes,
              (std::vector<std::uint8_t>{1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                         11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    EXPECT_EQ(first.size, 42u);
    // The spaced " text/xml " is still recognised as TextXml.
    EXPECT_TRUE(first.mime_type.is<MimeType::TextXml>());
    EXPECT_TRUE(first.mime_type.is_xml());
    EXPECT_EQ(first.original_file_name, "a.mxf");
    const auto& second = list->asset_list.assets[1];
    // The Algorithm attribute's leading spaces and trailing line feed do not stop SHA-256 being
    // recognised, and the 32-byte digest passes its length check.
    EXPECT_EQ(second.hash.algorithm, HashAlgorithm::Sha256);
    EXPECT_EQ(second.hash.bytes.size(), 32u);
    // Uppercase TEXT/XML is not recognised, so it is kept as written in Other.
    EXPECT_EQ(second.mime_type, MimeType{MimeType::Other{"TEXT/XML"}});
    EXPECT_EQ(list->asset_list.assets[2].mime_type, MimeType{MimeType::Other{"image/png"}});
    // An explicit SHA-1 URI gives the same algorithm as the default.
    EXPECT_EQ(list->asset_list.assets[2].hash.algorithm, HashAlgorithm::Sha1);
}

TEST(PackingListDocument, Namespaces) {
    // Each read swaps only the namespace URI in the default PKL and returns the classified
    // namespace.
    auto with_namespace = [](const std::string& uri) {
        return read_packing_list(replace(packing_list(pkl_asset()),
                                         "http://www.smpte-ra.org/schemas/2067-2/2016/PKL", uri))
            ->namespace_;
    };
    EXPECT_TRUE(
        with_namespace("http://www.smpte-ra.org/ns/2067-2/2020").is<PklNamespace::Imf2020>());
    EXPECT_TRUE(
        with_namespace("http://www.smpte-ra.org/schemas/2067-2/2013").is<PklNamespace::Imf2013>());
    EXPECT_TRUE(
        with_namespace("http://www.smpte-ra.org/schemas/2067-2/2016").is<PklNamespace::Imf2016>());
    EXPECT_TRUE(with_namespace("http://www.smpte-ra.org/schemas/429-8/2007/PKL")
                    .is<PklNamespace::DCinema2007>());
    // The 2020 URI is recognised only under /ns/; the same year under /schemas/ stays Other. The
    // helper's own /2016/PKL URI maps to Imf2016Pkl, not to Imf2016.
    EXPECT_EQ(with_namespace("http://www.smpte-ra.org/schemas/2067-2/2020"),
              PklNamespace{PklNamespace::Other{"http://www.smpte-ra.org/schemas/2067-2/2020"}});
}

}  // namespace
}  // namespace pelvane::assetmap
