// The diagnostics model in one include: findings, report, override rules, code catalogue and the
// pretty JSON writer.
#pragma once

#include "core/diagnostics/classification.hpp"
#include "core/diagnostics/codes.hpp"
#include "core/diagnostics/issue.hpp"
#include "core/diagnostics/json.hpp"
#include "core/diagnostics/location.hpp"
#include "core/diagnostics/report.hpp"
#include "core/diagnostics/rules.hpp"
#include "core/diagnostics/timestamp.hpp"
