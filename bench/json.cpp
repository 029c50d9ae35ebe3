// Reading the two big documents the launcher parses on every launch, a large
// asset index and a large version JSON, into their records, side by side with
// nlohmann::json parsing the same bytes into its document tree.  Prints the
// time ratio per document at the end: our time divided by nlohmann's, so a
// ratio below 1 means ours is faster.  The record rows read straight into
// records (nlohmann has no such path); the tree rows compare like with like,
// our generic value tree against nlohmann's tree, on the same real-sized
// documents (an asset index of 4,000 objects, a version JSON of 400 libraries).

#include "model/json.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "model/asset_index.h"
#include "model/version_json.h"

namespace {

// A fixed pseudo-random sequence, so every run reads the same bytes.
struct Sequence {
  // Must not be zero: the shifts and XORs in next() turn a zero state into zero again, so every
  // later value would be 0 too. Both text builders start their own Sequence from this seed, so
  // neither text depends on which is built first.
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  // Draws one value per digit and keeps its low four bits, so each call moves the sequence on by
  // 40 steps. The result has the length and alphabet of a SHA-1 but is the hash of nothing.
  std::string hex40() {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 40; ++i) out += digits[next() % 16];
    return out;
  }
};

std::string asset_index_text() {
  Sequence seq;
  // In name order, as the service writes its indexes.
  static const char* const folders[] = {"icons",
                                        "minecraft/lang",
                                        "minecraft/sounds/ambient/cave",
                                        "minecraft/sounds/mob/zombie",
                                        "minecraft/textures/block",
                                        "realms/textures"};
  std::string out = "{\"objects\":{";
  // The count of 4000 is repeated in the folder formula below and in the size check of
  // AssetIndex_fenro; change all three together.
  for (int i = 0; i < 4000; ++i) {
    if (i > 0) out += ',';
    // Adding 10000 and dropping the leading 1 pads to four digits: 7 becomes 10007, then "0007".
    // With equal widths, text order matches number order inside a folder.
    const std::string number = std::to_string(10000 + i).substr(1);
    // i * 6 / 4000 splits the range into six nearly equal runs: 0 to 666 give folder 0, 667 gives
    // 4002 / 4000 = 1, and 3999 gives 5. The index never goes back, which keeps the names
    // ascending across folders.
    out += "\"" + std::string(folders[i * 6 / 4000]) + "/file_" + number + ".ogg\":{\"hash\":\"" +
           seq.hex40() + "\",\"size\":" + std::to_string(seq.next() % 5000000) + "}";
  }
  out += "}}";
  return out;
}

// Takes the sequence by reference so that successive artifacts get different hashes and sizes; a
// copy would repeat them. The returned object is complete, with its own closing brace.
std::string artifact(Sequence& seq, const std::string& path) {
  return "{\"path\":\"" + path + "\",\"sha1\":\"" + seq.hex40() +
         "\",\"size\":" + std::to_string(seq.next() % 9000000) +
         ",\"url\":\"https://libraries.minecraft.net/" + path + "\"}";
}

