// The fragment builder over hand-made sets and the carried registers: layout, naming, references,
// events, and the hostile shapes (cycles, deep and doubled chains).
#include "mxf/fragment.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace pelvane::mxf {
namespace {

using B = std::vector<std::uint8_t>;

// Aborts through the empty optional if the text is not a URN that Auid::from_urn accepts, so every
// key below must be well formed.
Auid urn(std::string_view text) {
    return *Auid::from_urn(text);
}

// Every test converts against the carried metadictionary, so running without one stops the process
// at once instead of failing each test separately.
const MetaDictionary& dict() {
    const MetaDictionary* d = metadictionary();
    if (!d) std::abort();
    return *d;
}

constexpr std::string_view kPreface = "urn:smpte:ul:060e2b34.02530101.0d010101.01012f00";
constexpr std::string_view kContentStorage = "urn:smpte:ul:060e2b34.02530101.0d010101.01011800";
constexpr std::string_view kIdentification = "urn:smpte:ul:060e2b34.02530101.0d010101.01013000";
constexpr std::string_view kInstanceUid = "urn:smpte:ul:060e2b34.01010101.01011502.00000000";
constexpr std::string_view kByteOrder = "urn:smpte:ul:060e2b34.01010101.03010201.02000000";
constexpr std::string_view kFormatVersion = "urn:smpte:ul:060e2b34.01010102.03010201.05000000";
constexpr std::string_view kObjectModelVersion = "urn:smpte:ul:060e2b34.01010102.03010201.04000000";
constexpr std::string_view kContentStorageObject =
    "urn:smpte:ul:060e2b34.01010102.06010104.02010000";
constexpr std::string_view kIdentificationList = "urn:smpte:ul:060e2b34.01010102.06010104.06040000";
constexpr std::string_view kPackages = "urn:smpte:ul:060e2b34.01010102.06010104.05010000";
constexpr std::string_view kApplicationName = "urn:smpte:ul:060e2b34.01010102.05200701.03010000";
constexpr std::string_view kGenerationId = "urn:smpte:ul:060e2b34.01010102.05200701.01000000";
constexpr std::string_view kOperationalPattern = "urn:smpte:ul:060e2b34.01010105.01020203.00000000";

// Sets n in byte 7 and 1 in byte 15, so identifiers for different n differ; InstanceUID items and
// strong references both take these 16 bytes.
B id(std::uint8_t n) {
    return B{0x8a, 0, 0, 0, 0, 0, 0, n, 0, 0, 0, 0, 0, 0, 0, 1};
}

// A batch of references: count, element length 16, then the identifiers.
B batch(const std::vector<B>& ids) {
    // The first four bytes hold the count and the next four the element length, 16. Only the
    // count's low byte is written, so callers pass at most 255 identifiers.
    B out{0, 0, 0, static_cast<std::uint8_t>(ids.size()), 0, 0, 0, 16};
    for (const auto& i : ids) out.insert(out.end(), i.begin(), i.end());
    return out;
}

// The sets of a header metadata, indexed by InstanceUID as it is.
struct Sets {
    // Owns every set added. InstanceMap is built from it only when view() is called.
    std::vector<LocalSet> all;
    InstanceMap instances;
    // Returns a copy of the new set, so the caller keeps a usable set even when later emplace_back
    // calls reallocate `all`.
    LocalSet add(std::string_view key, std::vector<std::pair<std::string_view, B>> items) {
        std::vector<LocalItem> coded;
        for (auto& [k, v] : items) coded.push_back(LocalItem{urn(k), v});
        all.emplace_back(urn(key), coded);
        return all.back();
    }
    // Rebuilds `instances` from the current `all` on each call, so tests that add sets after one
    // conversion call view() again for the next.
    HeaderSets view() {
        instances = InstanceMap(all);
        return {all, instances};
    }
};

// Keeps each event in order. Its answer is `fatal`, and the last test shows that answering true
// ends the conversion with a "fatal event" error.
struct Recorder : EventHandler {
    std::vector<Event> events;
    bool fatal = false;
    bool handle(const Event& e) override {
        events.push_back(e);
        return fatal;
    }
};

// Pins the whole text. Each element declares its own prefix, every nested set element repeats the
// reg and ns1 declarations, and an empty batch leaves its open and close tags on separate lines.
TEST(Fragment, WritesSetsPropertiesAndReferencesInTheFixedLayout) {
    Sets sets;
    sets.add(kIdentification, {{kInstanceUid, id(3)},
                               {kApplicationName, {0, 'a', 0, '<', 0, 0x1b}},
                               {kGenerationId, id(9)}});
    // Packages holds an empty batch, so ContentStorage gets a Packages element with no children.
    sets.add(kContentStorage, {{kInstanceUid, id(2)}, {kPackages, batch({})}});
    // The item with the 0f0f0f0f key matches nothing in the dictionary. It is dropped from the
    // text and reported once. The IdentificationList references id(3), which exists, and id(4),
    // which names no set.
    LocalSet preface =
        sets.add(kPreface, {{kInstanceUid, id(1)},
                            {kByteOrder, {0x4d, 0x4d}},
                            {kFormatVersion, {1, 3}},
                            {kObjectModelVersion, {0, 0, 0, 1}},
                            {"urn:smpte:ul:060e2b34.01010101.0f0f0f0f.00000000", {1}},
                            {kContentStorageObject, id(2)},
                            {kIdentificationList, batch({id(3), id(4)})},
                            {kOperationalPattern, {}}});
    Recorder events;
    MxfFragmentOptions options;
    options.event_handler = &events;
    // `sets.view()` runs after every add, so all three sets can be resolved by identifier.
    auto text = build_fragment(dict(), preface, sets.view(), options);
    ASSERT_TRUE(text) << text.error().message();
    // ApplicationName gets reg:escape="true" for its 0x1b character. The unresolved id(4) follows
    // the Identification element as plain identifier text, and the empty OperationalPattern value
    // gives an empty element on one line.
    const std::string expected = R"(<?xml version="1.0" encoding="UTF-8"?>
<ns1:Preface xmlns:reg="http://www.smpte-ra.org/schemas/2001-1b/2013/baseline" xmlns:ns1="http://www.smpte-ra.org/reg/395/2014/13/1/aaf">
  <ns2:InstanceID xmlns:ns2="http://www.smpte-ra.org/reg/335/2012">urn:uuid:8a000000-0000-0001-0000-000000000001</ns2:InstanceID>
  <ns2:ByteOrder xmlns:ns2="http://www.smpte-ra.org/reg/335/2012">BigEndian</ns2:ByteOrder>
  <ns2:FormatVersion xmlns:ns2="http://www.smpte-ra.org/reg/335/2012">1.3</ns2:FormatVersion>
  <ns2:ObjectModelVersion xmlns:ns2="http://www.smpte-ra.org/reg/335/2012">1</ns2:ObjectModelVersion>
  <ns2:ContentStorageObject xmlns:ns2="http://www.smpte-ra.org/reg/335/2012">
    <ns1:ContentStorage xmlns:reg="http://www.smpte-ra.org/schemas/2001-1b/2013/baseline" xmlns:ns1="http://www.smpte-ra.org/reg/395/2014/13/1/aaf">
      <ns2:InstanceID xmlns:ns2="http://www.smpte-ra.org/reg/335/2012">urn:uuid:8a000000-0000-0002-0000-000000000001</ns2:InstanceID>
      <ns2:Packages xmlns:ns2="http://www.smpte-ra.org/reg/335/2012">
      </ns2:Packages>
    </ns1:ContentStorage>
  </ns2:ContentStorageObject>
  <ns2:IdentificationList xmlns:ns2="http://www.smpte-ra.org/reg/335/2012">
    <ns1:Identification xmlns:reg="http://www.smpte-ra.org/schemas/2001-1b/2013/baseline" xmlns:ns1="http://www.smpte-ra.org/reg/395/2014/13/1/aaf">
      <ns2:InstanceID xmlns:ns2="http://www.smpte-ra.org/reg/335/2012">urn:uuid:8a000000-0000-0003-0000-000000000001</ns2:InstanceID>
      <ns2:ApplicationName xmlns:ns2="http://www.smpte-ra.org/reg/335/2012" reg:escape="true">a&lt;$#x1b;</ns2:ApplicationName>
      <ns2:GenerationID xmlns:ns2="http://www.smpte-ra.org/reg/335/2012">urn:uuid:8a000000-0000-0009-0000-000000000001</ns2:GenerationID>
    </ns1:Identification>urn:uuid:00000000-0000-0001-8a00-000000000004</ns2:IdentificationList>
  <ns2:OperationalPattern xmlns:ns2="http://www.smpte-ra.org/reg/335/2012"></ns2:OperationalPattern>
</ns1:Preface>)";
    EXPECT_EQ(*text, expected);
    // Exactly one event: the unknown property. The unresolved id(4) in the batch raises none.
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].code, EventCode::UnknownProperty);
    EXPECT_EQ(events.events[0].message, "property key not found in dictionary");
    EXPECT_EQ(events.events[0].subject, "urn:smpte:ul:060e2b34.01010101.0f0f0f0f.00000000");
}

