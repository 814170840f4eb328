// The driver's one seam onto the package model: parsing the package's documents, the empty
// placeholder after a parse failure, the structure pass and what the reports read of the model.
#pragma once

#include "cli/report_package.hpp"
#include "core/diagnostics/report.hpp"
#include "core/package/document_reader.hpp"
#include "core/package/imf_error.hpp"
#include "core/package/input.hpp"
#include "core/validation/digest_phase.hpp"
#include "core/validation/structure_pass.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <memory>

namespace pelvane::cli {

class LoadedPackage {
  public:
    // Only a missing or unreadable asset map fails. The objects of S3 input are kept for the
    // storage checks.
    static std::expected<LoadedPackage, package::ImfError> parse(package::PackageInput&& input);
    static std::expected<LoadedPackage, package::ImfError> parse(package::XmlFiles&& files);
    // Empty root path, volume index 1, an asset map with the nil Id and no assets, nothing else.
    static LoadedPackage placeholder();

    LoadedPackage(LoadedPackage&&) noexcept;
    LoadedPackage& operator=(LoadedPackage&&) noexcept;
    ~LoadedPackage();

    // Keeps what the storage checks saw (each track file's version and the ranges its header
    // checks read, the files they could not read, what the manifest reported), for the digests.
    diagnostics::ValidationReport structure_pass(const constraints::CplValidatorConfig& config,
                                                 bool skip_disk_checks);
    void enrich_cpl_locations(diagnostics::ValidationReport& report) const;
    ReportPackage report_view() const;
    // The package model's JSON form, written into `slot`.
    void write_json(nlohmann::ordered_json& slot) const;
    // With the versions the structure pass kept, if it ran.
    validation::DigestPhaseInput digest_input() const;

  private:
    struct Model;
    explicit LoadedPackage(std::unique_ptr<Model> model);
    std::unique_ptr<Model> model_;
};

}  // namespace pelvane::cli
