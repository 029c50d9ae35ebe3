// Assets: the index file, the object list, the names that may become paths,
// and every error text of the assets stage.

#include "src/minecraft/assets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "src/platform/sha1.h"
#include "tests/fakes/fake_game_services.h"
#include "tests/testing/minecraft/game_files_testing.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;
using fakes::FakeGameServices;
using fakes::GameFault;
using testing::file_tree;
using testing::read_text;
using ::testing::StartsWith;
using testing::write_text;

// Forty characters, four plus thirty-six. The first two, "ab", name the object's folder, which is
// where the expected paths and URLs below get their "/ab/".
const std::string kHash = "ab12" + std::string(36, 'c');

TEST(AssetNamesTest, OnlyFortyLowerCaseHexDigitsAreAHash) {
  EXPECT_TRUE(is_asset_hash(kHash));
  EXPECT_TRUE(is_asset_hash("0123456789abcdef0123456789abcdef01234567"));
  // The first four fail on length alone (0, 2, 39 and 41 characters). The other five are exactly
  // 40 long, so only a look at the characters can refuse them: upper case, a "g", path characters
  // and a NUL. The NUL case gives its length, 3, because a plain literal would end at the NUL.
  for (const std::string& bad :
       {std::string(), std::string("ab"), kHash.substr(1), kHash + "0", "AB12" + std::string(36, 'c'),
        "ab1g" + std::string(36, 'c'), "../" + std::string(37, 'a'), "ab/" + std::string(37, 'a'),
        std::string("ab\0", 3) + std::string(37, 'a')}) {
    EXPECT_FALSE(is_asset_hash(bad)) << bad;
  }
}

TEST(AssetNamesTest, TheIndexFileStaysInTheIndexesFolder) {
  const fs::path assets = "/data/assets";
  EXPECT_EQ(asset_index_file(assets, "19").value(), assets / "indexes" / "19.json");
  EXPECT_EQ(asset_index_file(assets, "pre-1.6").value(), assets / "indexes" / "pre-1.6.json");
  // Dots are refused only as a whole path part: "a..b" holds ".." but stays in the folder, while
  // "a/../../19" below climbs out of it.
  EXPECT_EQ(asset_index_file(assets, "a..b").value(), assets / "indexes" / "a..b.json");
  // The drive and the backslash are refused on every system, also where they would be plain
  // characters of a file name. The last id passes its length, 4, so that the NUL and the "x"
  // behind it are part of the string.
  for (const std::string& bad :
       {std::string(), std::string(".."), std::string("../19"), std::string("a/../../19"),
        std::string("/etc/19"), std::string("C:19"), std::string("a\\19"), std::string("19\0x", 4)}) {
    auto file = asset_index_file(assets, bad);
    ASSERT_FALSE(file.ok()) << bad;
    EXPECT_EQ(file.error(), "Invalid asset index id: " + bad);
  }
}

TEST(AssetListTest, OneItemPerDistinctObjectNamedByItsHash) {
  AssetIndexJson index;
  // Three names, two hashes: "b/same.ogg" repeats the hash of "a/sound.ogg", so two items must
  // come out. The object of size 0 still gets an item of its own.
  index.objects = {
      {"a/sound.ogg", {kHash, 5}}, {"b/same.ogg", {kHash, 5}}, {"c.png", {std::string(40, '0'), 0}}};
  auto items = collect_asset_downloads(index, "/data/assets", "https://assets.example/");
  ASSERT_TRUE(items.ok()) << items.error();
  const std::string path = "/data/assets/objects/ab/" + kHash;
  const std::string url = "https://assets.example/ab/" + kHash;
  // In the map's order; names sharing a hash share one item, so the object is fetched once.
  // Each stays beneath the objects folder.
  EXPECT_EQ(*items,
            (std::vector<DownloadItem>{{url, path, kHash, 5, std::nullopt, "/data/assets/objects"},
                                       {"https://assets.example/00/" + std::string(40, '0'),
                                        "/data/assets/objects/00/" + std::string(40, '0'),
                                        std::string(40, '0'), 0, std::nullopt, "/data/assets/objects"}}));

  EXPECT_TRUE(collect_asset_downloads(AssetIndexJson{}, "/data/assets", "https://a/").value().empty());

  // The three good entries stay in the index, so this shows that one bad hash refuses the whole
  // list instead of dropping only its own item.
  index.objects["d/evil"] = AssetObject{"../../../../etc/" + std::string(25, 'a'), 1};
  auto refused = collect_asset_downloads(index, "/data/assets", "https://a/");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Invalid asset hash for d/evil: ../../../../etc/" + std::string(25, 'a'));
}

