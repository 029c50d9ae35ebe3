/*
 * Tests the dispatch through a whole back end in which some commands outside the core get small
 * test handlers, so that errors, exceptions and slow calls can be produced at will. Answers are
 * mostly compared as full text, since the wording is part of what the page receives. The
 * concurrency tests park calls on a shared future or a latch, which shows that calls really run
 * side by side. Handlers and callbacks capture test variables by reference, so calls have to
 * finish before those variables go.
 */
#include "src/core/dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <iterator>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "model/result_macros.h"
#include "tests/testing/core/core_testing.h"

namespace fenro {
namespace {

using testing::CoreFixture;

class DispatchTest : public CoreFixture {
 protected:
  // The calls still running use `release_slow`, so they end before it goes.
  ~DispatchTest() override { backend.reset(); }

  // A back end whose non-core commands get test code: `fetch_versions` echoes
  // its `mcVersion` argument, `detect_java` throws, `launch_game` waits for a
  // signal, `export_mrpack` reads its two arguments in order.
  void start_with_test_commands() {
    BackendOptions options = testing::test_backend_options(dir.path() / "data", store);
    // Registrars run inside the Backend constructor, so these handlers are in place before the
    // first call.
    options.registrars.push_back([this](CommandTable& table) {
      table.add("fetch_versions", [](const CommandContext& call) -> Result<std::string> {
        // A failed read leaves the handler at once with read_arg's error as the whole answer.
        ASSIGN_OR_RETURN(auto version, read_arg<std::string>(call, "mcVersion"));
        return answer_json(json::Value(version));
      });
      table.add("detect_java", [](const CommandContext&) -> Result<std::string> {
        throw std::runtime_error("disk on fire");
      });
      table.add("launch_game", [this](const CommandContext&) -> Result<std::string> {
        // All launch calls wait on one shared signal; once it is set, later calls pass straight
        // through.
        release_slow.wait();
        return answer_null();
      });
      table.add("export_mrpack", [](const CommandContext& call) -> Result<std::string> {
        // The order of these two lines decides which error is seen: with {} both arguments are
        // missing, and only profileId is reported.
        RETURN_IF_ERROR(read_arg<std::string>(call, "profileId"));
        RETURN_IF_ERROR(read_arg<std::string>(call, "exportPath"));
        return answer_null();
      });
      // The name is not one of the 22, so add() must refuse it and leave the table as it was.
      EXPECT_FALSE(table.add("not_a_command", [](const CommandContext&) { return answer_null(); }));
    });
    backend = std::make_unique<Backend>(std::move(options));
  }

