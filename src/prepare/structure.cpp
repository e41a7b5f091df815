/*
 * Builds a formula string from element symbols: when carbon is present, C then H come first, then
 * every remaining element in the map's sorted order; without carbon, H sorts among the others.
 */
#include "prepare/structure.hpp"

#include <map>

namespace packscan::prepare {

std::string hill_formula(const std::vector<std::string>& elements) {
  std::map<std::string, int> count;
  for (const auto& e : elements) ++count[e];
  std::string out;
  auto put = [&](const std::string& e) {
    const auto it = count.find(e);
    if (it == count.end()) return;
    out += e;
    // A count of one is written without a digit, so six C and six H give "C6H6" and a single
    // chlorine gives "Cl".
    if (it->second > 1) out += std::to_string(it->second);
    count.erase(it);
  };
  if (count.count("C")) {
    put("C");
    put("H");
  }
  while (!count.empty()) put(count.begin()->first);
  return out;
}

std::string hill_formula(const std::vector<Atom>& atoms) {
  std::vector<std::string> elements;
  elements.reserve(atoms.size());
  for (const auto& a : atoms) elements.push_back(a.element);
  return hill_formula(elements);
}

}  // namespace packscan::prepare
