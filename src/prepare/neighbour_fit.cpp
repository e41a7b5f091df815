#include "prepare/neighbour_fit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

#include <fmt/core.h>

namespace packscan::prepare {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

double squared_distance(const Vec3& p, const Vec3& q) {
  const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return dx * dx + dy * dy + dz * dz;
}

// Minimum-cost perfect matching of a square cost matrix (Kuhn-Munkres with potentials,
// O(n^3)).  Returns, for every row, the column it is matched to.
std::vector<int> assignment(const std::vector<std::vector<double>>& cost) {
  const size_t n = cost.size();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> u(n + 1, 0), v(n + 1, 0);
  std::vector<size_t> row_of(n + 1, 0), way(n + 1, 0);
  for (size_t i = 1; i <= n; ++i) {
    row_of[0] = i;
    size_t j0 = 0;
    std::vector<double> minv(n + 1, inf);
    std::vector<bool> used(n + 1, false);
    do {
      used[j0] = true;
      const size_t i0 = row_of[j0];
      double delta = inf;
      size_t j1 = 0;
      for (size_t j = 1; j <= n; ++j) {
        if (used[j]) continue;
        const double cur = cost[i0 - 1][j - 1] - u[i0] - v[j];
        if (cur < minv[j]) {
          minv[j] = cur;
          way[j] = j0;
        }
        if (minv[j] < delta) {
          delta = minv[j];
          j1 = j;
        }
      }
      for (size_t j = 0; j <= n; ++j) {
        if (used[j]) {
          u[row_of[j]] += delta;
          v[j] -= delta;
        } else {
          minv[j] -= delta;
        }
      }
      j0 = j1;
    } while (row_of[j0] != 0);
    do {
      const size_t j1 = way[j0];
      row_of[j0] = row_of[j1];
      j0 = j1;
    } while (j0 != 0);
  }
  std::vector<int> col_of(n, 0);
  for (size_t j = 1; j <= n; ++j) col_of[row_of[j] - 1] = static_cast<int>(j - 1);
  return col_of;
}

// Atom indices per element, the elements in a fixed order.
std::map<std::string, std::vector<int>> by_element(const std::vector<Atom>& atoms) {
  std::map<std::string, std::vector<int>> groups;
  for (size_t i = 0; i < atoms.size(); ++i) groups[atoms[i].element].push_back(static_cast<int>(i));
  return groups;
}

struct ElementGroups {
  std::vector<std::vector<int>> a, b;  // matching index lists, one pair per element
};

ElementGroups matched_groups(const std::vector<Atom>& a, const std::vector<Atom>& b) {
  auto ga = by_element(a), gb = by_element(b);
  ElementGroups out;
  for (auto& [element, members] : ga) {
    const auto it = gb.find(element);
    if (it == gb.end() || it->second.size() != members.size())
      throw std::invalid_argument(
          fmt::format("the two molecules do not hold the same atoms (element {})", element));
    out.a.push_back(members);
    out.b.push_back(it->second);
  }
  if (ga.size() != gb.size())
    throw std::invalid_argument("the two molecules do not hold the same atoms");
  return out;
}

// For every atom of `placed`, the index of the atom of `target` it is paired with, in the
// pairing of least total squared distance; returns that total.
double pair_up(const std::vector<Vec3>& placed, const std::vector<Vec3>& target,
               const ElementGroups& groups, std::vector<int>& partner) {
  partner.assign(placed.size(), -1);
  double total = 0;
  for (size_t g = 0; g < groups.a.size(); ++g) {
    const auto& ia = groups.a[g];
    const auto& ib = groups.b[g];
    std::vector<std::vector<double>> cost(ia.size(), std::vector<double>(ib.size()));
    for (size_t r = 0; r < ia.size(); ++r)
      for (size_t c = 0; c < ib.size(); ++c)
        cost[r][c] = squared_distance(placed[static_cast<size_t>(ia[r])],
                                      target[static_cast<size_t>(ib[c])]);
    // When every atom's nearest partner is a different atom, that pairing minimises each term
    // on its own and so the sum: no assignment problem to solve.
    std::vector<int> col(ia.size());
    std::vector<bool> taken(ib.size(), false);
    bool distinct = true;
    for (size_t r = 0; r < ia.size() && distinct; ++r) {
      const auto nearest = std::min_element(cost[r].begin(), cost[r].end()) - cost[r].begin();
      col[r] = static_cast<int>(nearest);
      distinct = !taken[static_cast<size_t>(nearest)];
      taken[static_cast<size_t>(nearest)] = true;
    }
    if (!distinct) col = assignment(cost);
    for (size_t r = 0; r < ia.size(); ++r) {
      partner[static_cast<size_t>(ia[r])] = ib[static_cast<size_t>(col[r])];
      total += cost[r][static_cast<size_t>(col[r])];
    }
  }
  return total;
}

// The placement written as x' = rx - x and (y', z') = (ry, rz) + R(theta) w, with
// R(theta) = [[cos, sin], [-sin, cos]] and w = (y, z) for the first placement, (-y, z) for the
// second.  For a fixed theta the best rx, ry, rz match the centroids, whatever the pairing.
class Placer {
 public:
  Placer(const std::vector<Atom>& molecule, const std::vector<Atom>& neighbour, Placement placement)
      : sign_(placement == Placement::a_greater_than_b ? 1.0 : -1.0) {
    const double n = static_cast<double>(molecule.size());
    for (const Atom& a : molecule) {
      w_.push_back({sign_ * a.position[1], a.position[2]});
      for (int k = 0; k < 3; ++k) p_mean_[k] += a.position[k] / n;
      x_.push_back(a.position[0]);
    }
    for (const Atom& a : neighbour) {
      q_.push_back(a.position);
      for (int k = 0; k < 3; ++k) q_mean_[k] += a.position[k] / n;
    }
  }

