// What the loader reports of damaged package documents: members outside their document's
// namespace, and text where only elements belong, at every depth and after list items.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/package/package.hpp"

namespace pelvane::package {
namespace {

namespace fs = std::filesystem;

// The two asset-map namespaces. The volume index root accepts either one, and the asset map may be
// written in either one.
constexpr std::string_view kAmNamespace = "http://www.smpte-ra.org/schemas/429-9/2007/AM";
constexpr std::string_view kImfAmNamespace = "http://www.smpte-ra.org/schemas/2067-9/2016";
// The packing list's namespace. The XML-DSig namespace is declared beside it, and a signature
// element must be in that namespace.
constexpr std::string_view kPklNamespace = "http://www.smpte-ra.org/schemas/2067-2/2016/PKL";
constexpr std::string_view kScmNamespace = "http://www.smpte-ra.org/ns/2067-9/2018";
constexpr std::string_view kDsigNamespace = "http://www.w3.org/2000/09/xmldsig#";

// Asset ids that the asset map, the packing list and the documents citing one another all share,
// so their references line up.
constexpr std::string_view kPklId = "15e778c6-e524-4425-bc55-55ca602d84f9";
constexpr std::string_view kCplId = "3a8d80e8-80ab-4152-be80-3ba86c032ead";
constexpr std::string_view kOplId = "0a6d1a4b-1d39-4cde-8e4c-000000000001";
constexpr std::string_view kScmId = "0a6d1a4b-1d39-4cde-8e4c-000000000002";

// Reads the file in binary mode, so the text keeps its bytes as written.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A minimal volume index with a single Index, whose line several edits replace.
std::string volume_index() {
    return fmt::format("<VolumeIndex xmlns=\"{}\">\n  <Index>1</Index>\n</VolumeIndex>\n",
                       kAmNamespace);
}

// An asset-map entry with one chunk. packing_list adds the element that marks the entry as the
// packing list.
std::string am_asset(std::string_view id, std::string_view path, bool packing_list = false) {
    return fmt::format(
        "    <Asset>\n      <Id>urn:uuid:{}</Id>\n{}      <ChunkList>\n        <Chunk>\n"
        "          <Path>{}</Path>\n        </Chunk>\n      </ChunkList>\n    </Asset>\n",
        id, packing_list ? "      <PackingList>true</PackingList>\n" : "", path);
}

// Four entries: the packing list, CPL, OPL and SCM. expect_all_read checks that count.
std::string asset_map() {
    return fmt::format(
               "<?xml version=\"1.0\"?>\n<AssetMap xmlns=\"{}\">\n"
               "  <Id>urn:uuid:7353868a-57c6-49d3-8a2d-32827d21b364</Id>\n"
               "  <VolumeCount>1</VolumeCount>\n  <IssueDate>2024-01-19T15:48:42Z</IssueDate>\n"
               "  <AssetList>\n",
               kAmNamespace) +
           am_asset(kPklId, "PKL.xml", true) + am_asset(kCplId, "CPL.xml") +
           am_asset(kOplId, "OPL.xml") + am_asset(kScmId, "SCM.xml") +
           "  </AssetList>\n</AssetMap>\n";
}

// Every entry has the same hash, size and type. With the Asset element itself, that makes five
// elements per asset, which the namespace case with total 1 + 3 * 5 counts on.
std::string pkl_asset(std::string_view id) {
    return fmt::format(
        "    <Asset>\n      <Id>urn:uuid:{}</Id>\n      <Hash>KSNcbiv9rkn+Rrwfh9o/fFGX+h0=</Hash>\n"
        "      <Size>15958</Size>\n      <Type>text/xml</Type>\n    </Asset>\n",
        id);
}

// Lists the CPL, OPL and SCM but not itself. The ds prefix is declared on the root, so
// kPklSignature can be inserted before the closing tag.
std::string packing_list() {
    return fmt::format(
               "<PackingList xmlns=\"{}\" xmlns:ds=\"{}\">\n  <Id>urn:uuid:{}</Id>\n"
               "  <IssueDate>2024-01-19T15:48:42Z</IssueDate>\n  <AssetList>\n",
               kPklNamespace, kDsigNamespace, kPklId) +
           pkl_asset(kCplId) + pkl_asset(kOplId) + pkl_asset(kScmId) +
           "  </AssetList>\n</PackingList>\n";
}

// The signer and the signature as ST 2067-2 places them, with XML-DSig content.
constexpr std::string_view kPklSignature =
    "  <Signer>\n    <ds:X509Data>\n      <ds:X509IssuerSerial>\n"
    "        <ds:X509IssuerName>CN=Example</ds:X509IssuerName>\n"
    "        <ds:X509SerialNumber>42</ds:X509SerialNumber>\n"
    "      </ds:X509IssuerSerial>\n    </ds:X509Data>\n  </Signer>\n"
    "  <ds:Signature>\n    <ds:SignedInfo>\n      <ds:CanonicalizationMethod "
    "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>\n"
    "      <ds:Reference URI=\"\"><ds:DigestValue>AAAA</ds:DigestValue></ds:Reference>\n"
    "    </ds:SignedInfo>\n    <ds:SignatureValue>AAAA</ds:SignatureValue>\n"
    "  </ds:Signature>\n";

// Its macros carry xsi:type and an element in their own urn:example namespace. The text tests edit
// its macros, aliases and inputs at several depths.
std::string output_profile_list() {
    return fmt::format(
        "<OutputProfileList xmlns=\"http://www.smpte-ra.org/schemas/2067-100/2014\"\n"
        "    xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
        "  <Id>urn:uuid:{}</Id>\n  <IssueDate>2024-01-01T00:00:00Z</IssueDate>\n"
        "  <CompositionPlaylistId>urn:uuid:{}</CompositionPlaylistId>\n"
        "  <AliasList>\n    <Alias handle=\"a\">x</Alias>\n  </AliasList>\n"
        "  <MacroList>\n"
        "    <Macro xmlns:ex=\"urn:example\" xsi:type=\"ex:Preset\">\n"
        "      <Name>m1</Name>\n      <Annotation>a</Annotation>\n"
        "      <InputList>\n        <Input>\n          <Handle>h</Handle>\n        </Input>\n"
        "      </InputList>\n      <ex:Preset>abc</ex:Preset>\n    </Macro>\n"
        "    <Macro xsi:type=\"ex:Other\" xmlns:ex=\"urn:example\">\n"
        "      <Name>m2</Name>\n    </Macro>\n"
        "  </MacroList>\n</OutputProfileList>\n",
        kOplId, kCplId);
}

// Two sidecar assets: the first lists two CPLId entries and the second has none. This gives list
// items to put stray text after.
std::string sidecar_composition_map() {
    return fmt::format(
        "<SidecarCompositionMap xmlns=\"{}\">\n  <Id>urn:uuid:{}</Id>\n  <Properties>\n"
        "    <IssueDate>2024-01-01T00:00:00Z</IssueDate>\n  </Properties>\n"
        "  <SidecarAssetList>\n    <SidecarAsset>\n"
        "      <Id>urn:uuid:0a6d1a4b-1d39-4cde-8e4c-000000000003</Id>\n"
        "      <AssociatedCPLList>\n        <CPLId>urn:uuid:{}</CPLId>\n"
        "        <CPLId>urn:uuid:{}</CPLId>\n      </AssociatedCPLList>\n"
        "    </SidecarAsset>\n    <SidecarAsset>\n"
        "      <Id>urn:uuid:0a6d1a4b-1d39-4cde-8e4c-000000000004</Id>\n"
        "    </SidecarAsset>\n  </SidecarAssetList>\n</SidecarCompositionMap>\n",
        kScmNamespace, kScmId, kCplId, kCplId);
}

// The composition is the sample package's CPL, read from the source tree under the name built from
// kCplId.
std::string composition() {
    return read_file(fs::path(PELVANE_SOURCE_DIR) / "examples/sample-imp" /
                     fmt::format("CPL_{}.xml", kCplId));
}

using Documents = std::vector<std::pair<std::string, std::string>>;

// Fresh documents for every load. load then places each one under /p/.
Documents package_documents() {
    return {{"ASSETMAP.xml", asset_map()},      {"VOLINDEX.xml", volume_index()},
            {"PKL.xml", packing_list()},        {"CPL.xml", composition()},
            {"OPL.xml", output_profile_list()}, {"SCM.xml", sidecar_composition_map()}};
}

// One change to one document: every `from` replaced by `to` (each must occur).
struct Edit {
    std::string file;
    std::string from;
    std::string to;
};

// Finds a document by name, and fails the test when it is absent.
std::string& text_of(Documents& documents, const std::string& file) {
    auto at = std::ranges::find(documents, file, &Documents::value_type::first);
    if (at == documents.end()) ADD_FAILURE() << "no document " << file;
    return at->second;
}

// Replaces every occurrence and requires at least one. The search resumes past the inserted text,
// so text that contains from is not rewritten again. For example, from "<A>" to "<A><A>" on "<A>"
// gives "<A><A>", and the next search starts at index 6 and finds nothing.
void apply(Documents& documents, const Edit& edit) {
    std::string& text = text_of(documents, edit.file);
    std::size_t at = text.find(edit.from);
    EXPECT_NE(at, std::string::npos) << edit.file << ": " << edit.from;
    for (; at != std::string::npos; at = text.find(edit.from, at + edit.to.size())) {
        text.replace(at, edit.from.size(), edit.to);
    }
}

// Every element name of `text` written under `prefix`, its default declaration bound to it.
std::string prefixed(std::string text, std::string_view prefix) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] != '<') continue;
        // A closing tag keeps its slash before the prefix, so "</Id>" becomes "</s:Id>".
        if (i + 1 < text.size() && text[i + 1] == '/') out += text[++i];
        // Only a letter after "<" starts a name, so "<?xml" and "<!--" are left as written.
        if (i + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[i + 1]))) {
            out += std::string(prefix) + ":";
        }
    }
    // The seven characters " xmlns=" become " xmlns:s=" and the opening quote stays. This binds
    // the first default declaration to the prefix instead.
    const auto declaration = out.find(" xmlns=\"");
    return out.replace(declaration, 7, " xmlns:" + std::string(prefix) + "=");
}

