// Test helpers: package models built in memory (a small clean package that each case then
// breaks), and findings written as one line each so whole reports compare as lists.
#pragma once

#include <fmt/format.h>

#include <string>
#include <vector>

#include "core/diagnostics/report.hpp"
#include "core/package/package.hpp"

namespace pelvane::validation::testing {

// "00000000-0000-4000-8000-00000000000n": short, readable ids.
inline std::string id_text(int n) {
    return fmt::format("00000000-0000-4000-8000-{:012}", n);
}
inline types::ImfUuid id(int n) {
    return *types::ImfUuid::parse(id_text(n));
}

inline assetmap::Asset asset(int n, std::vector<std::string> chunks, bool packing_list = false) {
    assetmap::Asset a;
    a.id = id(n);
    if (packing_list) a.packing_list = true;
    for (auto& path : chunks) a.chunk_list.chunks.push_back({std::move(path), 1});
    return a;
}

inline assetmap::PklAsset pkl_asset(int n, std::uint64_t size = 10,
                                    std::vector<std::uint8_t> digest = {1, 2, 3, 4, 5, 6},
                                    std::optional<std::string> name = std::nullopt) {
    assetmap::PklAsset a;
    a.id = id(n);
    a.size = size;
    a.hash = {assetmap::HashAlgorithm::Sha1, std::move(digest)};
    a.mime_type = {assetmap::MimeType::ApplicationMxf{}};
    a.original_file_name = std::move(name);
    return a;
}

inline assetmap::PackingList pkl(int own_id, std::vector<assetmap::PklAsset> assets) {
    assetmap::PackingList list;
    list.id = id(own_id);
    list.namespace_ = {assetmap::PklNamespace::Imf2016Pkl{}};
    list.asset_list.assets = std::move(assets);
    return list;
}

inline cpl::Resource resource(std::optional<int> track_file) {
    cpl::Resource r;
    if (track_file) r.track_file_id = id(*track_file);
    return r;
}

// One segment with a main image and a main audio sequence holding resources with these track
// files (absent: a resource without TrackFileId), and a marker sequence with those markers.
inline cpl::Segment segment(std::vector<std::optional<int>> image,
                            std::vector<std::optional<int>> audio = {},
                            std::vector<int> marker = {}) {
    cpl::Segment s;
    auto fill = [](auto& sequence, const auto& track_files) {
        for (const auto& t : track_files) sequence.resource_list.resource.push_back(resource(t));
    };
    fill(s.sequence_list.main_image_sequence.emplace_back(), image);
    if (!audio.empty()) fill(s.sequence_list.main_audio_sequence.emplace_back(), audio);
    if (!marker.empty()) {
        std::vector<std::optional<int>> markers(marker.begin(), marker.end());
        fill(s.sequence_list.marker_sequence.emplace_back(), markers);
    }
    return s;
}

inline cpl::CompositionPlaylist composition(int own_id, std::vector<cpl::Segment> segments,
                                            std::string title = "Feature") {
    cpl::CompositionPlaylist c;
    c.id = id(own_id);
    c.content_title = {std::move(title), std::nullopt};
    c.segment_list.segment = std::move(segments);
    return c;
}

// A clean package: PKL 1, CPL 2 whose image and audio resources use track files 3 and 4.
inline package::Package clean_package() {
    package::Package model;
    model.asset_map.id = id(100);
    model.asset_map.namespace_ = {assetmap::AssetMapNamespace::DCinema2007{}};
    model.asset_map.asset_list.assets = {asset(1, {"PKL_1.xml"}, true), asset(2, {"CPL_2.xml"}),
                                         asset(3, {"video.mxf"}), asset(4, {"audio.mxf"})};
    model.packing_lists[id(1)] = pkl(1, {pkl_asset(2), pkl_asset(3), pkl_asset(4)});
    model.composition_playlists[id(2)] = composition(2, {segment({3}, {4})});
    return model;
}

// "severity code | message", then the non-empty location fields and the context entries.
inline std::string line(const diagnostics::ValidationIssue& issue) {
    std::string out =
        fmt::format("{} {} {} | {}", diagnostics::to_string(issue.severity),
                    diagnostics::to_string(issue.category), issue.code, issue.message);
    const auto& at = issue.location;
    if (at.file) out += " @file=" + at.file->string();
    if (at.cpl_id) out += " @cpl=" + types::to_string(*at.cpl_id);
    if (at.cpl_filename) out += " @name=" + *at.cpl_filename;
    if (at.cpl_title) out += " @title=" + *at.cpl_title;
    if (at.segment) out += fmt::format(" @segment={}", *at.segment);
    if (at.resource_id) out += " @resource=" + *at.resource_id;
    for (const auto& [key, value] : issue.context) out += " " + key + "=" + value;
    return out;
}

// Every finding, critical first, then errors, warnings and info, each list in filed order.
inline std::vector<std::string> lines(const diagnostics::ValidationReport& report) {
    std::vector<std::string> out;
    for (const auto* list : {&report.critical, &report.errors, &report.warnings, &report.info}) {
        for (const auto& issue : *list) out.push_back(line(issue));
    }
    return out;
}

}  // namespace pelvane::validation::testing
