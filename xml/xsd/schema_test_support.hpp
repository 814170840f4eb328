// Test helpers: compile a schema text, validate an instance text against its global element
// declaration, and render findings compactly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "xml/parser.hpp"
#include "xml/xsd/builder.hpp"

namespace pelvane::xml::xsd::testing {

inline constexpr std::string_view kXsdOpen =
    R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" )";

// A schema document with the given root attributes and body.
inline std::string schema_text(std::string_view body, std::string_view root_attributes = "") {
    return std::string(kXsdOpen) + std::string(root_attributes) + ">" + std::string(body) +
           "</xs:schema>";
}

inline XsdValidator compile(const std::string& text) {
    auto doc = parse(text);
    EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message());
    auto schema = XsdValidator::from_schema_with_composition_state(*doc);
    EXPECT_TRUE(schema.has_value()) << (schema ? "" : schema.error().message());
    return std::move(*schema);
}

// "message @line:column path" per finding; "(none)" stands for an absent part.
inline std::string render(const ValidationError& e) {
    std::string out = e.message + " @" + (e.line ? std::to_string(*e.line) : "-") + ":" +
                      (e.column ? std::to_string(*e.column) : "-");
    out += " " + e.element_path.value_or("(none)");
    return out;
}

// Validates the instance's root against the global declaration of its name (no namespace
// fallback), returning the rendered findings.
inline std::vector<std::string> validate(const XsdValidator& schema, const std::string& instance) {
    auto doc = parse(instance);
    EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message());
    std::vector<std::string> out;
    if (!doc) return out;
    NodeId root = *doc->document_element();
    const Element& e = *doc->element(root);
    const ElementDecl* decl = schema.find_global_element(e.name.local_name, e.name.namespace_uri);
    EXPECT_NE(decl, nullptr) << e.name.local_name;
    if (!decl) return out;
    std::vector<ValidationError> errors;
    schema.validate_element(*doc, root, *decl, errors);
    for (const ValidationError& error : errors) out.push_back(render(error));
    return out;
}

// Only the messages, for cases where positions add nothing.
inline std::vector<std::string> messages(const XsdValidator& schema, const std::string& instance) {
    std::vector<std::string> out;
    for (std::string m : validate(schema, instance)) out.push_back(m.substr(0, m.rfind(" @")));
    return out;
}

}  // namespace pelvane::xml::xsd::testing
