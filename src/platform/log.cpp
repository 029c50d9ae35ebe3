#include "src/platform/log.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <mutex>
#include <system_error>

#include "model/utf8.h"

namespace fenro {
namespace {

// "%*" is the message with escape_log_text applied (see EscapedMessage).
constexpr const char* kPattern = "[%Y-%m-%d %H:%M:%S.%e] [%l] [%n] %*";
constexpr const char* kCapturePattern = "[%l] [%n] %*";

// `prefix` followed by the byte as two lower-case hex digits.
void append_hex(std::string& out, std::string_view prefix, unsigned char c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += prefix;
  out += kDigits[c >> 4];
  out += kDigits[c & 0xf];
}

// Every message passes through here on its way to a sink: names, paths and bodies from outside
// reach log lines in many places, and escaping them at each call would miss one sooner or later.
class EscapedMessage : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    std::string escaped = escape_log_text(std::string_view(msg.payload.data(), msg.payload.size()));
    dest.append(escaped.data(), escaped.data() + escaped.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<EscapedMessage>(); }
};

std::unique_ptr<spdlog::formatter> make_formatter(const char* pattern) {
  auto formatter = std::make_unique<spdlog::pattern_formatter>();
  formatter->add_flag<EscapedMessage>('*').set_pattern(pattern);
  return formatter;
}

// Every logger writes into one fan-out sink, so a sink added later (the file, a test's capture)
// reaches all loggers, also those made before it.
class LogHub {
 public:
  static LogHub& get() {
    static LogHub hub;
    return hub;
  }

  std::shared_ptr<spdlog::logger> logger(std::string_view target) {
    std::lock_guard lock(mutex_);
    const std::string name(target);
    if (auto existing = spdlog::get(name)) return existing;
    auto made = std::make_shared<spdlog::logger>(name, fanout_);
    made->set_level(spdlog::level::info);
    made->flush_on(spdlog::level::info);
    spdlog::register_logger(made);
    return made;
  }

  void set_log_dir(const std::filesystem::path& dir) {
    std::lock_guard lock(mutex_);
    if (file_sink_ && dir == file_dir_) return;
    std::shared_ptr<spdlog::sinks::sink> sink;
    try {
      std::error_code ec;
      std::filesystem::create_directories(dir, ec);
      sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>((dir / "fenroclient.log").string(),
                                                                    kLogFileLimit, 1);
      sink->set_formatter(make_formatter(kPattern));
    } catch (const spdlog::spdlog_ex& e) {
      // Logging must never stop the launcher: keep standard output, say why the file is missing.
      if (file_sink_) fanout_->remove_sink(file_sink_);
      file_sink_.reset();
      file_dir_.clear();
      lock_free_warn(std::string("[Log] Cannot open the log file: ") + e.what());
      return;
    }
    if (file_sink_) fanout_->remove_sink(file_sink_);
    file_sink_ = sink;
    file_dir_ = dir;
    fanout_->add_sink(sink);
  }

  void add(const std::shared_ptr<spdlog::sinks::sink>& sink) { fanout_->add_sink(sink); }
  void remove(const std::shared_ptr<spdlog::sinks::sink>& sink) { fanout_->remove_sink(sink); }

 private:
  LogHub() : fanout_(std::make_shared<spdlog::sinks::dist_sink_mt>()) {
    auto out = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    out->set_formatter(make_formatter(kPattern));
    fanout_->add_sink(out);
  }

  void lock_free_warn(const std::string& text) {
    spdlog::details::log_msg msg("log", spdlog::level::warn, text);
    fanout_->log(msg);
  }

  std::mutex mutex_;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> fanout_;
  std::shared_ptr<spdlog::sinks::sink> file_sink_;
  std::filesystem::path file_dir_;
};

}  // namespace

std::string escape_log_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
        append_hex(out, "\\x", c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    const std::size_t length = utf8_sequence_length(text.substr(i));
    if (length == 0) {
      append_hex(out, "\\x", c);  // keeps the file valid UTF-8 and shows what the byte was
      ++i;
      continue;
    }
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (c == 0xc2 && second <= 0x9f) {
      // C1 controls: U+0085 ends a line for some readers, U+009B starts a terminal sequence.
      append_hex(out, "\\u00", second);
    } else if (c == 0xe2 && second == 0x80 && (text[i + 2] == '\xa8' || text[i + 2] == '\xa9')) {
      out += text[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";  // line and paragraph separators
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

class LogCapture::Sink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<std::string> lines() {
    std::lock_guard lock(this->mutex_);
    return lines_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t formatted;
    this->formatter_->format(msg, formatted);
    std::string line(formatted.data(), formatted.size());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    lines_.push_back(std::move(line));
  }
  void flush_() override {}

 private:
  std::vector<std::string> lines_;
};

void init_logging(const std::filesystem::path& log_dir) { LogHub::get().set_log_dir(log_dir); }

std::shared_ptr<spdlog::logger> logger(std::string_view target) { return LogHub::get().logger(target); }

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
  sink_->set_formatter(make_formatter(kCapturePattern));
  LogHub::get().add(sink_);
}

LogCapture::~LogCapture() { LogHub::get().remove(sink_); }

std::vector<std::string> LogCapture::lines() const { return sink_->lines(); }

std::string LogCapture::text() const {
  std::string out;
  for (const auto& line : sink_->lines()) {
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace fenro
