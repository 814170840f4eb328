/* Embeds the schema and register files; each is followed by a NUL so it can also be read as a C string. */
#define EMBED(sym, file)              \
    .global sym##_begin;              \
    .global sym##_end;                \
    .balign 16;                       \
sym##_begin:                          \
    .incbin file;                     \
sym##_end:                            \
    .byte 0

    .section .rodata
EMBED(pelvane_res_cpl_2013_xsd, "cpl-2013.xsd")
EMBED(pelvane_res_cpl_2016_xsd, "cpl-2016.xsd")
EMBED(pelvane_res_elements_xml, "Elements.xml")
EMBED(pelvane_res_groups_xml, "Groups.xml")
EMBED(pelvane_res_types_xml, "Types.xml")

    .section .note.GNU-stack,"",@progbits