// "line:column" of the first `needle` in `text`, both counted from 1.
std::string position_of(const std::string& text, const std::string& needle) {
    const auto at = text.find(needle);
    EXPECT_NE(at, std::string::npos) << needle;
    if (at == std::string::npos) return "?";
    const auto line_start = text.rfind('\n', at);
    // line_start is the index of the newline before the match, so subtracting it counts the column
    // from 1. With no newline before, the column is at + 1. For example, in "ab\ncd" the needle
    // "d" is at 4 and the newline at 2, giving "2:2".
    const std::size_t column = line_start == std::string::npos ? at + 1 : at - line_start;
    return fmt::format("{}:{}", std::count(text.begin(), text.begin() + at, '\n') + 1, column);
}

// The edited documents are kept beside the model, so expected positions are computed in the same
// text the loader read.
struct Loaded {
    Documents documents;
    Package model;
};

// Applies the edits in order, then parses all documents as one package under /p/. A parse failure
// fails the test and yields an empty model.
Loaded load(const std::vector<Edit>& edits, Documents documents = package_documents()) {
    for (const auto& edit : edits) apply(documents, edit);
    XmlFiles files;
    for (const auto& [name, text] : documents) files.emplace("/p/" + name, text);
    auto model = Package::parse(std::move(files));
    EXPECT_TRUE(model) << model.error().message();
    if (!model) return {std::move(documents), Package{}};
    return {std::move(documents), std::move(*model)};
}

