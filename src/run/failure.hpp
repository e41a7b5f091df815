// The one way a run fails: the file, the record in it and what was wrong, in words a chemist
// can act on.  main prints it as one line and exits with status 1.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace packscan {

class Failure : public std::exception {
 public:
  // `record` is 1-based; 0 when the failure concerns the file as a whole.
  Failure(std::string file, int record, std::string reason);

  // "record 7, columns 16-25: cannot read "1.2x4" as a number"
  static Failure at_columns(std::string file, int record, int first, int last,
                            std::string reason);

  // "ends at record 12, where the coordinate record of atom 3 was expected"
  // `note`, when given, follows the sentence.
  static Failure end_of_file(std::string file, int record, std::string_view expected,
                             std::string_view note = {});

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& file() const { return file_; }
  int record() const { return record_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string file_;
  int record_;
  std::string reason_;
  std::string message_;  // "atp.dat: record 7, ..."
};

// A file that the operating system would not open, read, write or rename.  The message ends in
// the system's own words for the reason ("No space left on device").  Unlike a Failure of the
// input's contents, it means the outputs cannot be trusted, so none of them is put in place.
class IoFailure : public Failure {
 public:
  // "qtVORNEL.dat: cannot write the file: No space left on device"
  IoFailure(std::string file, std::string_view doing, int error);
  int error() const { return error_; }

 private:
  int error_;
};

// The run stopped by SIGINT, SIGTERM, SIGHUP or SIGXFSZ.  main exits with 128 + signal().
class Interrupted : public std::exception {
 public:
  // `detail` says what the signal cut short ("while writing qtVORNEL.dat: File too large").
  explicit Interrupted(int signal, std::string_view detail = {});
  const char* what() const noexcept override { return message_.c_str(); }
  int signal() const { return signal_; }

 private:
  int signal_;
  std::string message_;  // "stopped by SIGINT"
};

// "SIGINT" for the four signals a run stops at; "signal N" for any other.
std::string signal_name(int signal);

// Quotes a numeric field for a message: blanks around it trimmed, control and non-ASCII bytes
// escaped.
std::string quote_field(std::string_view field);
// Quotes a text field exactly as it stands, blanks included ("C   ", " H  "), with the same
// escapes.
std::string quote_text(std::string_view text);

}  // namespace packscan
