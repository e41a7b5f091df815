#include "prepare/crystal.hpp"

#include <gemmi/cif.hpp>
#include <gemmi/elem.hpp>
#include <gemmi/symmetry.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <tuple>

#include <fmt/core.h>

#include "prepare/crystal_cif.hpp"
#include "prepare/error.hpp"

namespace packscan::prepare {

namespace {

using namespace cif_input;
using IVec3 = std::array<int, 3>;

// Bonded when closer than the sum of the covalent radii and this margin, the usual allowance of
// structure viewers for the spread of real bond lengths.
constexpr double kBondMargin = 0.45;
// Two atoms of one molecule closer than this are two alternatives of one position, not a bond.
constexpr double kOverlap = 0.7;
// Images of one site closer than this are the same atom: a site on a special position.
constexpr double kSamePosition = 0.05;
// Neighbours closer in distance than this are equally distant (equivalent by symmetry).
constexpr double kTie = 1e-6;

// One atom of the unit cell: a site moved by a symmetry operation, folded into [0, 1).
struct CellAtom {
  int site = 0;
  int op = 0;
  Vec3 fract{};
  IVec3 fold{};  // lattice vector added to the operation's image to fold it into the cell
};

// One atom of an assembled molecule: a cell atom in a given cell.
struct Placed {
  int cell_atom = 0;
  IVec3 cell{};
  Vec3 fract{};
};

// Fold into [0, 1), returning the lattice vector added.
IVec3 fold(Vec3& f) {
  IVec3 shift{};
  for (int k = 0; k < 3; ++k) {
    const double fl = std::floor(f[k]);
    shift[k] = -static_cast<int>(fl);
    f[k] -= fl;
    if (f[k] >= 1.0) {  // -1e-17 folds to exactly 1.0
      f[k] -= 1.0;
      shift[k] -= 1;
    }
  }
  return shift;
}

double min_image_distance(const Lattice& lattice, const Vec3& f1, const Vec3& f2) {
  Vec3 d{f1[0] - f2[0], f1[1] - f2[1], f1[2] - f2[2]};
  for (double& x : d) x -= std::round(x);
  return lattice.distance(d, {0, 0, 0});
}

// The number of symmetry operations that leave the site where it is.
int site_symmetry_order(const Site& site, const std::vector<SymOp>& ops, const Lattice& lattice) {
  int n = 0;
  for (const SymOp& op : ops)
    if (min_image_distance(lattice, op.apply(site.fract), site.fract) < kSamePosition) ++n;
  return n;
}

// The disorder rule: keep the major part where it is unambiguous, refuse otherwise.
std::vector<Site> resolve_disorder(std::vector<Site> sites, const std::vector<SymOp>& ops,
                                   const Lattice& lattice, const std::string& path,
                                   std::vector<std::string>& notes) {
  // Old refinement programs wrote the site occupancy of an atom on a special position as 1/m
  // (m the order of its site symmetry); that is a full atom, not disorder.
  for (Site& s : sites) {
    if (s.occupancy < 1 - kOccupancyTolerance) {
      const int m = site_symmetry_order(s, ops, lattice);
      if (m > 1 && std::abs(s.occupancy * m - 1) < kOccupancyTolerance) s.occupancy = 1;
    }
  }
  std::vector<bool> keep(sites.size(), true);
  // Disorder groups, per assembly.
  std::map<std::string, std::map<std::string, std::vector<int>>> assemblies;
  for (size_t i = 0; i < sites.size(); ++i) {
    const Site& s = sites[i];
    if (s.disorder_group.empty()) continue;
    if (s.disorder_group[0] == '-')
      refuse(path, fmt::format("disorder that cannot be resolved: atom {} is in disorder group {}, "
                               "disordered across a symmetry element",
                               s.label, s.disorder_group));
    assemblies[s.disorder_assembly][s.disorder_group].push_back(static_cast<int>(i));
  }
  for (const auto& [assembly, groups] : assemblies) {
    if (groups.size() < 2) continue;
    std::vector<std::pair<double, std::string>> occupancy;  // mean occupancy, group
    for (const auto& [group, members] : groups) {
      double sum = 0;
      for (int i : members) sum += sites[static_cast<size_t>(i)].occupancy;
      occupancy.emplace_back(sum / static_cast<double>(members.size()), group);
    }
    std::sort(occupancy.begin(), occupancy.end(), std::greater<>());
    const std::string where = assembly.empty() ? "" : fmt::format(" of assembly {}", assembly);
    if (occupancy[0].first - occupancy[1].first <= kOccupancyTolerance)
      refuse(path, fmt::format("disorder that cannot be resolved: disorder groups {} and {}{} have "
                               "the same occupancy ({:.2f}), so there is no major part",
                               occupancy[0].second, occupancy[1].second, where,
                               occupancy[0].first));
    int dropped = 0;
    for (size_t g = 1; g < occupancy.size(); ++g)
      for (int i : groups.at(occupancy[g].second)) {
        keep[static_cast<size_t>(i)] = false;
        ++dropped;
      }
    notes.push_back(fmt::format(
        "disorder: kept group {}{} (occupancy {:.2f}), left out {} atoms of the minor part",
        occupancy[0].second, where, occupancy[0].first, dropped));
  }
  // Partly occupied sites without a group: the major alternative is the one above one half.
  std::vector<std::string> dropped;
  for (size_t i = 0; i < sites.size(); ++i) {
    const Site& s = sites[i];
    if (!keep[i] || !s.disorder_group.empty() || s.occupancy >= 1 - kOccupancyTolerance) continue;
    if (std::abs(s.occupancy - 0.5) <= kOccupancyTolerance)
      refuse(path, fmt::format("disorder that cannot be resolved: atom {} has occupancy {:.2f} and "
                               "no disorder group, so there is no major part",
                               s.label, s.occupancy));
    if (s.occupancy < 0.5) {
      keep[i] = false;
      dropped.push_back(s.label);
    }
  }
  if (!dropped.empty()) {
    std::string list;
    for (const auto& l : dropped) list += (list.empty() ? "" : " ") + l;
    notes.push_back(
        fmt::format("disorder: left out the atoms of occupancy below one half ({})", list));
  }
  std::vector<Site> kept;
  for (size_t i = 0; i < sites.size(); ++i)
    if (keep[i]) kept.push_back(std::move(sites[i]));
  return kept;
}

std::vector<CellAtom> fill_cell(const std::vector<Site>& sites, const std::vector<SymOp>& ops,
                                const Lattice& lattice) {
  std::vector<CellAtom> cell;
  for (size_t s = 0; s < sites.size(); ++s) {
    const size_t first = cell.size();
    for (size_t k = 0; k < ops.size(); ++k) {
      Vec3 folded = ops[k].apply(sites[s].fract);
      const IVec3 shift = fold(folded);
      bool seen = false;
      for (size_t j = first; j < cell.size() && !seen; ++j)
        seen = min_image_distance(lattice, cell[j].fract, folded) < kSamePosition;
      if (!seen) cell.push_back({static_cast<int>(s), static_cast<int>(k), folded, shift});
    }
  }
  return cell;
}

bool bonded(const Site& a, const Site& b, double d) {
  if (a.element == "H" && b.element == "H") return false;
  return d < a.covalent_radius + b.covalent_radius + kBondMargin;
}

// Calls visit(cell atom, its cell, its fractional position, distance) for every image of every
// cell atom within bonding reach of the fractional position f.
template <class Visit>
void for_each_near(const std::vector<CellAtom>& cell, const Lattice& lattice, const Vec3& f,
                   double reach, Visit&& visit) {
  for (size_t j = 0; j < cell.size(); ++j) {
    IVec3 base{};
    for (int k = 0; k < 3; ++k)
      base[k] = static_cast<int>(std::lround(f[k] - cell[j].fract[k]));
    for (int i = -1; i <= 1; ++i)
      for (int m = -1; m <= 1; ++m)
        for (int n = -1; n <= 1; ++n) {
          const IVec3 t{base[0] + i, base[1] + m, base[2] + n};
          const Vec3 p{cell[j].fract[0] + t[0], cell[j].fract[1] + t[1], cell[j].fract[2] + t[2]};
          const double d = lattice.distance(p, f);
          if (d < reach) visit(static_cast<int>(j), t, p, d);
        }
  }
}

int find_root(std::vector<int>& parent, int i) {
  while (parent[static_cast<size_t>(i)] != i) {
    parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
    i = parent[static_cast<size_t>(i)];
  }
  return i;
}

// Groups the sites into the distinct molecules they build: two sites belong together when an
// image of one is bonded to the other.  Groups are ordered by their first site.
std::vector<std::vector<int>> distinct_molecules(const std::vector<Site>& sites,
                                                 const std::vector<CellAtom>& cell,
                                                 const Lattice& lattice, double reach) {
  std::vector<int> parent(sites.size());
  std::iota(parent.begin(), parent.end(), 0);
  for (size_t s = 0; s < sites.size(); ++s)
    for_each_near(cell, lattice, sites[s].fract, reach,
                  [&](int j, const IVec3&, const Vec3&, double d) {
                    const int t = cell[static_cast<size_t>(j)].site;
                    if (d > kSamePosition && bonded(sites[s], sites[static_cast<size_t>(t)], d))
                      parent[static_cast<size_t>(find_root(parent, static_cast<int>(s)))] =
                          find_root(parent, t);
                  });
  std::map<int, std::vector<int>> by_root;
  for (size_t s = 0; s < sites.size(); ++s)
    by_root[find_root(parent, static_cast<int>(s))].push_back(static_cast<int>(s));
  std::vector<std::vector<int>> groups;
  for (auto& [root, members] : by_root) groups.push_back(std::move(members));
  std::sort(groups.begin(), groups.end(),
            [](const auto& a, const auto& b) { return a.front() < b.front(); });
  return groups;
}

// The molecule grown over bonds, across symmetry and cell edges, from one site at the
// position the file lists.
std::vector<Placed> grow_molecule(int start_site, const std::vector<Site>& sites,
                                  const std::vector<CellAtom>& cell, const Lattice& lattice,
                                  double reach, const std::string& path) {
  std::vector<Placed> mol;
  std::map<int, size_t> where;  // cell atom -> index in mol
  for (size_t j = 0; j < cell.size(); ++j) {
    if (cell[j].site != start_site) continue;
    // The identity image of the start site: place it where the file lists it.
    const Vec3& f = sites[static_cast<size_t>(start_site)].fract;
    if (lattice.distance(cell[j].fract, {f[0] - std::floor(f[0]), f[1] - std::floor(f[1]),
                                         f[2] - std::floor(f[2])}) > kSamePosition)
      continue;
    IVec3 t{};
    for (int k = 0; k < 3; ++k) t[k] = static_cast<int>(std::lround(f[k] - cell[j].fract[k]));
    mol.push_back({static_cast<int>(j), t, f});
    where[static_cast<int>(j)] = 0;
    break;
  }
  for (size_t q = 0; q < mol.size(); ++q) {
    const Placed current = mol[q];
    const Site& a = sites[static_cast<size_t>(cell[static_cast<size_t>(current.cell_atom)].site)];
    for_each_near(cell, lattice, current.fract, reach,
                  [&](int j, const IVec3& t, const Vec3& p, double d) {
                    if (j == current.cell_atom && t == current.cell) return;
                    const Site& b = sites[static_cast<size_t>(cell[static_cast<size_t>(j)].site)];
                    if (d >= kOverlap && !bonded(a, b, d)) return;
                    const auto it = where.find(j);
                    if (it != where.end()) {
                      if (mol[it->second].cell == t) return;
                      refuse(path, fmt::format("atoms bonded into an endless chain or network "
                                               "through {}, not separate molecules",
                                               b.label));
                    }
                    for (const Placed& other : mol) {
                      const double dd = lattice.distance(other.fract, p);
                      if (dd < kOverlap) {
                        const auto& o = sites[static_cast<size_t>(
                            cell[static_cast<size_t>(other.cell_atom)].site)];
                        refuse(path, fmt::format("disorder that cannot be resolved: atoms {} and "
                                                 "{} overlap ({:.2f} A apart)",
                                                 o.label, b.label, dd));
                      }
                    }
                    where[j] = mol.size();
                    mol.push_back({j, t, p});
                  });
  }
  return mol;
}

// A carbon atom with fewer than three neighbours is missing hydrogens, unless it is an sp
// carbon (two neighbours in a line).
std::vector<std::string> carbons_missing_hydrogen(const std::vector<Atom>& atoms) {
  std::vector<std::string> missing;
  auto dist = [](const Vec3& p, const Vec3& q) {
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                     (p[2] - q[2]) * (p[2] - q[2]));
  };
  for (size_t i = 0; i < atoms.size(); ++i) {
    if (atoms[i].element != "C") continue;
    std::vector<size_t> nb;
    const double ri = gemmi::Element(atoms[i].element).covalent_r();
    for (size_t j = 0; j < atoms.size(); ++j) {
      if (j == i) continue;
      const double rj = gemmi::Element(atoms[j].element).covalent_r();
      if (dist(atoms[i].position, atoms[j].position) < ri + rj + kBondMargin) nb.push_back(j);
    }
    bool linear = false;
    if (nb.size() == 2) {
      Vec3 u{}, v{};
      for (int k = 0; k < 3; ++k) {
        u[k] = atoms[nb[0]].position[k] - atoms[i].position[k];
        v[k] = atoms[nb[1]].position[k] - atoms[i].position[k];
      }
      const double c = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) /
                       (dist(u, {0, 0, 0}) * dist(v, {0, 0, 0}));
      linear = c < std::cos(160.0 * 3.14159265358979323846 / 180.0);
    }
    if (nb.size() < 3 && !linear) missing.push_back(atoms[i].label);
  }
  return missing;
}