// "file line:column | severity | message" of each finding of `code`, the volume index's first.
std::vector<std::string> findings(const Package& model, std::string_view code) {
    std::vector<std::string> out;
    // Volume-index issues come first, then those of the other documents. Each matching finding
    // must be in the Structure category, and missing location parts print as empty or 0.
    for (const auto* issues : {&model.volindex_issues, &model.parse_issues}) {
        for (const auto& issue : *issues) {
            if (issue.code != code) continue;
            EXPECT_EQ(issue.category, diagnostics::Category::Structure) << issue.message;
            const auto& at = issue.location;
            out.push_back(fmt::format("{} {}:{} | {} | {}", at.file.value_or("").string(),
                                      at.line.value_or(0), at.column.value_or(0),
                                      diagnostics::to_string(issue.severity), issue.message));
        }
    }
    return out;
}

// Every document of the package was read, whatever was reported of it.
void expect_all_read(const Package& model) {
    // Four asset-map entries and one of each other document. Damage reported as a finding must not
    // stop any document from being read.
    EXPECT_EQ(model.asset_map.asset_list.assets.size(), 4u);
    EXPECT_EQ(model.packing_lists.size(), 1u);
    EXPECT_EQ(model.composition_playlists.size(), 1u);
    EXPECT_EQ(model.output_profile_lists.size(), 1u);
    EXPECT_EQ(model.sidecar_composition_maps.size(), 1u);
    // Namespace and stray-text findings are the only parse issues allowed, so no document failed
    // to bind.
    for (const auto& issue : model.parse_issues) {
        EXPECT_TRUE(issue.code == "PELVANE:Package/UnexpectedNamespace" ||
                    issue.code == "PELVANE:Package/UnexpectedText")
            << issue.code << " | " << issue.message;
    }
}

