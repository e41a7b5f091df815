// The molecules of a screen: read from the command line's inputs (molecule files, crystal
// structures, folders of them, .smi libraries), each with a name that is safe as a folder name
// and unique within the screen, and the deterministic slices of the list for chunked runs.
#pragma once

#include <exception>
#include <string>
#include <vector>

namespace packscan::screen {

// An input that cannot be used: a missing file, an unreadable library, a malformed chunk.
class InputError : public std::exception {
 public:
  InputError(std::string where, std::string why) : message_(where + ": " + why) {}
  explicit InputError(std::string why) : message_(std::move(why)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

struct Molecule {
  enum class Kind { Smiles, File };
  Kind kind = Kind::File;
  std::string source;  // the SMILES, or the file's absolute path
  std::string origin;  // where it came from, for messages: "lib.smi:12" or the path
  std::string name;    // the folder name under OUTDIR
};

// Letters, digits and "._+-" stay; every other character becomes "_".  A name never starts
// with "." or "-", is at most 100 bytes, and is never empty.
std::string safe_name(const std::string& wanted);

// The molecules of all inputs in the order given: a folder contributes its molecule files and
// libraries in path order, a library its lines.  Names are made unique (ignoring case, for file
// systems that do) by "-2", "-3", ... in that order.
std::vector<Molecule> collect_molecules(const std::vector<std::string>& inputs);

// Molecules of one library; `origin` names it in messages.
std::vector<Molecule> read_library(const std::string& text, const std::string& origin,
                                   const std::string& stem);

struct Chunk {
  int k = 1, n = 1;  // the k-th of n slices, 1-based
};
// "K/N" with 1 <= K <= N.
Chunk parse_chunk(const std::string& text);
// Every n-th molecule from the k-th on: slices of similar size and mix whatever the order.
std::vector<Molecule> select_chunk(const std::vector<Molecule>& all, Chunk c);

}  // namespace packscan::screen