// Builds the document by plain concatenation, so the braces opened in one piece are closed in a
// later one. An edit to any branch has to keep them balanced, or the fenro benchmarks report an
// error and the nlohmann one throws.
std::string version_json_text() {
  Sequence seq;
  std::string out =
      "{\"id\":\"1.21.4\",\"type\":\"release\",\"mainClass\":\"net.minecraft.client.main.Main\",";
  out +=
      "\"time\":\"2024-12-03T10:12:57+00:00\",\"releaseTime\":\"2024-12-03T10:12:57+00:00\","
      "\"complianceLevel\":1,";
  out += "\"minimumLauncherVersion\":21,\"libraries\":[";
  for (int i = 0; i < 400; ++i) {
    if (i > 0) out += ',';
    // The group repeats every 37 libraries and the version every 10, while the artifact number
    // stays unique. For i = 40 the path is org/example/group3/artifact40/1.0/artifact40.jar and
    // the name org.example.group3:artifact40:1.0.
    const std::string group = "org/example/group" + std::to_string(i % 37);
    const std::string name = "artifact" + std::to_string(i);
    const std::string path = group + "/" + name + "/1." + std::to_string(i % 10) + "/" + name + ".jar";
    out += "{\"name\":\"org.example.group" + std::to_string(i % 37) + ":" + name + ":1." +
           std::to_string(i % 10) + "\",\"downloads\":{\"artifact\":" + artifact(seq, path);
    // "downloads" is still open here. Every fourth library, 100 in all, adds classifiers before
    // closing it and then gets "natives" and "extract"; the other branch only closes it.
    if (i % 4 == 0) {
      out += ",\"classifiers\":{\"natives-linux\":" + artifact(seq, path + "-natives-linux") +
             ",\"natives-windows\":" + artifact(seq, path + "-natives-windows") +
             ",\"natives-osx\":" + artifact(seq, path + "-natives-osx") + "}";
      out +=
          "},\"natives\":{\"linux\":\"natives-linux\",\"windows\":\"natives-windows\",\"osx\":\"natives-"
          "osx\"}";
      out += ",\"extract\":{\"exclude\":[\"META-INF/\"]}";
    } else {
      out += "}";
    }
    // Independent of the test for natives, so the two combine: library 0 has both, 3 only rules, 4
    // only natives and 5 neither.
    if (i % 3 == 0) {
      out +=
          ",\"rules\":[{\"action\":\"allow\"},{\"action\":\"disallow\",\"os\":{\"name\":\"osx\",\"arch\":"
          "\"x86\"}}]";
    }
    out += "}";
  }
  out += "],\"downloads\":{\"client\":{\"sha1\":\"" + seq.hex40() +
         "\",\"size\":28012345,\"url\":\"https://piston-data.mojang.com/v1/objects/client.jar\"},"
         "\"server\":{\"sha1\":\"" +
         seq.hex40() +
         "\",\"size\":51234567,\"url\":\"https://piston-data.mojang.com/v1/objects/server.jar\"}},";
  // The list mixes two element shapes: 12 of the 60 rounds add a rule object whose value is an
  // array, the other 48 add two plain strings each, giving 108 elements.
  out += "\"arguments\":{\"game\":[";
  for (int i = 0; i < 60; ++i) {
    if (i > 0) out += ',';
    if (i % 5 == 0) {
      out +=
          "{\"rules\":[{\"action\":\"allow\",\"features\":{\"has_custom_resolution\":true}}],"
          "\"value\":[\"--width\",\"${resolution_width}\",\"--height\",\"${resolution_height}\"]}";
    } else {
      out += "\"--option" + std::to_string(i) + "\",\"${value_" + std::to_string(i) + "}\"";
    }
  }
  out += "],\"jvm\":[";
  // Here a conditional value is a single string rather than an array, so a reader of the arguments
  // has to take both forms. Ten of the 40 elements are such objects.
  for (int i = 0; i < 40; ++i) {
    if (i > 0) out += ',';
    if (i % 4 == 0) {
      out +=
          "{\"rules\":[{\"action\":\"allow\",\"os\":{\"name\":\"windows\"}}],\"value\":\"-XX:HeapDumpPath="
          "x\"}";
    } else {
      out += "\"-Djava.option" + std::to_string(i) + "=${natives_directory}\"";
    }
  }
  out += "]},\"assetIndex\":{\"id\":\"19\",\"sha1\":\"" + seq.hex40() +
         "\",\"size\":451234,\"totalSize\":812345678,\"url\":\"https://piston-meta.mojang.com/v1/packages/"
         "19.json\"},";
  out += "\"assets\":\"19\",\"javaVersion\":{\"component\":\"java-runtime-delta\",\"majorVersion\":21},";
  out +=
      "\"logging\":{\"client\":{\"argument\":\"-Dlog4j.configurationFile=${path}\",\"type\":\"log4j2-xml\"}}"
      "}";
  return out;
}

// Built on the first call and kept until the program ends, so the reference stays valid and later
// calls cost next to nothing inside a timed loop.
const std::string& asset_text() {
  static const std::string text = asset_index_text();
  return text;
}
const std::string& version_text() {
  static const std::string text = version_json_text();
  return text;
}

void AssetIndex_fenro(benchmark::State& state) {
  for (auto _ : state) {
    auto index = fenro::json::from_text<fenro::AssetIndexJson>(asset_text());
    // The count is looked at only after ok() holds. It catches a read that succeeds but loses
    // entries, which would otherwise pass for a fast result.
    if (!index.ok() || index->objects.size() != 4000) state.SkipWithError("asset index did not read");
    // Keeps the compiler from dropping a result nobody uses. The index is local to the loop body,
    // so freeing it is part of the measured time, as it is for the trees in the other benchmarks.
    benchmark::DoNotOptimize(index);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * asset_text().size()));
}

