#include "prepare/frame.hpp"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <utility>
#include <cmath>

#include "prepare/error.hpp"

namespace packscan::prepare {

Vec3 Frame::apply(const Vec3& p) const {
  const Vec3 d{p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
  Vec3 out{};
  for (int k = 0; k < 3; ++k) out[k] = axes[k][0] * d[0] + axes[k][1] * d[1] + axes[k][2] * d[2];
  return out;
}

namespace {

// Below this, a normalised moment is taken for zero: the molecule is symmetric there up to the
// noise of its coordinates.  Measured coordinates (a crystal structure without imposed
// symmetry) leave about 0.003; a molecule without the symmetry shows 0.05 and more.
constexpr double kMomentNoise = 0.01;

struct Moments {
  double x3, y3, x3y;  // sum x^3, sum y^3, sum x^3 y, each normalised by N and the spreads
};

Moments moments(const Eigen::Vector3d& x, const Eigen::Vector3d& y, const std::vector<Eigen::Vector3d>& centred) {
  double sx = 0, sy = 0, x3 = 0, y3 = 0, x3y = 0;
  for (const auto& p : centred) {
    const double u = p.dot(x), v = p.dot(y);
    sx += u * u;
    sy += v * v;
    x3 += u * u * u;
    y3 += v * v * v;
    x3y += u * u * u * v;
  }
  const double n = static_cast<double>(centred.size());
  const double rx = std::sqrt(std::max(sx / n, 1e-12)), ry = std::sqrt(std::max(sy / n, 1e-12));
  return {x3 / (n * rx * rx * rx), y3 / (n * ry * ry * ry), x3y / (n * rx * rx * rx * ry)};
}

// Picks the signs of x and y among the four choices.  Each test that the molecule's shape
// decides (its moment is above the noise) keeps the choices that make that moment positive:
//   - sum x^3 > 0: the heavier tail along x at +x;
//   - sum y^3 > 0: likewise along y;
//   - sum x^3 y > 0: for a centrosymmetric molecule such as a trans-substituted one (both third
//     moments vanish), this fixes which face of the molecule looks along +z.
// The choices left after the tests give the same positions up to the molecule's symmetry; the
// atoms' order decides among them.
std::pair<Eigen::Vector3d, Eigen::Vector3d> orient(const Eigen::Vector3d& x0, const Eigen::Vector3d& y0,
                                                   const std::vector<Eigen::Vector3d>& centred) {
  struct Choice {
    Eigen::Vector3d x, y;
    Moments m;
  };
  std::vector<Choice> choices;
  for (const double sx : {1.0, -1.0})
    for (const double sy : {1.0, -1.0}) {
      const Eigen::Vector3d x = sx * x0, y = sy * y0;
      choices.push_back({x, y, moments(x, y, centred)});
    }
  const std::array<double Moments::*, 3> tests{&Moments::x3, &Moments::y3, &Moments::x3y};
  for (const auto test : tests) {
    std::vector<Choice> kept;
    for (const auto& c : choices)
      if (c.m.*test > kMomentNoise) kept.push_back(c);
    if (!kept.empty()) choices = std::move(kept);
  }
  // The choices left give the same positions (the molecule is symmetric under the change), so
  // only the numbering of the atoms tells them apart: the first atom off an axis goes to its
  // positive side, so that one input gives one file however it lay.
  for (const auto& p : centred) {
    if (choices.size() == 1) break;
    for (int axis = 0; axis < 2 && choices.size() > 1; ++axis) {
      std::vector<Choice> kept;
      for (const auto& c : choices)
        if (p.dot(axis == 0 ? c.x : c.y) > 0.01) kept.push_back(c);
      if (!kept.empty()) choices = std::move(kept);
    }
  }
  return {choices.front().x, choices.front().y};
}

}  // namespace

Frame standard_frame(const std::vector<Atom>& atoms) {
  if (atoms.empty()) throw PrepareError("", "the molecule has no atoms");
  Eigen::Vector3d centroid = Eigen::Vector3d::Zero();
  for (const auto& a : atoms) centroid += Eigen::Vector3d(a.position[0], a.position[1], a.position[2]);
  centroid /= static_cast<double>(atoms.size());

  std::vector<Eigen::Vector3d> centred;
  centred.reserve(atoms.size());
  Eigen::Matrix3d moment = Eigen::Matrix3d::Zero();
  for (const auto& a : atoms) {
    centred.emplace_back(Eigen::Vector3d(a.position[0], a.position[1], a.position[2]) - centroid);
    moment += centred.back() * centred.back().transpose();
  }
  moment /= static_cast<double>(atoms.size());

  // Eigenvalues come in increasing order: the largest spread is the long axis, the smallest
  // the plane normal.
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(moment);
  const auto [x, y] = orient(solver.eigenvectors().col(2), solver.eigenvectors().col(1), centred);
  const Eigen::Vector3d z = x.cross(y).normalized();

  Frame f;
  f.origin = {centroid[0], centroid[1], centroid[2]};
  f.axes = {Vec3{x[0], x[1], x[2]}, Vec3{y[0], y[1], y[2]}, Vec3{z[0], z[1], z[2]}};
  f.spread = {solver.eigenvalues()[2], solver.eigenvalues()[1], solver.eigenvalues()[0]};
  return f;
}

double plane_rms(const std::vector<Atom>& atoms) {
  if (atoms.size() < 4) return 0;
  // The smallest spread of the second moment is the mean squared distance from the best plane.
  return std::sqrt(std::max(0.0, standard_frame(atoms).spread[2]));
}

}  // namespace packscan::prepare
