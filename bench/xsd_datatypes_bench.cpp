// Built-in value checks and facets on the value shapes of a composition playlist, and on one
// large base64 value (work per byte must stay flat).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "xml/parser.hpp"
#include "xml/xsd/builtins.hpp"
#include "xml/xsd/decimal.hpp"
#include "xml/xsd/facets.hpp"

namespace {

using pelvane::xml::xsd::BuiltinType;

// A Sample pairs a built-in type with a lexical value in the shape a composition playlist carries
// for it.
struct Sample {
    BuiltinType type;
    const char* value;
};

// The decimal has leading and trailing spaces and trailing zeros, so its check handles whitespace
// and the full digit string rather than a bare number.
const Sample kCplValues[] = {
    {BuiltinType::DateTime, "2024-03-01T12:00:00.000+01:00"},
    {BuiltinType::Boolean, "false"},
    {BuiltinType::PositiveInteger, "24"},
    {BuiltinType::NonNegativeInteger, "86400"},
    {BuiltinType::AnyURI, "urn:uuid:8e097bb0-cff7-4969-a692-bad47bfb528f"},
    {BuiltinType::Base64Binary, "2jmj7l5rSw0yVb/vlWAYkK/YBwk="},
    {BuiltinType::Language, "en-US"},
    {BuiltinType::Decimal, "  -12345.678900 "},
};

// validate_builtin_value takes a document. One tiny document is parsed on the first call and
// reused by every benchmark here.
const pelvane::xml::Document& tiny_document() {
    static auto document = pelvane::xml::parse("<v/>");
    return *document;
}

void BM_BuiltinValues(benchmark::State& state) {
    const auto& document = tiny_document();
    std::vector<pelvane::xml::ValidationError> findings;
    for (auto _ : state) {
        for (const Sample& s : kCplValues)
            pelvane::xml::xsd::validate_builtin_value(s.value, s.type, document, 0, findings);
        benchmark::DoNotOptimize(findings.data());
        // Clearing keeps the vector from growing across iterations while keeping its capacity, so
        // later findings need no new allocation.
        findings.clear();
    }
    // Each iteration checks all eight samples, so items per second counts single value checks.
    state.SetItemsProcessed(state.iterations() * std::size(kCplValues));
}
BENCHMARK(BM_BuiltinValues);

void BM_Base64Value(benchmark::State& state) {
    std::string value;
    while (value.size() < static_cast<std::size_t>(state.range(0))) value += "QUJD";
    const auto& document = tiny_document();
    std::vector<pelvane::xml::ValidationError> findings;
    for (auto _ : state) {
        pelvane::xml::xsd::validate_builtin_value(value, BuiltinType::Base64Binary, document, 0,
                                                  findings);
        benchmark::DoNotOptimize(findings.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(value.size()));
}
// Running at 1 KiB and at 1 MiB shows whether the per-byte cost stays flat as the value grows.
BENCHMARK(BM_Base64Value)->Arg(1 << 10)->Arg(1 << 20);

void BM_RangeAndEnumeration(benchmark::State& state) {
    const auto& document = tiny_document();
    std::vector<pelvane::xml::ValidationError> findings;
    // The facets are built once outside the loop. The bound is checked against a decimal value and
    // the enumeration against an integer, so each iteration runs one range comparison and one
    // membership test.
    pelvane::xml::xsd::Facet bound = pelvane::xml::xsd::facet::MaxInclusive{"2147483647"};
    pelvane::xml::xsd::Facet allowed =
        pelvane::xml::xsd::facet::Enumeration{{"2013", "2016", "2020", "2023"}};
    for (auto _ : state) {
        pelvane::xml::xsd::validate_facet("1234567.5", bound, BuiltinType::Decimal, document, 0,
                                          findings);
        pelvane::xml::xsd::validate_facet("2020", allowed, BuiltinType::Integer, document, 0,
                                          findings);
        benchmark::DoNotOptimize(findings.data());
    }
}
BENCHMARK(BM_RangeAndEnumeration);

}  // namespace
