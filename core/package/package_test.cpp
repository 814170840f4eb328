// The package loader on packages made in temporary directories and on real ones.
#include "core/package/package.hpp"
#include "core/storage/fs_storage.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/cpl/cpl_json.hpp"
#include "core/cpl/reader.hpp"
#include "core/diagnostics/json.hpp"
#include "core/package/input.hpp"
#include "core/package/package_json.hpp"
#include "core/package/unicode_lower.hpp"

namespace pelvane::package {
namespace {
// The module's test files compile as one unit, and these helpers share names with theirs.
namespace package_loader {

namespace fs = std::filesystem;

// kCplId is both the sample package's CPL file name suffix and its composition id. kMxfId is the
// sample's audio track file asset. Every pkl() text carries kPklId as its Id.
constexpr const char* kCplId = "3a8d80e8-80ab-4152-be80-3ba86c032ead";
constexpr const char* kPklId = "15e778c6-e524-4425-bc55-55ca602d84f9";
constexpr const char* kMxfId = "7f8c0ad3-1b06-4f6b-be23-cc7ae3fca304";

// The file is opened in binary so the bytes compared against golden files are exactly those on
// disk.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Paths start from the source tree so the tests read the checked-in fixtures wherever the build
// runs.
fs::path sample_dir() {
    return fs::path(PELVANE_SOURCE_DIR) / "examples/sample-imp";
}

std::string cpl_text() {
    return read_file(sample_dir() / (std::string("CPL_") + kCplId + ".xml"));
}

// path is the asset's first chunk and more_paths are further chunks in order. packing_list adds
// <PackingList>true</PackingList> to the asset.
struct AssetSpec {
    std::string id;
    std::string path;
    bool packing_list = false;
    std::vector<std::string> more_paths = {};
};

// Every map built here has the same Id and VolumeCount 1. Ids and paths are inserted verbatim,
// unescaped, so a test can place any text it needs.
std::string asset_map(const std::vector<AssetSpec>& assets) {
    std::string out =
        "<?xml version=\"1.0\"?>\n<AssetMap "
        "xmlns=\"http://www.smpte-ra.org/schemas/429-9/2007/AM\">\n"
        "  <Id>urn:uuid:7353868a-57c6-49d3-8a2d-32827d21b364</Id>\n  <VolumeCount>1</VolumeCount>\n"
        "  <IssueDate>2024-01-19T15:48:42Z</IssueDate>\n  <AssetList>\n";
    for (const auto& a : assets) {
        out += "    <Asset><Id>urn:uuid:" + a.id + "</Id>";
        if (a.packing_list) out += "<PackingList>true</PackingList>";
        out += "<ChunkList><Chunk><Path>" + a.path + "</Path></Chunk>";
        for (const auto& path : a.more_paths) out += "<Chunk><Path>" + path + "</Path></Chunk>";
        out += "</ChunkList></Asset>\n";
    }
    return out + "  </AssetList>\n</AssetMap>\n";
}

// Every asset gets the same Hash and Size, and only its Id and Type vary. The PKL's own Id is
// always kPklId.
std::string pkl(const std::vector<std::pair<std::string, std::string>>& assets) {
    std::string out =
        "<PackingList xmlns=\"http://www.smpte-ra.org/schemas/2067-2/2016/PKL\">"
        "<Id>urn:uuid:" +
        std::string(kPklId) + "</Id><IssueDate>2024-01-19T15:48:42Z</IssueDate><AssetList>";
    for (const auto& [id, type] : assets) {
        out += "<Asset><Id>urn:uuid:" + id +
               "</Id><Hash>KSNcbiv9rkn+Rrwfh9o/fFGX+h0=</Hash>"
               "<Size>15958</Size><Type>" +
               type + "</Type></Asset>";
    }
    return out + "</AssetList></PackingList>";
}

// These ids differ only in their last digit. kOtherId serves as an asset that is none of the known
// document kinds, or as a second asset sharing a path.
const std::string kOplId = "0a6d1a4b-1d39-4cde-8e4c-000000000001";
const std::string kScmId = "0a6d1a4b-1d39-4cde-8e4c-000000000002";
const std::string kOtherId = "0a6d1a4b-1d39-4cde-8e4c-000000000003";

// The OPL points at kCplId and holds one macro with an xsi:type and one extra field, Preset,
// beyond Name.
std::string opl_text() {
    return "<OutputProfileList xmlns=\"http://www.smpte-ra.org/schemas/2067-100/2014\">"
           "<Id>urn:uuid:" +
           kOplId +
           "</Id><IssueDate>2024-01-01T00:00:00Z</IssueDate>"
           "<CompositionPlaylistId>urn:uuid:" +
           std::string(kCplId) +
           "</CompositionPlaylistId>"
           "<MacroList><Macro xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xsi:type=\"ex:Preset\"><Name>m1</Name><Preset>abc</Preset></Macro></MacroList>"
           "</OutputProfileList>";
}

// The SCM has one sidecar asset, kOtherId, associated with kCplId.
std::string scm_text() {
    return "<SidecarCompositionMap xmlns=\"http://www.smpte-ra.org/ns/2067-9/2018\">"
           "<Id>urn:uuid:" +
           kScmId +
           "</Id><Properties><IssueDate>2024-01-01T00:00:00Z</IssueDate></Properties>"
           "<SidecarAssetList><SidecarAsset><Id>urn:uuid:" +
           kOtherId +
           "</Id>"
           "<AssociatedCPLList><CPLId>urn:uuid:" +
           std::string(kCplId) +
           "</CPLId></AssociatedCPLList>"
           "</SidecarAsset></SidecarAssetList></SidecarCompositionMap>";
}

class TempDir {
  public:
    // mkdtemp makes a unique base, and the package folder is a named child of it, so tests can put
    // files and link targets beside the package, under base()/outside.
    explicit TempDir(std::string name = "pkg") {
        std::string pattern = (fs::temp_directory_path() / "pelvane-test-XXXXXX").string();
        base_ = mkdtemp(pattern.data());
        root_ = base_ / name;
        fs::create_directories(root_);
        // The root is made canonical so that expected asset paths, which the loader resolves
        // through links, compare equal to root() joined with a name.
        root_ = fs::canonical(root_);
    }
    // Removal takes an error_code so a failure cannot throw out of the destructor.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
    const fs::path& root() const { return root_; }
    const fs::path& base() const { return base_; }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(root_ / name, std::ios::binary) << text;
    }

