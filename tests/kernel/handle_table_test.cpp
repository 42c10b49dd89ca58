// The handle table: lookups by kind, stale handles, counts, and the values it never hands out.
#include "kernel/handle_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace win16 {
namespace {

// Exercises the process-wide handle table with small objects stored under the Brush kind.
// add_handle takes over the object and returns a 16-bit value, lookup finds the object again, and
// remove_handle takes it out of the table; with the result dropped, the object is destroyed, which
// the optional counter records. The table outlives each test, so tests remove what they add and
// compare counts with a starting value.
struct Thing : HandleObject {
    explicit Thing(int v, int* destroyed = nullptr) : value(v), destroyed(destroyed) {}
    ~Thing() override {
        if (destroyed) ++*destroyed;
    }
    int value;
    int* destroyed;
};

using HTHING = Handle<HandleKind::Brush>;

TEST(HandleTable, LooksUpByKindAndRejectsOtherKinds) {
    HTHING h = add_handle<Thing, HandleKind::Brush>(std::make_unique<Thing>(7));
    ASSERT_TRUE(h);
    ASSERT_NE(lookup<Thing>(h), nullptr);
    EXPECT_EQ(lookup<Thing>(h)->value, 7);
    // The value is live, but asking for it under another kind gives null just as an unknown value
    // does.
    EXPECT_EQ(HandleTable::instance().get(h.value, HandleKind::Pen), nullptr);
    EXPECT_EQ(HandleTable::instance().kind_of(h.value), HandleKind::Brush);
    EXPECT_EQ(lookup<Thing>(HTHING()), nullptr);
    remove_handle<Thing>(h);
}

TEST(HandleTable, RemovedHandleIsStaleAndNotReusedAtOnce) {
    int destroyed = 0;
    HTHING first = add_handle<Thing, HandleKind::Brush>(std::make_unique<Thing>(1, &destroyed));
    remove_handle<Thing>(first);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(lookup<Thing>(first), nullptr);
    // Removing a stale handle is harmless and reports null.
    EXPECT_EQ(remove_handle<Thing>(first), nullptr);

    HTHING second = add_handle<Thing, HandleKind::Brush>(std::make_unique<Thing>(2));
    // If the value were reused at once, the old copy in first would name the new object.
    EXPECT_NE(second.value, first.value);
    EXPECT_EQ(lookup<Thing>(first), nullptr);
    remove_handle<Thing>(second);
}

TEST(HandleTable, CountsLiveHandlesPerKind) {
    size_t before = HandleTable::instance().count(HandleKind::Brush);
    HTHING a = add_handle<Thing, HandleKind::Brush>(std::make_unique<Thing>(1));
    HTHING b = add_handle<Thing, HandleKind::Brush>(std::make_unique<Thing>(2));
    EXPECT_EQ(HandleTable::instance().count(HandleKind::Brush), before + 2);
    remove_handle<Thing>(a);
    remove_handle<Thing>(b);
    EXPECT_EQ(HandleTable::instance().count(HandleKind::Brush), before);
}

TEST(HandleTable, ValuesNotHandedOutAreFreeAndHeldOnesSurviveTheTablesGrowth) {
    HandleTable& table = HandleTable::instance();
    HTHING held = add_handle<Thing, HandleKind::Brush>(std::make_unique<Thing>(42));
    // Every value above the one just handed out (up to the window manager's markers) is free.
    for (uint32_t v = uint32_t(held.value) + 1; v <= 0xFFFF; ++v) {
        ASSERT_EQ(table.kind_of(uint16_t(v)), HandleKind::Free) << v;
        ASSERT_EQ(table.get(uint16_t(v), HandleKind::Brush), nullptr) << v;
        ASSERT_EQ(table.remove(uint16_t(v), HandleKind::Brush), nullptr) << v;
    }
    // Thousands more handles, and the first still names its object.
    std::vector<HTHING> more;
    for (int i = 0; i < 5000; ++i) more.push_back(add_handle<Thing, HandleKind::Brush>(std::make_unique<Thing>(i)));
    // The object is looked up again by its handle after the growth; no pointer from before is
    // relied on.
    ASSERT_NE(lookup<Thing>(held), nullptr);
    EXPECT_EQ(lookup<Thing>(held)->value, 42);
    EXPECT_EQ(lookup<Thing>(more.back())->value, 4999);
    for (HTHING h : more) remove_handle<Thing>(h);
    remove_handle<Thing>(held);
}

TEST(HandleTable, ValuesAvoidColourIndicesAndTheWindowManagersMarkers) {
    // Go once round the whole range, so the wrap-around is taken too.
    bool wrapped = false;
    uint16_t last = 0;
    // 70000 rounds exceed the 65536 values of 16 bits, so the values must wrap wherever they
    // start. Each handle is removed before the next is added, so the table does not fill up.
    for (uint32_t i = 0; i < 70000; ++i) {
        HTHING h = add_handle<Thing, HandleKind::Brush>(std::make_unique<Thing>(0));
        ASSERT_GE(h.value, 0x21);
        ASSERT_LE(h.value, 0xFFFD);
        // A value lower than the one before it marks the wrap.
        wrapped = wrapped || h.value < last;
        last = h.value;
        remove_handle<Thing>(h);
    }
    EXPECT_TRUE(wrapped);
}

}  // namespace
}  // namespace win16
