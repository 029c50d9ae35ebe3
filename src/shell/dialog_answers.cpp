/*
 * Finds the next answer by reading the file from the top and passing over the used_ non-blank
 * lines already taken; keeping a count lets the file grow between calls.
 */
#include "src/shell/dialog_answers.h"

#include <fstream>
#include <string>

namespace fenro {

Result<json::Value> DialogAnswers::next() {
  std::ifstream in(file_);
  if (!in) return err("cannot read scripted dialog answers " + file_.string());
  std::string line;
  std::size_t seen = 0;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (seen++ < used_) continue;
    // Counted before parsing, so a bad line is not met again.
    ++used_;
    auto value = json::parse(line);
    if (!value)
      return err("scripted dialog answer " + std::to_string(used_) + " is not JSON: " + value.error());
    return std::move(value).value();
  }
  return err("no scripted dialog answer left in " + file_.string());
}

}  // namespace fenro