  private:
    fs::path base_;
    fs::path root_;
};

// Keys are the full paths the documents would have under root. root need not exist: "/p" is used
// with texts held only in memory.
XmlFiles files_of(const fs::path& root,
                  const std::vector<std::pair<std::string, std::string>>& entries) {
    XmlFiles files;
    for (const auto& [name, text] : entries) files[(root / name).string()] = text;
    return files;
}

// Code and message are joined into one string so a single EXPECT_EQ checks both and the findings'
// order.
std::vector<std::string> codes_of(const std::vector<diagnostics::ValidationIssue>& issues) {
    std::vector<std::string> out;
    for (const auto& i : issues) out.push_back(i.code + " | " + i.message);
    return out;
}

TEST(PackageParse, EmptyMapMissesTheAssetMap) {
    // With no documents at all the error is the missing asset map, and there is no reader message
    // to attach as a cause.
    auto result = Package::parse({});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "Missing required file: ASSETMAP.xml");
    EXPECT_FALSE(result.error().source_message());
}

TEST(PackageParse, UnreadableAssetMapIsFatalWithTheReaderErrorAsCause) {
    std::string bad_id = asset_map({{kMxfId, "a.mxf"}});
    // The 17 characters "urn:uuid:7353868a" are replaced, leaving "urn:uuid:nope-57c6-…", which is
    // no UUID, so the asset map fails on its Id field rather than on its XML.
    bad_id.replace(bad_id.find("urn:uuid:7353868a"), 17, "urn:uuid:nope");
    const struct {
        std::string text;
        std::string reader_message;
    } cases[] = {
        {"<AssetMap><Id>x</Id>", "XML parse error: "},
        {bad_id, "Invalid field 'Id': "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A broken VOLINDEX.xml sits beside the asset map to show that the fatal error is still
        // the asset map's.
        auto result = Package::parse({{"/p/VOLINDEX.xml", "<bad"}, {"/p/ASSETMAP.xml", c.text}});
        ASSERT_FALSE(result);
        ASSERT_TRUE(std::holds_alternative<ImfError::AssetMapParse>(result.error().value()));
        auto cause = result.error().source_message();
        ASSERT_TRUE(cause);
        EXPECT_TRUE(cause->starts_with(c.reader_message)) << *cause;
        // The cause is the asset map reader's own message word for word, and the top message only
        // prefixes it.
        EXPECT_EQ(*cause, assetmap::read_asset_map(c.text).error().message());
        EXPECT_EQ(result.error().message(), "AssetMap parse error: " + *cause);
    }
}

// Listed but not read is not missing: the reason the collection gave is the error.
TEST(PackageParse, AnAssetMapThatCouldNotBeReadIsFatalWithTheReason) {
    XmlFiles files{{"/p/VOLINDEX.xml", "<VolumeIndex><Index>1</Index></VolumeIndex>"}};
    // The asset map is listed as present but unreadable, so the error quotes the collection's
    // reason instead of calling the file missing.
    files.unreadable.emplace("/p/ASSETMAP.xml", "not a regular file");
    auto result = Package::parse(files);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "ASSETMAP.xml could not be read: not a regular file");
    EXPECT_FALSE(result.error().source_message());
}

TEST(PackageParse, FindsDocumentsByCaseInsensitiveFileName) {
    // The names differ from ASSETMAP.xml and VOLINDEX.xml only in letter case and are still found.
    // root_path is the folder that holds the asset map.
    auto result =
        Package::parse({{"/data/pkg/assetmap.XML", asset_map({{kMxfId, "a.mxf"}})},
                        {"/data/pkg/volindex.xml",
                         "<VolumeIndex xmlns=\"http://www.smpte-ra.org/schemas/429-9/2007/AM\">"
                         "<Index>7</Index></VolumeIndex>"}});
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->root_path, fs::path("/data/pkg"));
    EXPECT_EQ(result->volume_index.index, 7u);
    EXPECT_TRUE(result->volindex_issues.empty());
}

TEST(PackageParse, VolumeIndexFindings) {
    // With no VOLINDEX.xml a single volume is assumed, and that is only an Info finding.
    auto missing = Package::parse({{"/p/ASSETMAP.xml", asset_map({{kMxfId, "a.mxf"}})}});
    ASSERT_TRUE(missing);
    EXPECT_EQ(codes_of(missing->volindex_issues),
              std::vector<std::string>{"ST429-9:2014:7/VolindexMissing | VOLINDEX.xml is absent; "
                                       "single-volume package assumed"});
    EXPECT_EQ(missing->volindex_issues[0].severity, diagnostics::IssueSeverity::Info);

    // An Index of "x" fails to parse, so the index falls back to 1 and the finding is an Error
    // quoting the reader.
    auto malformed =
        Package::parse({{"/p/ASSETMAP.xml", asset_map({{kMxfId, "a.mxf"}})},
                        {"/p/VOLINDEX.xml", "<VolumeIndex><Index>x</Index></VolumeIndex>"}});
    ASSERT_TRUE(malformed);
    EXPECT_EQ(malformed->volume_index.index, 1u);
    ASSERT_EQ(malformed->volindex_issues.size(), 1u);
    EXPECT_EQ(malformed->volindex_issues[0].code, "ST429-9:2014:7/MalformedXml");
    EXPECT_EQ(malformed->volindex_issues[0].severity, diagnostics::IssueSeverity::Error);
    EXPECT_EQ(
        malformed->volindex_issues[0].message,
        "VOLINDEX.xml is not well-formed XML: XML parse error: invalid digit found in string");
}

// A volume index that was listed but not read is a warning; a single volume is assumed.
TEST(PackageParse, AnUnreadableVolumeIndexIsAWarning) {
    // An unreadable volume index is a Warning, one step above a missing one (Info) and below a
    // malformed one (Error).
    XmlFiles files{{"/p/ASSETMAP.xml", asset_map({{kMxfId, "a.mxf"}})}};
    files.unreadable.emplace("/p/VOLINDEX.xml", "not a regular file");
    auto model = Package::parse(files);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->volume_index.index, 1u);
    EXPECT_EQ(codes_of(model->volindex_issues),
              std::vector<std::string>{"PELVANE:Package/XmlReadError | VOLINDEX.xml could not be "
                                       "read: not a regular file; single-volume package assumed"});
    EXPECT_EQ(model->volindex_issues[0].severity, diagnostics::IssueSeverity::Warning);
}

// Every document the package declares is read or named: a packing list, and an XML asset that a
// packing list declares, each with the reason and the asset's Id, as an Error.
TEST(PackageParse, DeclaredDocumentsThatCouldNotBeReadAreNamed) {
    // kMissingId's file is neither present nor listed as unreadable, so its reason is "file not
    // found".
    const std::string kMissingId = "0a6d1a4b-1d39-4cde-8e4c-000000000009";
    struct Case {
        std::string name;
        std::vector<std::string> expected;
    };
    // The PKL declares the CPL, the OPL and the missing asset as XML. STRAY.xml is in the asset
    // map but not in the PKL, so it is never tried and never named.
    const std::string pkl_list =
        pkl({{kCplId, "text/xml"}, {kOplId, "text/xml"}, {kMissingId, "text/xml"}});
    XmlFiles files{
        {"/p/ASSETMAP.xml", asset_map({{kPklId, "PKL.xml", true},
                                       {"0a6d1a4b-1d39-4cde-8e4c-00000000000a", "PKL2.xml", true},
                                       {kCplId, "CPL.xml"},
                                       {kOplId, "OPL.xml"},
                                       {kMissingId, "GONE.xml"},
                                       {kOtherId, "STRAY.xml"}})},
        {"/p/PKL.xml", pkl_list}};
    files.unreadable.emplace("/p/PKL2.xml", "IO: Permission denied (os error 13)");
    files.unreadable.emplace("/p/CPL.xml", "backend error: non-UTF-8 contents: /p/CPL.xml");
    files.unreadable.emplace("/p/OPL.xml", "not a regular file");
    // A document of that name elsewhere is not the chunk's.
    files.unreadable.emplace("/p/elsewhere/OPL.xml", "IO: elsewhere");
    files.unreadable.emplace("/p/x/GONE.xml", "IO: elsewhere");
    auto model = Package::parse(files);
    ASSERT_TRUE(model);
    // Only PKL.xml is read. PKL2.xml, although marked as a packing list, gives a finding instead
    // of a model entry.
    EXPECT_EQ(model->packing_lists.size(), 1u);
    // The packing-list finding comes first, then the XML assets in the order the PKL lists them.
    // Each names the chunk path as written and quotes the collection's reason.
    EXPECT_EQ(codes_of(model->parse_issues),
              (std::vector<std::string>{
                  "PELVANE:Package/XmlReadError | PKL 'PKL2.xml' could not be read: IO: "
                  "Permission denied (os error 13)",
                  "PELVANE:Package/XmlReadError | XML asset 'CPL.xml' (" + std::string(kCplId) +
                      ") could not be read: backend error: non-UTF-8 contents: /p/CPL.xml",
                  "PELVANE:Package/XmlReadError | XML asset 'OPL.xml' (" + kOplId +
                      ") could not be read: not a regular file",
                  "PELVANE:Package/XmlReadError | XML asset 'GONE.xml' (" + kMissingId +
                      ") could not be read: file not found",
              }));
    // Each finding has exactly one context entry. For the XML assets it is asset_uuid, as the
    // check on the CPL finding below shows.
    for (const auto& issue : model->parse_issues) {
        EXPECT_EQ(issue.severity, diagnostics::IssueSeverity::Error);
        EXPECT_EQ(issue.category, diagnostics::Category::Structure);
        EXPECT_EQ(issue.context.size(), 1u);
    }
    EXPECT_EQ(model->parse_issues[1].context.at("asset_uuid"), kCplId);
}