// The same bytes into the generic value: the tree-for-tree comparison.
void AssetIndexTree_fenro(benchmark::State& state) {
  for (auto _ : state) {
    auto tree = fenro::json::parse(asset_text());
    if (!tree.ok()) state.SkipWithError("asset index did not parse");
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * asset_text().size()));
}

void AssetIndex_nlohmann(benchmark::State& state) {
  for (auto _ : state) {
    // Needs no check of its own: with its default arguments this parse throws on malformed input
    // instead of returning a failure.
    auto doc = nlohmann::json::parse(asset_text());
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * asset_text().size()));
}

void VersionJson_fenro(benchmark::State& state) {
  for (auto _ : state) {
    auto version = fenro::json::from_text<fenro::VersionJson>(version_text());
    if (!version.ok() || version->libraries.size() != 400) state.SkipWithError("version JSON did not read");
    benchmark::DoNotOptimize(version);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * version_text().size()));
}

// The same bytes into the generic value: the tree-for-tree comparison.
void VersionJsonTree_fenro(benchmark::State& state) {
  for (auto _ : state) {
    auto tree = fenro::json::parse(version_text());
    if (!tree.ok()) state.SkipWithError("version JSON did not parse");
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * version_text().size()));
}

void VersionJson_nlohmann(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = nlohmann::json::parse(version_text());
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * version_text().size()));
}

// The function names registered here are the keys under which RatioReporter stores times, and main
// looks them up as strings. After a rename that misses main, the ratio line is silently left out.
BENCHMARK(AssetIndex_fenro);
BENCHMARK(AssetIndexTree_fenro);
BENCHMARK(AssetIndex_nlohmann);
BENCHMARK(VersionJson_fenro);
BENCHMARK(VersionJsonTree_fenro);
BENCHMARK(VersionJson_nlohmann);

// Keeps each benchmark's time per iteration for the closing comparison.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Skips aggregate rows such as mean or median, and runs without iterations. If a name is
      // reported more than once, the last time replaces the earlier ones.
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    // Passing the runs on keeps the usual console table; without this call the times would only be
    // collected.
    ConsoleReporter::ReportRuns(runs);
  }
  void print_ratio(const std::string& ours_name, const std::string& theirs_name) const {
    const auto ours = times_.find(ours_name);
    const auto theirs = times_.find(theirs_name);
    // A benchmark that did not run, for instance because a filter left it out, has no entry, and
    // then no line is printed. The last test prevents a division by zero.
    if (ours == times_.end() || theirs == times_.end() || theirs->second <= 0) return;
    // The times carry no unit of their own; dividing them works because all the benchmarks are
    // registered with the same one. For example, 2.0 against 5.0 prints 0.400.
    const double ratio = ours->second / theirs->second;
    std::printf("%-22s vs %-20s  our time / nlohmann's = %.3f  (%s)\n", ours_name.c_str(),
                theirs_name.c_str(), ratio, ratio < 1 ? "ours is faster" : "nlohmann is faster");
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the flags it knows from argv, so whatever is left is a mistake
  // and ends the program before anything is measured.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Asking for the sizes also builds both texts now, ahead of the first timed loop.
  std::printf("asset index: %zu bytes, version JSON: %zu bytes\n", asset_text().size(),
              version_text().size());
  RatioReporter reporter;
  // Fills the reporter, so the ratios can only be printed after this returns.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("ratios are our time / nlohmann's time: below 1 means ours is faster\n");
  std::printf("records (ours into typed records, nlohmann into its tree):\n");
  reporter.print_ratio("AssetIndex_fenro", "AssetIndex_nlohmann");
  reporter.print_ratio("VersionJson_fenro", "VersionJson_nlohmann");
  std::printf("like for like (our generic tree against nlohmann's tree):\n");
  // The tree rows are divided by the same nlohmann times as the record rows above, since its parse
  // into a tree is measured once per document.
  reporter.print_ratio("AssetIndexTree_fenro", "AssetIndex_nlohmann");
  reporter.print_ratio("VersionJsonTree_fenro", "VersionJson_nlohmann");
  return 0;
}
