/*
 * Reads and writes files through raw descriptors, with stream buffers that consult a SignalWatch
 * so that a caught signal becomes an Interrupted exception between reads or writes. InputBuf
 * refills its buffer with read() and keeps seeks consistent with what is still buffered; OutputBuf
 * gathers writes and keeps the first write error with its errno. OutputFiles checks every output
 * name, opens one temporary file per output, and on commit closes them all before renaming each
 * over its target, putting back earlier files if a rename fails. write_file_atomically does the
 * same for one text, and check_input_outlives_outputs refuses an input reached through a link to a
 * file the run would replace.
 */
#include "run/disk_files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include "run/failure.hpp"
#include "run/signals.hpp"

namespace packscan {

namespace {

// 64 KiB for each buffer, input and output alike; xsputn writes a record at least this long
// straight to the descriptor.
constexpr std::size_t kBufferSize = std::size_t{1} << 16;

// A null watch means no signal is watched; otherwise any caught signal number ends the current
// read or write by throwing.
void check_signal(const SignalWatch* watch) {
  if (watch == nullptr) return;
  if (const int s = watch->caught()) throw Interrupted(s);
}

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

DiskBuf::DiskBuf(UniqueFd fd, std::string name, const SignalWatch* watch)
    : fd_(std::move(fd)), name_(std::move(name)), watch_(watch), buf_(kBufferSize) {}

void DiskBuf::check_signal() const { packscan::check_signal(watch_); }

InputBuf::InputBuf(UniqueFd fd, std::string name, const SignalWatch* watch)
    : DiskBuf(std::move(fd), std::move(name), watch) {
  // An empty get area, so the first character read calls underflow.
  setg(buf_.data(), buf_.data(), buf_.data());
}

InputBuf::int_type InputBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  for (;;) {
    check_signal();
    // On EINTR the loop goes back through the signal check, so a signal the watch caught is thrown
    // rather than the read simply retried.
    const ssize_t n = ::read(fd_.get(), buf_.data(), buf_.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoFailure(name_, "cannot read the file", errno);
    }
    // At end of file the get area stays empty, so every later read calls read() again and sees end
    // of file again.
    setg(buf_.data(), buf_.data(), buf_.data() + n);
    if (n == 0) return traits_type::eof();
    return traits_type::to_int_type(*gptr());
  }
}

InputBuf::pos_type InputBuf::seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) {
  // Only the input side can seek; an output-only request reports failure with -1.
  if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
  int whence = SEEK_SET;
  if (dir == std::ios_base::cur) {
    whence = SEEK_CUR;
    // Example: one fill of 4096 bytes leaves the descriptor at 4096; with 100 bytes consumed, a
    // seek by 0 from cur must land at 100, so off becomes -3996.
    off -= egptr() - gptr();  // the descriptor stands past what is still buffered
  } else if (dir == std::ios_base::end) {
    whence = SEEK_END;
  }
  const off_t at = ::lseek(fd_.get(), static_cast<off_t>(off), whence);
  if (at < 0) throw IoFailure(name_, "cannot rewind the file", errno);
  // The buffered bytes belong to the old position; dropping them makes the next read refill from
  // the new one.
  setg(buf_.data(), buf_.data(), buf_.data());
  return pos_type(off_type(at));
}

InputBuf::pos_type InputBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

