/*
 * Supplies the built-in settings and the built-in list of recommended content.
 */
#include "model/settings.h"

namespace fenro {

// Entries are grouped as mods, then resource packs, then shaders. The order is kept when the list
// is written as JSON, and the tests pin the count, the group boundaries and the full text, so a
// change here needs the same change there.
std::vector<StandardPackage> default_standard_packages() {
  return {
      {"Essential", "mod"},
      {"Mouse Tweaks", "mod"},
      {"Zoomify", "mod"},
      {"Sodium", "mod"},
      {"Iris Shaders", "mod"},
      {"Gamma Utils", "mod"},
      {"Simple Voice Chat", "mod"},
      {"Mod Menu", "mod"},
      {"Spark", "mod"},
      {"Distant Horizons", "mod"},
      {"Better Hurtcam", "mod"},
      {"Bundles Beyond", "mod"},
      {"ShulkerBoxTooltip", "mod"},
      {"Jade", "mod"},
      {"Armor HUD", "mod"},
      {"NoFog", "mod"},
      {"Sound Controller", "mod"},
      {"Tier Tagger", "mod"},
      {"Who am I", "mod"},
      {"WorldEdit", "mod"},
      {"Bactromod", "mod"},
      {"AutoReconnect", "mod"},
      {"No Vault Sides", "resourcepack"},
      {"Railguns Redstone Pack", "resourcepack"},
      {"Re:Covered", "resourcepack"},
      {"Red Powder Snow", "resourcepack"},
      {"Rubiks Anti-Rotation", "resourcepack"},
      {"Small Totems", "resourcepack"},
      {"Small Totem Pop", "resourcepack"},
      {"Theones Eating Animation", "resourcepack"},
      {"No Particles", "resourcepack"},
      {"Transparent Inventorys", "resourcepack"},
      {"Bliss Shader", "shader"},
      {"BSL Shaders", "shader"},
      {"Complementary Shaders", "shader"},
      {"Complementary Reimagined", "shader"},
      {"Photon Shader", "shader"},
  };
}

// java_paths is left empty. The package list comes from the same function that fills in a missing
// standard_packages key, so both routes give equal lists.
Settings default_settings() {
  Settings settings;
  settings.default_memory_mb = 4096;
  settings.download_threads = 8;
  settings.close_on_launch = false;
  settings.show_console = false;
  settings.standard_packages = default_standard_packages();
  return settings;
}

}  // namespace fenro
