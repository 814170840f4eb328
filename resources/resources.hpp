// The documents built into the program: the ST 2067-3 CPL schemas and the SMPTE Metadata Registers.
#pragma once

#include <string_view>

namespace pelvane::resources {

std::string_view cpl_2013_xsd();  // ST 2067-3:2013 CPL schema, CRLF line ends as published
std::string_view cpl_2016_xsd();  // ST 2067-3:2016 CPL schema
std::string_view elements_xml();  // SMPTE Elements register
std::string_view groups_xml();    // SMPTE Groups register
std::string_view types_xml();     // SMPTE Types register

}  // namespace pelvane::resources