// Spreads the low 24 bits of n over bytes 5 to 7 and ends in 2, so the 100,000 chain levels all
// get distinct identifiers that differ from those made by id().
B wide_id(std::uint32_t n) {
    return B{0x8b,
             0,
             0,
             0,
             0,
             static_cast<std::uint8_t>(n >> 16),
             static_cast<std::uint8_t>(n >> 8),
             static_cast<std::uint8_t>(n),
             0,
             0,
             0,
             0,
             0,
             0,
             0,
             2};
}

// Preface -> ContentStorage 0 -> Packages of ContentStorage 1 -> ... (each level `width` times).
LocalSet chain(Sets& sets, std::uint32_t levels, std::size_t width) {
    // Level i references level i+1 `width` times. The last level's Packages batch is empty, which
    // ends the chain.
    for (std::uint32_t i = 0; i < levels; ++i) {
        std::vector<B> next;
        if (i + 1 < levels) next.assign(width, wide_id(i + 1));
        sets.add(kContentStorage, {{kInstanceUid, wide_id(i)}, {kPackages, batch(next)}});
    }
    // The Preface sits on top of level 0, so a chain of `levels` sets nests levels + 1 sets in
    // all.
    return sets.add(kPreface, {{kInstanceUid, id(1)}, {kContentStorageObject, wide_id(0)}});
}

