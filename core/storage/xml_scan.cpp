// Scanner of small service answers: tags, entity and character references, CDATA, comments.
#include "core/storage/xml_scan.hpp"

#include <optional>

namespace pelvane::storage {

namespace {

void append_utf8(std::string& out, unsigned long cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::expected<void, std::string> decode_text(std::string_view raw, std::string& out) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            out += raw[i];
            continue;
        }
        const auto semi = raw.find(';', i);
        if (semi == std::string_view::npos) return std::unexpected("unterminated reference");
        const std::string_view name = raw.substr(i + 1, semi - i - 1);
        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const std::string digits(name.substr(hex ? 2 : 1));
            if (digits.empty() || digits.size() > 8) return std::unexpected("bad reference");
            std::size_t used = 0;
            unsigned long cp = 0;
            try {
                cp = std::stoul(digits, &used, hex ? 16 : 10);
            } catch (...) {
                return std::unexpected("bad reference");
            }
            if (used != digits.size() || cp == 0 || cp > 0x10FFFF ||
                (cp >= 0xD800 && cp <= 0xDFFF)) {
                return std::unexpected("bad reference");
            }
            append_utf8(out, cp);
        } else {
            return std::unexpected("unknown entity");
        }
        i = semi;
    }
    return {};
}

std::string_view local_name(std::string_view qname) {
    const auto colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

}  // namespace

std::expected<std::vector<XmlEvent>, std::string> scan_xml(std::string_view xml) {
    std::vector<XmlEvent> events;
    std::vector<std::string> stack;
    std::string text;
    bool leaf_candidate = false;  // no child element since the last start tag
    bool seen_root = false;
    std::size_t i = 0;
    const auto path = [&stack] {
        std::string p;
        for (const auto& name : stack) p += (p.empty() ? "" : "/") + name;
        return p;
    };
    while (i < xml.size()) {
        if (xml[i] != '<') {
            const auto next = xml.find('<', i);
            const auto raw = xml.substr(i, next == std::string_view::npos ? xml.npos : next - i);
            if (!stack.empty()) {
                if (auto ok = decode_text(raw, text); !ok) return std::unexpected(ok.error());
            } else if (raw.find_first_not_of(" \t\r\n") != std::string_view::npos) {
                return std::unexpected("text outside the root element");
            }
            if (next == std::string_view::npos) break;
            i = next;
            continue;
        }
        if (xml.substr(i, 4) == "<!--") {
            const auto end = xml.find("-->", i + 4);
            if (end == std::string_view::npos) return std::unexpected("unterminated comment");
            i = end + 3;
        } else if (xml.substr(i, 9) == "<![CDATA[") {
            const auto end = xml.find("]]>", i + 9);
            if (end == std::string_view::npos) return std::unexpected("unterminated CDATA");
            text.append(xml.substr(i + 9, end - i - 9));
            i = end + 3;
        } else if (xml.substr(i, 2) == "<?" || xml.substr(i, 2) == "<!") {
            const auto end = xml.find('>', i);
            if (end == std::string_view::npos) return std::unexpected("unterminated markup");
            i = end + 1;
        } else if (xml.substr(i, 2) == "</") {
            const auto end = xml.find('>', i);
            if (end == std::string_view::npos) return std::unexpected("unterminated end tag");
            std::string_view name = xml.substr(i + 2, end - i - 2);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t' ||
                                     name.back() == '\r' || name.back() == '\n')) {
                name.remove_suffix(1);
            }
            if (stack.empty() || stack.back() != local_name(name)) {
                return std::unexpected("mismatched end tag");
            }
            if (leaf_candidate) events.push_back({XmlEvent::Kind::Leaf, path(), text});
            stack.pop_back();
            text.clear();
            leaf_candidate = false;
            i = end + 1;
        } else {
            // A start tag; attribute values may hold ">", so skip quoted runs.
            std::size_t j = i + 1;
            char quote = 0;
            while (j < xml.size() && (quote != 0 || xml[j] != '>')) {
                if (quote == 0 && (xml[j] == '"' || xml[j] == '\''))
                    quote = xml[j];
                else if (quote != 0 && xml[j] == quote)
                    quote = 0;
                ++j;
            }
            if (j >= xml.size()) return std::unexpected("unterminated start tag");
            const bool empty = xml[j - 1] == '/';
            std::string_view inner = xml.substr(i + 1, j - i - 1 - (empty ? 1 : 0));
            const std::string_view qname = inner.substr(0, inner.find_first_of(" \t\r\n"));
            if (qname.empty()) return std::unexpected("empty tag name");
            if (stack.empty() && seen_root) return std::unexpected("second root element");
            seen_root = true;
            stack.emplace_back(local_name(qname));
            events.push_back({XmlEvent::Kind::Start, path(), {}});
            text.clear();
            leaf_candidate = true;
            if (empty) {
                events.push_back({XmlEvent::Kind::Leaf, path(), {}});
                stack.pop_back();
                leaf_candidate = false;
            }
            i = j + 1;
        }
    }
    if (!stack.empty() || !seen_root) return std::unexpected("incomplete document");
    return events;
}

std::optional<std::string> first_leaf(const std::vector<XmlEvent>& events,
                                      std::string_view suffix) {
    for (const auto& event : events) {
        if (event.kind != XmlEvent::Kind::Leaf) continue;
        const std::string_view p = event.path;
        if (p == suffix || (p.size() > suffix.size() && p.ends_with(suffix) &&
                            p[p.size() - suffix.size() - 1] == '/')) {
            return event.text;
        }
    }
    return std::nullopt;
}

}  // namespace pelvane::storage
