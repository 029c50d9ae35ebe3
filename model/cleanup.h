#pragma once
// Runs a callable when the scope it was made in ends, however it ends: for C libraries whose
// handles have an end function and no owner type of their own.
//
//   z_stream z{};
//   if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return err("...");
//   Cleanup end_z([&z] { inflateEnd(&z); });

#include <utility>

namespace fenro {

template <typename F>
class [[nodiscard]] Cleanup {
 public:
  explicit Cleanup(F f) : f_(std::move(f)) {}
  ~Cleanup() { f_(); }
  Cleanup(const Cleanup&) = delete;
  Cleanup& operator=(const Cleanup&) = delete;

 private:
  F f_;
};

}  // namespace fenro
