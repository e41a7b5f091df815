// The run's files on disk.  The input is read through its descriptor, so a read error is
// reported with its reason instead of looking like the end of the file.  The six outputs are
// written to temporary files beside them and renamed into place together at the end, so a
// folder holds either the earlier run's outputs or this run's, never a mixture, and an output
// name that is a link (to atp.dat, to /dev/full) is replaced, not written through.
#pragma once

#include <memory>
#include <ostream>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "run/unique_fd.hpp"

namespace packscan {

class SignalWatch;

// What the input's buffer and the outputs' share: the descriptor they own, the name their
// messages show, the watch (may be null) they look at before going to the disk, and the buffer.
class DiskBuf : public std::streambuf {
 public:
  DiskBuf(const DiskBuf&) = delete;
  DiskBuf& operator=(const DiskBuf&) = delete;
  int fd() const { return fd_.get(); }

 protected:
  DiskBuf(UniqueFd fd, std::string name, const SignalWatch* watch);
  // Throws Interrupted when a signal has arrived.
  void check_signal() const;

  UniqueFd fd_;
  std::string name_;
  const SignalWatch* watch_;
  std::vector<char> buf_;
};

// Looks at the watch before every read from the disk.
class InputBuf : public DiskBuf {
 public:
  InputBuf(UniqueFd fd, std::string name, const SignalWatch* watch);

 protected:
  int_type underflow() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
};

// Opens the input without blocking (a FIFO without a writer would wait forever) and refuses
// anything but a regular file, or a link to one.
std::unique_ptr<InputBuf> open_input(const std::string& name, const SignalWatch* watch);

// `name` is the output's own name, the one a message shows.  The watch is looked at before
// every record, so a signal stops the run between two records.
class OutputBuf : public DiskBuf {
 public:
  OutputBuf(UniqueFd fd, std::string name, const SignalWatch* watch);
  // Writes what is buffered and closes the file; throws IoFailure (or Interrupted) when that
  // or any earlier write failed.
  void close();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  void write_all(const char* p, std::size_t n);
  void drain();
  [[noreturn]] void fail(int error);

  int error_ = 0;  // the first failed write's errno: every later use fails the same way
};

// The outputs of one run.  The constructor checks every output name and creates every
// temporary file before any existing output is touched; the destructor removes the
// temporaries that were not put in place.
class OutputFiles {
 public:
  OutputFiles(std::span<const char* const> names, const SignalWatch* watch);
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  std::ostream& stream(std::size_t i) { return *entries_[i].stream; }
  // The temporary file that becomes output i.
  const std::string& temporary(std::size_t i) const { return entries_[i].temporary; }
  // Closes every temporary file, then renames each onto its output.  Nothing is renamed when
  // a write failed or a signal arrived; when a rename fails, the outputs already renamed are
  // put back as they were.
  void commit();

 private:
  struct Entry {
    std::string name;
    std::string temporary;  // empty once renamed
    std::unique_ptr<OutputBuf> buf;
    std::unique_ptr<std::ostream> stream;
  };
  void remove_temporaries() noexcept;
  // The renames of commit(), with the signals held back.
  void put_in_place();

  std::vector<Entry> entries_;
  const SignalWatch* watch_;
};

// The name of a temporary file for `name`: hidden, and ending in neither .dat nor .xyz, so no
// one takes it for an output: ".qtVORNEL.dat.tmp.<pid>.<six random characters>".
std::string temporary_name(const std::string& name, unsigned pid, unsigned random);

// Writes a whole file of the tools (packscan-prepare's input file, packscan-screen's summaries
// and table): to a temporary file beside `path`, synced, with the mode of the file it replaces
// (else the umask's), then renamed onto it, so `path` holds the old text or the new, never a
// part.  Throws Failure naming `path`.
void write_file_atomically(const std::string& path, std::string_view text);

// Refuses an input that is a symbolic link to one of the outputs and is that file's only name:
// putting the output in place would remove the input's contents.
void check_input_outlives_outputs(const std::string& input_name, int input_fd,
                                  std::span<const char* const> names);

}  // namespace packscan
