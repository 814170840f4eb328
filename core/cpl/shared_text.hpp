// SharedText: one immutable document text shared by every stage that reads it (the parsed tree,
// the model, later checks), read like a std::string and never copied when passed along.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include "core/cpl/value_types.hpp"

namespace pelvane::cpl {

class SharedText {
  public:
    SharedText() : text_(empty()) {}
    // Takes the text over; a copy is made only when an lvalue is passed.
    SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
    explicit SharedText(std::shared_ptr<const std::string> text)
        : text_(text ? std::move(text) : empty()) {}

    const std::string& str() const { return *text_; }
    operator const std::string&() const { return *text_; }
    operator std::string_view() const { return *text_; }
    const char* data() const { return text_->data(); }
    std::size_t size() const { return text_->size(); }
    bool empty_text() const { return text_->empty(); }
    // The buffer itself, for a parse that keeps it alive instead of copying it.
    const std::shared_ptr<const std::string>& shared() const { return text_; }

    friend bool operator==(const SharedText& a, const SharedText& b) {
        return a.text_ == b.text_ || *a.text_ == *b.text_;
    }
    friend bool operator==(const SharedText& a, std::string_view b) { return *a.text_ == b; }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& text) {
        return out << *text.text_;
    }

  private:
    static const std::shared_ptr<const std::string>& empty() {
        static const auto none = std::make_shared<const std::string>();
        return none;
    }
    std::shared_ptr<const std::string> text_;
};

}  // namespace pelvane::cpl