TEST(Fragment, HostileReferenceShapesEndInTheirFinding) {
    {
        SCOPED_TRACE("cycle back to the Preface");
        Sets sets;
        // The ContentStorage's Packages points back at id(1), the Preface that is already being
        // written.
        sets.add(kContentStorage, {{kInstanceUid, id(2)}, {kPackages, batch({id(1)})}});
        LocalSet preface =
            sets.add(kPreface, {{kInstanceUid, id(1)}, {kContentStorageObject, id(2)}});
        Recorder events;
        MxfFragmentOptions options;
        options.event_handler = &events;
        auto text = build_fragment(dict(), preface, sets.view(), options);
        ASSERT_TRUE(text) << text.error().message();
        // The circular reference is left out, so Packages closes with nothing between its tags.
        EXPECT_NE(text->find("<ns2:Packages xmlns:ns2=\"http://www.smpte-ra.org/reg/335/2012\">\n"
                             "      </ns2:Packages>"),
                  std::string::npos);
        ASSERT_EQ(events.events.size(), 1u);
        EXPECT_EQ(events.events[0].code, EventCode::CircularReference);
        EXPECT_EQ(events.events[0].message, "circular strong reference detected");
        EXPECT_EQ(
            events.events[0].subject,
            Auid::from_bytes(std::span<const std::uint8_t, 16>(id(1).data(), 16)).to_string());
    }
    {
        // A second item whose key differs from InstanceUID only in byte 7 comes before the real
        // one and holds 15 bytes. The Preface must still be known as id(1) for the cycle to be
        // found.
        SCOPED_TRACE("an InstanceUID item with another version byte comes first");
        Sets sets;
        sets.add(kContentStorage, {{kInstanceUid, id(2)}, {kPackages, batch({id(1)})}});
        LocalSet preface =
            sets.add(kPreface, {{"urn:smpte:ul:060e2b34.01010105.01011502.00000000", B(15, 7)},
                                {kInstanceUid, id(1)},
                                {kContentStorageObject, id(2)}});
        Recorder events;
        MxfFragmentOptions options;
        options.event_handler = &events;
        auto text = build_fragment(dict(), preface, sets.view(), options);
        ASSERT_TRUE(text) << text.error().message();
        ASSERT_EQ(events.events.size(), 1u);
        EXPECT_EQ(events.events[0].code, EventCode::CircularReference);
        // Known by the identifier that references use, the Preface is written once.
        EXPECT_EQ(text->find("<ns1:Preface", text->find("<ns1:Preface") + 1), std::string::npos);
        EXPECT_EQ(
            events.events[0].subject,
            Auid::from_bytes(std::span<const std::uint8_t, 16>(id(1).data(), 16)).to_string());
    }
    {
        SCOPED_TRACE("a chain 100,000 sets deep");
        Sets sets;
        // With width 1 each set is written once, so only the set depth bound, 64 by default, can
        // stop this chain.
        LocalSet preface = chain(sets, 100'000, 1);
        auto text = build_fragment(dict(), preface, sets.view(), {});
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error().message(), "strong references nested deeper than 64 sets");
    }
    {
        // Doubling at each level would need about 2^39 writes of the deepest set. The output bound
        // of 64 MiB or a million elements ends the conversion long before the depth bound does.
        SCOPED_TRACE("forty levels, each referencing the next twice");
        Sets sets;
        LocalSet preface = chain(sets, 40, 2);
        auto text = build_fragment(dict(), preface, sets.view(), {});
        ASSERT_FALSE(text);
        // 67108864 is the default max_bytes, 64 << 20.
        EXPECT_EQ(text.error().message(),
                  "RegXML fragment larger than 67108864 bytes or 1000000 elements");
    }
    {
        SCOPED_TRACE("a chain within the depth limit converts");
        Sets sets;
        // 63 ContentStorage levels under the Preface make 64 nested sets, which shows that a depth
        // equal to max_set_depth is still allowed.
        LocalSet preface = chain(sets, 63, 1);
        EXPECT_TRUE(build_fragment(dict(), preface, sets.view(), {}));
    }
}

