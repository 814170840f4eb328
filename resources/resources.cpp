// Views over the blobs that embedded.S links into the read-only data section.
#include "resources/resources.hpp"

// Each use declares the begin and end symbols the assembly file places around one blob, and
// defines an accessor returning the bytes between them; the NUL past the end symbol is not
// counted.
#define PELVANE_RESOURCE(sym, fn)                                        \
    extern "C" const char sym##_begin[];                                 \
    extern "C" const char sym##_end[];                                   \
    std::string_view pelvane::resources::fn() {                          \
        return {sym##_begin, static_cast<std::size_t>(sym##_end - sym##_begin)}; \
    }

PELVANE_RESOURCE(pelvane_res_cpl_2013_xsd, cpl_2013_xsd)
PELVANE_RESOURCE(pelvane_res_cpl_2016_xsd, cpl_2016_xsd)
PELVANE_RESOURCE(pelvane_res_elements_xml, elements_xml)
PELVANE_RESOURCE(pelvane_res_groups_xml, groups_xml)
PELVANE_RESOURCE(pelvane_res_types_xml, types_xml)
