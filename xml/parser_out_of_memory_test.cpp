// Running out of memory while parsing leaves the parser as std::bad_alloc, at whichever of its
// allocations it happens, and is never turned into a parse error; the parser's own limits stay
// parse errors.
#include <gtest/gtest.h>

#include <string>

#include "xml/parser.hpp"
#include "xml/testing/allocation_failure.hpp"

namespace pelvane::xml {
namespace {

struct Input {
    const char* name;
    std::string text;
    bool namespace_processing;
};

std::string many_elements() {
    std::string s = "<list>";
    for (int i = 0; i < 2000; ++i) s += "<item n=\"" + std::to_string(i) + "\">x &amp; y</item>";
    return s + "</list>";
}

const Input kInputs[] = {
    {"elements and attributes", many_elements(), false},
    {"namespaces", R"(<r xmlns="urn:a" xmlns:b="urn:b"><b:c b:d="1">t</b:c><e/></r>)", true},
    {"internal subset and entities",
     R"(<!DOCTYPE r [<!ENTITY e "<x a='&#65;'>text</x>"><!ATTLIST r d CDATA "v">]><r>&e;&e;</r>)",
     false},
    {"comments, instructions and sections",
     "<?xml version=\"1.0\"?><!-- c --><r><?p i?>"
     "<![CDATA[<raw>]]>&#x263A;</r>",
     false},
};

// Every node's kind, name or text, and attributes, in document order.
std::string shape(const Document& doc) {
    std::string out;
    for (NodeId id = 0; id < doc.size(); ++id) {
        out += std::to_string(static_cast<int>(doc.kind(id))) + ":";
        if (const Element* e = doc.element(id)) {
            out += std::string(e->name.local_name) + "{" +
                   std::string(e->name.namespace_uri.value_or("")) + "}";
            for (const Attribute& a : e->attributes)
                out += " " + std::string(a.name.local_name) + "=" + std::string(a.value);
        } else {
            out += doc.text(id);
        }
        out += "\n";
    }
    return out;
}

// Each allocation the parse makes is made to fail in turn: the parse either ends with
// std::bad_alloc or gets by with less and gives the same tree, never a parse error; and a parse
// that then has its memory again gives the same tree as before.
TEST(ParserOutOfMemory, EveryAllocationFailurePropagates) {
    for (const Input& input : kInputs) {
        ParserOptions options;
        options.namespace_processing = input.namespace_processing;
        const auto reference = Parser::parse(options, input.text);
        ASSERT_TRUE(reference) << input.name;
        const std::string expected = shape(*reference);

        std::size_t failures = 0;
        for (std::size_t succeeding = 0;; ++succeeding) {
            bool reached = true;
            try {
                testing::AllocationFailure fail(succeeding);
                auto doc = Parser::parse(options, input.text);
                reached = !testing::allocations_before_failure;
                if (!doc) {
                    ADD_FAILURE() << input.name << ": allocation " << succeeding
                                  << " failed as a parse error: " << doc.error().debug_string();
                    break;
                }
                EXPECT_EQ(shape(*doc), expected) << input.name << " without " << succeeding;
            } catch (const std::bad_alloc&) {
                ++failures;
            }
            if (!reached) break;  // the parse made fewer allocations than that
            const auto again = Parser::parse(options, input.text);
            ASSERT_TRUE(again) << input.name;
            EXPECT_EQ(shape(*again), expected) << input.name << " after " << succeeding;
        }
        EXPECT_GT(failures, 0u) << input.name;
    }
}

// The parser's limits are properties of the document, not of the memory left: parse errors.
TEST(ParserOutOfMemory, LimitsStayParseErrors) {
    std::string deep;
    for (int i = 0; i < 129; ++i) deep += "<a>";
    const auto doc = Parser::parse({}, deep);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().message(), "Element nesting exceeds maximum depth of 128");
}

}  // namespace
}  // namespace pelvane::xml
