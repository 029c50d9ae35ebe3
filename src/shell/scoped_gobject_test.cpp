/*
 * Checks that the GLib holders give back exactly the references they own, by reading an object's
 * reference count and by watching for its end through a weak reference. The GUnique test counts
 * calls to a free function instead, so it needs no GLib object.
 */
#include "src/shell/scoped_gobject.h"

#include <gtest/gtest.h>

#include <utility>

namespace fenro {
namespace {

// A GObject that says when it has been finalised.
struct Watched {
  explicit Watched(bool floating)
      : object(G_OBJECT(g_object_new(floating ? G_TYPE_INITIALLY_UNOWNED : G_TYPE_OBJECT, nullptr))) {
    // A weak reference leaves ref_count alone. Its callback writes to the address of gone taken
    // here, so a Watched must stay in place while its object lives.
    g_object_weak_ref(
        object, [](gpointer data, GObject*) { *static_cast<bool*>(data) = true; }, &gone);
  }
  GObject* object;
  bool gone = false;
};

guint refs(GObject* object) { return g_atomic_int_get(&object->ref_count); }

TEST(ScopedGObject, TakeAdoptsAFullOrFloatingReferenceAndDropsItOnce) {
  for (bool floating : {false, true}) {
    SCOPED_TRACE(floating ? "floating" : "full");
    Watched watched(floating);
    {
      ScopedGObject<GObject> held = TakeGObject(watched.object);
      EXPECT_EQ(held.get(), watched.object);
      EXPECT_FALSE(g_object_is_floating(watched.object));
      // Sinking turns the floating reference into a full one without adding to the count, so both
      // rounds expect 1.
      EXPECT_EQ(refs(watched.object), 1u);
      ScopedGObject<GObject> moved = std::move(held);
      EXPECT_FALSE(held);
      EXPECT_EQ(refs(watched.object), 1u);
      EXPECT_FALSE(watched.gone);
    }
    EXPECT_TRUE(watched.gone);
  }
}

TEST(ScopedGObject, WrapAddsAReferenceAndLeavesTheCallersOwn) {
  Watched watched(false);
  {
    ScopedGObject<GObject> held = WrapGObject(watched.object);
    EXPECT_EQ(refs(watched.object), 2u);
    ScopedGObject<GObject> other = WrapGObject(watched.object);
    // The count is 3 before this line: the caller's, held's and other's.
    other = std::move(held);  // drops other's reference, takes held's
    EXPECT_EQ(refs(watched.object), 2u);
    other.reset();
    EXPECT_EQ(refs(watched.object), 1u);
    other.reset();  // empty: nothing more to drop
  }
  EXPECT_EQ(refs(watched.object), 1u);
  EXPECT_FALSE(watched.gone);
  g_object_unref(watched.object);
  EXPECT_TRUE(watched.gone);
}

TEST(ScopedGObject, EmptyHoldersAndNullObjects) {
  ScopedGObject<GObject> none;
  EXPECT_FALSE(none);
  EXPECT_FALSE(TakeGObject<GObject>(nullptr));
  EXPECT_FALSE(WrapGObject<GObject>(nullptr));
}

int freed = 0;
void count_free(int*) { ++freed; }

TEST(GUnique, CallsItsFreeFunctionOnceForAHeldValueAndNeverForNone) {
  int value = 0;
  // The counter is a global because the free function is a template argument and can carry no
  // state.
  freed = 0;
  {
    GUnique<int, count_free> held(&value);
    GUnique<int, count_free> moved = std::move(held);
    GUnique<int, count_free> none;
  }
  EXPECT_EQ(freed, 1);
}

}  // namespace
}  // namespace fenro