// Texts given in memory: the package's folder is the shallowest asset map's, whatever the key
// order of a nested one.
TEST(PackageParse, TheShallowestAssetMapIsThePackagesInMemory) {
    // A nested asset map is listed first here, yet the one fewer folders deep sets the package's
    // location and asset paths.
    XmlFiles files{{"s3://bucket/pkg/A/ASSETMAP.xml", asset_map({{kOtherId, "other.mxf"}})},
                   {"s3://bucket/pkg/ASSETMAP.xml", asset_map({{kMxfId, "a.mxf"}})}};
    auto model = Package::parse(files);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->object_location, "s3://bucket/pkg");
    // On S3 the asset path is the chunk path as written, relative to object_location, not a joined
    // local path.
    ASSERT_EQ(model->asset_paths.size(), 1u);
    EXPECT_EQ(model->asset_paths.begin()->second, fs::path("a.mxf"));
}

// On S3 such a document is named by its object, as the storage checks name it.
TEST(PackageParse, DeclaredDocumentsThatCouldNotBeReadOnS3AreNamedByTheirObject) {
    // "./sub//CPL.xml" is normalised to sub/CPL.xml, so the finding's file is the object key the
    // storage checks would report.
    XmlFiles files{{"s3://bucket/pkg/ASSETMAP.xml",
                    asset_map({{kPklId, "PKL.xml", true}, {kCplId, "./sub//CPL.xml"}})},
                   {"s3://bucket/pkg/PKL.xml", pkl({{kCplId, "text/xml"}})}};
    auto model = Package::parse(files);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->parse_issues.size(), 1u);
    EXPECT_EQ(model->parse_issues[0].location.file, fs::path("s3://bucket/pkg/sub/CPL.xml"));
}

// With no packing list read, the asset map's XML chunks are still tried; one that was listed
// but not read is named, one that is not there at all is left to the file checks.
TEST(PackageParse, WithoutAPackingListOnlyUnreadXmlChunksAreNamed) {
    // No PKL.xml exists, so there is one PKL finding. The CPL, listed but unreadable, is named.
    // OPL.xml is absent from the collection altogether and gives no finding here.
    XmlFiles files{
        {"/p/ASSETMAP.xml",
         asset_map({{kPklId, "PKL.xml", true}, {kCplId, "CPL.xml"}, {kOplId, "OPL.xml"}})}};
    files.unreadable.emplace("/p/CPL.xml", "not a regular file");
    auto model = Package::parse(files);
    ASSERT_TRUE(model);
    EXPECT_EQ(codes_of(model->parse_issues),
              (std::vector<std::string>{
                  "PELVANE:Package/XmlReadError | PKL 'PKL.xml' could not be read: file not found",
                  "PELVANE:Package/XmlReadError | XML asset 'CPL.xml' (" + std::string(kCplId) +
                      ") could not be read: not a regular file"}));
}