// Runs the whole stage against a fake server and a scratch folder. GoogleTest builds a new fixture
// for each test, so served documents, injected faults, files and `reports` do not carry over from
// one test to the next.
class AssetStageTest : public ::testing::Test {
 public:  // the failure table below prepares its cases through these
  fs::path assets() const { return dir.path() / "assets"; }
  fs::path index_file() const { return assets() / "indexes" / "19.json"; }

  // The release's own asset index reference, as its version document gives it.
  AssetIndex release_index() const {
    // Hash and size are computed from the very bytes the fake serves, so the reference matches its
    // document until a test injects a fault or changes a field.
    const std::string& text = *fake.content(fake.asset_index_path());
    return AssetIndex{"19", sha1_hex(text), text.size(), 0, fake.url(fake.asset_index_path())};
  }
  // An index document served at `path`, referenced with its real SHA-1.
  AssetIndex custom_index(const std::string& path, const std::string& body, std::string id = "custom") {
    // The id, not the URL, decides the name on disk: with the default id the file becomes
    // indexes/custom.json, whatever `path` is.
    fake.server().serve(path, body, 200, "application/json");
    return AssetIndex{std::move(id), sha1_hex(body), body.size(), 0, fake.url(path)};
  }
  Result<AssetIndexJson> run(const AssetIndex& index) {
    DownloadClient client;
    return install_assets(client, index, assets(), fake.endpoints().assets, 2,
                          [this](std::size_t done, std::size_t total) { reports.emplace_back(done, total); });
  }

  FakeGameServices fake;
  testing::ScratchDir dir;
  std::vector<std::pair<std::size_t, std::size_t>> reports;
};

TEST_F(AssetStageTest, SavesTheIndexAndEveryObject) {
  auto index = run(release_index());
  ASSERT_TRUE(index.ok()) << index.error();
  // The stage hands on the index it read, names included.
  ASSERT_EQ(index->objects.size(), fake.assets().size());
  // `at` throws when a name is missing, so a lost name fails the test rather than being added with
  // an empty hash.
  for (const auto& asset : fake.assets()) EXPECT_EQ(index->objects.at(asset.name).hash, asset.hash);
  EXPECT_FALSE(index->is_virtual);
  EXPECT_FALSE(index->map_to_resources);
  // Relative path to content. Comparing the whole tree with this map also catches files too many,
  // such as a leftover of an unfinished download.
  std::map<std::string, std::string> expected{{"indexes/19.json", *fake.content(fake.asset_index_path())}};
  for (const auto& asset : fake.assets()) {
    expected["objects/" + asset.hash.substr(0, 2) + "/" + asset.hash] = asset.content;
  }
  EXPECT_EQ(file_tree(assets()), expected);
  // Every file is asked for once: the index is read from the bytes it saved, and
  // the two names that share an object share its one request.
  EXPECT_EQ(fake.server().count(fake.asset_index_path()), 1u);
  // The one entry that is not an object is the index file. With five names in the fake, two of
  // them sharing an object, this is 4.
  const std::size_t objects = expected.size() - 1;
  ASSERT_EQ(objects, fake.assets().size() - 1) << "the fake's index has one shared object";
  EXPECT_EQ(fake.server().requests().size(), 1 + objects);
  ASSERT_EQ(reports.size(), objects);
  std::vector<std::size_t> done;
  for (const auto& [d, total] : reports) {
    done.push_back(d);
    EXPECT_EQ(total, objects);
  }
  // With two downloads at once the calls may come in any order, so the counts are compared without
  // order: each of 1 to 4 exactly once.
  EXPECT_THAT(done, ::testing::UnorderedElementsAre(1, 2, 3, 4));
}

