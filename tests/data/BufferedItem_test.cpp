/*
 * Tests how BufferedItem lays out its named Pointer fields over one byte range. Its size is the
 * sum of the present fields; attach hands each present field its slice in the order the fields
 * were added and requires the exact size, while detach clears every field's address. Absent fields
 * take no space, and an absent field keeps storage it was bound to on its own until detach. The
 * tests also check the error texts Pointer throws on misuse, how a record maps its bytes, and how
 * Buffer zeroes on resize and aborts on out-of-range access.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/Buffer.h"
#include "data/BufferedItem.h"
#include "data/Pointer.h"
#include "data/Records.h"

namespace {

using data::Pointer;

// Typed handles to the same fields that are reachable by name, so the tests can read addresses
// without a lookup.
struct DemoFields {
    std::shared_ptr<Pointer<__krv_sigctl>> head;
    std::shared_ptr<Pointer<unsigned char>> payload;
    std::shared_ptr<Pointer<unsigned char[16]>> tail;
};

// 16-byte record, 5-byte run with a dotted name, 16-byte array.
class DemoItem : public data::BufferedItem<DemoFields> {
public:
    DemoItem()
    {
        // Fields are laid out in the order they are added: head takes 16 bytes, payload takes 5
        // one-byte elements (the third argument is the element count), and tail takes 16 bytes, 37
        // in total.
        fields_.head = addField<Pointer<__krv_sigctl>>("head", true);
        fields_.payload = addField<Pointer<unsigned char>>("payload.d", true, 5);
        fields_.tail = addField<Pointer<unsigned char[16]>>("tail", true);
    }
};

// Fails when f returns normally and compares the message exactly; exceptions that are not
// runtime_error are not caught here.
template <typename F>
void expectRuntimeError(F&& f, const std::string& text)
{
    try {
        f();
        ADD_FAILURE() << "no exception, expected: " << text;
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
}

struct LayoutCase {
    const char* name;
    bool headPresent;
    bool payloadPresent;
    uint64_t payloadCount;
    uint64_t size;
    int64_t headAt, payloadAt, tailAt;  // -1: not attached
};

TEST(BufferedItemTest, LayoutFollowsPresenceAndCounts)
{
    // For example, with all fields present head is at 0, payload at 16 and tail at 16 + 5 = 21;
    // without payload, tail moves to 16 and the size is 32; a zero-count payload is still attached
    // at 16, sharing that address with tail; without head, payload is at 0 and tail at 5, giving a
    // size of 21.
    const LayoutCase cases[] = {
        {"all", true, true, 5, 37, 0, 16, 21},
        {"payload absent", true, false, 5, 32, 0, -1, 16},
        {"payload resized to 0", true, true, 0, 32, 0, 16, 16},
        {"head absent", false, true, 5, 21, -1, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = std::make_shared<DemoItem>();
        item->field("head").present = c.headPresent;
        item->field("payload.d").present = c.payloadPresent;
        item->fields().payload->resize(c.payloadCount);
        ASSERT_EQ(item->size(), c.size);

        std::vector<unsigned char> bytes(c.size + 1);
        unsigned char* base = bytes.data();
        EXPECT_TRUE(item->attach(base, c.size));
        EXPECT_EQ(item->data(), base);
        auto at = [&](int64_t off) { return off < 0 ? nullptr : base + off; };
        EXPECT_EQ(item->fields().head->address(), at(c.headAt));
        EXPECT_EQ(item->fields().payload->address(), at(c.payloadAt));
        EXPECT_EQ(item->fields().tail->address(), at(c.tailAt));

        // After detach, the item and its fields all report a null address.
        item->detach();
        EXPECT_EQ(item->address(), nullptr);
        EXPECT_EQ(item->fields().head->address(), nullptr);
        EXPECT_EQ(item->fields().tail->address(), nullptr);
    }
}

// Payload is marked absent but bound to its own 5 bytes; the item's attach leaves that binding
// alone and places tail right after head, at offset 16.
TEST(BufferedItemTest, AbsentFieldBoundOnItsOwnIsKeptByAttachAndClearedByDetach)
{
    auto item = std::make_shared<DemoItem>();
    item->field("payload.d").present = false;
    unsigned char own[5] = {};
    item->fields().payload->attach(own, sizeof own);

    std::vector<unsigned char> bytes(item->size());
    item->attach(bytes.data(), bytes.size());
    EXPECT_EQ(item->fields().payload->address(), own);
    EXPECT_EQ(item->fields().tail->address(), bytes.data() + 16);

    item->detach();
    EXPECT_EQ(item->fields().payload->address(), nullptr);
}

// With every field absent the size is 0, yet attach still accepts a zero-length range and data()
// returns its base.
TEST(BufferedItemTest, AllFieldsAbsentGivesEmptyItem)
{
    auto item = std::make_shared<DemoItem>();
    for (const char* name : {"head", "payload.d", "tail"}) item->field(name).present = false;
    EXPECT_EQ(item->size(), 0u);
    unsigned char byte = 0;
    EXPECT_TRUE(item->attach(&byte, 0));
    EXPECT_EQ(item->data(), &byte);
}

// allocate(false) sizes and zeroes storage without attaching to it, and allocate(true) also
// attaches the fields to it.
TEST(BufferedItemTest, AllocateSizesZeroesAndOptionallyAttaches)
{
    auto item = std::make_shared<DemoItem>();
    EXPECT_TRUE(item->allocate(false));
    EXPECT_FALSE(item->attached());

    EXPECT_TRUE(item->allocate(true));
    ASSERT_TRUE(item->attached());
    // segid is set to 7 so that the next allocate can be seen zeroing the storage.
    item->fields().head->ref().segid.set(7);
    EXPECT_EQ(item->fields().payload->address(), item->data() + 16);

    // Allocating again while bound to its own storage zeroes it and keeps the item bound to it.
    EXPECT_TRUE(item->allocate(false));
    ASSERT_TRUE(item->attached());
    EXPECT_EQ(item->fields().head->ref().segid.get(), 0u);
    EXPECT_EQ(item->fields().tail->address(), item->data() + 21);
}

TEST(BufferedItemTest, FieldLookupIsExact)
{
    auto item = std::make_shared<DemoItem>();
    EXPECT_EQ(item->field("payload.d").item, item->fields().payload);
    EXPECT_EQ(item->field("tail").name, "tail");
}

// ref() on an unattached pointer throws, ref() with a count of 2 throws, and resize while attached
// throws and leaves the count at 2; after detach, resize works and the size becomes 1 × 16 bytes.
TEST(PointerTest, MisuseThrowsExactTexts)
{
    Pointer<__krv_sigctl> single;
    expectRuntimeError([&] { single.ref(); }, "ERROR: nullptr");

    Pointer<unsigned char[16]> pair(2);
    unsigned char bytes[32] = {};
    pair.attach(bytes, sizeof bytes);
    expectRuntimeError([&] { pair.ref(); }, "ERROR: Pointer: cannot reference data when N != 1");
    expectRuntimeError([&] { pair.resize(1); }, "ERROR: cannot resize after attached");
    EXPECT_EQ(pair.count(), 2u);

    pair.detach();
    pair.resize(1);
    EXPECT_EQ(pair.size(), 16u);
}

TEST(PointerTest, RefMapsTheAttachedBytes)
{
    unsigned char bytes[17] = {};
    Pointer<__krv_sigctl> ctl;
    // The record starts at bytes[1], so bytes[0] stays 0; ones fills record offsets 4 to 7, and
    // version is stored little-endian at offsets 8 to 11 as 04 03 02 01, as the expected array
    // below shows.
    ctl.attach(bytes + 1, 16);  // any address: records have alignment 1
    ctl.ref().ones.set(0xFFFFFFFFu);
    ctl.ref().version.set(0x01020304u);
    const unsigned char expect[17] = {0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, expect, sizeof bytes), 0);
}

using BufferedItemDeathTest = ::testing::Test;

TEST_F(BufferedItemDeathTest, BrokenInvariantsAbort)
{
    auto item = std::make_shared<DemoItem>();
    std::vector<unsigned char> bytes(item->size() + 1);
    // attach aborts unless the range is exactly the item's size, whether one byte short or one
    // byte over.
    EXPECT_DEATH(item->attach(bytes.data(), item->size() - 1), "");
    EXPECT_DEATH(item->attach(bytes.data(), item->size() + 1), "");
    // data() aborts on an item that is not attached.
    EXPECT_DEATH(item->data(), "");
    // Field lookup needs the exact name: a prefix of it or the name with a trailing space aborts
    // with "no item field".
    EXPECT_DEATH(item->field("payload"), "no item field");
    EXPECT_DEATH(item->field("payload.d "), "no item field");

    Pointer<unsigned char[16]> leaf;
    // A single 16-byte array accepts only a range of exactly 16 bytes.
    EXPECT_DEATH(leaf.attach(bytes.data(), 15), "");
    EXPECT_DEATH(leaf.attach(bytes.data(), 17), "");
}

TEST(BufferTest, ResizeZeroesOldBytes)
{
    data::Buffer buf(4);
    const unsigned char src[4] = {1, 2, 3, 4};
    buf.write(src, 4, 0);
    buf.resize(6);
    // Growing from 4 to 6 bytes leaves all 6 bytes zero, including the 1, 2, 3 and 4 written
    // before.
    for (size_t i = 0; i < buf.size(); ++i) EXPECT_EQ(buf.data()[i], 0) << i;
    unsigned char dst[1] = {9};
    buf.read(dst, 0, 100);  // capacity 0: nothing happens, even beyond the end
    EXPECT_EQ(dst[0], 9);
}

using BufferDeathTest = ::testing::Test;

TEST_F(BufferDeathTest, OutOfBoundsAccessAborts)
{
    data::Buffer buf(8);
    unsigned char bytes[16] = {};
    EXPECT_DEATH(buf.write(bytes, std::numeric_limits<uint64_t>::max(), 1), "");  // no wrap-around
    // Writing 1 byte at offset 8 into an 8-byte buffer aborts, because it starts at the end.
    EXPECT_DEATH(buf.write(bytes, 1, 8), "");
    EXPECT_DEATH(buf.read(bytes, 16, -1), "");
    EXPECT_DEATH(buf.read(bytes, 4, 2), "");
}

}  // namespace