// "line:column" of the first `needle` in `text`, both counted from 1.
std::string position_of(const std::string& text, const std::string& needle) {
    const auto at = text.find(needle);
    EXPECT_NE(at, std::string::npos) << needle;
    const auto line_start = text.rfind('\n', at);
    const std::size_t column = line_start == std::string::npos ? at + 1 : at - line_start;
    return fmt::format("{}:{}", std::count(text.begin(), text.begin() + at, '\n') + 1, column);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Only the first occurrence is replaced, so each test injects its stray text in exactly one
    // place.
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// "file line:column | severity | message" of each unexpected-text finding.
std::vector<std::string> unexpected_texts(const std::vector<diagnostics::ValidationIssue>& issues) {
    std::vector<std::string> out;
    for (const auto& issue : issues) {
        if (issue.code != "PELVANE:Package/UnexpectedText") continue;
        const auto& at = issue.location;
        out.push_back(fmt::format("{} {}:{} | {} | {}", at.file.value_or("").string(),
                                  at.line.value_or(0), at.column.value_or(0),
                                  diagnostics::to_string(issue.severity), issue.message));
        EXPECT_EQ(issue.category, diagnostics::Category::Structure);
    }
    return out;
}

// Text where a package document holds only elements gives one finding per place: an Error in the
// asset map, a packing list, an OPL and an SCM, a Warning in the volume index, and none in a
// composition, whose schema check reports it. The excerpt is 40 characters, escaped.
TEST(PackageParse, TextWhereOnlyElementsBelongIsOneFindingPerPlace) {
    // Only the first <Chunk> gets the quote character, so the asset map has exactly one place with
    // stray text.
    const std::string map = replaced(asset_map({{kPklId, "PKL.xml", true},
                                                {kCplId, "CPL.xml"},
                                                {kOplId, "OPL.xml"},
                                                {kScmId, "SCM.xml"}}),
                                     "<Chunk><Path>", "<Chunk>\"<Path>");
    const std::string packing_list =
        replaced(pkl({{kCplId, "text/xml"}, {kOplId, "text/xml"}, {kScmId, "text/xml"}}), "<Type>",
                 "F <Type>");
    std::string long_text = "\u202e";
    for (int i = 0; i < 44; ++i) long_text += "\u00e9";
    const std::string opl =
        replaced(opl_text(), "</Id><IssueDate>", "</Id>\n " + long_text + "\t<IssueDate>");
    const std::string scm = replaced(scm_text(), "<Properties>", "<Properties>?");
    const std::string volindex = "<VolumeIndex>a\tb<Index>1</Index></VolumeIndex>";
    // The composition also gets stray text, but no UnexpectedText finding is expected for it,
    // because the composition's schema check reports it.
    const std::string cpl = replaced(cpl_text(), "</Id>", "</Id>stray");
    auto model = Package::parse({{"/p/ASSETMAP.xml", map},
                                 {"/p/VOLINDEX.xml", volindex},
                                 {"/p/PKL.xml", packing_list},
                                 {"/p/CPL.xml", cpl},
                                 {"/p/OPL.xml", opl},
                                 {"/p/SCM.xml", scm}});
    ASSERT_TRUE(model) << model.error().message();
    // Stray text is a finding, not a failure to read: every document still enters the model.
    EXPECT_EQ(model->composition_playlists.size(), 1u);
    EXPECT_EQ(model->output_profile_lists.size(), 1u);
    EXPECT_EQ(model->sidecar_composition_maps.size(), 1u);
    std::string excerpt = "\\u{202e}";
    for (int i = 0; i < 39; ++i) excerpt += "\u00e9";
    EXPECT_EQ(unexpected_texts(model->volindex_issues),
              std::vector<std::string>{"/p/VOLINDEX.xml 1:14 | Warning | VOLINDEX.xml: text "
                                       "'a\\u{9}b' inside <VolumeIndex>, which holds only "
                                       "elements"});
    EXPECT_EQ(
        unexpected_texts(model->parse_issues),
        (std::vector<std::string>{
            "/p/ASSETMAP.xml " + position_of(map, "\"<Path>") +
                " | Error | ASSETMAP.xml: text '\"' inside <Chunk>, which holds only elements",
            "/p/PKL.xml " + position_of(packing_list, "F <Type>") +
                " | Error | PKL.xml: text 'F' inside <Asset>, which holds only elements",
            "/p/OPL.xml " + position_of(opl, long_text) + " | Error | OPL.xml: text '" + excerpt +
                "' inside <OutputProfileList>, which holds only elements",
            "/p/SCM.xml " + position_of(scm, "?") +
                " | Error | SCM.xml: text '?' inside <Properties>, which holds only elements",
        }));
}

// A document named more than once, by two chunks of one asset or by two assets, is read each time
// but its stray text is one place, one finding.
TEST(PackageParse, TextInADocumentNamedTwiceIsOneFinding) {
    const std::string packing_list =
        replaced(pkl({{kMxfId, "application/mxf"}}), "<Type>", "F<Type>");
    const std::string opl = replaced(opl_text(), "<MacroList>", "o<MacroList>");
    const std::string scm = replaced(scm_text(), "<Properties>", "<Properties>s");
    struct Case {
        const char* name;
        std::vector<AssetSpec> assets;
        std::string file;
        std::string text;
    };
    // The first case names PKL.xml twice in one asset, once as "./PKL.xml". The second names it
    // through two assets. Each variant must still give one finding for the one place.
    const std::vector<Case> cases = {
        {"packing list, two chunks",
         {{kPklId, "PKL.xml", true, {"./PKL.xml"}}},
         "PKL.xml",
         packing_list},
        {"packing list, two assets",
         {{kPklId, "PKL.xml", true}, {kOtherId, "PKL.xml", true}},
         "PKL.xml",
         packing_list},
        {"OPL, two chunks", {{kOplId, "OPL.xml", false, {"OPL.xml"}}}, "OPL.xml", opl},
        {"SCM, two assets", {{kScmId, "SCM.xml"}, {kOtherId, "SCM.xml"}}, "SCM.xml", scm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model =
            Package::parse({{"/p/ASSETMAP.xml", asset_map(c.assets)}, {"/p/" + c.file, c.text}});
        ASSERT_TRUE(model) << model.error().message();
        const auto found = unexpected_texts(model->parse_issues);
        // On failure the message prints every finding found, one per line.
        ASSERT_EQ(found.size(), 1u) << fmt::format("{}", fmt::join(found, "\n"));
        EXPECT_TRUE(found[0].starts_with("/p/" + c.file + " ")) << found[0];
    }
}

// Each document has the report's bound: a thousand places, then one finding that counts the rest.
TEST(PackageParse, TextWhereOnlyElementsBelongIsBoundedPerDocument) {
    std::string places;
    // This makes 1003 separate places with "x", each split from the next by an <Offset/> element,
    // all inside the first <Chunk>.
    for (int i = 0; i < 1003; ++i) places += "x<Offset/>";
    const std::string map =
        replaced(asset_map({{kMxfId, "a.mxf"}}), "<Chunk><Path>", "<Chunk>" + places + "<Path>");
    auto model = Package::parse({{"/p/ASSETMAP.xml", map}});
    ASSERT_TRUE(model) << model.error().message();
    const auto found = unexpected_texts(model->parse_issues);
    // 1001 findings means 1000 places reported individually, plus one summary counting the
    // remaining 3.
    ASSERT_EQ(found.size(), 1001u);
    EXPECT_TRUE(found[999].ends_with("text 'x' inside <Chunk>, which holds only elements"));
    EXPECT_TRUE(found[1000].ends_with(
        "| Error | \u2026 and 3 more PELVANE:Package/UnexpectedText findings in ASSETMAP.xml"))
        << found[1000];
}

// A repeated asset-map Id is reported once, however often it repeats; its first occurrence is
// the model's.
TEST(PackageParse, RepeatedAssetMapIdsAreReportedOnceEach) {
    // kMxfId appears three times and kOtherId twice. Each gives one DuplicateUuid finding, in the
    // order its id first repeats.
    XmlFiles files{{"/p/ASSETMAP.xml", asset_map({{kMxfId, "first.mxf"},
                                                  {kOtherId, "a.mxf"},
                                                  {kMxfId, "second.mxf"},
                                                  {kOtherId, "b.mxf"},
                                                  {kMxfId, "third.mxf"}})}};
    auto model = Package::parse(files);
    ASSERT_TRUE(model);
    EXPECT_EQ(codes_of(model->parse_issues),
              (std::vector<std::string>{"ST2067-2:2020:7/DuplicateUuid | Duplicate asset UUID " +
                                            std::string(kMxfId) + " in ASSETMAP",
                                        "ST2067-2:2020:7/DuplicateUuid | Duplicate asset UUID " +
                                            kOtherId + " in ASSETMAP"}));
    EXPECT_EQ(model->parse_issues[0].location.file, fs::path("/p/ASSETMAP.xml"));
    EXPECT_EQ(model->parse_issues[0].context.at("asset_uuid"), kMxfId);
    // The model keeps the first occurrence, so the asset path ends in first.mxf and not in a later
    // chunk's name.
    EXPECT_EQ(model->asset_paths.at(*types::ImfUuid::parse(kMxfId)).filename(), "first.mxf");
}

TEST(PackageParse, ClassifiesXmlAssetsAndReportsTheRest) {
    TempDir dir;
    // The PKL declares four XML assets, so exactly those are tried. other.xml parses as none of
    // CPL, OPL or SCM, and is the only finding.
    auto files = files_of(
        dir.root(),
        {{"ASSETMAP.xml", asset_map({{kPklId, "PKL.xml", true},
                                     {kCplId, "CPL.XML"},  // upper-case suffix is still tried
                                     {kOplId, "OPL.xml"},
                                     {kScmId, "SCM.xml"},
                                     {kOtherId, "other.xml"},
                                     {kMxfId, "a.mxf"}})},
         {"PKL.xml", pkl({{kCplId, "text/xml"},
                          {kOplId, "text/xml"},
                          {kScmId, "text/xml"},
                          {kOtherId, "text/xml"},
                          {kMxfId, "application/mxf"}})},
         {"CPL.XML", cpl_text()},
         {"OPL.xml", opl_text()},
         {"SCM.xml", scm_text()},
         {"other.xml", "<Something/>"}});
    auto model = Package::parse(files);
    ASSERT_TRUE(model) << model.error().message();
    auto id = [](const std::string& s) { return *types::ImfUuid::parse(s); };
    EXPECT_EQ(model->packing_lists.size(), 1u);
    EXPECT_TRUE(model->packing_lists.contains(id(kPklId)));
    EXPECT_TRUE(model->composition_playlists.contains(id(kCplId)));
    EXPECT_TRUE(model->output_profile_lists.contains(id(kOplId)));
    EXPECT_TRUE(model->sidecar_composition_maps.contains(id(kScmId)));
    ASSERT_EQ(model->parse_issues.size(), 1u);
    const auto& issue = model->parse_issues[0];
    EXPECT_EQ(issue.code, "PELVANE:Package/XmlAssetParseError");
    EXPECT_EQ(issue.severity, diagnostics::IssueSeverity::Warning);
    // Only the CPL reader's error is quoted.
    EXPECT_EQ(issue.message, "XML asset 'other.xml' (" + kOtherId +
                                 ") could not be parsed as CPL, OPL, or SCM: " +
                                 cpl::parse_cpl("<Something/>").error().message());
    // a.mxf is not on disk, yet its path is the joined one, since a missing file under the root
    // still passes sanitize_asset_path.
    EXPECT_EQ(model->asset_paths.at(id(kMxfId)), dir.root() / "a.mxf");
}

TEST(PackageParse, OnlyPklDeclaredXmlAssetsAreTriedWhenAnyIs) {
    auto files = files_of(
        "/p",
        {{"ASSETMAP.xml",
          asset_map({{kPklId, "PKL.xml", true}, {kCplId, "CPL.xml"}, {kOtherId, "other.xml"}})},
         {"PKL.xml", pkl({{kCplId, "text/xml"}})},
         {"CPL.xml", cpl_text()},
         {"other.xml", "<Something/>"}});
    auto model = Package::parse(files);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->composition_playlists.size(), 1u);
    // Once a PKL is read, only the assets it declares as XML are parsed. other.xml is in the asset
    // map only.
    EXPECT_TRUE(model->parse_issues.empty());  // other.xml is not declared as XML: not tried
}

TEST(PackageParse, BadPackingListIsAFindingAndNeverACpl) {
    auto files = files_of(
        "/p", {{"ASSETMAP.xml", asset_map({{kPklId, "sub/PKL_x.xml", true}, {kCplId, "CPL.xml"}})},
               {"sub/PKL_x.xml", "<PackingList><Id>nope</Id></PackingList>"},
               {"CPL.xml", cpl_text()}});
    auto model = Package::parse(files);
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->packing_lists.empty());
    // A PKL that fails to parse counts as no PKL read, so the CPL is found by trying the XML
    // chunks. The PKL itself is never re-read as a composition.
    EXPECT_EQ(model->composition_playlists.size(), 1u);  // no PKL read: every .xml asset is tried
    ASSERT_EQ(model->parse_issues.size(), 1u);
    EXPECT_EQ(model->parse_issues[0].code, "PELVANE:Package/PklParseError");
    EXPECT_EQ(model->parse_issues[0].severity, diagnostics::IssueSeverity::Error);
    EXPECT_EQ(model->parse_issues[0].context.at("asset_uuid"), kPklId);
    // The message names the chunk's file name, PKL_x.xml, without its sub/ folder, followed by the
    // packing-list reader's error.
    EXPECT_EQ(model->parse_issues[0].message,
              "PKL 'PKL_x.xml' parse error: " +
                  assetmap::read_packing_list("<PackingList><Id>nope</Id></PackingList>")
                      .error()
                      .message());
}