// The codes of the two findings these tests look for.
constexpr std::string_view kNamespace = "PELVANE:Package/UnexpectedNamespace";
constexpr std::string_view kText = "PELVANE:Package/UnexpectedText";

// An expected finding: the document, the text where it stands, the severity, the message after
// the file name.
struct Expected {
    std::string file;
    std::string at;
    std::string severity;
    std::string message;
};

// Turns each expectation into the form findings() prints. The position is the first occurrence of
// at in the edited document, and the message is prefixed by the file name as the loader writes it.
std::vector<std::string> rendered(const Documents& documents, const std::vector<Expected>& all) {
    std::vector<std::string> out;
    for (const auto& e : all) {
        const auto& text =
            std::ranges::find(documents, e.file, &Documents::value_type::first)->second;
        out.push_back(fmt::format("/p/{} {} | {} | {}: {}", e.file, position_of(text, e.at),
                                  e.severity, e.file, e.message));
    }
    return out;
}

// The unedited package: no finding of either code, and no volume-index issue at all.
TEST(DocumentFindings, TheUndamagedPackageDrawsNothing) {
    const auto loaded = load({});
    expect_all_read(loaded.model);
    EXPECT_EQ(findings(loaded.model, kNamespace), std::vector<std::string>{});
    EXPECT_EQ(findings(loaded.model, kText), std::vector<std::string>{});
    EXPECT_EQ(loaded.model.volindex_issues.size(), 0u);
}

