#pragma once
// Scripted dialog answers for window tests (automation mode only): the file named by
// FENRO_DIALOG_ANSWERS holds one JSON value per line, consumed in order, one per dialog
// (a path text or a list of them for open/save, null for cancel, true/false for ask and
// confirm; message takes any value).  The file is read again at every dialog, so a test may
// append answers while the program runs.  Blank lines are skipped.

#include <cstddef>
#include <filesystem>

#include "model/json.h"
#include "model/result.h"

namespace fenro {

inline constexpr const char* kDialogAnswersVariable = "FENRO_DIALOG_ANSWERS";

class DialogAnswers {
 public:
  explicit DialogAnswers(std::filesystem::path file) : file_(std::move(file)) {}

  // The next answer.  Errors:
  //   "cannot read scripted dialog answers {file}"
  //   "no scripted dialog answer left in {file}"
  //   "scripted dialog answer {n} is not JSON: {}" (n counts from 1; the line is consumed)
  Result<json::Value> next();

 private:
  std::filesystem::path file_;
  std::size_t used_ = 0;
};

}  // namespace fenro