TEST(PackageParse, UnsafeChunkPathsAreFindings) {
    TempDir dir;
    // An absolute path, a leading "..", and a ".." in the middle are each refused. "./a.mxf"
    // passes and is joined as root/a.mxf.
    auto files = files_of(dir.root(), {{"ASSETMAP.xml", asset_map({{kMxfId, "/etc/passwd"},
                                                                   {kOplId, "../x.mxf"},
                                                                   {kScmId, "a/../b.mxf"},
                                                                   {kOtherId, "./a.mxf"}})}});
    auto model = Package::parse(files);
    ASSERT_TRUE(model);
    EXPECT_EQ(codes_of(model->parse_issues),
              (std::vector<std::string>{
                  "PELVANE:Package/PathTraversal | Asset '" + std::string(kMxfId) +
                      "' chunk path '/etc/passwd' escapes the package root directory",
                  "PELVANE:Package/PathTraversal | Asset '" + kOplId +
                      "' chunk path '../x.mxf' escapes the package root directory",
                  "PELVANE:Package/PathTraversal | Asset '" + kScmId +
                      "' chunk path 'a/../b.mxf' escapes the package root directory"}));
    ASSERT_EQ(model->asset_paths.size(), 1u);
    EXPECT_EQ(model->asset_paths.begin()->second, dir.root() / "a.mxf");
}

TEST(PackageParse, S3KeysKeepChunkPathsAsWritten) {
    // kMxfId has three chunks. The first two are refused, each with its own finding, and the
    // third, sub/a.mxf, becomes the asset path as written.
    XmlFiles files{{"s3://bucket/pkg/ASSETMAP.xml",
                    asset_map({{kMxfId, "../up/a.mxf", false, {"/abs/a.mxf", "sub/a.mxf"}},
                               {kOtherId, "a/../b.mxf"}})}};
    auto model = Package::parse(files);
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->root_path.empty());
    // Paths that would leave the asset map's folder are not used, and refused as a local
    // package's are.
    EXPECT_EQ(codes_of(model->parse_issues),
              (std::vector<std::string>{
                  "PELVANE:Package/PathTraversal | Asset '" + std::string(kMxfId) +
                      "' chunk path '../up/a.mxf' escapes the package root directory",
                  "PELVANE:Package/PathTraversal | Asset '" + std::string(kMxfId) +
                      "' chunk path '/abs/a.mxf' escapes the package root directory",
                  "PELVANE:Package/PathTraversal | Asset '" + kOtherId +
                      "' chunk path 'a/../b.mxf' escapes the package root directory"}));
    ASSERT_EQ(model->asset_paths.size(), 1u);
    EXPECT_EQ(model->asset_paths.begin()->second, fs::path("sub/a.mxf"));
}