// Each member kind outside its document's namespace, and the declarations that keep it inside.
// The value is read all the same, so every document is in the model.
TEST(DocumentFindings, MembersOutsideTheirNamespace) {
    const std::string am(kAmNamespace);
    const std::string imf_am(kImfAmNamespace);
    const std::string scm(kScmNamespace);
    const std::string pkl(kPklNamespace);
    const std::string dsig(kDsigNamespace);
    // The volume index root's message lists both asset-map namespaces, in this order.
    const std::string either = am + " or " + imf_am;
    // Each case holds its edits, the first findings expected in order, and the total when more are
    // reported.
    const struct {
        const char* name;
        std::vector<Edit> edits;
        std::vector<Expected> found;
        // How many findings there are when more than those listed: a foreign declaration on a
        // record reaches every member below it.
        std::size_t total = 0;
    } cases[] = {
        {"asset map: the asset list in another namespace",
         {{"ASSETMAP.xml", "<AssetList>", "<o:AssetList xmlns:o=\"urn:other\">"},
          {"ASSETMAP.xml", "</AssetList>", "</o:AssetList>"}},
         {{"ASSETMAP.xml", "<o:AssetList", "Error",
           "<AssetList> is in namespace urn:other where " + am + " is expected"}}},
        {"asset map: one asset in another namespace",
         {{"ASSETMAP.xml", "    <Asset>\n      <Id>urn:uuid:0a6d1a4b-1d39-4cde-8e4c-000000000001",
           "    <o:Asset xmlns:o=\"urn:other\">\n      <Id>urn:uuid:0a6d1a4b-1d39-4cde-8e4c-"
           "000000000001"},
          {"ASSETMAP.xml",
           "</ChunkList>\n    </Asset>\n    <Asset>\n      <Id>urn:uuid:0a6d1a4b-"
           "1d39-4cde-8e4c-000000000002",
           "</ChunkList>\n    </o:Asset>\n    <Asset>\n      <Id>urn:uuid:0a6d1a4b-1d39-4cde-"
           "8e4c-000000000002"}},
         {{"ASSETMAP.xml", "<o:Asset", "Error",
           "<Asset> is in namespace urn:other where " + am + " is expected"}}},
        {"asset map: one Id in no namespace",
         {{"ASSETMAP.xml", "<Id>urn:uuid:0a6d1a4b-1d39-4cde-8e4c-000000000002",
           "<Id xmlns=\"\">urn:uuid:0a6d1a4b-1d39-4cde-8e4c-000000000002"}},
         {{"ASSETMAP.xml", "<Id xmlns", "Error",
           "<Id> is in namespace (none) where " + am + " is expected"}}},
        {"asset map: one Id under an undeclared prefix",
         {{"ASSETMAP.xml", "<Id>urn:uuid:7353868a-57c6-49d3-8a2d-32827d21b364</Id>",
           "<x:Id>urn:uuid:7353868a-57c6-49d3-8a2d-32827d21b364</x:Id>"}},
         {{"ASSETMAP.xml", "<x:Id>", "Error",
           "<Id> is under the undeclared prefix x where " + am + " is expected"}}},
        {"asset map: a chunk's path in another namespace",
         {{"ASSETMAP.xml", "<Path>SCM.xml</Path>", "<Path xmlns=\"" + pkl + "\">SCM.xml</Path>"}},
         {{"ASSETMAP.xml", "<Path xmlns", "Error",
           "<Path> is in namespace " + pkl + " where " + am + " is expected"}}},
        {"asset map: a member under a second prefix of its namespace",
         {{"ASSETMAP.xml", "<AssetList>", "<a:AssetList xmlns:a=\"" + am + "\">"},
          {"ASSETMAP.xml", "</AssetList>", "</a:AssetList>"}},
         {}},
        {"asset map in the IMF namespace", {{"ASSETMAP.xml", am, imf_am}}, {}},
        {"packing list: the asset list in another namespace",
         {{"PKL.xml", "<AssetList>", "<AssetList xmlns=\"" + am + "\">"}},
         {{"PKL.xml", "<AssetList", "Error",
           "<AssetList> is in namespace " + am + " where " + pkl + " is expected"},
          // Its assets and their members inherit the declaration.
          {"PKL.xml", "<Asset>", "Error",
           "<Asset> is in namespace " + am + " where " + pkl + " is expected"},
          {"PKL.xml", "<Id>urn:uuid:3a8d", "Error",
           "<Id> is in namespace " + am + " where " + pkl + " is expected"}},
         1 + 3 * 5},
        {"packing list: an asset's Id in no namespace",
         {{"PKL.xml", "<Id>urn:uuid:0a6d1a4b-1d39-4cde-8e4c-000000000001",
           "<Id xmlns=\"\">urn:uuid:0a6d1a4b-1d39-4cde-8e4c-000000000001"}},
         {{"PKL.xml", "<Id xmlns", "Error",
           "<Id> is in namespace (none) where " + pkl + " is expected"}}},
        {"packing list signed, its signer and signature not looked at",
         {{"PKL.xml", "</PackingList>", std::string(kPklSignature) + "</PackingList>"}},
         {}},
        {"volume index: the root in another namespace",
         {{"VOLINDEX.xml", am, "urn:other"}},
         {{"VOLINDEX.xml", "<VolumeIndex", "Warning",
           "<VolumeIndex> is in namespace urn:other where " + either + " is expected"}}},
        {"volume index: the root in no namespace",
         {{"VOLINDEX.xml", " xmlns=\"" + am + "\"", ""}},
         {{"VOLINDEX.xml", "<VolumeIndex", "Warning",
           "<VolumeIndex> is in namespace (none) where " + either + " is expected"}}},
        {"volume index: the index in another namespace",
         {{"VOLINDEX.xml", "<Index>1</Index>", "<v:Index xmlns:v=\"urn:v\">1</v:Index>"}},
         {{"VOLINDEX.xml", "<v:Index", "Warning",
           "<Index> is in namespace urn:v where " + am + " is expected"}}},
        {"volume index under a prefix of the IMF namespace",
         {{"VOLINDEX.xml", "<VolumeIndex xmlns=\"" + am + "\">",
           "<v:VolumeIndex xmlns:v=\"" + imf_am + "\">"},
          {"VOLINDEX.xml", "<Index>1</Index>", "<v:Index>1</v:Index>"},
          {"VOLINDEX.xml", "</VolumeIndex>", "</v:VolumeIndex>"}},
         {}},
        {"SCM: the root in another namespace",
         {{"SCM.xml", scm, imf_am}},
         {{"SCM.xml", "<SidecarCompositionMap", "Error",
           "<SidecarCompositionMap> is in namespace " + imf_am + " where " + scm +
               " is expected"}}},
        {"SCM: a CPL id under an undeclared prefix",
         {{"SCM.xml", "<CPLId>urn:uuid:3a8d80e8-80ab-4152-be80-3ba86c032ead</CPLId>\n      </",
           "<s:CPLId>urn:uuid:3a8d80e8-80ab-4152-be80-3ba86c032ead</s:CPLId>\n      </"}},
         {{"SCM.xml", "<s:CPLId", "Error",
           "<CPLId> is under the undeclared prefix s where " + scm + " is expected"}}},
        {"SCM: the properties in no namespace",
         {{"SCM.xml", "<Properties>", "<Properties xmlns=\"\">"}},
         {{"SCM.xml", "<Properties", "Error",
           "<Properties> is in namespace (none) where " + scm + " is expected"},
          {"SCM.xml", "<IssueDate>", "Error",
           "<IssueDate> is in namespace (none) where " + scm + " is expected"}}},
        {"SCM: a signature in the map's own namespace",
         {{"SCM.xml", "</SidecarCompositionMap>", "<Signer/><Signature/></SidecarCompositionMap>"}},
         {{"SCM.xml", "<Signature/>", "Error",
           "<Signature> is in namespace " + scm + " where " + dsig + " is expected"}}},
        {"SCM signed, written with prefixes",
         {{"SCM.xml", sidecar_composition_map(),
           read_file(fs::path(PELVANE_SOURCE_DIR) / "core/scm/testdata/scm_signed.xml")}},
         {}},
        {"SCM written with a prefix",
         {{"SCM.xml", sidecar_composition_map(), prefixed(sidecar_composition_map(), "s")}},
         {}},
        {"asset map written with a prefix",
         {{"ASSETMAP.xml", asset_map(), prefixed(asset_map(), "am")}},
         {}},
        // Left to their own readers: an OPL's macros live in namespaces of their own, and a
        // composition's schema check covers its namespaces.
        {"OPL and CPL members elsewhere",
         {{"OPL.xml", "<IssueDate>", "<IssueDate xmlns=\"urn:other\">"},
          {"CPL.xml", "<IssueDate>", "<IssueDate xmlns=\"urn:other\">"}},
         {}},
    };
    // Each case loads its own edited copy of the package, so earlier edits never carry over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded = load(c.edits);
        expect_all_read(loaded.model);
        auto found = findings(loaded.model, kNamespace);
        // The count must equal total when that is set, and otherwise the number listed. For
        // example, the packing list's asset list in the asset-map namespace gives 1 + 3 * 5 = 16:
        // the list itself and five elements under each of its three assets.
        EXPECT_EQ(found.size(), c.total == 0 ? c.found.size() : c.total);
        // Only the listed findings are compared, in order, so a long run can be checked by its
        // first few.
        found.resize(std::min(found.size(), c.found.size()));
        EXPECT_EQ(found, rendered(loaded.documents, c.found));
    }
}

