#include "prepare/frame.hpp"

#include <Eigen/Dense>
#include <algorithm>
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

Eigen::Vector3d orient(Eigen::Vector3d axis, const std::vector<Eigen::Vector3d>& centred) {
  double m3 = 0;
  for (const auto& p : centred) m3 += std::pow(p.dot(axis), 3);
  // Below this the molecule is symmetric across the axis up to the rounding of its coordinates.
  if (std::abs(m3) > 1e-6) return m3 > 0 ? axis : Eigen::Vector3d(-axis);
  Eigen::Index largest = 0;
  axis.cwiseAbs().maxCoeff(&largest);
  return axis[largest] > 0 ? axis : Eigen::Vector3d(-axis);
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
  const Eigen::Vector3d x = orient(solver.eigenvectors().col(2), centred);
  const Eigen::Vector3d y = orient(solver.eigenvectors().col(1), centred);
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
