// XML parser throughput against libxml2 on the SMPTE Elements register and a large CPL-like text.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdio>
#include <memory>
#include <string>

#include "resources/resources.hpp"
#include "xml/parser.hpp"

namespace {

// A composition playlist shape repeated to about 20 MB: namespaces, UUIDs, attributes, CR-free
// indentation, a few references and non-ASCII titles.
std::string make_cpl_like(std::size_t target_bytes) {
    // The header opens the root with three namespace declarations, one Id and a title that mixes
    // an entity reference with non-ASCII letters, then opens SegmentList. The loop below appends
    // whole segments, and the closing tags are added last.
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
        "<CompositionPlaylist xmlns=\"http://www.smpte-ra.org/schemas/2067-3/2016\" "
        "xmlns:cc=\"http://www.smpte-ra.org/schemas/2067-2/2016\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
        "  <Id>urn:uuid:8e097bb0-cff7-4969-a692-bad47bfb528f</Id>\n"
        "  <ContentTitle language=\"fr\">Très longue histoire &amp; suite</ContentTitle>\n"
        "  <SegmentList>\n";
    unsigned n = 0;
    // The size is checked only before each segment, so the result passes target_bytes by up to one
    // segment plus the closing tags.
    while (s.size() < target_bytes) {
        char id[40];
        // The first field is n in eight hex digits and the last is n*7919 in twelve. This gives
        // each segment a distinct 36-character id, which fits id[40] with its terminator. For
        // example, n = 1 gives "00000001-1f2e-4d3c-8b7a-000000001eef".
        std::snprintf(id, sizeof id, "%08x-1f2e-4d3c-8b7a-%012x", n, n * 7919u);
        s += "    <Segment>\n      <Id>urn:uuid:";
        s += id;
        s += "</Id>\n      <SequenceList>\n        <cc:MainImageSequence>\n"
             "          <Id>urn:uuid:";
        s += id;
        s += "</Id>\n          <TrackId>urn:uuid:";
        s += id;
        s += "</TrackId>\n          <ResourceList>\n"
             "            <Resource xsi:type=\"TrackFileResourceType\">\n"
             "              <Id>urn:uuid:";
        s += id;
        s += "</Id>\n              <Annotation>Reel ";
        s += std::to_string(n);
        // Each segment carries a numeric character reference and two-byte UTF-8 letters, so the
        // parsers decode these on every repeat and not only in the header.
        s += " &#x2014; caméra 1</Annotation>\n"
             "              <EditRate>24000 1001</EditRate>\n"
             "              <IntrinsicDuration>1440</IntrinsicDuration>\n"
             "              <EntryPoint>0</EntryPoint>\n"
             "              <SourceDuration>1440</SourceDuration>\n"
             "              <SourceEncoding>urn:uuid:";
        s += id;
        s += "</SourceEncoding>\n              <TrackFileId>urn:uuid:";
        s += id;
        s += "</TrackFileId>\n            </Resource>\n          </ResourceList>\n"
             "        </cc:MainImageSequence>\n      </SequenceList>\n    </Segment>\n";
        ++n;
    }
    s += "  </SegmentList>\n</CompositionPlaylist>\n";
    return s;
}

// Both statics are built on the first call, whichever input is asked for. The 20 MiB text (20u <<
// 20 = 20,971,520 bytes) is generated once and is then shared by every run of both parsers.
const std::shared_ptr<const std::string>& input(int which) {
    static const auto elements =
        std::make_shared<const std::string>(pelvane::resources::elements_xml());
    static const auto cpl = std::make_shared<const std::string>(make_cpl_like(20u << 20));
    // 0 selects the Elements register; any other value selects the generated document.
    return which == 0 ? elements : cpl;
}

void BM_XmlParse(benchmark::State& state) {
    const auto& text = input(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Each iteration parses from scratch with default options, so the result's teardown at the
        // end of the iteration is timed too. A failed parse marks the run with the parser's own
        // error text.
        auto doc = pelvane::xml::Parser::parse(pelvane::xml::ParserOptions{}, text);
        if (!doc) state.SkipWithError(doc.error().debug_string().c_str());
        benchmark::DoNotOptimize(doc);
    }
    // The byte count is iterations times input size, so both parsers report throughput in bytes
    // per second on the same inputs.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

void BM_Libxml2Parse(benchmark::State& state) {
    const auto& text = input(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // libxml2 gets the same bytes. XML_PARSE_NONET forbids network fetches, and XML_PARSE_HUGE
        // lifts libxml2's built-in size limits.
        xmlDocPtr doc = xmlReadMemory(text->data(), static_cast<int>(text->size()), "bench.xml",
                                      nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
        if (!doc) state.SkipWithError("libxml2 failed");
        benchmark::DoNotOptimize(doc);
        // The document is freed inside the loop, which matches the other benchmark, where each
        // parse result is destroyed within its iteration.
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

}  // namespace

// Argument 0: the Elements register; 1: the generated CPL-like document.
BENCHMARK(BM_XmlParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxml2Parse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