// One set table serves every conversion below. Each new root is added first, and view() is then
// called again.
TEST(Fragment, EventsAndTheirFatalAnswer) {
    Sets sets;
    LocalSet unknown_root =
        sets.add("urn:smpte:ul:060e2b34.02530101.0d010101.0101ff00", {{kInstanceUid, id(1)}});
    Recorder events;
    MxfFragmentOptions options;
    options.event_handler = &events;
    // The event is told, and a root that writes nothing is no fragment.
    auto text = build_fragment(dict(), unknown_root, sets.view(), options);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind, FragmentError::Kind::NoRootElement);
    EXPECT_EQ(text.error().message(),
              "no root element: the root set urn:smpte:ul:060e2b34.02530101.0d010101.0101ff00 "
              "names no class in the dictionary");
    // The unknown class is still reported as an event before the NoRootElement error is returned.
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].code, EventCode::UnknownGroup);
    EXPECT_EQ(events.events[0].message, "group key not found in dictionary");
    EXPECT_EQ(events.events[0].subject, "urn:smpte:ul:060e2b34.02530101.0d010101.0101ff00");

    // The register writes byte 5 as 0x7F, and a set key that differs only in byte 7 (the
    // version) is the same class: all three give the same fragment.
    LocalSet registered_form = sets.add("urn:smpte:ul:060e2b34.027f0101.0d010101.01012f00", {});
    // No event handler and no items: the set only has to name the Preface class to give a root
    // element.
    const auto as_registered = build_fragment(dict(), registered_form, sets.view(), {});
    ASSERT_TRUE(as_registered);
    EXPECT_NE(as_registered->find("ns1:Preface"), std::string::npos);
    // Byte 7 is changed to 0x02 with byte 5 as found in a file, and to 0xff with byte 5 as
    // registered. Each must compare equal to the whole registered-form result.
    for (auto key : {"urn:smpte:ul:060e2b34.02530102.0d010101.01012f00",
                     "urn:smpte:ul:060e2b34.027f01ff.0d010101.01012f00"}) {
        LocalSet other_version = sets.add(key, {});
        EXPECT_EQ(build_fragment(dict(), other_version, sets.view(), {}), as_registered) << key;
    }
    // Byte 6 is no version byte.
    LocalSet other_byte = sets.add("urn:smpte:ul:060e2b34.02530201.0d010101.01012f00", {});
    // Changing byte 6 leaves no matching class, so the conversion gives no fragment.
    EXPECT_FALSE(build_fragment(dict(), other_byte, sets.view(), {}));

    // From here the handler answers true, so the first event, the unknown property below, ends the
    // conversion.
    events.fatal = true;
    LocalSet preface =
        sets.add(kPreface, {{"urn:smpte:ul:060e2b34.01010101.0f0f0f0f.00000000", {1}}});
    auto fatal = build_fragment(dict(), preface, sets.view(), options);
    ASSERT_FALSE(fatal);
    EXPECT_EQ(fatal.error().message(), "fatal event: property key not found in dictionary");
}

