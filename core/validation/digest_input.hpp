// The digest phase's input drawn from the package model.
#pragma once

#include "core/package/package.hpp"
#include "core/package/s3_objects.hpp"
#include "core/storage/aws_config.hpp"
#include "core/validation/digest_phase.hpp"

namespace pelvane::validation {

// Every asset of every PKL (PKL map order, then document order), the package model's asset path
// map with each asset's own path beside it, the digests of the documents the package read, and
// whether the paths are local files (not for object-store input, which has no root).
DigestPhaseInput digest_input(const package::Package& package);

// The same, and for S3 input each asset's object under the asset map's prefix (its path in the
// package's asset path map), read through the AWS configuration of `env`.
DigestPhaseInput digest_input(const package::Package& package, const storage::Environment& env);

// For S3 input with its listing: each asset's object in the asset map's folder, checked against
// the listing before it is read, as local files are checked on disk.
DigestPhaseInput digest_input(const package::Package& package, const package::S3Objects& objects);

}  // namespace pelvane::validation