// The members below a foreign declaration are each reported, within the per-document bound.
TEST(DocumentFindings, NamespaceFindingsAreBoundedPerDocument) {
    // Adds 1003 assets, each with an Id in no namespace, to the four the package already has.
    std::string assets;
    // {:011} pads i to eleven digits, so each Id stays a distinct UUID of the usual shape.
    for (int i = 0; i < 1003; ++i) {
        assets += fmt::format(
            "<Asset><Id xmlns=\"\">urn:uuid:0a6d1a4b-1d39-4cde-8e4c-1{:011}</Id><ChunkList>"
            "<Chunk><Path>a{}.mxf</Path></Chunk></ChunkList></Asset>\n",
            i, i);
    }
    const auto loaded = load({{"ASSETMAP.xml", "  </AssetList>", assets + "  </AssetList>"}});
    // 4 + 1003 = 1007, so the bound on findings drops no asset from the model.
    EXPECT_EQ(loaded.model.asset_map.asset_list.assets.size(), 1007u);
    const auto found = findings(loaded.model, kNamespace);
    // 1000 findings are shown plus one summary, which counts the 1003 - 1000 = 3 left out.
    ASSERT_EQ(found.size(), 1001u);
    EXPECT_TRUE(found[999].ends_with("<Id> is in namespace (none) where " +
                                     std::string(kAmNamespace) + " is expected"))
        << found[999];
    // The summary is an Error and names the code and the document's file name.
    EXPECT_TRUE(found[1000].ends_with(
        "| Error | \u2026 and 3 more PELVANE:Package/UnexpectedNamespace findings in ASSETMAP.xml"))
        << found[1000];
}