TEST(Fragment, ValuesByPropertyAndType) {
    struct Case {
        std::string_view item;
        B value;
        std::string_view text;
    };
    // Each value is tried alone on a Preface with no other items. Values whose length or contents
    // don't fit the property's type fall back to spaced lowercase hex, and strong references that
    // name no set are written as their identifier.
    const Case cases[] = {
        {kByteOrder, {0x49, 0x49}, "LittleEndian"},
        {kByteOrder, {0x00, 0x00}, "00 00"},
        {"urn:smpte:ul:060e2b34.01010105.03010201.02000000",
         {0x4d, 0x4d},
         "BigEndian"},  // version byte
        {"urn:smpte:ul:060e2b34.01010102.05200701.08000000",
         {1, 2, 3},
         "01 02 03"},  // LinkedGenerationID
        {kObjectModelVersion, {0, 1}, "00 01"},
        {kIdentificationList,
         {0, 0, 0, 1, 0, 0, 0},
         "00 00 00 01 00 00 00"},  // batch shorter than its header
        {kContentStorageObject, {1, 2}, "01 02"},
        {kContentStorageObject, id(0x42), "urn:uuid:00000000-0000-0001-8a00-000000000042"},
        {kContentStorageObject, B{0x06, 0x0e, 0x2b, 0x34, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
         "urn:smpte:ul:060e2b34.01010101.00000000.00000000"},
        {"urn:smpte:ul:060e2b34.01010102.07020110.02040000",
         {0x07, 0xE8, 0x01, 0x09, 0x0D, 0x05, 0x09, 0x7D},
         "2024-01-09T13:05:09.500Z"},
        {"urn:smpte:ul:060e2b34.01010104.06010104.01080000", id(0x33),
         "urn:uuid:00000000-0000-0001-8a00-000000000033"},  // weak reference to nothing
    };
    // The root has no InstanceUID item, so the first ns2 element is the property under test. Its
    // text runs from the next '>' to the next closing ns2 tag.
    for (const auto& c : cases) {
        Sets sets;
        LocalSet preface = sets.add(kPreface, {{c.item, c.value}});
        auto text = build_fragment(dict(), preface, sets.view(), {});
        ASSERT_TRUE(text);
        auto open = text->find('>', text->find("<ns2:"));
        auto close = text->find("</ns2:", open);
        EXPECT_EQ(text->substr(open + 1, close - open - 1), c.text) << c.item;
    }
    // A batch declaring five references but holding three writes three.
    Sets sets;
    // Only the low byte of the count is changed, so the header declares five while three
    // identifiers follow.
    B five = batch({id(1), id(2), id(3)});
    five[3] = 5;
    LocalSet preface = sets.add(kPreface, {{kIdentificationList, five}});
    auto text = build_fragment(dict(), preface, sets.view(), {});
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("urn:uuid:00000000-0000-0001-8a00-000000000001urn:uuid:00000000-0000-0001-"
                         "8a00-000000000002urn:uuid:00000000-0000-0001-8a00-000000000003</"),
              std::string::npos)
        << *text;
}