TEST_F(AssetStageTest, AValidIndexFileIsKeptAndReadWithoutARequest) {
  write_text(index_file(), *fake.content(fake.asset_index_path()));
  // Content alone could not tell a kept file from one written again with the same bytes, so the
  // write time is compared too.
  const auto written = fs::last_write_time(index_file());
  // The service could not even answer: the file on disk is all the stage needs.
  fake.inject(fake.asset_index_path(), GameFault::server_error);
  ASSERT_TRUE(run(release_index()).ok());
  EXPECT_EQ(fs::last_write_time(index_file()), written);
  EXPECT_EQ(fake.server().count(fake.asset_index_path()), 0u);
}

TEST_F(AssetStageTest, AnIndexFileWithOtherContentIsReplaced) {
  // This is a readable index with no objects. If the stage took it without comparing its SHA-1, it
  // would still succeed, which is why the test looks at the bytes on disk and not just at the
  // result.
  write_text(index_file(), "{\"objects\":{}}");
  ASSERT_TRUE(run(release_index()).ok());
  EXPECT_EQ(read_text(index_file()), *fake.content(fake.asset_index_path()));
}

TEST_F(AssetStageTest, AnEmptyIndexSucceedsWithoutAReport) {
  ASSERT_TRUE(run(custom_index("/custom/empty.json", R"({"objects":{}})")).ok());
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(file_tree(assets()),
            (std::map<std::string, std::string>{{"indexes/custom.json", R"({"objects":{}})"}}));
}

// Every error text of the stage, each from its own broken answer or document.
struct StageFailure {
  // Also the ending of the test's name, so it may hold only letters, digits and underscores and
  // must be unique in the suite.
  std::string name;
  // Breaks something and answers the index to run with.
  std::function<AssetIndex(AssetStageTest&)> prepare;
  // The whole text, or (for a transport failure) its start.
  std::function<std::string(AssetStageTest&)> expected;
  // Set where the text ends in words of another layer, the network's or, for IndexWithoutObjects,
  // the JSON reader's; then only the start is compared.
  bool transport = false;
  bool asks_nothing = false;  // fails before any request
};

// The case's name in ctest's list and in failure messages (instead of a byte dump).
void PrintTo(const StageFailure& c, std::ostream* os) { *os << c.name; }

// Must spell the path just as the stage requests it, or an injected fault would not be hit: a hash
// "ab12..." gives "/assets/ab/ab12...".
std::string first_object_path(const FakeGameServices& fake) {
  const std::string& hash = fake.assets().front().hash;
  return "/assets/" + hash.substr(0, 2) + "/" + hash;
}

class AssetStageFailureTest : public AssetStageTest, public ::testing::WithParamInterface<StageFailure> {};