std::unique_ptr<InputBuf> open_input(const std::string& name, const SignalWatch* watch) {
  // O_NONBLOCK keeps open() from waiting on a FIFO with no writer, so the checks below can reject
  // it; blocking mode is restored once the file is known to be regular.
  UniqueFd owned(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  const int fd = owned.get();
  if (fd < 0) throw IoFailure(name, "cannot open the input file", errno);
  // The descriptor is moved into the buffer before the checks, so it is owned there when any check
  // below throws.
  auto buf = std::make_unique<InputBuf>(std::move(owned), name, watch);
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw IoFailure(name, "cannot read the file", errno);
  if (S_ISDIR(st.st_mode)) throw Failure(name, 0, "is a folder, not the input file");
  if (!S_ISREG(st.st_mode))
    throw Failure(name, 0, fmt::format("is {}, not a regular file of records", kind_of(st.st_mode)));
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return buf;
}

OutputBuf::OutputBuf(UniqueFd fd, std::string name, const SignalWatch* watch)
    : DiskBuf(std::move(fd), std::move(name), watch) {
  setp(buf_.data(), buf_.data() + buf_.size());
}

void OutputBuf::fail(int error) {
  // Only the first error is kept; later calls report that one.
  if (error_ == 0) error_ = error;
  // A write beyond the file-size limit raises SIGXFSZ as well: the signal names the cause.
  if (watch_ != nullptr)
    if (const int s = watch_->caught())
      throw Interrupted(s, fmt::format("while writing {}: {}", name_, std::strerror(error_)));
  throw IoFailure(name_, "cannot write the file", error_);
}

void OutputBuf::write_all(const char* p, std::size_t n) {
  // Once a write has failed, every later write fails again with the same error instead of writing
  // past the gap.
  if (error_ != 0) fail(error_);
  while (n > 0) {
    const ssize_t w = ::write(fd_.get(), p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    // A short write advances p and loops until all n bytes are out.
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void OutputBuf::drain() {
  write_all(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  setp(buf_.data(), buf_.data() + buf_.size());
}

OutputBuf::int_type OutputBuf::overflow(int_type c) {
  check_signal();
  drain();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  // For eof, which is a flush request, not_eof returns a value other than eof, which the stream
  // takes as success.
  return traits_type::not_eof(c);
}

// Every record arrives here in one piece: the place where a signal is noticed between records.
std::streamsize OutputBuf::xsputn(const char* s, std::streamsize n) {
  check_signal();
  if (error_ != 0) fail(error_);
  const auto len = static_cast<std::size_t>(n);
  // Example: with 100 bytes free and a 300-byte record, the buffer is drained first; a record of
  // 64 KiB or more then goes straight to write_all, a shorter one is copied into the now empty
  // buffer.
  if (len > static_cast<std::size_t>(epptr() - pptr())) {
    drain();
    if (len >= buf_.size()) {
      write_all(s, len);
      return n;
    }
  }
  std::memcpy(pptr(), s, len);
  pbump(static_cast<int>(len));
  return n;
}

int OutputBuf::sync() {
  drain();
  return 0;
}

void OutputBuf::close() {
  // Already closed: a second call reports the earlier error, if any, and otherwise does nothing.
  if (fd_.get() < 0) {
    if (error_ != 0) fail(error_);
    return;
  }
  drain();
  // The descriptor is released before close, so it is not closed again whatever close returns.
  const int fd = fd_.release();
  // A file system that reports a failed write only when the file is closed (NFS) is heard here.
  if (::close(fd) != 0 && errno != EINTR) fail(errno);
}

// Six base-36 digits from the low end of random: random 37 gives '1', '1', then four '0', so the
// tail is "110000".
std::string temporary_name(const std::string& name, unsigned pid, unsigned random) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string tail;
  for (int k = 0; k < 6; ++k) {
    tail += kDigits[random % 36];
    random /= 36;
  }
  return fmt::format(".{}.tmp.{}.{}", name, pid, tail);
}

OutputFiles::OutputFiles(std::span<const char* const> names, const SignalWatch* watch) : watch_(watch) {
  // First every check, so that a name that cannot take its output fails the run before any
  // temporary file exists.
  std::vector<mode_t> modes;
  for (const char* name : names) {
    struct stat st {};
    mode_t mode = 0;  // 0: a new file, with the permissions the umask leaves
    // lstat does not follow a link, so a link or other entry that is neither folder nor regular
    // file keeps mode 0 and is itself replaced by the rename.
    if (::lstat(name, &st) == 0) {
      if (S_ISDIR(st.st_mode)) throw IoFailure(name, "cannot write the file", EISDIR);
      if (S_ISREG(st.st_mode)) {
        // A read-only output is the user's word that it should stay as it is.
        if (::faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0 && errno != ENOENT)
          throw IoFailure(name, "cannot write the file", errno);
        // An output that is replaced keeps the permissions it had.
        mode = st.st_mode & 0777;
      }
    } else if (errno != ENOENT) {
      throw IoFailure(name, "cannot write the file", errno);
    }
    modes.push_back(mode);
  }

  std::random_device random;
  const auto pid = static_cast<unsigned>(::getpid());
  entries_.reserve(names.size());
  try {
    for (std::size_t i = 0; i < names.size(); ++i) {
      Entry e;
      e.name = names[i];
      UniqueFd fd;
      // O_EXCL makes each attempt create a new file; on a name clash a fresh random tail is tried,
      // up to 101 attempts in all.
      for (int attempt = 0;; ++attempt) {
        e.temporary = temporary_name(e.name, pid, random());
        fd = UniqueFd(::open(e.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.get() >= 0) break;
        if (errno != EEXIST || attempt == 100) {
          const int err = errno;
          e.temporary.clear();
          throw IoFailure(e.name, "cannot create a temporary file in the working folder", err);
        }
      }
      e.buf = std::make_unique<OutputBuf>(std::move(fd), e.name, watch);
      e.stream = std::make_unique<std::ostream>(e.buf.get());
      // A failed write is thrown by the buffer with its reason; the stream passes it on.
      e.stream->exceptions(std::ios::badbit);
      // Pushed before fchmod, so remove_temporaries finds this file if fchmod throws.
      entries_.push_back(std::move(e));
      if (modes[i] != 0 && ::fchmod(entries_.back().buf->fd(), modes[i]) != 0)
        throw IoFailure(entries_.back().name, "cannot set the permissions of its temporary file", errno);
    }
  } catch (...) {
    remove_temporaries();
    throw;
  }
}

OutputFiles::~OutputFiles() { remove_temporaries(); }

// Clearing each name makes a later call, such as the destructor's after a commit, touch nothing.
void OutputFiles::remove_temporaries() noexcept {
  for (Entry& e : entries_) {
    if (!e.temporary.empty()) ::unlink(e.temporary.c_str());
    e.temporary.clear();
  }
}

void OutputFiles::commit() {
  // Every buffer is drained and closed first, so a write failure throws while no output has been
  // replaced yet.
  for (Entry& e : entries_) e.buf->close();
  with_signals_held([this] {
    check_signal(watch_);
    put_in_place();
  });
}

void OutputFiles::put_in_place() {
  // Each earlier output first gets a second name, so that a rename failing half-way through
  // can put back the outputs already replaced: the folder keeps the earlier run's files.
  const std::size_t n = entries_.size();
  std::vector<std::string> backup(n);  // empty: no earlier file, or one that cannot be linked
  std::vector<bool> existed(n);
  for (std::size_t i = 0; i < n; ++i) {
    struct stat st {};
    existed[i] = ::lstat(entries_[i].name.c_str(), &st) == 0;
    const std::string b = entries_[i].temporary + ".old";
    // A hard link named after the temporary plus ".old" keeps the earlier file reachable once
    // rename takes its name.
    if (existed[i] && ::link(entries_[i].name.c_str(), b.c_str()) == 0) backup[i] = b;
  }
  auto drop_backups = [&] {
    for (const std::string& b : backup)
      if (!b.empty()) ::unlink(b.c_str());
  };
  for (std::size_t i = 0; i < n; ++i) {
    Entry& e = entries_[i];
    if (::rename(e.temporary.c_str(), e.name.c_str()) != 0) {
      const int err = errno;
      // Each output already replaced that has a backup is renamed back; one with no earlier file
      // is removed; one that existed but could not be linked keeps the new contents.
      for (std::size_t j = 0; j < i; ++j) {
        if (!backup[j].empty() && ::rename(backup[j].c_str(), entries_[j].name.c_str()) == 0)
          backup[j].clear();
        else if (!existed[j])
          ::unlink(entries_[j].name.c_str());
      }
      drop_backups();
      throw IoFailure(e.name, "cannot put the file in place", err);
    }
    // The renamed temporary no longer exists under its own name, so remove_temporaries must not
    // try it.
    e.temporary.clear();
  }
  drop_backups();
}

void write_file_atomically(const std::string& path, std::string_view text) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  std::error_code ec;
  if (fs::is_directory(target, ec)) throw Failure(path, 0, "is a folder, not a file to write");
  // The temporary is made in the target's folder so that the final rename stays within one file
  // system.
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // mkstemp replaces the six X in place, so tmpl then holds the created file's name.
  std::string tmpl = (dir / fmt::format(".{}.XXXXXX", target.filename().string())).string();
  UniqueFd fd(::mkstemp(tmpl.data()));
  if (fd.get() < 0)
    throw Failure(path, 0, fmt::format("cannot create a file beside it: {}", std::strerror(errno)));
  auto fail = [&](std::string_view doing) {
    // errno is read before unlink, which could change it.
    const std::string why = std::strerror(errno);
    ::unlink(tmpl.c_str());
    throw Failure(path, 0, fmt::format("{}: {}", doing, why));
  };
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot write");
    }
    done += static_cast<std::size_t>(n);
  }
  // mkstemp creates the file 0600: give it the mode the file it replaces had, or the mode a
  // new file gets under the user's umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // The umask can only be read by setting it, so it is set to 0 and put straight back above.
  mode_t mode = 0666 & ~mask;
  struct stat old {};
  // stat follows links, so replacing a link takes the mode of the file it reaches; 07777 keeps the
  // setuid, setgid and sticky bits as well.
  if (::stat(path.c_str(), &old) == 0) mode = old.st_mode & 07777;
  ::fchmod(fd.get(), mode);
  // fsync comes before the rename, so the data is on disk before the name changes.
  if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) fail("cannot write");
  if (std::rename(tmpl.c_str(), path.c_str()) != 0) fail("cannot replace the file");
}

void check_input_outlives_outputs(const std::string& input_name, int input_fd,
                                  std::span<const char* const> names) {
  // Only an input named through a symbolic link is checked: lstat sees the link, fstat on the open
  // descriptor sees the file it reached.
  struct stat link {};
  if (::lstat(input_name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return;
  struct stat in {};
  if (::fstat(input_fd, &in) != 0) return;
  for (const char* name : names) {
    struct stat st {};
    // Same device and inode with one link: the output's rename would point the input's link at the
    // output, and the input's contents would keep no name.
    if (::lstat(name, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == in.st_dev &&
        st.st_ino == in.st_ino && st.st_nlink == 1)
      throw Failure(input_name, 0,
                    fmt::format("is a link to {}, which the run replaces with its output; copy the "
                                "input to {} instead",
                                name, input_name));
  }
}

}  // namespace packscan