// Here the DataDefinition, id(5), is identified by an AUID property. The OperationDefinition's
// property references it weakly by its instance identifier, id(5).
TEST(Fragment, AnAuidIdentifierIsTheTextOfItsWeakReferences) {
    constexpr std::string_view kDictionary = "urn:smpte:ul:060e2b34.02530101.0d010101.01012200";
    constexpr std::string_view kDataDefinition = "urn:smpte:ul:060e2b34.02530101.0d010101.01011b00";
    constexpr std::string_view kOperationDefinition =
        "urn:smpte:ul:060e2b34.02530101.0d010101.01011c00";
    const B sound{0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01,
                  0x01, 0x03, 0x02, 0x02, 0x02, 0x00, 0x00, 0x00};
    Sets sets;
    sets.add(kDataDefinition,
             {{kInstanceUid, id(5)}, {"urn:smpte:ul:060e2b34.01010102.01011503.00000000", sound}});
    sets.add(kOperationDefinition,
             {{kInstanceUid, id(6)}, {"urn:smpte:ul:060e2b34.01010102.05300509.00000000", id(5)}});
    // The Dictionary holds both definitions through strong-reference batches, so both are written
    // under the Preface.
    sets.add(kDictionary, {{kInstanceUid, id(4)},
                           {"urn:smpte:ul:060e2b34.01010102.06010104.05050000", batch({id(5)})},
                           {"urn:smpte:ul:060e2b34.01010102.06010104.05030000", batch({id(6)})}});
    LocalSet preface = sets.add(
        kPreface,
        {{kInstanceUid, id(1)}, {"urn:smpte:ul:060e2b34.01010102.06010104.02020000", id(4)}});
    auto text = build_fragment(dict(), preface, sets.view(), {});
    ASSERT_TRUE(text) << text.error().message();
    // The sixteen `sound` bytes in URN form. They appear both as the DataDefinition's reg:uid
    // attribute and as the weak reference's text, in place of id(5).
    const std::string label = "urn:smpte:ul:060e2b34.04010101.01030202.02000000";
    EXPECT_NE(text->find("reg:uid=\"" + label + "\""), std::string::npos) << *text;
    EXPECT_NE(text->find(">" + label + "</ns2:OperationDataDefinition>"), std::string::npos)
        << *text;
}