  NeighbourRecordValues record(double theta) const {
    const double c = std::cos(theta * kDeg), s = std::sin(theta * kDeg);
    const double wy = sign_ * p_mean_[1], wz = p_mean_[2];
    return {q_mean_[0] + p_mean_[0], q_mean_[1] - (c * wy + s * wz), q_mean_[2] - (-s * wy + c * wz),
            theta};
  }

  std::vector<Vec3> place(const NeighbourRecordValues& r) const {
    const double c = std::cos(r.theta * kDeg), s = std::sin(r.theta * kDeg);
    std::vector<Vec3> out(x_.size());
    for (size_t i = 0; i < x_.size(); ++i)
      out[i] = {r.rx - x_[i], r.ry + c * w_[i][0] + s * w_[i][1], r.rz - s * w_[i][0] + c * w_[i][1]};
    return out;
  }

  // The angle in [0, 180] that fits best for a fixed pairing.  The sum of squares is
  // const - 2 (A cos theta + B sin theta), a sinusoid with its minimum at atan2(B, A); when that
  // lies outside the range, the nearer end is the constrained minimum.
  double best_theta(const std::vector<int>& partner) const {
    const std::array<double, 2> w_mean{sign_ * p_mean_[1], p_mean_[2]};
    double A = 0, B = 0;
    for (size_t i = 0; i < x_.size(); ++i) {
      const Vec3& q = q_[static_cast<size_t>(partner[i])];
      const double wy = w_[i][0] - w_mean[0], wz = w_[i][1] - w_mean[1];
      const double qy = q[1] - q_mean_[1], qz = q[2] - q_mean_[2];
      A += qy * wy + qz * wz;
      B += qy * wz - qz * wy;
    }
    const double free_theta = std::atan2(B, A) / kDeg;  // (-180, 180]
    if (free_theta >= 0) return free_theta;
    return A >= 0 ? 0.0 : 180.0;  // the sum is -2A at 0 degrees and +2A at 180
  }

  const std::vector<Vec3>& target() const { return q_; }

 private:
  double sign_;
  std::vector<std::array<double, 2>> w_;
  std::vector<double> x_;
  std::vector<Vec3> q_;
  Vec3 p_mean_{}, q_mean_{};
};

}  // namespace

Placement placement_for_cell(double a, double b) {
  return a > b ? Placement::a_greater_than_b : Placement::a_not_greater_than_b;
}

std::vector<Vec3> place_first_neighbour(const std::vector<Atom>& molecule,
                                        const NeighbourRecordValues& record, Placement placement) {
  const double c = std::cos(record.theta * kDeg), s = std::sin(record.theta * kDeg);
  std::vector<Vec3> out;
  out.reserve(molecule.size());
  for (const Atom& a : molecule) {
    const double x = a.position[0], y = a.position[1], z = a.position[2];
    if (placement == Placement::a_greater_than_b)
      out.push_back({record.rx - x, record.ry + (y * c + z * s), record.rz + (-y * s + z * c)});
    else
      out.push_back({record.rx - x, record.ry + (-y * c + z * s), record.rz + (y * s + z * c)});
  }
  return out;
}

