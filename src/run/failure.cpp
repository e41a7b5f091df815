/*
 * Builds the one-line messages that main prints for a Failure, an IoFailure or an Interrupted,
 * names the stop signals, and quotes field text for those messages. Each constructor composes its
 * whole message once and keeps it in message_, so what() only returns the stored text. IoFailure
 * passes record 0 to Failure, so its message never names a record.
 */
#include "run/failure.hpp"

#include <csignal>
#include <cstdio>
#include <cstring>

#include <fmt/core.h>

namespace packscan {

Failure::Failure(std::string file, int record, std::string reason)
    : file_(std::move(file)), record_(record), reason_(std::move(reason)) {
  // Record 0 leaves out the record part: ("atp.dat", 0, "x") gives "atp.dat: x".
  message_ = record_ > 0 ? fmt::format("{}: record {}, {}", file_, record_, reason_)
                         : fmt::format("{}: {}", file_, reason_);
}

Failure Failure::at_columns(std::string file, int record, int first, int last,
                            std::string reason) {
  // first 16 and last 25 give "columns 16-25: ..."; first equal to last gives "column 16: ...".
  return Failure(std::move(file), record,
                 first == last ? fmt::format("column {}: {}", first, reason)
                               : fmt::format("columns {}-{}: {}", first, last, reason));
}

Failure Failure::end_of_file(std::string file, int record, std::string_view expected,
                             std::string_view note) {
  // Built with record 0 so the message does not say the record twice; record_ is set afterwards so
  // record() still reports it.
  Failure f(std::move(file), 0,
            fmt::format("ends at record {}, where {} was expected{}", record, expected, note));
  f.record_ = record;
  return f;
}

IoFailure::IoFailure(std::string file, std::string_view doing, int error)
    : Failure(std::move(file), 0, fmt::format("{}: {}", doing, std::strerror(error))),
      error_(error) {}

std::string signal_name(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGXFSZ:
      return "SIGXFSZ";
    default:
      return fmt::format("signal {}", signal);
  }
}

Interrupted::Interrupted(int signal, std::string_view detail) : signal_(signal) {
  message_ = detail.empty() ? fmt::format("stopped by {}", signal_name(signal))
                            : fmt::format("stopped by {} {}", signal_name(signal), detail);
}

namespace {

std::string quoted(std::string_view t) {
  std::string q = "\"";
  for (const char ch : t) {
    const auto c = static_cast<unsigned char>(ch);
    // Tab and carriage return are tested before the general control-byte test, so they keep their
    // letter escapes instead of \x09 and \x0D.
    if (c == '\t') {
      q += "\\t";
    } else if (c == '\r') {
      q += "\\r";
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      // Byte 0x01 becomes "\x01"; every other byte below 0x20, and 0x7f and above, gets two
      // upper-case hex digits.
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      q += buf;
    } else if (c == '"' || c == '\\') {
      q += '\\';
      q += ch;
    } else {
      q += ch;
    }
  }
  return q + "\"";
}

}  // namespace

std::string quote_field(std::string_view field) {
  // Only spaces are trimmed, not tabs: "  1.2x4 " is quoted as "1.2x4".
  std::size_t b = 0, e = field.size();
  while (b < e && field[b] == ' ') ++b;
  while (e > b && field[e - 1] == ' ') --e;
  return quoted(field.substr(b, e - b));
}

std::string quote_text(std::string_view text) { return quoted(text); }

}  // namespace packscan
