// The structure pass's disk steps (file manifest and unlisted files) and real packages with
// known faults, loaded from their directories through the package loader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "core/validation/structure_pass.hpp"
#include "core/validation/test_packages.hpp"
#include "core/validation/test_support.hpp"

namespace pelvane::validation {
namespace {

namespace fs = std::filesystem;
using testing::clean_package;
using testing::id;
using testing::id_text;
using testing::lines;
using testing::ScratchDir;

// The codes this pass makes itself, parse-stage ones included; the CPL constraint validators and
// the MXF header checks that join the pass have their own tests.
bool is_structure_code(std::string_view code) {
    static const std::set<std::string_view> codes = {
        "ST429-9:2014:7/VolindexMissing",
        "ST429-9:2014:7/MalformedXml",
        "ST429-9:2014:6.3/AssetMapHasNoPackingList",
        "ST429-9:2014:6.3/PklIdNotInAssetMap",
        "ST2067-2:2020:7/AssetMap",
        "ST2067-2:2020:7/UnresolvedUuid",
        "ST2067-2:2020:7/DuplicateUuid",
        "ST2067-2:2020:8.3/FileNotFound",
        "ST2067-2:2020:8.3/SizeMismatch",
        "ST2067-2:2020:8.3/ChecksumMismatch",
        "ST2067-2:2020:9/PklUnknownNamespace",
        "IMF:General/IoError",
    };
    return codes.contains(code) || code.starts_with("PELVANE:Package/") ||
           code.starts_with("ST2067-9:2018:");
}

std::vector<std::string> structure_lines(const diagnostics::ValidationReport& report) {
    std::vector<std::string> out;
    for (const auto* list : {&report.critical, &report.errors, &report.warnings, &report.info}) {
        for (const auto& issue : *list) {
            if (is_structure_code(issue.code)) out.push_back(testing::line(issue));
        }
    }
    return out;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

package::Package load(const fs::path& root) {
    package::XmlFiles files;
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.path().extension() == ".xml") {
            files[entry.path().string()] = read_text(entry.path());
        }
    }
    auto model = package::Package::parse(std::move(files));
    EXPECT_TRUE(model.has_value()) << root;
    return model ? std::move(*model) : package::Package{};
}

fs::path photon(const std::string& name) {
    return fs::path(PELVANE_SOURCE_DIR) / "core/validation/testdata/photon" / name;
}

void copy_into(const fs::path& from, const fs::path& to, std::vector<std::string> names = {}) {
    if (names.empty()) {
        for (const auto& entry : fs::directory_iterator(from)) {
            names.push_back(entry.path().filename().string());
        }
    }
    for (const auto& name : names) fs::copy_file(from / name, to / name);
}

void write_sized(const fs::path& path, std::uintmax_t size) {
    std::ofstream(path, std::ios::binary).flush();
    fs::resize_file(path, size);
}

diagnostics::ValidationReport run(const package::Package& model, bool skip_disk_checks = false) {
    return validate_package_structure_with_cpl_validator(model, {}, skip_disk_checks);
}

TEST(StructurePassDisk, ManifestAndUnlistedFilesOnlyForALocalPackageWithDiskChecks) {
    ScratchDir dir;
    const fs::path root = fs::canonical(dir.path());
    auto model = clean_package();
    model.root_path = root;
    for (const auto& a : model.asset_map.asset_list.assets) {
        model.asset_paths[a.id] = root / a.chunk_list.chunks.front().path;
    }
    for (const char* name : {"PKL_1.xml", "CPL_2.xml", "video.mxf"}) write_sized(root / name, 10);
    // Known names in any letter case: the asset map's own file, and audio.mxf, whose exact name
    // the manifest then misses.
    for (const char* name : {"AssetMap.XML", "VOLINDEX", "AUDIO.MXF"}) write_sized(root / name, 1);
    for (const char* name : {"b-stray.mxf", "a-stray.txt", "\xff.mxf"}) {
        write_sized(root / name, 1);
    }
    fs::create_directory(root / "extras");
    fs::create_directory_symlink(root / "extras", root / "linked-dir");
    fs::create_symlink(root / "nowhere", root / "dangling");

    const std::string audio = (root / "audio.mxf").string();
    // The MXF header pass reads the two application/mxf assets whose files exist (10 bytes
    // each, no MXF): one partition finding, then the RegXML conversion and strict-parse
    // findings, each by severity.
    struct NotMxf {
        std::string partition;
        std::string regxml;
        std::string strict;
    };
    const auto not_mxf = [&](const char* name, int id) {
        const std::string path = (root / name).string();
        const std::string where = " @file=" + path + " asset_uuid=" + id_text(id);
        return NotMxf{
            "Critical Container PELVANE:Mxf/PartitionPackParseFailed | Failed to parse the header "
            "partition pack of " +
                path + ": no partition pack found within run-in (first 65536 bytes)" + where,
            "Warning Container PELVANE:Mxf/RegXmlConversionFailed | Could not convert MXF header "
            "metadata of " +
                path +
                " to RegXML: MXF error: no partition pack found within run-in (first 65536 "
                "bytes)" +
                where,
            "Warning Asset ST377-1:2011:5/NotMxf | File '" + std::string(name) +
                "' has MXF MIME type but is not a valid MXF file" + where};
    };
    const auto cpl_2 = not_mxf("CPL_2.xml", 2);
    const auto video = not_mxf("video.mxf", 3);
    const std::vector<std::string> expected = {
        cpl_2.partition,
        video.partition,
        "Error Asset ST2067-2:2020:8.3/FileNotFound | Missing file for asset " + id_text(4) + ": " +
            audio + " @file=" + audio + " asset_uuid=" + id_text(4),
        cpl_2.regxml,
        cpl_2.strict,
        video.regxml,
        video.strict,
        // Names sorted bytewise; directories (through links too) never reported, a link whose
        // target is missing reported as a file, names that are not UTF-8 with U+FFFD.
        "Warning Structure PELVANE:Package/UnlistedEssence | File 'a-stray.txt' is present in "
        "the package directory but not listed in the AssetMap",
        "Warning Structure PELVANE:Package/UnlistedEssence | File 'b-stray.mxf' is present in "
        "the package directory but not listed in the AssetMap",
        "Warning Structure PELVANE:Package/UnlistedEssence | File 'dangling' is present in the "
        "package directory but not listed in the AssetMap",
        "Warning Structure PELVANE:Package/UnlistedEssence | File '\xEF\xBF\xBD.mxf' is present "
        "in the package directory but not listed in the AssetMap",
    };
    EXPECT_EQ(lines(run(model)), expected);
    EXPECT_EQ(lines(run(model)), expected);  // the same from run to run

    EXPECT_EQ(lines(run(model, true)), std::vector<std::string>{});
    model.root_path.clear();  // object-store input
    EXPECT_EQ(lines(run(model)), std::vector<std::string>{});
}

TEST(StructurePassDisk, PklAssetMissingFromTheAssetMapIsReportedTwiceWithDiskChecks) {
    ScratchDir dir;
    auto model = clean_package();
    model.root_path = fs::canonical(dir.path());
    model.asset_map.asset_list.assets.pop_back();  // audio.mxf: still in the PKL
    const std::string once = "Error Reference ST2067-2:2020:7/UnresolvedUuid | PKL asset " +
                             id_text(4) +
                             " (no filename) not found in AssetMap asset_uuid=" + id_text(4);
    auto disk = lines(run(model));
    ASSERT_GE(disk.size(), 2u);
    EXPECT_EQ(disk[0], once);
    EXPECT_EQ(std::count(disk.begin(), disk.end(), once), 2);
    auto no_disk = lines(run(model, true));
    EXPECT_EQ(std::count(no_disk.begin(), no_disk.end(), once), 1);
}

TEST(StructurePassDisk, DirectoryThatCannotBeListedIsAnInfoFinding) {
    ScratchDir dir;
    auto model = clean_package();
    model.asset_paths.clear();
    model.packing_lists.clear();
    model.composition_playlists.clear();
    model.asset_map.asset_list.assets.resize(1);
    model.root_path = dir.path() / "gone";
    EXPECT_EQ(lines(run(model)),
              (std::vector<std::string>{
                  "Info Structure PELVANE:Package/ReadDirError | Could not scan package "
                  "directory for unlisted files: No such file or directory"}));
}

// Photon's package with deliberately missing files and asset-map entries, on disk as delivered:
// its CPL and audio track file are in the PKL and the directory but not in the asset map, its
// video track file and OPL are in both documents but not in the directory.
TEST(StructurePassDisk, RealPackageWithMissingFilesAndAssetMapEntries) {
    ScratchDir dir;
    const fs::path root = fs::canonical(dir.path());
    copy_into(photon("MissingFilesAndAssetMapEntries"), root);
    copy_into(photon("TimedTextImageAndTextProfile"), root,
              {"AUDIO_bc1a3912-a90a-41b2-b16c-0915a2a1e088.mxf",
               "CPL_ab38ef76-30fa-4b18-91d2-1ef95e206b46.xml", "Image-IMP1_01_tt.mxf",
               "Plugfest_IMSC_text_IMP1_01_en_tt.mxf"});
    const auto model = load(root);

    const std::string audio = "bc1a3912-a90a-41b2-b16c-0915a2a1e088";
    const std::string cpl = "ab38ef76-30fa-4b18-91d2-1ef95e206b46";
    const std::string video = "a3542de6-5010-41aa-8ab0-d90b90b7f5dc";
    const std::string opl = "8cf83c32-4949-4f00-b081-01e12b18932f";
    const std::string not_in_map_audio =
        "Error Reference ST2067-2:2020:7/UnresolvedUuid | PKL asset " + audio + " (AUDIO_" + audio +
        ".mxf) not found in AssetMap asset_uuid=" + audio;
    const std::string not_in_map_cpl =
        "Error Reference ST2067-2:2020:7/UnresolvedUuid | PKL asset " + cpl + " (CPL_" + cpl +
        ".xml) not found in AssetMap asset_uuid=" + cpl;
    auto missing = [&](const std::string& id, const std::string& name) {
        const std::string path = (root / name).string();
        return "Error Asset ST2067-2:2020:8.3/FileNotFound | Missing file for asset " + id + ": " +
               path + " @file=" + path + " asset_uuid=" + id;
    };
    auto unlisted = [](const std::string& name) {
        return "Warning Structure PELVANE:Package/UnlistedEssence | File '" + name +
               "' is present in the package directory but not listed in the AssetMap";
    };
    auto unreferenced = [](const std::string& path, const std::string& id) {
        return "Info Structure PELVANE:Package/UnreferencedAsset | Asset '" + path + "' (" + id +
               ") is present in the AssetMap but not referenced by any CPL Virtual Track and has "
               "no SCM declaration";
    };
    // The OPL is named by the loader, which could not read it, and by the file manifest.
    const std::string unread_opl =
        "Error Structure PELVANE:Package/XmlReadError | XML asset 'OPL_" + opl + ".xml' (" + opl +
        ") could not be read: file not found @file=" + model.root_path.string() + "/OPL_" + opl +
        ".xml asset_uuid=" + opl;
    const std::vector<std::string> expected = {
        unread_opl,
        not_in_map_audio,
        not_in_map_cpl,
        missing(video, "VIDEO_" + video + ".mxf"),
        missing(opl, "OPL_" + opl + ".xml"),
        not_in_map_audio,
        not_in_map_cpl,
        unlisted("AUDIO_" + audio + ".mxf"),
        unlisted("CPL_" + cpl + ".xml"),
        unreferenced("VIDEO_" + video + ".mxf", video),
        unreferenced("OPL_" + opl + ".xml", opl),
        unreferenced("Plugfest_IMSC_text_IMP1_01_en_tt.mxf",
                     "e87f8de9-fb88-42fc-b19b-1a088ef1609c"),
        unreferenced("Image-IMP1_01_tt.mxf", "0a5b9152-4030-46ce-93f3-1208ff1dbdc7"),
    };
    EXPECT_EQ(structure_lines(run(model)), expected);
}

// The same documents with every Id changed: the PKL is filed under an asset-map Id that is not
// its own, the CPL's own Id is not its asset-map Id, and its image TrackFileId is unknown.
TEST(StructurePassDisk, RealPackageWithMismatchedIds) {
    const auto model = load(photon("MERIDIAN_Netflix_Photon_161006_ID_MISMATCH"));
    auto report = run(model, true);
    enrich_cpl_locations(model, report);
    const std::string unreferenced_tail =
        ") is present in the AssetMap but not referenced by any CPL Virtual Track and has no SCM "
        "declaration";
    EXPECT_EQ(structure_lines(report),
              (std::vector<std::string>{
                  "Error Reference ST429-9:2014:6.3/PklIdNotInAssetMap | PKL document "
                  "f5e93462-aed2-44ad-a4ba-2adb65823e7c is not declared as a PackingList asset in "
                  "the AssetMap pkl_id=f5e93462-aed2-44ad-a4ba-2adb65823e7c",
                  // Named by the CPL's own Id, which files no CPL: no name, no title.
                  "Error Reference ST2067-2:2020:7/UnresolvedUuid | MainImage TrackFileId "
                  "61d91654-2650-4abf-abbc-ad2c7f640bf8 not found in AssetMap "
                  "@cpl=0eb3d1b9-b77b-4d3f-bbe5-7c69b15dca84 @segment=0 @resource=0 "
                  "track_file_id=61d91654-2650-4abf-abbc-ad2c7f640bf8",
                  "Info Structure PELVANE:Package/UnreferencedAsset | Asset "
                  "'MERIDIAN_Netflix_Photon_161006_00.mxf' (61d91654-2650-4abf-abbc-ad2c7f640bf9" +
                      unreferenced_tail,
                  "Info Structure PELVANE:Package/UnreferencedAsset | Asset "
                  "'MERIDIAN_Netflix_Photon_161006_00_tt.mxf' "
                  "(8ba6bfd2-149f-4d6b-acd7-1f18d86b0425" +
                      unreferenced_tail,
              }));
}

// PKL types application/xml where Photon wants text/xml: both are XML types here, so the CPL
// and OPL are read and checked; the faults are a CPL size that differs from the PKL and two
// track files the package does not hold.
TEST(StructurePassDisk, RealPackageWithApplicationXmlTypes) {
    ScratchDir dir;
    const fs::path root = fs::canonical(dir.path());
    copy_into(photon("WrongXmlMimeTypes"), root);
    const auto model = load(root);
    EXPECT_EQ(model.composition_playlists.size(), 1u);
    EXPECT_EQ(model.output_profile_lists.size(), 1u);
    const std::string cpl = "cdbc350c-3042-4bb2-849a-43a657455adb";
    const std::string path = (root / ("CPL_" + cpl + ".xml")).string();
    EXPECT_EQ(
        structure_lines(run(model)),
        (std::vector<std::string>{
            "Error Asset ST2067-2:2020:8.3/SizeMismatch | Size mismatch for asset " + cpl + " (" +
                path + "): PKL declares 12108 bytes, file is 12116 bytes @file=" + path +
                " actual_size=12116 asset_uuid=" + cpl + " expected_size=12108",
            "Error Reference ST2067-2:2020:7/UnresolvedUuid | MainImage TrackFileId "
            "f4278459-06cf-4026-b082-f8e047ed3f30 not found in AssetMap @cpl=" +
                cpl + " @segment=0 @resource=0 track_file_id=f4278459-06cf-4026-b082-f8e047ed3f30",
            "Error Reference ST2067-2:2020:7/UnresolvedUuid | IAB TrackFileId "
            "35de4a4d-4654-4d4d-8636-759a28b35d4a not found in AssetMap @cpl=" +
                cpl + " @segment=0 @resource=0 track_file_id=35de4a4d-4654-4d4d-8636-759a28b35d4a",
            "Info Structure ST429-9:2014:7/VolindexMissing | VOLINDEX.xml is absent; "
            "single-volume package assumed",
        }));
}

// Photon's three PKLs (the same one in the 2016 and in an unknown namespace, and an ST 429-8
// one) declared together by an asset map that lists none of their assets.
TEST(StructurePassDisk, RealPklsTogetherInOnePackage) {
    ScratchDir dir;
    const fs::path root = fs::canonical(dir.path());
    const fs::path pkls = fs::path(PELVANE_SOURCE_DIR) / "core/assetmap/testdata/photon";
    copy_into(pkls, root,
              {"PKL_2067_2_2016.xml", "PKL_2067_2_2050.xml",
               "PKL_e788efe2-1782-4b09-b56d-1336da2413d5.xml"});
    std::ofstream(root / "ASSETMAP.xml")
        << "<AssetMap xmlns=\"http://www.smpte-ra.org/schemas/429-9/2007/AM\">"
           "<Id>urn:uuid:" +
               id_text(100) +
               "</Id><VolumeCount>1</VolumeCount><IssueDate>2024-01-01T00:00:00Z</IssueDate>"
               "<AssetList>"
               "<Asset><Id>urn:uuid:7281a71b-0dcb-4ed7-93a4-97b7929e2a7c</Id><PackingList>true"
               "</PackingList><ChunkList><Chunk><Path>PKL_2067_2_2016.xml</Path></Chunk>"
               "</ChunkList></Asset>"
               "<Asset><Id>urn:uuid:" +
               id_text(1) +
               "</Id><PackingList>true</PackingList><ChunkList><Chunk><Path>PKL_2067_2_2050.xml"
               "</Path></Chunk></ChunkList></Asset>"
               "<Asset><Id>urn:uuid:e788efe2-1782-4b09-b56d-1336da2413d5</Id><PackingList>true"
               "</PackingList><ChunkList><Chunk><Path>PKL_e788efe2-1782-4b09-b56d-1336da2413d5."
               "xml</Path></Chunk></ChunkList></Asset>"
               "</AssetList></AssetMap>";
    const auto model = load(root);
    ASSERT_EQ(model.packing_lists.size(), 3u);
    const auto found = structure_lines(run(model, true));

    auto count = [&](std::string_view needle) {
        return std::count_if(found.begin(), found.end(), [&](const std::string& l) {
            return l.find(needle) != std::string::npos;
        });
    };
    EXPECT_EQ(found.front(),
              "Error Structure ST2067-2:2020:9/PklUnknownNamespace | PKL "
              "7281a71b-0dcb-4ed7-93a4-97b7929e2a7c carries unrecognised namespace "
              "'http://www.smpte-ra.org/schemas/2067-2/2050/PKL' \u2014 not in the published SMPTE "
              "PKL namespace set namespace=http://www.smpte-ra.org/schemas/2067-2/2050/PKL "
              "pkl_id=7281a71b-0dcb-4ed7-93a4-97b7929e2a7c");
    EXPECT_EQ(count("PklUnknownNamespace"), 1);
    EXPECT_EQ(count("PklIdNotInAssetMap"), 0);  // the one filed under another key shares its Id
    // 2 + 2 + 3 PKL assets, none in the asset map.
    EXPECT_EQ(count("not found in AssetMap"), 7);
    // The two copies agree on every digest and size.
    EXPECT_EQ(count("different"), 0);
}

// Photon's HTJ2K package, compliant: none of the pass's findings but the absent VOLINDEX. The
// track files are stood in for by empty files of their PKL sizes.
TEST(StructurePassDisk, RealCompliantPackageHasNoStructureFindings) {
    ScratchDir dir;
    const fs::path root = fs::canonical(dir.path());
    copy_into(photon("HT_IMP"), root);
    write_sized(root / "VIDEO_6ed567b7-c030-46d6-9c1c-0f09bab4b962.mxf", 3651582);
    write_sized(root / "AUDIO_b285d8f3-0294-4207-8ea8-4f0b72314213.mxf", 651208);
    const auto model = load(root);
    ASSERT_EQ(model.composition_playlists.size(), 1u);
    EXPECT_EQ(structure_lines(run(model)),
              (std::vector<std::string>{"Info Structure ST429-9:2014:7/VolindexMissing | "
                                        "VOLINDEX.xml is absent; single-volume package assumed"}));
}

}  // namespace
}  // namespace pelvane::validation
