/*
 * Turns the command line's inputs into the list of molecules a screen runs. An input can be one
 * molecule file, a .smi library whose non-blank, non-comment lines each give one SMILES, or a
 * folder searched recursively for both. collect_molecules walks the inputs in order and hands each
 * file to add_file. Only once the whole list is built does it rename every molecule through
 * safe_name and a case-insensitive set, so each gets a distinct folder name. parse_chunk and
 * select_chunk then cut that final list into the k-th of n interleaved slices, so every chunk must
 * be given the same inputs to see the same list.
 */
#include "screen/molecules.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace packscan::screen {

namespace fs = std::filesystem;

namespace {

// Lower-cases byte by byte; the cast to unsigned char keeps bytes above 0x7F out of tolower's
// undefined range.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Only the extension counts, in any case: "LIB.SMI" is a library, and a file with no extension is
// not.
bool is_library(const fs::path& p) { return lower(p.extension().string()) == ".smi"; }

// Used only when listing folders; a file named directly on the command line is taken as a molecule
// file whatever its extension.
bool is_structure(const fs::path& p) {
  static const std::set<std::string> ext{".sdf", ".mol", ".mol2", ".pdb", ".xyz", ".cif"};
  return ext.count(lower(p.extension().string())) > 0;
}

// Reads the whole file as bytes; read_library then drops a trailing '\r' from each line.
std::string read_text(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) throw InputError(p.string(), "cannot read the file");
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A library adds one molecule per line. Any other file adds one File molecule whose source is its
// absolute normalised path, the string finished_result later compares with a summary's input.
void add_file(const fs::path& p, std::vector<Molecule>& out) {
  if (is_library(p)) {
    auto lib = read_library(read_text(p), p.string(), p.stem().string());
    out.insert(out.end(), lib.begin(), lib.end());
    return;
  }
  Molecule m;
  m.kind = Molecule::Kind::File;
  m.source = fs::absolute(p).lexically_normal().string();
  m.origin = p.string();
  m.name = p.stem().string();
  out.push_back(m);
}

}  // namespace

// Example: "../My mol?" becomes ".._My_mol_" after the loop, then "_My_mol_" once the leading dots
// go. Each non-ASCII byte becomes one "_", so a two-byte UTF-8 letter gives "__". A name made only
// of dots and dashes empties and becomes "molecule".
std::string safe_name(const std::string& wanted) {
  std::string s;
  for (unsigned char c : wanted) {
    const bool keep = std::isalnum(c) || c == '.' || c == '_' || c == '+' || c == '-';
    s += keep && c < 0x80 ? static_cast<char>(c) : '_';
  }
  while (!s.empty() && (s[0] == '.' || s[0] == '-')) s.erase(0, 1);
  // The cut comes after the stripping; collect_molecules may still append "-2" and so on beyond
  // these 100 bytes.
  if (s.size() > 100) s.resize(100);
  if (s.empty()) s = "molecule";
  // The screen's own table lives beside the molecule folders.
  if (lower(s) == "summary.csv") s += "_";
  return s;
}

// Each line that is not blank and does not start with '#' after leading blanks yields one
// molecule. Its first blank-separated word is the SMILES and the rest of the line, trimmed, is the
// name. Line numbers count every line, skipped ones included, so origin "lib.smi:12" points at the
// twelfth line, and an unnamed molecule there becomes "lib_12".
std::vector<Molecule> read_library(const std::string& text, const std::string& origin,
                                   const std::string& stem) {
  std::vector<Molecule> out;
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto b = line.find_first_not_of(" \t");
    if (b == std::string::npos || line[b] == '#') continue;
    const auto e = line.find_first_of(" \t", b);
    Molecule m;
    m.kind = Molecule::Kind::Smiles;
    m.source = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
    m.origin = origin + ":" + std::to_string(number);
    std::string name;
    if (e != std::string::npos) {
      const auto nb = line.find_first_not_of(" \t", e);
      if (nb != std::string::npos) {
        name = line.substr(nb);
        // nb guarantees a non-blank character, so find_last_not_of cannot return npos here.
        name.erase(name.find_last_not_of(" \t") + 1);
      }
    }
    m.name = name.empty() ? stem + "_" + std::to_string(number) : name;
    out.push_back(m);
  }
  return out;
}

// A missing input or a folder that cannot be listed throws InputError before any molecule is
// returned.
std::vector<Molecule> collect_molecules(const std::vector<std::string>& inputs) {
  std::vector<Molecule> all;
  for (const std::string& in : inputs) {
    const fs::path p(in);
    std::error_code ec;
    const auto st = fs::status(p, ec);
    // status with an error code does not throw; a failed lookup gives a status that exists()
    // reports as absent.
    if (!fs::exists(st)) throw InputError(in, "no such file or folder");
    if (fs::is_directory(st)) {
      std::vector<fs::path> files;
      // Iteration stops at the first error, and the check after the loop turns that into an
      // InputError instead of a partial list.
      for (auto it = fs::recursive_directory_iterator(p, ec); !ec && it != fs::recursive_directory_iterator();
           it.increment(ec))
        if (it->is_regular_file() && (is_library(it->path()) || is_structure(it->path())))
          files.push_back(it->path());
      if (ec) throw InputError(in, "cannot list the folder: " + ec.message());
      // Sorting makes the list, and therefore every chunk, independent of the order the directory
      // is listed in.
      std::sort(files.begin(), files.end());
      for (const auto& f : files) add_file(f, all);
    } else {
      add_file(p, all);
    }
  }
  // Names are compared lower-cased, so "Mol" and "mol" collide: the first keeps "Mol", the second
  // becomes "mol-2" and a third "mol-3". Earlier molecules keep their names, so the order of
  // inputs decides which ones get a suffix.
  std::set<std::string> taken;
  for (Molecule& m : all) {
    const std::string base = safe_name(m.name);
    std::string name = base;
    for (int k = 2; taken.count(lower(name)); ++k) name = base + "-" + std::to_string(k);
    taken.insert(lower(name));
    m.name = name;
  }
  return all;
}

// At most six digits per part keeps stoi from overflowing. Signs, spaces and a second '/' are
// rejected because each part must be all digits. "3/10" gives k 3 and n 10, while "0/4", "5/4" and
// "3/" throw.
Chunk parse_chunk(const std::string& text) {
  Chunk c;
  const auto slash = text.find('/');
  auto number = [&](const std::string& s, int& out) {
    if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(s);
    return true;
  };
  if (slash == std::string::npos || !number(text.substr(0, slash), c.k) ||
      !number(text.substr(slash + 1), c.n) || c.n < 1 || c.k < 1 || c.k > c.n)
    throw InputError("--chunk " + text, "expected K/N with 1 <= K <= N, for example 3/10");
  return c;
}

// Example: with 10 molecules, chunk 3/4 takes indices 2 and 6 (molecules 3 and 7). The four chunks
// together cover each molecule exactly once, and a k beyond the list size gives an empty slice.
std::vector<Molecule> select_chunk(const std::vector<Molecule>& all, Chunk c) {
  std::vector<Molecule> out;
  for (std::size_t i = static_cast<std::size_t>(c.k - 1); i < all.size(); i += static_cast<std::size_t>(c.n))
    out.push_back(all[i]);
  return out;
}

}  // namespace packscan::screen
