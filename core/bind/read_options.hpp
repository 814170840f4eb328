// How one document is read beside the binding rules, and where the read notes what it passes
// over: text where only elements belong, and members outside the document's namespace.
#pragma once

#include <cstdint>

#include "core/bind/namespaces.hpp"
#include "core/bind/stray_text.hpp"

namespace pelvane::bind {

// Non-blank text right after an item of a list run.
enum class TextAfterItem : std::uint8_t {
    Fails,    // a Structure error that ends the read (the composition reader's rule)
    IsStray,  // stray text like any other: skipped, and noted where stray texts are collected
};

struct ReadOptions {
    TextAfterItem text_after_item = TextAfterItem::Fails;
    StrayTexts* stray_texts = nullptr;  // optional
    // Optional; when given, every element read as a member is checked against the namespace
    // expected of it: the document element's own, unless the member names another.
    ForeignMembers* foreign_members = nullptr;
};

// What every Source of one read shares.
struct ReadContext {
    ReadOptions options;
    // The document element's namespace; a root under an undeclared prefix counts as in none.
    ElementNamespace document_namespace;
};

// Both kinds of notes of one package document.
struct Observations {
    StrayTexts stray_texts;
    ForeignMembers foreign_members;
};

// The reading of a package document other than a composition: text after a list item is stray
// text, and both kinds are noted into `observations` when it is given.
constexpr ReadOptions package_document_options(Observations* observations) {
    ReadOptions options;
    options.text_after_item = TextAfterItem::IsStray;
    if (observations != nullptr) {
        options.stray_texts = &observations->stray_texts;
        options.foreign_members = &observations->foreign_members;
    }
    return options;
}

}  // namespace pelvane::bind
