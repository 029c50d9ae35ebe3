#pragma once
// How an operating-system error reads when it reaches the user.

#include <string>

namespace fenro {

// The system's description of `errnum` followed by " (os error N)",
// e.g. "No such file or directory (os error 2)".
std::string io_error_text(int errnum);

}  // namespace fenro
