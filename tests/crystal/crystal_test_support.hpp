// Helpers of the crystal tests: the cell and symmetry arithmetic done here independently of the
// reader, so that a test checks the reader rather than repeating it.
#pragma once

#include <array>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "prepare/structure.hpp"

namespace packscan::prepare::testing {

// PACKSCAN_CRYSTAL_DIR must be defined as a string literal naming the directory of the real CIF
// files.
inline std::string crystal_path(const std::string& name) {
  return std::string(PACKSCAN_CRYSTAL_DIR) + "/" + name;
}

using Mat3 = std::array<std::array<double, 3>, 3>;

// Fractional to Cartesian: a along x, b in the x-y plane (the crystallographers' usual choice).
inline Mat3 orthogonalisation(const std::array<double, 6>& cell) {
  // Angles are in degrees. The matrix columns are the cell vectors in Cartesian axes, and cy and
  // cz follow from c's angles to b and a. A cubic 10 A cell gives 10 times the identity, up to
  // rounding of cos 90°.
  const double d = M_PI / 180;
  const double a = cell[0], b = cell[1], c = cell[2];
  const double al = cell[3] * d, be = cell[4] * d, ga = cell[5] * d;
  const double cx = c * std::cos(be);
  const double cy = c * (std::cos(al) - std::cos(be) * std::cos(ga)) / std::sin(ga);
  const double cz = std::sqrt(c * c - cx * cx - cy * cy);
  return {{{a, b * std::cos(ga), cx}, {0, b * std::sin(ga), cy}, {0, 0, cz}}};
}

// The matrix is upper triangular, so only those entries are read; to_fractional inverts it by
// back-substitution from z upward.
inline Vec3 to_cartesian(const Mat3& m, const Vec3& f) {
  return {m[0][0] * f[0] + m[0][1] * f[1] + m[0][2] * f[2], m[1][1] * f[1] + m[1][2] * f[2],
          m[2][2] * f[2]};
}

inline Vec3 to_fractional(const Mat3& m, const Vec3& p) {
  const double z = p[2] / m[2][2];
  const double y = (p[1] - m[1][2] * z) / m[1][1];
  const double x = (p[0] - m[0][1] * y - m[0][2] * z) / m[0][0];
  return {x, y, z};
}

inline double distance(const Vec3& p, const Vec3& q) {
  return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                   (p[2] - q[2]) * (p[2] - q[2]));
}

// Each term is divided by the count as it is added; an empty list gives the origin.
inline Vec3 centroid(const std::vector<Atom>& atoms) {
  Vec3 c{};
  for (const Atom& a : atoms)
    for (int k = 0; k < 3; ++k) c[k] += a.position[k] / static_cast<double>(atoms.size());
  return c;
}

// A symmetry operation written like "-x+3/2,y+1/2,-z" or "x-y,-y,-z+5/6".
struct Operation {
  Mat3 rot{};
  Vec3 tran{};
  Vec3 apply(const Vec3& f) const {
    Vec3 out{};
    for (int i = 0; i < 3; ++i)
      out[i] = rot[i][0] * f[0] + rot[i][1] * f[1] + rot[i][2] * f[2] + tran[i];
    return out;
  }
};

// Each comma-separated part is one row. A signed x, y or z adds ±1 to a rotation entry, and a
// signed number or fraction adds to the translation; "-x+3/2" gives row (-1,0,0) and translation
// 1.5.
inline Operation parse_operation(const std::string& text) {
  Operation op;
  int row = 0;
  size_t i = 0;
  // The loop runs up to i == size so that the end of the text closes the last row, which must be
  // the third.
  while (i <= text.size()) {
    if (i == text.size() || text[i] == ',') {
      ++row;
      ++i;
      if (row > 3) throw std::invalid_argument("too many parts: " + text);
      continue;
    }
    double sign = 1;
    if (text[i] == '+' || text[i] == '-') sign = text[i++] == '-' ? -1 : 1;
    if (text[i] >= 'x' && text[i] <= 'z') {
      op.rot[static_cast<size_t>(row)][static_cast<size_t>(text[i] - 'x')] += sign;
      ++i;
      continue;
    }
    size_t used = 0;
    double num = std::stod(text.substr(i), &used);
    i += used;
    if (i < text.size() && text[i] == '/') {
      ++i;
      const double den = std::stod(text.substr(i), &used);
      i += used;
      num /= den;
    }
    op.tran[static_cast<size_t>(row)] += sign * num;
  }
  if (row != 3) throw std::invalid_argument("not three parts: " + text);
  return op;
}

// C comes first, then H, then the other elements in alphabetical order, with counts written only
// above one: ethylene gives C2H4, carbon dioxide CO2.
inline std::string formula(const std::vector<Atom>& atoms) {
  std::map<std::string, int> n;
  for (const Atom& a : atoms) ++n[a.element];
  std::string out;
  for (const char* e : {"C", "H"})
    if (n.count(e)) {
      out += e + (n[e] > 1 ? std::to_string(n[e]) : "");
      n.erase(e);
    }
  for (const auto& [e, k] : n) out += e + (k > 1 ? std::to_string(k) : "");
  return out;
}

}  // namespace packscan::prepare::testing
