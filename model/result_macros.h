#pragma once
// One line to pass an error up, so a function reads as its happy path:
//
//   RETURN_IF_ERROR(save_profiles(state));          // a Status or any Result
//   ASSIGN_OR_RETURN(auto profile, read_profile(p)); // declares `profile` from a Result<T>
//   ASSIGN_OR_RETURN(existing, read_profile(p));     // or assigns to a variable in scope
//
// On failure the enclosing function returns the error text unchanged; it must itself
// return a Status or a Result of any type.  Where the caller adds its own words to the
// error, write the `if` out: these macros never change the text.

#include <utility>

#include "model/result.h"

#define FENRO_RESULT_CONCAT_INNER(a, b) a##b
#define FENRO_RESULT_CONCAT(a, b) FENRO_RESULT_CONCAT_INNER(a, b)

#define RETURN_IF_ERROR(expr)                          \
  do {                                                 \
    if (auto fenro_status_ = (expr); !fenro_status_) { \
      return std::move(fenro_status_).take_error();    \
    }                                                  \
  } while (false)

#define ASSIGN_OR_RETURN(lhs, expr) \
  FENRO_ASSIGN_OR_RETURN_IMPL(FENRO_RESULT_CONCAT(fenro_result_, __COUNTER__), lhs, expr)

#define FENRO_ASSIGN_OR_RETURN_IMPL(result, lhs, expr) \
  auto result = (expr);                                \
  if (!result) return std::move(result).take_error();  \
  lhs = std::move(result).value()
