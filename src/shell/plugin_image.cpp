// The image plugin: images the page hands over (raw RGBA or an encoded file) held as resources.

#include <fcntl.h>
#include <fmt/format.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>

#include "model/result_macros.h"
#include "src/shell/plugin_file_open.h"
#include "src/shell/plugin_fs_scope.h"
#include "src/shell/plugin_operations.h"
#include "src/shell/plugin_state.h"
#include "src/shell/scoped_gobject.h"

namespace fenro {
namespace {

// Pixels and size are set once by the constructor and have no setters, so operations can read them
// through a shared pointer without a lock. The class does not compare the byte count with the
// size; that is up to the code that creates it.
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

// Feeds the whole input to a loader that detects the format, closes it so that the end of the data
// is checked too, then copies the picture out as packed RGBA. A red and a blue RGB pixel become
// 255,0,0,255,0,0,255,255.
Result<std::shared_ptr<Image>> decode(std::string_view bytes) {
  ScopedGObject<GdkPixbufLoader> loader = TakeGObject(gdk_pixbuf_loader_new());
  GError* raw_error = nullptr;
  bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                                         bytes.size(), &raw_error);
  // The loader must be closed also after a failed write; the first error is the one to tell.
  bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &raw_error : nullptr);
  // Takes ownership of whichever error was set, so that it is freed on return; it stays null when
  // both calls succeed.
  GUnique<GError, g_error_free> error(raw_error);
  if (!written || !closed) {
    return err(fmt::format("failed to decode image: {}", error ? error->message : "unknown format"));
  }
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (decoded == nullptr) return err("failed to decode image: no picture in the data");
  // Makes a separate RGBA copy and leaves the loader's picture as it was. Pixels without alpha
  // become opaque; FALSE means that no colour is turned transparent, so the three zeros have no
  // effect.
  ScopedGObject<GdkPixbuf> pixbuf = TakeGObject(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  if (!pixbuf) return err("failed to decode image: out of memory");
  const int width = gdk_pixbuf_get_width(pixbuf.get());
  const int height = gdk_pixbuf_get_height(pixbuf.get());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  std::string rgba;
  rgba.reserve(static_cast<std::size_t>(width) * height * 4);
  // Rows are copied one at a time because a row may end in padding: `stride` can be larger than
  // width * 4, and the padding must not get into the packed bytes.
  for (int y = 0; y < height; ++y) {
    rgba.append(reinterpret_cast<const char*>(pixels) + static_cast<std::size_t>(y) * stride,
                static_cast<std::size_t>(width) * 4);
  }
  return std::make_shared<Image>(std::move(rgba), width, height);
}

// Last step of the creating operations: a failed image passes its error on and registers nothing;
// a good one goes into the plugin state, and the page gets the id by which it names the image
// later.
Result<std::string> hold(const PluginEnv& env, Result<std::shared_ptr<Image>> image) {
  if (!image) return std::move(image).take_error();
  return answer_value(std::uint64_t{env.state->add(std::move(*image))});
}

Result<std::string> new_op(const PluginEnv& env, const PluginCall& call) {
  ASSIGN_OR_RETURN(auto rgba, read_bytes_arg(call, "rgba"));
  ASSIGN_OR_RETURN(auto width, read_arg<std::uint32_t>(call, "width"));
  ASSIGN_OR_RETURN(auto height, read_arg<std::uint32_t>(call, "height"));
  const std::uint64_t needed = std::uint64_t{width} * height * 4;
  // The length must match to the byte, neither shorter nor longer: 8 bytes for 2x2 are refused
  // because 2 * 2 * 4 = 16.
  if (rgba.size() != needed) {
    return err(fmt::format("image data has {} bytes, {}x{} needs {}", rgba.size(), width, height, needed));
  }
  return hold(env, std::make_shared<Image>(std::move(rgba), width, height));
}

Result<std::string> from_bytes_op(const PluginEnv& env, const PluginCall& call) {
  ASSIGN_OR_RETURN(std::string bytes, read_bytes_arg(call, "bytes"));
  return hold(env, decode(bytes));
}

// The path is resolved against the scope before anything is opened, so a refused path is not read.
// Open and read errors are told with the path as the page gave it, not the resolved one.
Result<std::string> from_path_op(const PluginEnv& env, const PluginCall& call) {
  ASSIGN_OR_RETURN(std::string given, read_arg<std::string>(call, "path"));
  ASSIGN_OR_RETURN(auto path, resolve_in_scope(env, given));
  const PageFile file = open_page_file(path, O_RDONLY);
  if (!file.fd) return page_file_failure("failed to read file", given, file.refusal);
  auto bytes = read_page_file(file.fd.get());
  if (!bytes) return err(fmt::format("failed to read file {}: {}", given, bytes.error()));
  return hold(env, decode(*bytes));
}

// Turns the call's `rid` into the image for the operations that read one. The shared pointer keeps
// the image alive until the operation ends, even if the id is closed meanwhile.
Result<std::shared_ptr<Image>> held_image(const PluginEnv& env, const PluginCall& call) {
  ASSIGN_OR_RETURN(std::uint32_t rid, read_rid(call));
  return env.state->get<Image>(rid, kImageKind);
}

Result<std::string> rgba_op(const PluginEnv& env, const PluginCall& call) {
  ASSIGN_OR_RETURN(std::shared_ptr<Image> image, held_image(env, call));
  return answer_value(bytes_value(image->rgba()));
}

Result<std::string> size_op(const PluginEnv& env, const PluginCall& call) {
  ASSIGN_OR_RETURN(std::shared_ptr<Image> image, held_image(env, call));
  json::Object size;
  size["width"] = std::uint64_t{image->width()};
  size["height"] = std::uint64_t{image->height()};
  return answer_value(size);
}

}  // namespace

void add_image_operations(OperationTable& table, const PluginEnv& env) {
  add_env_operations(table, env, "image",
                     {{"new", new_op},
                      {"from_bytes", from_bytes_op},
                      {"from_path", from_path_op},
                      {"rgba", rgba_op},
                      {"size", size_op}});
}

}  // namespace fenro
