// The first half of reading a crystal: the CIF file read with gemmi into its cell, lattice,
// symmetry operations and atom sites, each refused with its reason where the file does not
// give what a crystal structure needs.  crystal.cpp builds the molecule and its neighbours
// from them.  Used by crystal.cpp and crystal_cif.cpp only.
#pragma once

#include <gemmi/cif.hpp>
#include <gemmi/symmetry.hpp>

#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "prepare/error.hpp"
#include "prepare/structure.hpp"

namespace packscan::prepare::cif_input {

// Occupancies within this of a threshold count as equal to it (CIFs round them).
inline constexpr double kOccupancyTolerance = 0.02;

struct SymOp {
  gemmi::Op op;
  std::array<std::array<double, 3>, 3> rot{};
  Vec3 tran{};
  bool identity_rotation = false;

  Vec3 apply(const Vec3& f) const {
    Vec3 out{};
    for (int i = 0; i < 3; ++i)
      out[i] = rot[i][0] * f[0] + rot[i][1] * f[1] + rot[i][2] * f[2] + tran[i];
    return out;
  }
};

// Fractional to Cartesian with a along x and b in the x-y plane.
struct Lattice {
  std::array<std::array<double, 3>, 3> orth{};
  std::array<double, 3> reciprocal_length{};  // |a*|, |b*|, |c*|

  Vec3 cartesian(const Vec3& f) const {
    Vec3 out{};
    for (int i = 0; i < 3; ++i)
      out[i] = orth[i][0] * f[0] + orth[i][1] * f[1] + orth[i][2] * f[2];
    return out;
  }
  double distance(const Vec3& f1, const Vec3& f2) const {
    const Vec3 c = cartesian({f1[0] - f2[0], f1[1] - f2[1], f1[2] - f2[2]});
    return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  }
};

struct Site {
  std::string label;
  std::string element;  // standard capitalisation
  Vec3 fract{};
  double occupancy = 1;
  std::string disorder_group;     // empty when none
  std::string disorder_assembly;  // empty when none
  double covalent_radius = 0;
};

[[noreturn]] inline void refuse(const std::string& path, const std::string& reason) {
  throw PrepareError(path, reason);
}

// The file, parsed; refused when it is no file or no CIF.
gemmi::cif::Document read_document(const std::string& path);
// The one data block with atom sites in fractional coordinates.
gemmi::cif::Block& structure_block(gemmi::cif::Document& doc, const std::string& path);
// The value of the first of `tags` that the block has, or null.
const std::string* value(gemmi::cif::Block& block, std::initializer_list<const char*> tags);
// a, b, c (Angstrom), alpha, beta, gamma (degrees).
std::array<double, 6> read_cell(gemmi::cif::Block& block, const std::string& path);
Lattice make_lattice(const std::array<double, 6>& cell, const std::string& path);
// From the operation list, else from the Hall symbol.
std::vector<SymOp> read_symmetry(gemmi::cif::Block& block, const std::string& path);
std::vector<Site> read_sites(gemmi::cif::Block& block, const std::string& path);

}  // namespace packscan::prepare::cif_input