struct Copy {
  int op = 0;
  IVec3 shift{};
  Vec3 centroid{};  // Cartesian
  double distance = 0;
};


std::vector<CrystalNeighbour> neighbours_of(const std::vector<Vec3>& fract,
                                            const std::vector<Atom>& atoms,
                                            const std::vector<SymOp>& ops, const Lattice& lattice,
                                            const std::array<double, 6>& cell, int count) {
  if (count <= 0) return {};
  Vec3 centre{};
  for (const Vec3& f : fract)
    for (int k = 0; k < 3; ++k) centre[k] += f[k] / static_cast<double>(fract.size());

  std::vector<Copy> copies;
  double reach = std::max({cell[0], cell[1], cell[2]});
  for (int round = 0; round < 8; ++round, reach *= 2) {
    copies.clear();
    for (size_t k = 0; k < ops.size(); ++k) {
      const Vec3 image = ops[k].apply(centre);
      IVec3 lo{}, hi{};
      for (int i = 0; i < 3; ++i) {
        const int mid = static_cast<int>(std::lround(centre[i] - image[i]));
        const int span = static_cast<int>(std::ceil(reach * lattice.reciprocal_length[i])) + 1;
        lo[i] = mid - span;
        hi[i] = mid + span;
      }
      for (int a = lo[0]; a <= hi[0]; ++a)
        for (int b = lo[1]; b <= hi[1]; ++b)
          for (int c = lo[2]; c <= hi[2]; ++c) {
            const Vec3 f{image[0] + a, image[1] + b, image[2] + c};
            const double d = lattice.distance(f, centre);
            // A copy on the reference's own centroid is the reference itself (a molecule on a
            // symmetry element maps onto itself).
            if (d < kSamePosition || d > reach) continue;
            Copy copy{static_cast<int>(k), {a, b, c}, lattice.cartesian(f), d};
            auto same = std::find_if(copies.begin(), copies.end(), [&](const Copy& o) {
              const Vec3& p = o.centroid;
              const Vec3& q = copy.centroid;
              return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]) < kSamePosition;
            });
            if (same == copies.end()) {
              copies.push_back(copy);
            } else if (ops[k].identity_rotation &&
                       !ops[static_cast<size_t>(same->op)].identity_rotation) {
              // One molecule reached by several operations (it sits on a symmetry element):
              // name it by a translation when one reaches it.
              *same = copy;
            }
          }
    }
    if (copies.size() >= static_cast<size_t>(count)) break;
  }
  // Nearest first; neighbours equally distant up to rounding (symmetry-equivalent ones) in the
  // order of their operation and translation, so that the order does not hang on the last bits.
  std::sort(copies.begin(), copies.end(),
            [](const Copy& a, const Copy& b) { return a.distance < b.distance; });
  auto tied = [&](size_t i) {
    return i > 0 && i < copies.size() && copies[i].distance - copies[i - 1].distance < kTie;
  };
  for (size_t begin = 0; begin < copies.size();) {
    size_t end = begin + 1;
    while (tied(end)) ++end;
    std::sort(copies.begin() + static_cast<std::ptrdiff_t>(begin),
              copies.begin() + static_cast<std::ptrdiff_t>(end), [](const Copy& a, const Copy& b) {
                return std::tie(a.op, a.shift) < std::tie(b.op, b.shift);
              });
    begin = end;
  }
  // Never cut inside a run of equally distant neighbours.
  size_t n = std::min(copies.size(), static_cast<size_t>(count));
  while (n > 0 && tied(n)) ++n;

  std::vector<CrystalNeighbour> out;
  for (size_t i = 0; i < n; ++i) {
    const Copy& c = copies[i];
    const SymOp& op = ops[static_cast<size_t>(c.op)];
    CrystalNeighbour nb;
    nb.atoms = atoms;
    for (size_t j = 0; j < fract.size(); ++j) {
      Vec3 f = op.apply(fract[j]);
      for (int k = 0; k < 3; ++k) f[k] += c.shift[k];
      nb.atoms[j].position = lattice.cartesian(f);
    }
    gemmi::Op folded = op.op;
    for (int k = 0; k < 3; ++k) folded.tran[k] += c.shift[k] * gemmi::Op::DEN;
    nb.operation = folded.triplet();
    nb.centroid_distance = c.distance;
    nb.pure_translation = op.identity_rotation;
    out.push_back(std::move(nb));
  }
  return out;
}

}  // namespace