TEST(PackageParse, AnUnreadableCompositionIsAnErrorOtherXmlAssetsAWarning) {
    // The prolog holds a comment and a DOCTYPE whose entity value contains "]>". The root is still
    // found to be a CompositionPlaylist with no Id, which makes the finding an Error.
    const std::string no_id =
        "<?xml version=\"1.0\"?>\n<!-- made by hand -->\n"
        "<!DOCTYPE x [<!ENTITY e \"]>\">]>\n"
        "<cpl:CompositionPlaylist xmlns:cpl=\"http://www.smpte-ra.org/"
        "schemas/2067-3/2016\"><IssueDate>x</IssueDate>"
        "</cpl:CompositionPlaylist>";
    const struct {
        std::string text;
        diagnostics::IssueSeverity severity;
    } cases[] = {
        {no_id, diagnostics::IssueSeverity::Error},
        {"\xEF\xBB\xBF<CompositionPlaylist xmlns=\"http://www.smpte-ra.org/schemas/2067-3/2016\">"
         "<Id>urn:uuid:",  // cut short
         diagnostics::IssueSeverity::Error},
        {"<CompositionPlaylist/>", diagnostics::IssueSeverity::Error},
        // The other documents of a package are faults of it too when unreadable.
        {"<OutputProfileList><Id>urn:uuid:", diagnostics::IssueSeverity::Error},
        {"<scm:SidecarCompositionMap xmlns:scm=\"x\"><Id>", diagnostics::IssueSeverity::Error},
        {"<Something/>", diagnostics::IssueSeverity::Warning},
        {"<CompositionPlaylistX/>", diagnostics::IssueSeverity::Warning},
        {"<!-- never closed", diagnostics::IssueSeverity::Warning},
        {"not xml", diagnostics::IssueSeverity::Warning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto files = files_of(
            "/p", {{"ASSETMAP.xml", asset_map({{kCplId, "CPL.xml"}})}, {"CPL.xml", c.text}});
        auto model = Package::parse(files);
        ASSERT_TRUE(model);
        ASSERT_EQ(model->parse_issues.size(), 1u);
        EXPECT_EQ(model->parse_issues[0].code, "PELVANE:Package/XmlAssetParseError");
        EXPECT_EQ(model->parse_issues[0].severity, c.severity);
        EXPECT_EQ(model->parse_issues[0].message,
                  "XML asset 'CPL.xml' (" + std::string(kCplId) +
                      ") could not be parsed as CPL, OPL, or SCM: " +
                      cpl::parse_cpl(c.text).error().message());
    }
}

// A document the packing list declares as XML that is not well-formed is damaged whatever it was
// meant to be; one that is well-formed but of a kind not read here may be a sidecar file.
TEST(PackageParse, ADeclaredXmlAssetThatIsNotWellFormedIsAnError) {
    const struct {
        std::string text;
        diagnostics::IssueSeverity severity;
    } cases[] = {
        {"<CompositionPlaylisX xmlns=\"x\"><Id/></CompositionPlaylist>",
         diagnostics::IssueSeverity::Error},
        {std::string("\0<CompositionPlaylist/>", 23), diagnostics::IssueSeverity::Error},
        {"<!-- never closed", diagnostics::IssueSeverity::Error},
        {"not xml", diagnostics::IssueSeverity::Error},
        {"<Something/>", diagnostics::IssueSeverity::Warning},
        {"<CompositionPlaylistX/>", diagnostics::IssueSeverity::Warning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto files = files_of(
            "/p", {{"ASSETMAP.xml", asset_map({{kPklId, "PKL.xml", true}, {kCplId, "CPL.xml"}})},
                   {"PKL.xml", pkl({{kCplId, "text/xml"}})},
                   {"CPL.xml", c.text}});
        auto model = Package::parse(files);
        ASSERT_TRUE(model);
        ASSERT_EQ(model->parse_issues.size(), 1u);
        EXPECT_EQ(model->parse_issues[0].code, "PELVANE:Package/XmlAssetParseError");
        EXPECT_EQ(model->parse_issues[0].severity, c.severity);
        EXPECT_EQ(model->parse_issues[0].context.at("asset_uuid"), kCplId);
    }
}

TEST(PackageParse, AChunkInASubfolderIsReadThere) {
    // Two chunks of the same file name exist, and only the one at the chunk's own subfolder, b/,
    // is read. a/CPL.xml, which would fail, is never tried.
    XmlFiles files{{"s3://b/pkg/ASSETMAP.xml", asset_map({{kCplId, "b/CPL.xml"}})},
                   {"s3://b/pkg/a/CPL.xml", "<Nothing/>"},
                   {"s3://b/pkg/b/CPL.xml", cpl_text()}};
    auto model = Package::parse(files);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->composition_playlists.size(), 1u);
    EXPECT_TRUE(model->parse_issues.empty());
}

TEST(FolderEntries, MatchNamesWithFullUnicodeLowerCasingInTheFolderOnly) {
    XmlFiles files{{"/p/ASSETMAP.xml", ""},
                   {"/p/\xC4\xB0NDEX.XML", "dotted"},                       // İNDEX.XML
                   {"/p/\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 1.xml", "greek"},  // ΟΔΟΣ 1.xml
                   {"/p/x/VolIndex.Xml", "deeper"},
                   {"/p/volindex.xml", "lower"},
                   {"/p/VOLINDEX.xml", "upper"}};
    const auto documents = memory_documents(files);
    EXPECT_EQ(documents->root(), fs::path("/p"));
    // Full lower-casing turns İ into "i" plus a combining dot, so the query written that way finds
    // İNDEX.XML, while plain "index.xml" below does not.
    EXPECT_EQ(documents->folder_entries("i\xCC\x87ndex.xml"),
              std::vector<std::string>{"/p/\xC4\xB0NDEX.XML"});
    // The query's final-form sigma still matches the entry's capital sigma.
    EXPECT_EQ(documents->folder_entries("\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82 1.XML"),
              std::vector<std::string>{"/p/\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 1.xml"});
    // Byte order among the names that differ in case; the subfolder's is not the folder's.
    EXPECT_EQ(documents->folder_entries("VOLINDEX.xml"),
              (std::vector<std::string>{"/p/VOLINDEX.xml", "/p/volindex.xml"}));
    EXPECT_TRUE(documents->folder_entries("index.xml").empty());
    EXPECT_EQ(to_lower_full("\xC4\xB0"), "i\xCC\x87");
    EXPECT_EQ(to_lower_full("\xCE\xA3\xE1\xBA\x9E"), "\xCF\x83\xC3\x9F");  // Σẞ -> σß
}

TEST(SanitizeAssetPath, ResolvesUnderTheRootOnly) {
    TempDir dir;
    fs::create_directories(dir.base() / "outside");
    std::ofstream(dir.base() / "outside/secret.mxf") << "x";
    dir.write("in.mxf", "x");
    // "link" leads out of the package, "dangling" to nothing, and "loop" to itself. Each tests a
    // different way that resolving links can end.
    fs::create_directory_symlink(dir.base() / "outside", dir.root() / "link");
    fs::create_directory_symlink(dir.base() / "nowhere", dir.root() / "dangling");
    fs::create_symlink(dir.root() / "loop", dir.root() / "loop");
    const fs::path& root = dir.root();
    struct Case {
        std::string chunk;
        std::optional<fs::path> expected;
    } cases[] = {
        {"in.mxf", root / "in.mxf"},
        {"./in.mxf", root / "in.mxf"},
        {"", root},
        {"missing.mxf", root / "missing.mxf"},
        {"sub/missing.mxf", root / "sub/missing.mxf"},
        {"link/secret.mxf", std::nullopt},
        // A path that names no file stands as joined, whatever its links: nothing is read.
        {"link/missing.mxf", root / "link/missing.mxf"},
        {"dangling/x.mxf", root / "dangling/x.mxf"},
        {"loop/x.mxf", root / "loop/x.mxf"},
        {"link", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"../pkg/in.mxf", std::nullopt},
        {"sub/../../pkg/in.mxf", std::nullopt},
        {std::string("in.mxf\0/../x", 13), std::nullopt},
        {std::string("in.mxf\0x", 8), std::nullopt},
        {"a//./missing.mxf", root / "a/missing.mxf"},
        // A chunk path that names a folder keeps a trailing separator: no file is its own.
        {"in.mxf/", fs::path(root.native() + "/in.mxf/")},
        {"./in.mxf/.", fs::path(root.native() + "/in.mxf/")},
        {"sub/.", fs::path(root.native() + "/sub/")},
        // A name no file can bear is not looked up: it keeps the separator of a path that names
        // no file.
        {std::string(300, 'n') + ".mxf",
         fs::path(root.native() + "/" + std::string(300, 'n') + ".mxf/")},
        {"link/" + std::string(300, 'n') + ".mxf",
         fs::path(root.native() + "/link/" + std::string(300, 'n') + ".mxf/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunk);
        EXPECT_EQ(sanitize_asset_path(root, c.chunk), c.expected);
    }
    // Without a root, nothing lies under it.
    EXPECT_EQ(sanitize_asset_path(fs::path(), "in.mxf"), std::nullopt);
}

// A document is read at the path the asset path rules give: through a link inside the package,
// never through one that leads out of it.
TEST(PackageParse, DocumentsBehindLinksAreReadOnlyInsideThePackage) {
    TempDir dir;
    fs::create_directories(dir.base() / "outside");
    std::ofstream(dir.base() / "outside/CPL.xml") << cpl_text();
    fs::create_directories(dir.root() / "in");
    dir.write("in/CPL.xml", cpl_text());
    // out.xml leads to a copy of the CPL outside the package, and linked.xml to the one inside it.
    fs::create_symlink(dir.base() / "outside/CPL.xml", dir.root() / "out.xml");
    fs::create_symlink(dir.root() / "in/CPL.xml", dir.root() / "linked.xml");
    dir.write("ASSETMAP.xml", asset_map({{kCplId, "linked.xml"}, {kOtherId, "out.xml"}}));
    storage::FsStorage fs;
    auto entries =
        fs.list(storage::StorageUri{dir.root().string(), std::nullopt, storage::Scheme::File});
    ASSERT_TRUE(entries);
    // The documents come from a real listing of the folder, so links are met as the storage layer
    // lists them.
    auto documents = local_documents(dir.root(), std::move(*entries));
    auto model = Package::parse(*documents);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->composition_playlists.size(), 1u);
    EXPECT_TRUE(model->composition_playlists.contains(*types::ImfUuid::parse(kCplId)));
    // The asset path is the link's resolved target, in/CPL.xml, not the link's own name.
    EXPECT_EQ(model->asset_paths.at(*types::ImfUuid::parse(kCplId)), dir.root() / "in/CPL.xml");
    EXPECT_EQ(codes_of(model->parse_issues),
              (std::vector<std::string>{"PELVANE:Package/PathTraversal | Asset '" + kOtherId +
                                        "' chunk path 'out.xml' escapes the package root "
                                        "directory"}));
}

TEST(PackageParse, EveryChunkIsCheckedAndTheFirstOneThatPassesIsTheAssetsPath) {
    TempDir dir;
    fs::create_directories(dir.base() / "outside");
    fs::create_directory_symlink(dir.base() / "outside", dir.root() / "link");
    auto files =
        files_of(dir.root(),
                 {{"ASSETMAP.xml", asset_map({{kMxfId, "a1.mxf", false, {"a2.mxf"}},
                                              {kOtherId, "/gone.mxf", false, {"../b.mxf", "b.mxf"}},
                                              {kCplId, "CPL.xml", false, {"OPL.xml"}},
                                              {kScmId, "old.mxf"},
                                              {kScmId, "new.mxf"}})},
                  {"CPL.xml", cpl_text()},
                  {"OPL.xml", opl_text()}});
    auto model = Package::parse(files);
    ASSERT_TRUE(model);
    auto id = [](const std::string& s) { return *types::ImfUuid::parse(s); };
    EXPECT_EQ(model->asset_paths.at(id(kMxfId)), dir.root() / "a1.mxf");
    EXPECT_EQ(model->asset_paths.at(id(kOtherId)), dir.root() / "b.mxf");
    EXPECT_EQ(model->asset_paths.at(id(kCplId)), dir.root() / "CPL.xml");
    // The same id listed twice: the first asset stays the model's, the second is reported.
    EXPECT_EQ(model->asset_paths.at(id(kScmId)), dir.root() / "old.mxf");
    // A chunk of two kinds gives the asset an entry in both maps.
    EXPECT_TRUE(model->composition_playlists.contains(id(kCplId)));
    // The second chunk, OPL.xml, is read as well, so kCplId also keys an output profile list,
    // while its asset path stays the first chunk's.
    EXPECT_TRUE(model->output_profile_lists.contains(id(kCplId)));
    ASSERT_FALSE(model->parse_issues.empty());
    // The duplicate-id finding comes before the path findings. It is in the Reference category and
    // is located in ASSETMAP.xml.
    const auto duplicate = model->parse_issues.front();
    EXPECT_EQ(duplicate.severity, diagnostics::IssueSeverity::Error);
    EXPECT_EQ(duplicate.category, diagnostics::Category::Reference);
    EXPECT_EQ(duplicate.location.file, dir.root() / "ASSETMAP.xml");
    EXPECT_EQ(duplicate.context.at("asset_uuid"), kScmId);
    // With the duplicate removed, only the two refused chunks of kOtherId remain, in chunk order.
    // Neither carries a location, a suggestion or any context.
    model->parse_issues.erase(model->parse_issues.begin());
    EXPECT_EQ(codes_of(model->parse_issues),
              (std::vector<std::string>{
                  "PELVANE:Package/PathTraversal | Asset '" + kOtherId +
                      "' chunk path '/gone.mxf' escapes the package root directory",
                  "PELVANE:Package/PathTraversal | Asset '" + kOtherId +
                      "' chunk path '../b.mxf' escapes the package root directory"}));
    for (const auto& issue : model->parse_issues) {
        EXPECT_EQ(issue.severity, diagnostics::IssueSeverity::Error);
        EXPECT_EQ(issue.category, diagnostics::Category::Structure);
        EXPECT_EQ(issue.location, diagnostics::Location{});
        EXPECT_FALSE(issue.suggestion);
        EXPECT_TRUE(issue.context.empty());
    }
}

// A chunk's document is the one at its path under the package's folder, empty and "."
// components dropped; a document of the same name elsewhere is never taken instead.
TEST(PackageParse, ChunkDocumentsAreReadAtTheirPathsOnly) {
    const struct {
        XmlFiles files;
        std::string chunk;
        std::size_t cpls;
    } cases[] = {
        {{{"s3://b/pkg/ASSETMAP.xml", ""},
          {"s3://b/pkg/a/CPL.xml", "<Nothing/>"},
          {"s3://b/pkg/b/CPL.xml", cpl_text()}},
         "./b//./CPL.xml",
         1},
        // Keys without a directory: the chunk path itself is the key.
        {{{"ASSETMAP.xml", ""}, {"CPL.xml", "<Nothing/>"}, {"sub/CPL.xml", cpl_text()}},
         "sub/CPL.xml",
         1},
        // Nothing at the chunk's path: the file of the same name beside the asset map or below
        // it is not the chunk's.
        {{{"/p/ASSETMAP.xml", ""}, {"/p/CPL.xml", cpl_text()}, {"/p/x/CPL.xml", cpl_text()}},
         "elsewhere/cpl.xml",
         0},
        {{{"s3://b/pkg/ASSETMAP.xml", ""}, {"s3://b/pkg/CPL.xml", cpl_text()}}, "sub/CPL.xml", 0},
        // A chunk path that names a folder names no document, whatever lies at the joined path.
        {{{"/p/ASSETMAP.xml", ""}, {"/p/CPL.xml", cpl_text()}}, "CPL.xml/", 0},
        {{{"s3://b/pkg/ASSETMAP.xml", ""}, {"s3://b/pkg/CPL.xml", cpl_text()}}, "CPL.xml/.", 0},
    };
    // Each case is copied so its asset-map text can be filled in. begin() is the asset map's key
    // in every case.
    for (auto c : cases) {
        SCOPED_TRACE(c.chunk);
        c.files.begin()->second = asset_map({{kCplId, c.chunk}});
        auto model = Package::parse(c.files);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->composition_playlists.size(), c.cpls);
        // The streamed message runs only when the expectation fails, so front() is reached only
        // when there is a finding.
        EXPECT_TRUE(model->parse_issues.empty()) << codes_of(model->parse_issues).front();
    }
}

// Creates `depth` nested directories named `name` below `root` through directory descriptors,
// so the chain may grow past PATH_MAX, and makes `link` -> `target` in the deepest one.
void make_deep_chain(const fs::path& root, const std::string& name, int depth,
                     const fs::path& target) {
    // Each level is made and entered relative to the previous descriptor, because the full path
    // soon exceeds what path-based calls accept. 24 levels of 200-character names plus separators
    // come to 4824 characters.
    int fd = open(root.c_str(), O_DIRECTORY | O_RDONLY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        int next = openat(fd, name.c_str(), O_DIRECTORY | O_RDONLY);
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    EXPECT_EQ(symlinkat(target.c_str(), fd, "link"), 0);
    close(fd);
}

// Removes what make_deep_chain made, through directory descriptors as well.
void remove_deep_chain(int parent, const std::string& name) {
    // O_NOFOLLOW stops the walk from descending through a link. unlinkat errors for "link" or
    // "mid" are ignored, since only some levels hold them. Recursion ends when no child folder of
    // that name opens.
    int fd = openat(parent, name.c_str(), O_DIRECTORY | O_RDONLY | O_NOFOLLOW);
    if (fd < 0) return;
    unlinkat(fd, "link", 0);
    unlinkat(fd, "mid", 0);
    remove_deep_chain(fd, name);
    close(fd);
    unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// A chunk path longer than a file's path can be names no file, whatever lies along it (here a
// link out of the package): it is missing, as its key is on S3, and nothing is looked up.
TEST(SanitizeAssetPath, PathsLongerThanAFileCanHaveAreMissing) {
    TempDir dir;
    fs::create_directories(dir.base() / "outside");
    const std::string name(200, 'd');
    constexpr int kDepth = 24;  // well past PATH_MAX (4096) with the link at the end
    make_deep_chain(dir.root(), name, kDepth, dir.base() / "outside");
    std::string chunk;
    // The chunk path is 24 × 201 = 4824 characters before "link/missing.mxf". That is too long to
    // be a file's path, so it is kept joined, with a trailing separator, and is not looked up.
    for (int i = 0; i < kDepth; ++i) chunk += name + "/";
    EXPECT_EQ(sanitize_asset_path(dir.root(), chunk + "link/missing.mxf"),
              fs::path(dir.root().native() + "/" + chunk + "link/missing.mxf/"));
    int root_fd = open(dir.root().c_str(), O_DIRECTORY | O_RDONLY);
    remove_deep_chain(root_fd, name);
    close(root_fd);
}

// Links whose texts are short but whose resolved path is longer than a path can be: resolving
// fails, yet the kernel opens the file outside the package through them. Only the kernel's own
// "no such file" makes a path missing; this one stays refused.
TEST(SanitizeAssetPath, ALinkOutThatResolvesPastAPathsLengthIsRefused) {
    TempDir dir;
    fs::create_directories(dir.base() / "outside");
    {
        // The block closes the stream before the links to target.mxf are made.
        std::ofstream(dir.base() / "outside" / "target.mxf") << "outside";
    }
    const std::string name(200, 'd');
    constexpr int kDepth = 24;
    make_deep_chain(dir.root(), name, kDepth, dir.base() / "outside" / "target.mxf");
    std::string half;
    // half is 12 levels deep. "mid" there points another 12 levels down to the deepest "link", and
    // entry.mxf in the root points to "mid". Each link text is short, but together they resolve
    // past the limit on a path's length.
    for (int i = 0; i < kDepth / 2; ++i) half += name + "/";
    int fd = open(dir.root().c_str(), O_DIRECTORY | O_RDONLY);
    ASSERT_GE(fd, 0);
    int middle = openat(fd, half.c_str(), O_DIRECTORY | O_RDONLY);
    ASSERT_GE(middle, 0);
    EXPECT_EQ(symlinkat((half + "link").c_str(), middle, "mid"), 0);
    close(middle);
    EXPECT_EQ(symlinkat((half + "mid").c_str(), fd, "entry.mxf"), 0);
    struct stat info {};
    // The kernel follows the chain and reaches target.mxf outside the package, so refusing here
    // rests on resolving failing, not on the file being absent.
    ASSERT_EQ(stat((dir.root() / "entry.mxf").c_str(), &info), 0) << "the kernel opens it";
    EXPECT_EQ(sanitize_asset_path(dir.root(), "entry.mxf"), std::nullopt);
    unlinkat(fd, "entry.mxf", 0);
    remove_deep_chain(fd, name);
    close(fd);
}

TEST(PackageParse, LoadsTheSamplePackageFromItsDirectory) {
    auto input = read_package_input(sample_dir().string());
    ASSERT_TRUE(input) << input.error().message();
    // The input goes through read_package_input and parse_package, as a real run does, rather than
    // through XmlFiles.
    auto model = parse_package(*input);
    ASSERT_TRUE(model) << model.error().message();
    EXPECT_EQ(model->root_path, fs::canonical(sample_dir()));
    EXPECT_TRUE(model->volindex_issues.empty());
    EXPECT_TRUE(model->parse_issues.empty());
    ASSERT_EQ(model->packing_lists.size(), 1u);
    EXPECT_EQ(model->packing_lists.begin()->second.asset_list.assets.size(), 2u);
    ASSERT_EQ(model->composition_playlists.size(), 1u);
    EXPECT_EQ(types::to_string(model->composition_playlists.begin()->first), kCplId);
    // Three asset paths are expected while the one PKL lists two assets: every asset-map entry
    // gets a path, including the PKL itself.
    EXPECT_EQ(model->asset_paths.size(), 3u);
    EXPECT_EQ(model->asset_paths.at(*types::ImfUuid::parse(kMxfId)),
              fs::canonical(sample_dir()) / "ST2067-203_audio_track_file__compliant.mxf");
}

TEST(PackageParse, LoadsFromADirectoryWhoseNameLooksLikeAUrl) {
    // The folder's name contains "://" and "%41". It must be taken as a plain local path, neither
    // read as a URL nor percent-decoded.
    TempDir dir("odd:// name %41");
    for (const auto& entry : fs::directory_iterator(sample_dir())) {
        // Only the XML documents are copied. The CPL's asset path is still the joined one in the
        // new folder.
        if (entry.path().extension() == ".xml")
            fs::copy_file(entry.path(), dir.root() / entry.path().filename());
    }
    auto input = read_package_input(dir.root().string());
    ASSERT_TRUE(input) << input.error().message();
    auto model = parse_package(*input);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->root_path, dir.root());
    EXPECT_EQ(model->composition_playlists.size(), 1u);
    EXPECT_TRUE(model->parse_issues.empty());
    EXPECT_EQ(model->asset_paths.at(*types::ImfUuid::parse(kCplId)),
              dir.root() / (std::string("CPL_") + kCplId + ".xml"));
}

fs::path testdata_dir() {
    return fs::path(PELVANE_SOURCE_DIR) / "core/package/testdata";
}

// The golden fixture's documents under a root that does not exist, so every asset path is the
// joined path whatever the machine holds.
XmlFiles small_package_files() {
    XmlFiles files;
    for (const char* name : {"ASSETMAP.xml", "PKL.xml", "OPL.xml", "SCM.xml"}) {
        files[std::string("/nonexistent-pelvane-root/pkg/") + name] =
            read_file(testdata_dir() / "small_package" / name);
    }
    return files;
}

TEST(PackageJson, GoldenFormOfASmallPackage) {
    auto model = Package::parse(small_package_files());
    ASSERT_TRUE(model) << model.error().message();
    EXPECT_TRUE(model->parse_issues.empty());
    // A newline is appended because the golden file ends with one and the pretty form does not.
    std::string json = diagnostics::to_pretty_json(pelvane_to_json(*model)) + "\n";
    EXPECT_EQ(json, read_file(testdata_dir() / "small_package.json"));
}

// The result has exactly two members, in order, and its compositions equal what the CPL module's
// own writer gives.
TEST(PackageJson, ResultHoldsThePackageThenTheReportAndCplsInTheirOwnForm) {
    auto files =
        files_of("/nonexistent-pelvane-root/pkg",
                 {{"ASSETMAP.xml", asset_map({{kCplId, "CPL.xml"}})}, {"CPL.xml", cpl_text()}});
    auto model = Package::parse(files);
    ASSERT_TRUE(model);
    diagnostics::ValidationReport report;
    auto json = validation_result_to_json({*model, report});
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json.begin().key(), "package");
    EXPECT_EQ(std::next(json.begin()).key(), "validation");
    EXPECT_EQ(json["package"], pelvane_to_json(*model));
    nlohmann::ordered_json expected_report;
    to_json(expected_report, report);
    EXPECT_EQ(json["validation"], expected_report);
    const auto& cpls = json["package"]["compositionPlaylists"];
    ASSERT_EQ(cpls.size(), 1u);
    EXPECT_EQ(cpls[kCplId],
              cpl::composition_playlist_to_json(model->composition_playlists.begin()->second));
}

TEST(PackageJson, PathsThatAreNotUtf8AreWrittenWithReplacementCharacters) {
    Package model;
    // \xFF and the lone lead byte \xC3 each become one U+FFFD. The stray continuation byte \x80 in
    // the asset path becomes one as well.
    model.root_path = "/data/pkg\xFF\xC3";
    model.asset_paths[*types::ImfUuid::parse(kMxfId)] = "/data/pkg\xFF\xC3/a\x80.mxf";
    auto json = pelvane_to_json(model);
    EXPECT_EQ(json["rootPath"], "/data/pkg\uFFFD\uFFFD");
    EXPECT_EQ(json["assetPaths"][kMxfId], "/data/pkg\uFFFD\uFFFD/a\uFFFD.mxf");
    EXPECT_FALSE(diagnostics::to_pretty_json(json).empty());
}

}  // namespace package_loader
}  // namespace
}  // namespace pelvane::package