double paired_rmsd(const std::vector<Atom>& a, const std::vector<Atom>& b) {
  if (a.size() != b.size())
    throw std::invalid_argument("the two molecules do not hold the same number of atoms");
  if (a.empty()) throw std::invalid_argument("the molecules have no atoms");
  const ElementGroups groups = matched_groups(a, b);
  std::vector<Vec3> pa, pb;
  for (const Atom& x : a) pa.push_back(x.position);
  for (const Atom& x : b) pb.push_back(x.position);
  std::vector<int> partner;
  const double total = pair_up(pa, pb, groups, partner);
  return std::sqrt(total / static_cast<double>(a.size()));
}

NeighbourFit fit_neighbour(const std::vector<Atom>& molecule, const std::vector<Atom>& neighbour,
                           Placement placement) {
  if (molecule.size() != neighbour.size())
    throw std::invalid_argument("the two molecules do not hold the same number of atoms");
  if (molecule.empty()) throw std::invalid_argument("the molecules have no atoms");
  const ElementGroups groups = matched_groups(molecule, neighbour);
  const Placer placer(molecule, neighbour, placement);
  const double n = static_cast<double>(molecule.size());

  struct Trial {
    double theta = 0, total = 0;
    std::vector<int> partner;
  };
  auto evaluate = [&](double theta) {
    Trial t;
    t.theta = theta;
    t.total = pair_up(placer.place(placer.record(theta)), placer.target(), groups, t.partner);
    return t;
  };

  // The sum of squares over theta is the lower envelope of one sinusoid per pairing.  A grid of
  // 2 degrees finds the valleys; from each of the deepest, pairing and angle are improved in
  // turn (each step can only lower the sum) until the pairing no longer changes.
  std::vector<Trial> grid;
  for (int deg = 0; deg <= 180; deg += 2) grid.push_back(evaluate(deg));
  std::vector<size_t> valleys;
  for (size_t i = 0; i < grid.size(); ++i) {
    const bool left = i == 0 || grid[i].total <= grid[i - 1].total;
    const bool right = i + 1 == grid.size() || grid[i].total <= grid[i + 1].total;
    if (left && right) valleys.push_back(i);
  }
  std::sort(valleys.begin(), valleys.end(), [&](size_t a, size_t b) {
    return grid[a].total != grid[b].total ? grid[a].total < grid[b].total : a < b;
  });
  if (valleys.size() > 6) valleys.resize(6);

  Trial best;
  best.total = std::numeric_limits<double>::infinity();
  for (size_t v : valleys) {
    Trial t = grid[v];
    for (int step = 0; step < 100; ++step) {
      Trial next = evaluate(placer.best_theta(t.partner));
      // The new angle is optimal for the old pairing and the new pairing optimal for the new
      // angle, so the sum cannot rise; stop when it no longer falls.
      if (!(next.total < t.total - 1e-12 * std::max(1.0, t.total))) {
        if (next.total <= t.total) t = std::move(next);
        break;
      }
      t = std::move(next);
    }
    if (t.total < best.total || (t.total == best.total && t.theta < best.theta)) best = t;
  }

  NeighbourFit fit;
  fit.record = placer.record(best.theta);
  fit.rmsd = std::sqrt(std::max(0.0, best.total) / n);
  return fit;
}

bool record_accepted(const NeighbourRecordValues& record) {
  // Judged on the value the record carries: five decimals.
  const double rz = std::abs(std::round(record.rz * 1e5) / 1e5);
  return rz > 3.0 && rz < 6.0;
}

std::vector<RankedNeighbour> choose_candidates(const CrystalStructure& crystal,
                                               const std::vector<NeighbourFit>& fits) {
  if (fits.size() != crystal.neighbours.size())
    throw std::invalid_argument("one fit per listed neighbour is needed");
  std::vector<int> accepted;
  for (size_t i = 0; i < fits.size(); ++i)
    if (record_accepted(fits[i].record)) accepted.push_back(static_cast<int>(i));
  if (accepted.empty()) return {};
  int first = accepted.front();
  for (int i : accepted)
    if (!crystal.neighbours[static_cast<size_t>(i)].pure_translation) {
      first = i;
      break;
    }
  std::vector<RankedNeighbour> out{{first, fits[static_cast<size_t>(first)]}};
  for (int i : accepted) {
    if (out.size() == 3) break;
    if (i != first) out.push_back({i, fits[static_cast<size_t>(i)]});
  }
  return out;
}

}  // namespace packscan::prepare
