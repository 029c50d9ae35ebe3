/*
 * Puts two handlers into the command table that work on one shared launch environment. One runs
 * the launch pipeline for a profile; the other runs the Java detection with the environment's
 * probe cache and answers in JSON.
 */
#include "src/minecraft/launch_commands.h"

#include <memory>
#include <string>
#include <utility>

#include "model/json.h"
#include "model/result_macros.h"

namespace fenro {

void register_launch_commands(CommandTable& table, LaunchEnvironment environment) {
  // Both handlers hold this pointer, so the environment outlives this call for as long as either
  // is kept.
  auto shared = std::make_shared<const LaunchEnvironment>(std::move(environment));
  table.add("launch_game", [shared](const CommandContext& call) -> Result<std::string> {
    ASSIGN_OR_RETURN(auto profile_id, read_arg<std::string>(call, "profileId"));
    return answer_status(run_launch_pipeline(*shared, call.events, call.state, profile_id));
  });
  table.add("detect_java", [shared](const CommandContext&) -> Result<std::string> {
    const JavaSearch search = shared->java_search ? shared->java_search() : JavaSearch{};
    json::Array pairs;
    for (const DetectedJava& found : detect_java_installations(search, shared->java_probes.get())) {
      json::Array pair;
      pair.reserve(2);
      pair.emplace_back(found.path);
      pair.emplace_back(found.version);
      pairs.emplace_back(std::move(pair));
    }
    // For example [["/usr/bin/java","17.0.2"]], or [] when nothing was found.
    return json::to_compact(json::Value(std::move(pairs)));
  });
}

}  // namespace fenro
