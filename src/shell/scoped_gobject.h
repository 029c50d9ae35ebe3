#pragma once
// Ownership of GLib objects, so that no unref is paired by hand.
//
// ScopedGObject<T> holds one reference to a GObject and drops it when it goes.  Its two makers
// say where that reference comes from:
//   TakeGObject(p)  adopts the reference the caller already owns: the full one a *_new function
//                   returns, or a floating one, which it sinks first;
//   WrapGObject(p)  adds a reference of its own to an object somebody else keeps (a getter's
//                   answer, a signal's argument).
// GUnique<T, free> does the same for the boxed and plain GLib types that are not GObjects
// (GBytes, GError, GdkEvent, WebKit's user scripts and replies): it calls `free` once.

#include <glib-object.h>

#include <memory>
#include <utility>

namespace fenro {

template <class T>
class ScopedGObject {
 public:
  ScopedGObject() = default;
  ~ScopedGObject() { reset(); }
  ScopedGObject(ScopedGObject&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ScopedGObject& operator=(ScopedGObject&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ScopedGObject(const ScopedGObject&) = delete;
  ScopedGObject& operator=(const ScopedGObject&) = delete;

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // Drops the reference (if any); the holder is empty afterwards.
  void reset() {
    if (T* object = std::exchange(object_, nullptr)) g_object_unref(object);
  }

 private:
  explicit ScopedGObject(T* object) : object_(object) {}
  template <class U>
  friend ScopedGObject<U> TakeGObject(U* object);
  template <class U>
  friend ScopedGObject<U> WrapGObject(U* object);

  T* object_ = nullptr;
};

template <class T>
ScopedGObject<T> TakeGObject(T* object) {
  if (object && g_object_is_floating(object)) g_object_ref_sink(object);
  return ScopedGObject<T>(object);
}

template <class T>
ScopedGObject<T> WrapGObject(T* object) {
  if (object) g_object_ref(object);
  return ScopedGObject<T>(object);
}

template <auto Free>
struct GFreeWith {
  template <class T>
  void operator()(T* pointer) const {
    Free(pointer);
  }
};

template <class T, auto Free>
using GUnique = std::unique_ptr<T, GFreeWith<Free>>;

}  // namespace fenro