CrystalStructure read_crystal(const std::string& path, const CrystalOptions& options) {
  gemmi::cif::Document doc = read_document(path);
  gemmi::cif::Block& block = structure_block(doc, path);

  CrystalStructure out;
  out.cell = read_cell(block, path);
  const Lattice lattice = make_lattice(out.cell, path);
  const std::vector<SymOp> ops = read_symmetry(block, path);
  if (const std::string* hm =
          value(block, {"_space_group_name_H-M_alt", "_symmetry_space_group_name_H-M"}))
    out.space_group = gemmi::cif::as_string(*hm);

  const std::vector<Site> sites =
      resolve_disorder(read_sites(block, path), ops, lattice, path, out.notes);
  const std::vector<CellAtom> cell = fill_cell(sites, ops, lattice);
  double largest_radius = 0;
  for (const Site& s : sites) largest_radius = std::max(largest_radius, s.covalent_radius);
  const double reach = 2 * largest_radius + kBondMargin;

  const auto groups = distinct_molecules(sites, cell, lattice, reach);
  out.molecule_count = static_cast<int>(groups.size());
  auto group_formula = [&](const std::vector<int>& g) {
    std::vector<std::string> elements;
    for (int s : g) elements.push_back(sites[static_cast<size_t>(s)].element);
    return hill_formula(elements);
  };
  int chosen = 1;
  if (groups.size() > 1) {
    std::string list;
    for (size_t i = 0; i < groups.size(); ++i)
      list += fmt::format("{}{}: {}", i ? ", " : "", i + 1, group_formula(groups[i]));
    const std::string what =
        fmt::format("{} distinct molecules in the asymmetric unit ({})", groups.size(), list);
    if (options.molecule == 0)
      refuse(path, what + "; name the one to take (Z' > 1, a salt or a solvate)");
    if (options.molecule < 1 || options.molecule > static_cast<int>(groups.size()))
      refuse(path, fmt::format("{}; there is no molecule {}", what, options.molecule));
    chosen = options.molecule;
    out.notes.push_back(fmt::format("took molecule {} of {}", chosen, what));
  } else if (options.molecule > 1) {
    refuse(path,
           fmt::format("one distinct molecule in the asymmetric unit; there is no molecule {}",
                       options.molecule));
  }

  const std::vector<int>& group = groups[static_cast<size_t>(chosen - 1)];
  std::vector<Placed> mol = grow_molecule(group.front(), sites, cell, lattice, reach, path);

  // The listed atoms first, in the file's order (wherever they were joined from), then each
  // symmetry-made part in the order of the operations.
  auto order = [&](const Placed& p) {
    const CellAtom& c = cell[static_cast<size_t>(p.cell_atom)];
    const IVec3 t{c.fold[0] + p.cell[0], c.fold[1] + p.cell[1], c.fold[2] + p.cell[2]};
    const SymOp& op = ops[static_cast<size_t>(c.op)];
    // A site appears once at most under the identity, whichever cell it was joined from.
    const bool listed = op.identity_rotation && op.op.tran == gemmi::Op::Tran{0, 0, 0};
    return std::make_tuple(!listed, c.op, listed ? IVec3{0, 0, 0} : t, c.site);
  };
  std::sort(mol.begin(), mol.end(),
            [&](const Placed& a, const Placed& b) { return order(a) < order(b); });

  std::vector<Vec3> fract;
  for (const Placed& p : mol) {
    const Site& s = sites[static_cast<size_t>(cell[static_cast<size_t>(p.cell_atom)].site)];
    out.molecule.atoms.push_back({s.element, lattice.cartesian(p.fract), s.label});
    fract.push_back(p.fract);
  }

  const std::vector<std::string> missing = carbons_missing_hydrogen(out.molecule.atoms);
  if (!missing.empty()) {
    const bool any_h = std::any_of(out.molecule.atoms.begin(), out.molecule.atoms.end(),
                                   [](const Atom& a) { return a.element == "H"; });
    std::string list;
    for (size_t i = 0; i < missing.size() && i < 5; ++i) list += (i ? ", " : "") + missing[i];
    if (missing.size() > 5) list += ", ...";
    const std::string what =
        any_h ? fmt::format("hydrogen positions missing at {} carbon atoms ({})", missing.size(),
                            list)
              : std::string("no hydrogen positions");
    if (!options.add_hydrogens) refuse(path, what + "; allow adding them with --add-hydrogens");
    out.notes.push_back(what + ": the molecule is returned without them");
  }

  out.neighbours =
      neighbours_of(fract, out.molecule.atoms, ops, lattice, out.cell, options.neighbour_count);
  return out;
}

}  // namespace packscan::prepare
