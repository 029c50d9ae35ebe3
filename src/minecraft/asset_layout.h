#pragma once
// Game versions before 1.7 read their assets by name, not by hash: 1.6 from a
// folder under the assets folder (an index marked "virtual", such as
// "legacy"), earlier versions from "resources" in the game folder (an index
// marked "map_to_resources", such as "pre-1.6").  The objects stay where the
// download put them; this gives each of them its name in that folder too.

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "model/asset_index.h"
#include "model/result.h"

namespace fenro {

// The folder the game is told to read its assets from (${game_assets}):
//   map_to_resources  game_dir/"resources"
//   virtual           assets_dir/"virtual"/<index_id>
//   neither           assets_dir itself, where the objects already are
// An index with both flags gets "resources": the versions that ask for it read
// nothing else.
// Error: "Invalid asset index id: {}" when a virtual index's id would leave
// the "virtual" folder (the check of asset_index_file).
Result<std::filesystem::path> game_assets_dir(const AssetIndexJson& index, std::string_view index_id,
                                              const std::filesystem::path& assets_dir,
                                              const std::filesystem::path& game_dir);

// Whether an asset's name may become a path below the folder: relative, with
// "/" between parts none of which is empty, "." or "..", and no backslash,
// drive or NUL.
bool is_asset_file_name(std::string_view name);

// What lay_out_assets did, name by name.
struct AssetLayoutCounts {
  std::size_t placed = 0;   // linked or copied now
  std::size_t kept = 0;     // already the object, or a file with its content
  std::size_t skipped = 0;  // names that are no path in the folder, or whose way leads out of
                            // its base through a link (logged)

  friend bool operator==(const AssetLayoutCounts&, const AssetLayoutCounts&) = default;
};

// Puts every object of `index` (its file under assets_dir/"objects", checked
// against its hash by the download) at base/below/<name>.  Each name is reached
// beneath `base` one folder at a time (walk_beneath): a link on the way is
// followed only while it stays beneath `base`, and the name itself is never
// followed, so nothing outside `base` is written or replaced.  A name whose way
// leads out through a link is skipped; one warning per such link says how many
// names it took: "[Launch] {n} assets not laid out by name: {refusal of
// walk_beneath}".  What is there already is kept when it is that very file or a
// regular file with its content; anything else is replaced by a hard link to
// the object, or by a copy where the two folders' file system gives no link.
// Either goes through a temporary name beside the target that is renamed over
// it, both relative to the folder reached (linkat, renameat), so no name ever
// shows half a file and a link swapped in meanwhile cannot move where it lands.
// A name that is no asset file name is skipped with a warning.
// Errors: "Invalid asset hash for {name}: {hash}" (before anything is laid
// out), "Failed to lay out asset {name}: {system error text}".
Result<AssetLayoutCounts> lay_out_assets(const AssetIndexJson& index, const std::filesystem::path& assets_dir,
                                         const std::filesystem::path& base,
                                         const std::filesystem::path& below);

// The launch's step: game_assets_dir, and when that is not the assets folder
// itself, lay_out_assets into it, logged, beneath the folder it is named in
// (the game folder for "resources", the assets folder for "virtual/<id>").
// Gives the folder.  A folder whose own way leads out through a link (a
// "resources" the player linked elsewhere) gets nothing laid out, with the
// warning of lay_out_assets; the game is still told that folder and reads what
// the player keeps there.  Errors: those of the two.
Result<std::filesystem::path> prepare_game_assets(const AssetIndexJson& index, std::string_view index_id,
                                                  const std::filesystem::path& assets_dir,
                                                  const std::filesystem::path& game_dir);

}  // namespace fenro