namespace pelvane::package {
namespace {
namespace package_loader {

// Expected values taken from the packages' own XML.
struct RealPackage {
    // dir is relative to the photon test data. assets counts asset-map entries, pkl_assets sums
    // the assets across all PKLs, and parse_issues lists the expected findings in "code | message"
    // form.
    const char* dir;
    std::size_t assets;
    std::size_t packing_lists;
    std::size_t pkl_assets;
    std::vector<std::string> cpl_ids;
    std::vector<std::string> parse_issues = {};
};

TEST(PackageParse, LoadsRealPackages) {
    const RealPackage packages[] = {
        {"HT/IMP", 4, 1, 3, {"67be5fc8-87f1-4172-8d52-819ca14c7a20"}},
        {"PHDR", 4, 1, 3, {"3aa56098-7709-4673-9266-7f0c70ba10d8"}},
        {"ISXD/CompleteIMP3", 3, 1, 2, {"cbbadf7d-5378-4680-8643-d1fdcfde1588"}},
        {"Application5/MultiAppIMP",
         4,
         1,
         3,
         {"a74cc26b-a87d-4fde-9a28-1865a5ef33db", "be8dd1cf-f6e0-4455-ac6f-b22d28557755",
          "eaf76289-fd79-477f-9526-e34d69a8f57a"}},
        // The CPL is deliberately missing from this asset map, and the OPL that the packing
        // list declares is not delivered.
        {"MissingFilesAndAssetMapEntries",
         5,
         1,
         6,
         {},
         {"PELVANE:Package/XmlReadError | XML asset "
          "'OPL_8cf83c32-4949-4f00-b081-01e12b18932f.xml' "
          "(8cf83c32-4949-4f00-b081-01e12b18932f) could not be read: file not found"}},
    };
    for (const auto& p : packages) {
        SCOPED_TRACE(p.dir);
        fs::path dir = fs::path(PELVANE_SOURCE_DIR) / "core/package/testdata/photon" / p.dir;
        auto input = read_package_input(dir.string());
        ASSERT_TRUE(input) << input.error().message();
        auto model = parse_package(*input);
        ASSERT_TRUE(model) << model.error().message();
        EXPECT_EQ(model->asset_map.asset_list.assets.size(), p.assets);
        EXPECT_EQ(model->packing_lists.size(), p.packing_lists);
        std::size_t pkl_assets = 0;
        for (const auto& [id, pkl] : model->packing_lists)
            pkl_assets += pkl.asset_list.assets.size();
        EXPECT_EQ(pkl_assets, p.pkl_assets);
        std::vector<std::string> cpl_ids;
        // The CPLs' own Ids are sorted before comparing, since the map is keyed by asset id and
        // its order need not match the sorted list.
        for (const auto& [id, cpl] : model->composition_playlists)
            cpl_ids.push_back(types::to_string(cpl.id));
        std::sort(cpl_ids.begin(), cpl_ids.end());
        EXPECT_EQ(cpl_ids, p.cpl_ids);
        EXPECT_EQ(model->asset_paths.size(), p.assets);
        // Every asset path's folder is the canonical package folder: these packages keep all their
        // files flat in one folder.
        for (const auto& [id, path] : model->asset_paths) {
            EXPECT_EQ(path.parent_path(), fs::canonical(dir)) << path;
        }
        EXPECT_EQ(codes_of(model->parse_issues), p.parse_issues);
    }
}

}  // namespace package_loader
}  // namespace
}  // namespace pelvane::package