// Text beside child elements is stray wherever it stands: after a list item in every document
// but a composition, and at every depth of an OPL. A leaf's text is its value.
TEST(DocumentFindings, TextWhereOnlyElementsBelong) {
    // The suffix that every stray-text message ends with.
    const char* only = ", which holds only elements";
    const struct {
        const char* name;
        std::vector<Edit> edits;
        std::vector<Expected> found;
    } cases[] = {
        {"asset map: after an asset",
         {{"ASSETMAP.xml", "</Asset>\n    <Asset>\n      <Id>urn:uuid:3a8d",
           "</Asset>junk\n    <Asset>\n      <Id>urn:uuid:3a8d"}},
         {{"ASSETMAP.xml", "junk", "Error", std::string("text 'junk' inside <AssetList>") + only}}},
        {"asset map: after the last chunk of a chunk list",
         {{"ASSETMAP.xml", "</Chunk>\n      </ChunkList>\n    </Asset>\n  </AssetList>",
           "</Chunk> &amp; \n      </ChunkList>\n    </Asset>\n  </AssetList>"}},
         {{"ASSETMAP.xml", "&amp;", "Error", std::string("text '&' inside <ChunkList>") + only}}},
        {"packing list: after an asset",
         {{"PKL.xml", "</Asset>\n  </AssetList>", "</Asset>?\n  </AssetList>"}},
         {{"PKL.xml", "?\n", "Error", std::string("text '?' inside <AssetList>") + only}}},
        {"volume index: after its index",
         {{"VOLINDEX.xml", "</Index>", "</Index>2"}},
         {{"VOLINDEX.xml", "2\n", "Warning", std::string("text '2' inside <VolumeIndex>") + only}}},
        {"SCM: after a sidecar asset",
         {{"SCM.xml", "</SidecarAsset>\n    <SidecarAsset>",
           "</SidecarAsset>junk\n    <SidecarAsset>"}},
         {{"SCM.xml", "junk", "Error",
           std::string("text 'junk' inside <SidecarAssetList>") + only}}},
        {"SCM: after a CPL id",
         {{"SCM.xml", "</CPLId>\n        <CPLId>", "</CPLId>x<CPLId>"}},
         {{"SCM.xml", "x<CPLId>", "Error",
           std::string("text 'x' inside <AssociatedCPLList>") + only}}},
        {"OPL: inside the macro list",
         {{"OPL.xml", "<MacroList>", "<MacroList>junk"}},
         {{"OPL.xml", "junk", "Error", std::string("text 'junk' inside <MacroList>") + only}}},
        {"OPL: after a preset inside a macro",
         {{"OPL.xml", "</ex:Preset>", "</ex:Preset>junk"}},
         {{"OPL.xml", "junk", "Error", std::string("text 'junk' inside <Macro>") + only}}},
        {"OPL: after a macro, and deep in a macro's inputs",
         {{"OPL.xml", "</Macro>\n    <Macro", "</Macro>one\n    <Macro"},
          {"OPL.xml", "<Handle>h</Handle>", "<Handle>h</Handle>two"}},
         {{"OPL.xml", "two", "Error", std::string("text 'two' inside <Input>") + only},
          {"OPL.xml", "one", "Error", std::string("text 'one' inside <MacroList>") + only}}},
        {"OPL: in an alias list, and at its root",
         {{"OPL.xml", "</Alias>", "</Alias>a1"}, {"OPL.xml", "<AliasList>", "r1<AliasList>"}},
         {{"OPL.xml", "r1", "Error", std::string("text 'r1' inside <OutputProfileList>") + only},
          {"OPL.xml", "a1", "Error", std::string("text 'a1' inside <AliasList>") + only}}},
        {"OPL: leaf values, however deep, are values",
         {{"OPL.xml", "<Handle>h</Handle>", "<Handle> h &#x20; </Handle><Other/>"},
          {"OPL.xml", "<Name>m2</Name>", "<Name><![CDATA[ m2 ]]></Name><Empty></Empty>"}},
         {}},
    };
    // Stray-text findings must match exactly and in order. Within a document they follow reading
    // order: in the two-edit OPL cases, the text placed earlier in the file comes first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded = load(c.edits);
        expect_all_read(loaded.model);
        EXPECT_EQ(findings(loaded.model, kText), rendered(loaded.documents, c.found));
    }
}

