// The image plugin: images the page hands over (raw RGBA or an encoded file) held as resources.

#include <fcntl.h>
#include <fmt/format.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cerrno>
#include <memory>

#include "src/platform/atomic_file.h"
#include "src/shell/plugin_fs_scope.h"
#include "src/shell/plugin_operations.h"
#include "src/shell/plugin_state.h"

namespace fenro {
namespace {

class Image : public PluginResource {
 public:
  Image(std::string rgba, std::uint32_t width, std::uint32_t height)
      : rgba_(std::move(rgba)), width_(width), height_(height) {}
  const std::string& rgba() const { return rgba_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  std::string rgba_;  // 4 bytes a pixel, rows top to bottom; never changed after creation
  std::uint32_t width_;
  std::uint32_t height_;
};

constexpr std::string_view kImageKind = "an image";

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

Result<std::shared_ptr<Image>> decode(std::string_view bytes) {
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  GError* raw_error = nullptr;
  bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                                         bytes.size(), &raw_error);
  // The loader must be closed also after a failed write; the first error is the one to tell.
  bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &raw_error : nullptr);
  std::unique_ptr<GError, GErrorFree> error(raw_error);
  if (!written || !closed) {
    return err(fmt::format("failed to decode image: {}", error ? error->message : "unknown format"));
  }
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (decoded == nullptr) return err("failed to decode image: no picture in the data");
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  if (!pixbuf) return err("failed to decode image: out of memory");
  const int width = gdk_pixbuf_get_width(pixbuf.get());
  const int height = gdk_pixbuf_get_height(pixbuf.get());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  std::string rgba;
  rgba.reserve(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    rgba.append(reinterpret_cast<const char*>(pixels) + static_cast<std::size_t>(y) * stride,
                static_cast<std::size_t>(width) * 4);
  }
  return std::make_shared<Image>(std::move(rgba), width, height);
}

Result<std::string> hold(const PluginEnv& env, Result<std::shared_ptr<Image>> image) {
  if (!image) return std::move(image).take_error();
  return answer_value(std::uint64_t{env.state->add(std::move(*image))});
}

Result<std::string> new_op(const PluginEnv& env, const PluginCall& call) {
  auto rgba = read_bytes_arg(call, "rgba");
  if (!rgba) return std::move(rgba).take_error();
  auto width = read_arg<std::uint32_t>(call, "width");
  if (!width) return std::move(width).take_error();
  auto height = read_arg<std::uint32_t>(call, "height");
  if (!height) return std::move(height).take_error();
  const std::uint64_t needed = std::uint64_t{*width} * *height * 4;
  if (rgba->size() != needed) {
    return err(fmt::format("image data has {} bytes, {}x{} needs {}", rgba->size(), *width, *height, needed));
  }
  return hold(env, std::make_shared<Image>(std::move(*rgba), *width, *height));
}

}  // namespace

Result<std::string> run_image_operation(const PluginEnv& env, const PluginCall& call, std::string_view op) {
  if (op == "new") return new_op(env, call);
  if (op == "from_bytes") {
    auto bytes = read_bytes_arg(call, "bytes");
    if (!bytes) return std::move(bytes).take_error();
    return hold(env, decode(*bytes));
  }
  if (op == "from_path") {
    auto given = read_arg<std::string>(call, "path");
    if (!given) return std::move(given).take_error();
    auto path = resolve_in_scope(env, *given);
    if (!path) return std::move(path).take_error();
    ScopedFd fd = open_scoped(*path, O_RDONLY);
    if (!fd) return scoped_failure("failed to read file", *given, errno);
    auto bytes = read_fd(fd.get());
    if (!bytes) return err(fmt::format("failed to read file {}: {}", *given, bytes.error()));
    return hold(env, decode(*bytes));
  }
  if (op == "rgba" || op == "size") {
    auto rid = read_rid(call);
    if (!rid) return std::move(rid).take_error();
    auto image = env.state->get<Image>(*rid, kImageKind);
    if (!image) return std::move(image).take_error();
    if (op == "rgba") return answer_value(bytes_value((*image)->rgba()));
    json::Object size;
    size["width"] = std::uint64_t{(*image)->width()};
    size["height"] = std::uint64_t{(*image)->height()};
    return answer_value(size);
  }
  return err(not_found_text(op));
}

}  // namespace fenro