TEST(Fragment, IndirectValuesByByteOrderAndType) {
    // Builds an indirect value: one byte-order byte, a 16-byte type label, then the value in that
    // order.
    auto with = [](std::uint8_t order, B type, B inner) {
        B v{order};
        v.insert(v.end(), type.begin(), type.end());
        v.insert(v.end(), inner.begin(), inner.end());
        return v;
    };
    const B utf16_be{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x04, 0x01, 0x01,
                     0x01, 0x10, 0x02, 0x00, 0,    0,    0,    0};
    // The same label as utf16_be with its first four bytes reversed. utf16_aaf below swaps its two
    // 8-byte halves. Both must resolve to the same type.
    const B utf16_fields_reversed{0x34, 0x2b, 0x0e, 0x06, 0x04, 0x01, 0x01, 0x01,
                                  0x01, 0x10, 0x02, 0x00, 0,    0,    0,    0};
    const B utf16_aaf{0x00, 0x02, 0x10, 0x01, 0,    0,    0,    0,
                      0x06, 0x0e, 0x2b, 0x34, 0x01, 0x04, 0x01, 0x01};
    const B int32_be{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x04, 0x01, 0x01,
                     0x01, 0x01, 0x07, 0x00, 0,    0,    0,    0};
    const B int32_aaf{0x00, 0x07, 0x01, 0x01, 0,    0,    0,    0,
                      0x06, 0x0e, 0x2b, 0x34, 0x01, 0x04, 0x01, 0x01};
    // A label the dictionary doesn't know, whose value falls back to hex.
    const B unknown{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x04, 0x01, 0x01,
                    0x0f, 0x0f, 0x0f, 0x0f, 0,    0,    0,    0};
    struct Case {
        B value;
        std::string text;
    };
    // With little-endian order (0x4C), UTF-16 text may end in two zero bytes. An odd length, or
    // the unit 0xDC00 standing alone, gives hex. The last value is too short to hold an order byte
    // and a full label, so all 16 bytes come out as hex.
    const Case cases[] = {
        {with(0x42, utf16_be, {0x00, 0x41}), "A"},
        {with(0x4C, utf16_fields_reversed, {0x41, 0x00}), "A"},
        {with(0x4C, utf16_aaf, {0x41, 0x00, 0x00, 0x00}), "A"},  // as AAF writers store a UL
        {with(0x4C, utf16_aaf, {0x41, 0x00, 0x00}), "41 00 00"},
        {with(0x4C, utf16_aaf, {0x00, 0xDC}), "00 dc"},
        {with(0x42, int32_be, {0xFF, 0xFF, 0xFF, 0xFE}), "-2"},
        {with(0x4C, int32_aaf, {0xFE, 0xFF, 0xFF, 0xFF}), "-2"},
        {with(0x42, unknown, {0x01, 0x02}), "01 02"},
        {B(16, 0x42), hex_bytes(B(16, 0x42))},
    };
    for (const auto& c : cases) {
        Sets sets;
        // Each case is the single IndirectValue item of a set made for this test.
        LocalSet tagged = sets.add("urn:smpte:ul:060e2b34.02530101.0d010101.01013f00",
                                   {{"urn:smpte:ul:060e2b34.01010102.03020102.0a010000", c.value}});
        auto text = build_fragment(dict(), tagged, sets.view(), {});
        ASSERT_TRUE(text);
        auto open = text->find('>', text->find("<ns2:IndirectValue"));
        auto close = text->find("</ns2:IndirectValue>", open);
        EXPECT_EQ(text->substr(open + 1, close - open - 1), c.text) << hex_bytes(c.value);
    }
}

TEST(Fragment, IndirectValuesNestedWithoutEndStopAtTheValueDepthLimit) {
    // Each level: big-endian order byte, the Indirect type label, then the next level.
    const B indirect{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x04, 0x01, 0x01,
                     0x04, 0x10, 0x03, 0x00, 0,    0,    0,    0};
    auto nested = [&](int levels) {
        // The innermost level: big-endian order, an Int32 label laid out like int32_be, then the
        // value 7.
        B v{0x42, 0x06, 0x0e, 0x2b, 0x34, 0x01, 0x04, 0x01, 0x01, 0x01, 0x01,
            0x07, 0x00, 0,    0,    0,    0,    0,    0,    0,    7};
        // Each pass prefixes the order byte and the Indirect label, so the inner value is one
        // level deeper on every pass.
        for (int i = 0; i < levels; ++i) {
            B outer{0x42};
            outer.insert(outer.end(), indirect.begin(), indirect.end());
            outer.insert(outer.end(), v.begin(), v.end());
            v = std::move(outer);
        }
        return v;
    };
    auto convert = [&](int levels) {
        Sets sets;
        LocalSet tagged =
            sets.add("urn:smpte:ul:060e2b34.02530101.0d010101.01013f00",
                     {{"urn:smpte:ul:060e2b34.01010102.03020102.0a010000", nested(levels)}});
        return build_fragment(dict(), tagged, sets.view(), {});
    };
    // Ten levels are well within the value depth bound, so the innermost 7 is the element's text.
    auto shallow = convert(10);
    ASSERT_TRUE(shallow);
    EXPECT_NE(shallow->find(">7</ns2:IndirectValue>"), std::string::npos);
    // 3000 levels pass the 256-level value depth bound, so the conversion fails instead of
    // recursing through every level.
    auto deep = convert(3000);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message(), "RegXML values nested deeper than 256 levels");
}

}  // namespace
}  // namespace pelvane::mxf