  // Must stay above release_slow, whose initialiser takes the future from this promise.
  std::promise<void> release;
  std::shared_future<void> release_slow = release.get_future().share();
};

TEST_F(DispatchTest, NamesOutsideTheTableAreNotFound) {
  start_with_test_commands();
  for (std::string name :
       {"Get_profiles", "get_profiles ", "GET_SETTINGS", "", "plugin:shell|open", "not_a_command"}) {
    // The name is put into the text as it came, so the empty one gives "Command  not found" with
    // two spaces.
    EXPECT_EQ(call(name), fail("Command " + name + " not found")) << name;
  }
}

TEST_F(DispatchTest, TableNamesWithoutCodeAnswerAnError) {
  start_with_test_commands();
  // The name is listed but has no code here, which gives a different answer from an unknown name.
  EXPECT_EQ(call("ms_auth_start"), fail("Command ms_auth_start is not available"));
}

// Each failure has the frame "invalid args `key` for command `name`: " followed by the reason. The
// reason comes from the key lookup when the key is missing, and from the JSON reader when the
// value does not fit the type.
TEST_F(DispatchTest, ArgumentErrors) {
  start_with_test_commands();
  struct Case {
    std::string name, args;
    CommandAnswer expected;
  } cases[] = {
      {"remove_account", "{}",
       fail("invalid args `uuid` for command `remove_account`: command remove_account missing required key "
            "uuid")},
      {"set_active_account", R"({"uuid":42})",
       fail("invalid args `uuid` for command `set_active_account`: invalid type: integer `42`, expected a "
            "string")},
      {"set_active_account", R"({"uuid":null})",
       fail("invalid args `uuid` for command `set_active_account`: invalid type: null, expected a string")},
      // An argument that is no object carries no keys.
      {"delete_profile", R"(["abc"])",
       fail(
           "invalid args `id` for command `delete_profile`: command delete_profile missing required key id")},
      // The first argument in the table's order is the one reported.
      {"export_mrpack", "{}",
       fail(
           "invalid args `profileId` for command `export_mrpack`: command export_mrpack missing required key "
           "profileId")},
      {"export_mrpack", R"({"profileId":"p"})",
       fail("invalid args `exportPath` for command `export_mrpack`: command export_mrpack missing required "
            "key "
            "exportPath")},
      {"fetch_versions", R"({"mcVersion":"1.21.4","extra":[1,2,{}]})", ok(R"("1.21.4")")},
      {"create_profile", R"({"profile":{"id":""}})",
       fail("invalid args `profile` for command `create_profile`: missing field `name`")},
      {"update_settings", R"({"settings":[]})",
       fail("invalid args `settings` for command `update_settings`: invalid length 0, expected struct "
            "Settings "
            "with 6 elements")},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.name, c.args), c.expected) << c.name << " " << c.args;
}

TEST_F(DispatchTest, RawBytesCarryNoArguments) {
  start_with_test_commands();
  std::promise<CommandAnswer> answered;
  // The callback runs on a worker and writes to a local promise; waiting for the answer below
  // keeps that promise alive until it is set.
  backend->call_bytes_async("remove_account", "\x01\x02", [&](CommandAnswer a) { answered.set_value(a); });
  EXPECT_EQ(
      answered.get_future().get(),
      fail("invalid args `uuid` for command `remove_account`: command remove_account expected a value for "
           "key uuid but the IPC call used a bytes payload"));
  // A command without arguments does not look at the payload.
  std::promise<CommandAnswer> listed;
  backend->call_bytes_async("get_accounts", "\x01", [&](CommandAnswer a) { listed.set_value(a); });
  EXPECT_EQ(listed.get_future().get(), ok("[]"));
}

TEST_F(DispatchTest, ABadArgumentChangesNothing) {
  start_with_test_commands();
  // Both calls below must be refused while their arguments are read, before the profile list is
  // touched, so this snapshot has to match afterwards.
  auto before = backend->state().profiles.copy();
  EXPECT_FALSE(call("update_profile", R"({"profile":{"id":1}})").ok);
  EXPECT_FALSE(call("delete_profile", R"({"id":false})").ok);
  EXPECT_EQ(backend->state().profiles.copy(), before);
  // Start-up writes nothing, so a file here could only come from a command that saved in spite of
  // its bad argument.
  EXPECT_FALSE(std::filesystem::exists(data() / "profiles.json"));
}

TEST_F(DispatchTest, AThrowingCommandStillAnswersAndOthersGoOn) {
  start_with_test_commands();
  // The text of the thrown exception is appended to the answer, after the command's name.
  EXPECT_EQ(call("detect_java"), fail("Command detect_java failed unexpectedly: disk on fire"));
  EXPECT_EQ(call("get_accounts"), ok("[]"));
}

TEST_F(DispatchTest, ASlowCommandDoesNotBlockOthers) {
  start_with_test_commands();
  // Several launches wait until a later quick call has been answered; with
  // calls run one after the other (or on a pool too small) this never ends.
  constexpr int kSlow = 12;
  std::vector<std::future<CommandAnswer>> slow;
  for (int i = 0; i < kSlow; ++i) {
    auto answered = std::make_shared<std::promise<CommandAnswer>>();
    slow.push_back(answered->get_future());
    backend->call_async("launch_game", R"({"profileId":"x"})",
                        [answered](CommandAnswer a) { answered->set_value(std::move(a)); });
  }
  // These two must be answered while all twelve launches are still parked. The signal is given
  // only afterwards, so the test cannot pass by letting the launches finish first.
  EXPECT_EQ(call("get_settings").ok, true);
  EXPECT_EQ(call("fetch_versions", R"({"mcVersion":"a"})"), ok(R"("a")"));
  release.set_value();
  for (auto& answer : slow) EXPECT_EQ(answer.get(), ok("null"));
}

TEST_F(DispatchTest, EveryCallIsAnsweredExactlyOnce) {
  start_with_test_commands();
  // Given in advance, so launch_game returns at once in this test.
  release.set_value();
  std::atomic<int> answers{0};
  // Each name takes a different way to its answer: success, exception, unknown name, missing
  // argument, no code registered, and a handler of the test's own. An unknown name is answered on
  // the calling thread, the others on workers, hence the atomic counter.
  const char* names[] = {"get_profiles",   "detect_java",  "nope",
                         "remove_account", "ms_auth_poll", "launch_game"};
  constexpr int kRounds = 50;
  for (int i = 0; i < kRounds; ++i) {
    for (const char* name : names) backend->call_async(name, "{}", [&](CommandAnswer) { ++answers; });
  }
  // The callbacks count into a local, so all of them must be done before it is read and before the
  // test returns.
  backend->wait_idle();
  // 50 rounds of 6 names make 300; a lost answer would give less and a double one more.
  EXPECT_EQ(answers.load(), kRounds * 6);
}

TEST_F(DispatchTest, UnreadableArgumentTextIsRefused) {
  start_with_test_commands();
  CommandAnswer answer = call("get_profiles", "{not json");
  EXPECT_FALSE(answer.ok);
  // What follows the colon is the parser's own message, so only the start is compared; rfind with
  // position 0 matches nothing but a prefix.
  EXPECT_EQ(answer.text.rfind("invalid JSON arguments for command get_profiles: ", 0), 0u) << answer.text;
}

TEST_F(DispatchTest, CommandsReachTheEventSink) {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> events;
  BackendOptions options;
  options.data_dir = dir.path() / "data";
  options.credentials = store;
  options.events = [&](std::string_view name, std::string_view payload) {
    // The sink is called on the worker that runs the command, while the test reads the list from
    // its own thread.
    std::lock_guard lock(mutex);
    events.emplace_back(name, payload);
  };
  options.registrars.push_back([](CommandTable& table) {
    table.add("ms_auth_complete", [](const CommandContext& call) -> Result<std::string> {
      emit_event(call.events, "auth-progress", R"("Signing in...")");
      emit_event(call.events, "auth-progress", R"("Done!")");
      return answer_null();
    });
  });
  backend = std::make_unique<Backend>(std::move(options));
  EXPECT_EQ(call("ms_auth_complete"), ok("null"));
  std::lock_guard lock(mutex);
  // One handler emits both events in turn, so their order is fixed.
  EXPECT_EQ(events, (std::vector<std::pair<std::string, std::string>>{{"auth-progress", R"("Signing in...")"},
                                                                      {"auth-progress", R"("Done!")"}}));
}

// The threads this process has now.
std::size_t process_threads() {
  // Linux shows one entry in this folder for each thread of the process.
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

TEST_F(DispatchTest, ThreadsComeBackAfterABurstOfCalls) {
  // Each call waits until all of them run: the burst needs a worker per call.
  constexpr int kCalls = 1000;
  std::latch all_running(kCalls);
  std::mutex mutex;
  std::size_t peak = 0;
  BackendOptions options = testing::test_backend_options(dir.path() / "data", store);
  options.registrars.push_back([&](CommandTable& table) {
    table.add("launch_game", [&](const CommandContext&) -> Result<std::string> {
      // The latch opens when the thousandth call arrives, so every count below is taken after all
      // of them were running together.
      all_running.arrive_and_wait();
      const std::size_t now = process_threads();
      std::lock_guard lock(mutex);
      peak = std::max(peak, now);
      return answer_null();
    });
  });
  backend = std::make_unique<Backend>(std::move(options));
  // One call first: the threads any program with threads has (a sanitizer's own among them) are
  // there before the count.
  ASSERT_EQ(call("get_accounts"), ok("[]"));
  const std::size_t before = process_threads();

  std::atomic<int> answered{0};
  for (int i = 0; i < kCalls; ++i) {
    // Adds only successful answers, so reaching kCalls also shows that none of the calls failed.
    backend->call_async("launch_game", "{}", [&](CommandAnswer answer) { answered += answer.ok ? 1 : 0; });
  }
  backend->wait_idle();
  EXPECT_EQ(answered.load(), kCalls);
  {
    std::lock_guard lock(mutex);
    // A worker per call; the one the first call left idle took one of them.
    EXPECT_GE(peak, before + kCalls - 1);
  }

  // The workers above the few kept idle end once they have waited a while.
  const std::size_t kept = TaskPoolLimits{}.kept_idle;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  std::size_t now = process_threads();
  // Idle workers end in their own time, so the count is polled. The deadline turns threads that
  // never end into a failed check instead of a test that hangs.
  while (now > before + kept && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    now = process_threads();
  }
  EXPECT_LE(now, before + kept) << "threads before the burst: " << before;
  // The pool still answers.
  EXPECT_EQ(call("get_accounts"), ok("[]"));
}

TEST(CommandTable, KnowsExactlyTheTwentyTwoNames) {
  // The first and the last name sit at 0 and 21, which fixes both ends of the list of 22.
  EXPECT_EQ(CommandTable::index_of("update_settings"), 21);
  EXPECT_EQ(CommandTable::index_of("check_for_updates"), 0);
  EXPECT_EQ(CommandTable::index_of("update_settingsx"), -1);
  // A set drops duplicates, so 22 entries mean that no name is listed twice.
  std::set<std::string_view> unique(kCommandNames.begin(), kCommandNames.end());
  EXPECT_EQ(unique.size(), 22u);
}

}  // namespace
}  // namespace fenro
