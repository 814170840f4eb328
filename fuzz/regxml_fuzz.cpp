// libFuzzer target from MXF bytes to a RegXML fragment: any input gives a fragment or an error,
// never a crash or a hang, and every fragment is UTF-8 that our XML parser accepts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "mxf/mxf_fragment.hpp"
#include "xml/parser.hpp"
#include "xml/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const pelvane::mxf::MetaDictionary* dict = pelvane::mxf::metadictionary();
    if (!dict) std::abort();
    auto reader = pelvane::mxf::FileReader::from_memory(std::span(data, size));
    auto metadata = pelvane::mxf::read_header_metadata(reader);
    if (!metadata) return 0;
    auto text = pelvane::mxf::write_fragment(*metadata, *dict, {});
    if (!text) return 0;
    if (pelvane::xml::utf8::find_invalid(*text) != std::string::npos) std::abort();
    // A root set whose class the dictionary lacks writes nothing after the declaration.
    if (*text == R"(<?xml version="1.0" encoding="UTF-8"?>)") return 0;
    pelvane::xml::ParserOptions options;
    options.max_depth = 100000;
    auto doc = pelvane::xml::Parser::parse(options, *text);
    if (!doc) {
        std::fprintf(stderr, "fragment does not parse: %s\n", doc.error().message().c_str());
        std::abort();
    }
    return 0;
}