// A composition keeps its reader's rule: text after a list item fails its read, and the loader
// names the asset it could not read. A sidecar map that fails to bind for another reason keeps
// the loader's message.
TEST(DocumentFindings, ACompositionStillFailsOnTextAfterAListItem) {
    // Each case damages one document so that the loader reports it as an unreadable asset, with
    // its name, id and reason.
    const struct {
        const char* name;
        Edit edit;
        std::string message;
    } cases[] = {
        {"CPL: after a segment",
         {"CPL.xml", "</Segment>", "</Segment>junk"},
         fmt::format("XML asset 'CPL.xml' ({}) could not be parsed as CPL, OPL, or SCM: "
                     "XML parse error: unexpected text after an item of list `Segment`",
                     kCplId)},
        {"SCM without an issue date",
         {"SCM.xml", "<IssueDate>2024-01-01T00:00:00Z</IssueDate>", ""},
         fmt::format("XML asset 'SCM.xml' ({}) could not be parsed as CPL, OPL, or SCM: "
                     "XML parse error: missing field `IssueDate`",
                     kScmId)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded = load({c.edit});
        std::vector<std::string> failures;
        for (const auto& issue : loaded.model.parse_issues) {
            // Collects only the loader's parse-failure issues, each with its severity.
            if (issue.code == "PELVANE:Package/XmlAssetParseError") {
                failures.push_back(
                    fmt::format("{} | {}", diagnostics::to_string(issue.severity), issue.message));
            }
        }
        // Exactly one failure, an Error, with the loader's full message.
        EXPECT_EQ(failures, std::vector<std::string>{"Error | " + c.message});
        // Text after a CPL segment fails the read and is not also reported as stray text.
        EXPECT_EQ(findings(loaded.model, kText), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace pelvane::package
