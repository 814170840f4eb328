// Every volume index, asset map, packing list and output profile list of the photon test
// resources reads, and gives the values the document plainly holds.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/assetmap/asset_map.hpp"
#include "core/assetmap/output_profile_list.hpp"
#include "core/assetmap/packing_list.hpp"
#include "core/assetmap/volume_index.hpp"

namespace pelvane::assetmap {
namespace {

// PELVANE_SOURCE_DIR must be defined as a macro at build time; every path in these tests is
// relative to it.
const std::string kTestdata = std::string(PELVANE_SOURCE_DIR) + "/core/assetmap/testdata/";

// Reads the file in binary mode, so line endings are not translated. A file that cannot be opened
// yields an empty string, and check treats that as a failure.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Consecutive tabs give empty fields, but a trailing tab gives none, e.g. "a\t\tb" gives {"a", "",
// "b"} and "a\t" gives {"a"}.
std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
    return fields;
}

// Gives the forms used in the table's namespace column, e.g. "Other:" followed by the URI, which
// is just "Other:" when the root has no namespace.
std::string namespace_text(const AssetMapNamespace& ns) {
    if (ns.is<AssetMapNamespace::DCinema2007>()) return "DCinema2007";
    if (ns.is<AssetMapNamespace::Imf2016>()) return "Imf2016";
    return "Other:" + std::get<AssetMapNamespace::Other>(ns.value).uri;
}

std::string namespace_text(const PklNamespace& ns) {
    if (ns.is<PklNamespace::DCinema2007>()) return "DCinema2007";
    if (ns.is<PklNamespace::Imf2013>()) return "Imf2013";
    if (ns.is<PklNamespace::Imf2016>()) return "Imf2016";
    if (ns.is<PklNamespace::Imf2016Pkl>()) return "Imf2016Pkl";
    if (ns.is<PklNamespace::Imf2020>()) return "Imf2020";
    return "Other:" + std::get<PklNamespace::Other>(ns.value).uri;
}

// Two lowercase hex digits per byte, so a 20-byte SHA-1 digest gives 40 characters.
std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (auto b : bytes) out += fmt::format("{:02x}", b);
    return out;
}

// One line per document: path, kind, then the namespace, count, id and detail, or "error" and
// the reader's message.
void check(const std::vector<std::string>& row) {
    const std::string text = read_file(kTestdata + "photon/" + row[0]);
    ASSERT_FALSE(text.empty()) << row[0];
    const std::string& kind = row[1];
    const bool expect_error = row[2] == "error";
    if (kind == "VOLINDEX") {
        auto index = read_volume_index(text);
        ASSERT_TRUE(index) << index.error().message();
        EXPECT_EQ(std::to_string(index->index), row[5]);
    } else if (kind == "ASSETMAP") {
        auto map = read_asset_map(text);
        if (expect_error) {
            ASSERT_FALSE(map);
            EXPECT_EQ(map.error().message(), row[3]);
            return;
        }
        ASSERT_TRUE(map) << map.error().message();
        EXPECT_EQ(namespace_text(map->namespace_), row[2]);
        EXPECT_EQ(std::to_string(map->asset_list.assets.size()), row[3]);
        EXPECT_EQ(types::to_string(map->asset_list.assets.front().id), row[4]);
        std::size_t packing_lists = 0;
        for (const auto& asset : map->asset_list.assets) {
            EXPECT_FALSE(asset.chunk_list.chunks.empty());
            // Only assets whose packing_list flag compares equal to true are counted, and the
            // total is matched against the last column.
            if (asset.packing_list == true) ++packing_lists;
        }
        EXPECT_EQ(std::to_string(packing_lists), row[5]);
    } else if (kind == "PKL") {
        auto list = read_packing_list(text);
        ASSERT_TRUE(list) << list.error().message();
        EXPECT_EQ(namespace_text(list->namespace_), row[2]);
        EXPECT_EQ(std::to_string(list->asset_list.assets.size()), row[3]);
        const auto& first = list->asset_list.assets.front();
        EXPECT_EQ(types::to_string(first.id), row[4]);
        const char* algorithm = first.hash.algorithm == HashAlgorithm::Sha1 ? "sha1" : "sha256";
        // The detail column packs size, algorithm and hex digest, e.g. "1024:sha1:" followed by 40
        // hex digits.
        EXPECT_EQ(fmt::format("{}:{}:{}", first.size, algorithm, hex(first.hash.bytes)), row[5]);
    } else if (kind == "OPL") {
        auto opl = read_output_profile_list(text);
        ASSERT_TRUE(opl) << opl.error().message();
        EXPECT_EQ(std::to_string(opl->macros.size()), row[3]);
        EXPECT_EQ(types::to_string(opl->id), row[4]);
        EXPECT_EQ(types::to_string(opl->composition_playlist_id), row[5]);
    } else {
        FAIL() << "unknown kind " << kind;
    }
}

TEST(PhotonDocuments, EveryDocumentReadsWithItsValues) {
    std::ifstream table(kTestdata + "photon_documents.tsv");
    ASSERT_TRUE(table) << "photon_documents.tsv";
    std::size_t rows = 0;
    std::map<std::string, std::size_t> per_kind;
    for (std::string line; std::getline(table, line);) {
        // Blank lines and lines starting with '#' are skipped. Error rows need at least four
        // columns and every other row exactly six.
        if (line.empty() || line[0] == '#') continue;
        auto row = split_tabs(line);
        ASSERT_GE(row.size(), 4u) << line;
        if (row[2] != "error") {
            ASSERT_EQ(row.size(), 6u) << line;
        }
        SCOPED_TRACE(row[0]);
        check(row);
        ++rows;
        ++per_kind[row[1]];
    }
    // The per-kind counts must match, so a row dropped from the table or added to it fails the
    // test; 46 + 34 + 46 + 8 makes the 134 rows.
    EXPECT_EQ(per_kind["ASSETMAP"], 46u);
    EXPECT_EQ(per_kind["VOLINDEX"], 34u);
    EXPECT_EQ(per_kind["PKL"], 46u);
    EXPECT_EQ(per_kind["OPL"], 8u);
    EXPECT_EQ(rows, 134u);
}

// Checks one document field by field, covering the grandchild texts and self-closing children that
// the table only counts.
TEST(PhotonDocuments, MacrosOfTheMeridianOutputProfileList) {
    auto opl = read_output_profile_list(
        read_file(kTestdata + "photon/TestIMP/OPL/OPL_8cf83c32-4949-4f00-b081-01e12b18932f.xml"));
    ASSERT_TRUE(opl) << opl.error().message();
    ASSERT_EQ(opl->macros.size(), 5u);
    const auto& scale = opl->macros[0];
    EXPECT_EQ(scale.xsi_type, "ism:ImageScaleMacroType");
    EXPECT_EQ(scale.name, "scale-1");
    EXPECT_EQ(scale.annotation, "Image Scale Macro Example");
    // Grandchildren add their text to the macro's child; a self-closing one is a field of its own.
    using Field = std::pair<std::string, std::string>;
    EXPECT_EQ(scale.extra_fields,
              (std::vector<Field>{{"InputImageSequence",
                                   "Track1cpl/virtual-tracks/883f7e10-8923-4540-8e1d-b01b3ca177dd"},
                                  {"OutputImageSequence", "Scale10801920null"},
                                  {"Algorithm", ""}}));
    EXPECT_EQ(opl->macros[4].xsi_type, "arm:AudioRoutingMixingMacroType");
}

}  // namespace
}  // namespace pelvane::assetmap
