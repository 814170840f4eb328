// Schema validation of a generated CPL-like document against the ST 2067-3:2016 schema, ours
// against libxml2's, instance parse included on both sides (the schema is compiled once).
// libxml2 gets permissive stand-in schemas for the DCML and XML-Signature namespaces, whose
// types we leave unchecked.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "resources/resources.hpp"
#include "xml/parser.hpp"
#include "xml/xsd/builder.hpp"

namespace {

// Segments with a validated marker sequence (track-file and marker resources through xsi:type)
// and a lax image sequence of another namespace, repeated to about the size asked for.
std::string make_cpl(std::size_t target_bytes) {
    // The header holds the playlist's leading elements up to SegmentList, with dates, timecode and
    // edit rate in valid lexical forms, so that the generated document is valid from the start.
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<CompositionPlaylist xmlns=\"http://www.smpte-ra.org/schemas/2067-3/2016\" "
        "xmlns:cc=\"http://www.smpte-ra.org/schemas/2067-2/2016\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
        "  <Id>urn:uuid:8e097bb0-cff7-4969-a692-bad47bfb528f</Id>\n"
        "  <Annotation>Très longue histoire &amp; suite</Annotation>\n"
        "  <IssueDate>2024-05-01T10:00:00Z</IssueDate>\n"
        "  <Issuer>Bench</Issuer>\n"
        "  <ContentTitle>Très longue histoire</ContentTitle>\n"
        "  <ContentKind>feature</ContentKind>\n"
        "  <CompositionTimecode>\n    <TimecodeDropFrame>false</TimecodeDropFrame>\n"
        "    <TimecodeRate>24</TimecodeRate>\n"
        "    <TimecodeStartAddress>01:00:00:00</TimecodeStartAddress>\n"
        "  </CompositionTimecode>\n"
        "  <EditRate>24000 1001</EditRate>\n"
        "  <TotalRunningTime>01:30:00</TotalRunningTime>\n"
        "  <SegmentList>\n";
    // The tail is kept apart so the loop can count it. Segments are added while the text plus the
    // tail is still shorter than the target, so the result reaches the target and passes it by
    // less than one segment.
    const std::string tail = "  </SegmentList>\n</CompositionPlaylist>\n";
    // Reserving ahead lets the repeated appends grow the string without repeated reallocation.
    s.reserve(target_bytes + 4096);
    unsigned n = 0;
    while (s.size() + tail.size() < target_bytes) {
        char id[40];
        // This uses the same id scheme as the parser benchmark: the first field is n, so every
        // segment's ids are distinct.
        std::snprintf(id, sizeof id, "%08x-1f2e-4d3c-8b7a-%012x", n, n * 7919u);
        // Both lambdas capture s and id by reference: text appends a chunk, and uuid appends
        // "urn:uuid:" followed by the current id.
        auto text = [&](std::string_view chunk) { s.append(chunk); };
        auto uuid = [&] {
            s.append("urn:uuid:");
            s.append(id);
        };
        text("    <Segment>\n      <Id>");
        uuid();
        text("</Id>\n      <SequenceList>\n        <MarkerSequence>\n          <Id>");
        uuid();
        text("</Id>\n          <TrackId>");
        uuid();
        text(
            "</TrackId>\n          <ResourceList>\n"
            "            <Resource xsi:type=\"MarkerResourceType\">\n              <Id>");
        uuid();
        text(
            "</Id>\n              <EditRate>24000 1001</EditRate>\n"
            "              <IntrinsicDuration>1440</IntrinsicDuration>\n"
            "              <Marker>\n                <Label>FFOC</Label>\n"
            "                <Offset>0</Offset>\n              </Marker>\n"
            "              <Marker>\n                <Label scope=\"urn:x\">LFOC</Label>\n"
            "                <Offset>1439</Offset>\n              </Marker>\n"
            "            </Resource>\n"
            "            <Resource xsi:type=\"TrackFileResourceType\">\n              <Id>");
        uuid();
        text("</Id>\n              <Annotation>Reel ");
        text(std::to_string(n));
        text(
            " &#x2014; caméra 1</Annotation>\n"
            "              <IntrinsicDuration>1440</IntrinsicDuration>\n"
            "              <EntryPoint>0</EntryPoint>\n"
            "              <SourceDuration>1440</SourceDuration>\n"
            "              <RepeatCount>1</RepeatCount>\n              <SourceEncoding>");
        uuid();
        text("</SourceEncoding>\n              <TrackFileId>");
        uuid();
        // The Hash value is base64, which makes the validator run a base64Binary check once per
        // segment.
        text(
            "</TrackFileId>\n              <Hash>c2hhMSBkaWdlc3QgaGVyZQ==</Hash>\n"
            "            </Resource>\n          </ResourceList>\n        </MarkerSequence>\n"
            "        <cc:MainImageSequence>\n          <Id>");
        // This image sequence holds only an Id in the cc namespace.
        uuid();
        text("</Id>\n        </cc:MainImageSequence>\n      </SequenceList>\n    </Segment>\n");
        ++n;
    }
    s += tail;
    return s;
}

// Both sizes are generated on the first call. 1 selects the 1 MiB text and any other value the 20
// MiB one.
const std::string& input(std::int64_t megabytes) {
    static const std::string one = make_cpl(1u << 20);
    static const std::string twenty = make_cpl(20u << 20);
    return megabytes == 1 ? one : twenty;
}

const pelvane::xml::xsd::XsdValidator& our_schema() {
    // The schema is compiled once, on first use. Both results are dereferenced without a check, so
    // the bundled schema must parse and build.
    static const auto schema = [] {
        auto doc = pelvane::xml::parse(pelvane::resources::cpl_2016_xsd());
        return std::move(
            *pelvane::xml::xsd::XsdValidator::from_schema_with_composition_state(*doc));
    }();
    return schema;
}

void BM_XsdValidateCpl(benchmark::State& state) {
    const std::string& text = input(state.range(0));
    const auto& schema = our_schema();
    // The root declaration is looked up once, outside the timed loop, in the 2016 CPL namespace.
    const auto* decl = schema.find_global_element(
        "CompositionPlaylist", std::string_view("http://www.smpte-ra.org/schemas/2067-3/2016"));
    std::size_t findings = 0;
    for (auto _ : state) {
        // The parse is inside the loop so the time matches the libxml2 benchmark, which also
        // parses on every iteration.
        auto doc = pelvane::xml::parse(text);
        std::vector<pelvane::xml::ValidationError> errors;
        schema.validate_element(*doc, *doc->document_element(), *decl, errors);
        findings = errors.size();
        benchmark::DoNotOptimize(errors);
    }
    // Only the last iteration's count is checked. A nonzero count means the generator and the
    // validator disagree, and the run is marked as an error instead of being reported as a normal
    // result.
    if (findings != 0) state.SkipWithError("the generated document should be valid");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The validation walk alone, on a document parsed once: what the schema layer adds to a parse.
void BM_XsdValidateParsedCpl(benchmark::State& state) {
    const std::string& text = input(state.range(0));
    const auto& schema = our_schema();
    const auto* decl = schema.find_global_element(
        "CompositionPlaylist", std::string_view("http://www.smpte-ra.org/schemas/2067-3/2016"));
    // This run parses once, outside the loop, so each iteration times only the validation walk.
    auto doc = pelvane::xml::parse(text);
    for (auto _ : state) {
        std::vector<pelvane::xml::ValidationError> errors;
        schema.validate_element(*doc, *doc->document_element(), *decl, errors);
        benchmark::DoNotOptimize(errors);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The three DCML types are declared as plain strings, or a string that takes any attribute.
// libxml2 can then resolve the CPL's references to them while leaving their values unchecked.
constexpr const char* kDcmlStandIn = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"
  targetNamespace="http://www.smpte-ra.org/schemas/433/2008/dcmlTypes/">
  <xs:simpleType name="UUIDType"><xs:restriction base="xs:string"/></xs:simpleType>
  <xs:simpleType name="RationalType"><xs:restriction base="xs:string"/></xs:simpleType>
  <xs:complexType name="UserTextType"><xs:simpleContent><xs:extension base="xs:string">
    <xs:anyAttribute processContents="skip"/></xs:extension></xs:simpleContent></xs:complexType>
</xs:schema>)";

// Both signature types take any content and any attribute without processing them, and Signature
// is declared with no type. libxml2 therefore resolves these names but checks nothing under them.
constexpr const char* kDsigStandIn = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"
  targetNamespace="http://www.w3.org/2000/09/xmldsig#">
  <xs:complexType name="KeyInfoType" mixed="true"><xs:sequence>
    <xs:any processContents="skip" minOccurs="0" maxOccurs="unbounded"/></xs:sequence>
    <xs:anyAttribute processContents="skip"/></xs:complexType>
  <xs:complexType name="DigestMethodType" mixed="true"><xs:sequence>
    <xs:any processContents="skip" minOccurs="0" maxOccurs="unbounded"/></xs:sequence>
    <xs:anyAttribute processContents="skip"/></xs:complexType>
  <xs:element name="Signature"/>
</xs:schema>)";

// The 2016 schema with locations for its two imports, and the stand-ins, in a temporary folder.
xmlSchemaPtr libxml2_schema() {
    static xmlSchemaPtr schema = [] {
        std::filesystem::path dir = std::filesystem::temp_directory_path() / "pelvane-bench-xsd";
        std::filesystem::create_directories(dir);
        std::string main(pelvane::resources::cpl_2016_xsd());
        auto locate = [&](std::string_view ns, std::string_view file) {
            std::string from = "<xs:import namespace=\"" + std::string(ns) + "\"/>";
            std::string to = "<xs:import namespace=\"" + std::string(ns) + "\" schemaLocation=\"" +
                             std::string(file) + "\"/>";
            main.replace(main.find(from), from.size(), to);
        };
        locate("http://www.smpte-ra.org/schemas/433/2008/dcmlTypes/", "dcml.xsd");
        locate("http://www.w3.org/2000/09/xmldsig#", "ds.xsd");
        // The three files are written before parsing because libxml2 reads the main schema and its
        // imports from disk.
        std::ofstream(dir / "cpl.xsd", std::ios::binary) << main;
        std::ofstream(dir / "dcml.xsd", std::ios::binary) << kDcmlStandIn;
        std::ofstream(dir / "ds.xsd", std::ios::binary) << kDsigStandIn;
        xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewParserCtxt((dir / "cpl.xsd").c_str());
        // parsed is null if libxml2 cannot compile the schema; the benchmark checks for that.
        xmlSchemaPtr parsed = xmlSchemaParse(ctxt);
        xmlSchemaFreeParserCtxt(ctxt);
        // The folder is removed once the schema is compiled, and the compiled schema stays in the
        // static for the rest of the process.
        std::filesystem::remove_all(dir);
        return parsed;
    }();
    return schema;
}

void BM_Libxml2XsdValidateCpl(benchmark::State& state) {
    const std::string& text = input(state.range(0));
    xmlSchemaPtr schema = libxml2_schema();
    if (!schema) {
        state.SkipWithError("libxml2 could not compile the schema");
        return;
    }
    int result = 0;
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "cpl.xml",
                                      nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
        // A new validation context is made each iteration, so its setup is part of the timed cost,
        // as the parse is.
        xmlSchemaValidCtxtPtr ctxt = xmlSchemaNewValidCtxt(schema);
        // This returns 0 for a valid document, so any other value from the last iteration marks
        // the run below.
        result = xmlSchemaValidateDoc(ctxt, doc);
        xmlSchemaFreeValidCtxt(ctxt);
        xmlFreeDoc(doc);
    }
    if (result != 0) state.SkipWithError("libxml2 found the generated document invalid");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

// Argument: the document size in MiB.
BENCHMARK(BM_XsdValidateCpl)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxml2XsdValidateCpl)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XsdValidateParsedCpl)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);
