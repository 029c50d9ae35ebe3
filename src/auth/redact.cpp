#include "src/auth/redact.h"

#include <algorithm>
#include <array>
#include <vector>

#include "model/json.h"

namespace fenro {

std::string preview_body_prefix(std::string_view text, std::size_t n) {
  if (text.size() <= n) return std::string(text);
  auto continues = [&](std::size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
  // A continuation byte (10xxxxxx) at the cut means the cut splits a character,
  // whose first byte is at most three bytes back.  Bytes that are not UTF-8
  // at all are cut where they are.
  for (std::size_t back = 0; back < 4 && back <= n; ++back) {
    if (!continues(n - back)) return std::string(text.substr(0, n - back));
  }
  return std::string(text.substr(0, n));
}

namespace {

constexpr std::array<std::string_view, 5> kSecretKeys = {"access_token", "refresh_token", "id_token", "Token",
                                                         "device_code"};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct StringSpan {
  std::size_t end;  // just past the closing quote, or text.size()
  bool closed;
};

// The extent of the string whose opening quote is at `open`.
StringSpan string_span(std::string_view text, std::size_t open) {
  std::size_t i = open + 1;
  while (i < text.size()) {
    if (text[i] == '\\') {
      i += 2;
    } else if (text[i] == '"') {
      return {i + 1, true};
    } else {
      ++i;
    }
  }
  return {text.size(), false};
}

std::size_t skip_space(std::string_view text, std::size_t i) {
  while (i < text.size() && is_space(text[i])) ++i;
  return i;
}

bool is_secret_key(std::string_view raw_key) {
  for (std::string_view key : kSecretKeys) {
    if (raw_key == key) return true;
  }
  return false;
}

}  // namespace

std::string mask_secrets(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  std::size_t i = 0;
  while (i < body.size()) {
    if (body[i] != '"') {
      out += body[i++];
      continue;
    }
    auto [end, closed] = string_span(body, i);
    out.append(body.substr(i, end - i));
    // Only a string followed by a colon is a member name.
    std::size_t colon = skip_space(body, end);
    if (!closed || colon >= body.size() || body[colon] != ':' ||
        !is_secret_key(body.substr(i + 1, end - i - 2))) {
      i = end;
      continue;
    }
    std::size_t value = skip_space(body, colon + 1);
    out.append(body.substr(end, value - end));
    if (value >= body.size() || body[value] != '"') {
      i = value;
      continue;
    }
    auto [value_end, value_closed] = string_span(body, value);
    out += '"';
    out.append(kSecretMask);
    if (value_closed) out += '"';
    i = value_end;
  }
  return out;
}

namespace {

// `text` with every occurrence of `needle` replaced by kSecretMask.
void replace_all(std::string& text, std::string_view needle) {
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at)) {
    text.replace(at, needle.size(), kSecretMask);
    at += kSecretMask.size();
  }
}

// The forms a secret takes in an answer: as it is and as a JSON writer escapes it.
void add_spellings(std::vector<std::string>& forms, std::string_view secret) {
  std::string escaped = json::to_compact(std::string(secret));
  escaped = escaped.substr(1, escaped.size() - 2);
  std::string slashes;
  for (char c : escaped) {
    if (c == '/') slashes += '\\';
    slashes += c;
  }
  forms.emplace_back(secret);
  forms.push_back(std::move(escaped));
  forms.push_back(std::move(slashes));
}

}  // namespace

std::string mask_values(std::string_view text, const std::vector<std::string_view>& secrets) {
  std::vector<std::string> forms;
  for (std::string_view secret : secrets) {
    if (secret.size() >= kMinMaskedSecret) add_spellings(forms, secret);
  }
  // Longest first, so that no shorter form cuts a longer one apart.
  std::sort(forms.begin(), forms.end(),
            [](const auto& a, const auto& b) { return a.size() != b.size() ? a.size() > b.size() : a < b; });
  forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
  std::string out(text);
  for (const std::string& form : forms) replace_all(out, form);
  return out;
}

std::string mask_answer(std::string_view body, const std::vector<std::string_view>& secrets) {
  return mask_values(mask_secrets(body), secrets);
}

std::function<std::string(std::string_view)> answer_mask(std::string_view secret) {
  return [secret](std::string_view body) { return mask_answer(body, {secret}); };
}

}  // namespace fenro