TEST_P(AssetStageFailureTest, EndsWithItsOwnText) {
  const StageFailure& failure = GetParam();
  // The table is built before any fixture exists, so the case gets the live fixture here to inject
  // its fault or serve its document. The log is cleared afterwards, so that `asks_nothing` judges
  // only the requests of the stage itself.
  const AssetIndex index = failure.prepare(*this);
  fake.server().clear_log();
  auto status = run(index);
  ASSERT_FALSE(status.ok());
  if (failure.transport) {
    EXPECT_THAT(status.error(), StartsWith(failure.expected(*this)));
  } else {
    EXPECT_EQ(status.error(), failure.expected(*this));
  }
  if (failure.asks_nothing) {
    EXPECT_TRUE(fake.server().requests().empty());
  }
  // No object file is ever left that does not hold its object.
  for (const auto& [path, content] : file_tree(assets() / "objects")) {
    // Paths are relative to the objects folder, so "ab/ab12..." loses its first three characters,
    // the folder and the slash, and leaves the hash its bytes must have.
    EXPECT_EQ(sha1_hex(content), path.substr(3)) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AssetStageFailureTest,
    ::testing::Values(
        StageFailure{"IndexIdLeavesItsFolder",
                     [](AssetStageTest& t) {
                       AssetIndex index = t.release_index();
                       index.id = "../../escape";
                       return index;
                     },
                     [](AssetStageTest&) { return std::string("Invalid asset index id: ../../escape"); },
                     false, true},
        StageFailure{"IndexFileNotFound",
                     [](AssetStageTest& t) {
                       t.fake.inject(t.fake.asset_index_path(), GameFault::not_found);
                       return t.release_index();
                     },
                     [](AssetStageTest& t) {
                       return "Download failed for " + t.fake.url(t.fake.asset_index_path()) +
                              ": HTTP status 404";
                     }},
        StageFailure{"IndexCutShort",
                     [](AssetStageTest& t) {
                       t.fake.inject(t.fake.asset_index_path(), GameFault::disconnect);
                       return t.release_index();
                     },
                     [](AssetStageTest& t) {
                       return "Failed to read bytes: error reading response body from url (" +
                              t.fake.url(t.fake.asset_index_path()) + "): ";
                     },
                     true},
        StageFailure{"IndexAnswerIsAnErrorPage",
                     [](AssetStageTest& t) {
                       t.fake.inject(t.fake.asset_index_path(), GameFault::server_error);
                       return t.release_index();
                     },
                     [](AssetStageTest& t) {
                       return "Download failed for " + t.fake.url(t.fake.asset_index_path()) +
                              ": HTTP status 500";
                     }},
        StageFailure{"IndexLargerThanAnnounced",
                     [](AssetStageTest& t) {
                       AssetIndex index = t.custom_index("/custom/grown.json", R"({"objects":{}})");
                       // The SHA-1 is right and only the size is wrong: the body has 14 bytes
                       // against 5 announced.
                       index.size = 5;
                       return index;
                     },
                     [](AssetStageTest& t) {
                       return "Download failed for " + t.fake.url("/custom/grown.json") +
                              ": body larger than the announced 5 bytes";
                     }},
        StageFailure{
            "IndexWithoutObjects",
            [](AssetStageTest& t) { return t.custom_index("/custom/no-objects.json", R"({"other":1})"); },
            [](AssetStageTest&) { return std::string("Failed to parse asset index: "); }, true},
        StageFailure{
            "HashThatLeavesTheFolder",
            [](AssetStageTest& t) {
              return t.custom_index("/custom/evil.json",
                                    R"({"objects":{"ok":{"hash":")" + t.fake.assets().front().hash +
                                        R"(","size":1},"evil":{"hash":"../../../../../tmp/x","size":1}}})");
            },
            [](AssetStageTest&) { return std::string("Invalid asset hash for evil: ../../../../../tmp/x"); }},
        StageFailure{"ObjectNotFound",
                     [](AssetStageTest& t) {
                       t.fake.inject(first_object_path(t.fake), GameFault::not_found);
                       return t.release_index();
                     },
                     [](AssetStageTest& t) {
                       return "Download failed for " + t.fake.url(first_object_path(t.fake)) +
                              ": HTTP status 404";
                     }},
        StageFailure{"ObjectCutShort",
                     [](AssetStageTest& t) {
                       t.fake.inject(first_object_path(t.fake), GameFault::disconnect);
                       return t.release_index();
                     },
                     [](AssetStageTest&) { return std::string("Failed to read bytes: "); }, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(AssetStageTest, AStalledObjectFailsTheStageInsteadOfHanging) {
  fake.inject(first_object_path(fake), GameFault::stall);
  // The answer for one object stops arriving, so the stall limit has to end the wait; 300 ms keeps
  // the test short. The stage also runs without a progress callback here.
  DownloadClient client(TransferLimits{.stall = std::chrono::milliseconds(300), .stop = {}});
  auto status = install_assets(client, release_index(), assets(), fake.endpoints().assets, 2, nullptr);
  ASSERT_FALSE(status.ok());
  EXPECT_THAT(status.error(), StartsWith("Failed to read bytes: "));
  const std::string& hash = fake.assets().front().hash;
  EXPECT_FALSE(fs::exists(assets() / "objects" / hash.substr(0, 2) / hash));
}

TEST_F(AssetStageTest, AnInvalidHashStopsTheStageBeforeAnyObjectIsFetched) {
  // Forty hex digits, wrong only in being upper case. Entry "a" has a good hash that the fake
  // serves, so its missing request below shows that the hashes are checked before the first object
  // download.
  const std::string body = R"({"objects":{"a":{"hash":")" + fake.assets().front().hash +
                           R"(","size":1},"b":{"hash":")" + std::string(40, 'A') + R"(","size":1}}})";
  auto status = run(custom_index("/custom/upper.json", body));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Invalid asset hash for b: " + std::string(40, 'A'));
  EXPECT_EQ(fake.server().count(first_object_path(fake)), 0u);
  EXPECT_FALSE(fs::exists(assets() / "objects"));
}

}  // namespace
}  // namespace fenro
