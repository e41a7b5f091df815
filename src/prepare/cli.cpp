/*
 * Turns packscan-prepare's arguments into Options and an output path, then either runs the --check
 * reader on one file and prints its notes and problems, or calls prepare and writes the resulting
 * text to the output. All options are collected in one pass over args. The checks that options
 * agree (one input, file versus SMILES, the THETA range, positive cell lengths) run only after the
 * whole list is read, so option order does not matter. Help and version return 0 as soon as they
 * are met, and later arguments are not examined. Each refusal is caught at the end and becomes one
 * line on err with exit status 1.
 */
#include "prepare/cli.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <fmt/core.h>

#include "prepare/check.hpp"
#include "prepare/error.hpp"
#include "prepare/prepare.hpp"
#include "prepare/sources.hpp"
#include "run/disk_files.hpp"
#include "run/failure.hpp"

#ifndef PACKSCAN_VERSION
#error "PACKSCAN_VERSION must be defined by the build"
#endif

namespace packscan::prepare {

namespace {

constexpr const char* kTool = "packscan-prepare";

constexpr const char* kHelp = R"(usage: packscan-prepare INPUT [options]
       packscan-prepare --smiles SMILES [options]
       packscan-prepare --check FILE

Writes packscan's input file (default ./atp.dat) for one molecule: centred, its long axis
along x and its plane normal along z, heavy atoms first and hydrogens last, one type number
per element (hydrogen highest), charges with 5 decimals summing to exactly zero, a cell
record and a neighbour record packscan accepts.

INPUT is a molecule file (.sdf, .mol, .mol2, .pdb, .xyz) or a crystal structure (.cif).

options:
  -o, --output FILE       write FILE instead of ./atp.dat
  --smiles SMILES         build the molecule from a SMILES (ETKDG and MMFF94, fixed seed)
  --charges MODEL         mmff94 (default), gasteiger, or file (a MOL2's own charges; the
                          default for a MOL2 that carries charges)
  --cell A,B,C,AL,BE,GA   the cell record (default: a crystal's own cell, otherwise
                          10,10,10,90,90,90; a > b selects packscan's mirror placement)
  --margins MARGT,MARGW   thickness and width margins (default 0,0)
  --neighbour RX,RY,RZ,TH the neighbour record (default: fitted to a crystal's neighbour,
                          otherwise 0,0,3.5,0: a cofacial neighbour 3.5 A away)
  --molecule N            take the N-th of several molecules in the input
  --add-hydrogens         place hydrogens missing from the input
  --check FILE            read FILE with packscan's own reader and list its problems
  -h, --help              show this help
  --version               show the version

Documentation: docs/prepare.md, man packscan-prepare.
)";

struct Usage : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses exactly `count` finite numbers separated by commas. strtod must consume each item whole,
// so "1,2x" fails on "2x" and "1,,2" fails on its empty item. getline yields no empty last item
// for "1,2,", which would pass as two numbers, so a trailing comma is refused separately. An empty
// value gives no numbers and fails the count.
std::vector<double> numbers(const std::string& option, const std::string& value, std::size_t count) {
  std::vector<double> out;
  std::stringstream ss(value);
  std::string item;
  while (std::getline(ss, item, ',')) {
    char* end = nullptr;
    // errno is reset so that only an ERANGE from this call, such as for "1e999", is caught.
    errno = 0;
    const double v = std::strtod(item.c_str(), &end);
    if (item.empty() || end == item.c_str() || *end != '\0' || errno != 0 || !std::isfinite(v))
      throw Usage(fmt::format("{} {}: \"{}\" is not a number", option, value, item));
    out.push_back(v);
  }
  if (out.size() != count || (!value.empty() && value.back() == ','))
    throw Usage(fmt::format("{} {}: expects {} numbers separated by commas", option, value, count));
  return out;
}

}  // namespace

int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  std::string output = "atp.dat";
  std::string check;
  try {
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      // value() advances i past the option's argument so the loop never reads it as a positional
      // input, and it throws when the option is the last argument.
      auto value = [&]() -> std::string {
        if (i + 1 >= args.size()) throw Usage(fmt::format("{} needs a value", a));
        return args[++i];
      };
      if (a == "-h" || a == "--help") {
        out << kHelp;
        return 0;
      } else if (a == "--version") {
        out << kTool << " " << PACKSCAN_VERSION << "\n";
        return 0;
      } else if (a == "-o" || a == "--output") {
        output = value();
      } else if (a == "--smiles") {
        o.smiles = value();
      } else if (a == "--check") {
        check = value();
      } else if (a == "--charges") {
        const std::string m = value();
        if (m == "mmff94") o.charges = ChargeModel::mmff94;
        else if (m == "gasteiger") o.charges = ChargeModel::gasteiger;
        else if (m == "file") o.charges = ChargeModel::file;
        else throw Usage(fmt::format("--charges {}: choose mmff94, gasteiger or file", m));
      } else if (a == "--cell") {
        const auto v = numbers(a, value(), 6);
        o.cell = std::array<double, 6>{v[0], v[1], v[2], v[3], v[4], v[5]};
      } else if (a == "--margins") {
        const auto v = numbers(a, value(), 2);
        o.margins = {v[0], v[1]};
      } else if (a == "--neighbour") {
        const auto v = numbers(a, value(), 4);
        o.neighbour = NeighbourRecordValues{v[0], v[1], v[2], v[3]};
      } else if (a == "--molecule") {
        const auto v = numbers(a, value(), 1);
        // Refuses 0, 2.5 and huge values; the upper bound keeps the cast to int in range.
        if (v[0] < 1 || v[0] != std::floor(v[0]) || v[0] > 100000) throw Usage("--molecule needs a positive whole number");
        o.molecule = static_cast<int>(v[0]);
      } else if (a == "--add-hydrogens") {
        o.add_hydrogens = true;
      } else if (a.size() > 1 && a[0] == '-') {
        throw Usage(fmt::format("unknown option {} (see --help)", a));
      } else {
        positional.push_back(a);
      }
    }
    // --check returns before prepare runs, so -o, --cell and the other parsed options have no
    // effect with it; only a SMILES or an input file is refused alongside it.
    if (!check.empty()) {
      if (o.smiles || !positional.empty()) throw Usage("--check takes one file and no other input");
      std::ifstream f(check, std::ios::binary);
      std::error_code ec;
      // Opening a folder may succeed as a stream, so is_directory is checked too; `ec` stops it
      // from throwing. When the open itself failed, strerror(errno) gives the reason.
      if (!f || std::filesystem::is_directory(check, ec))
        throw PrepareError(check, fmt::format("cannot open the file: {}", f ? "it is a folder" : std::strerror(errno)));
      std::ostringstream s;
      s << f.rdbuf();
      const CheckResult r = check_input(s.str());
      for (const auto& n : r.notes) out << kTool << ": " << check << ": " << n << "\n";
      for (const auto& p : r.problems) out << kTool << ": " << check << ": " << p << "\n";
      if (r.problems.empty()) out << kTool << ": " << check << ": no problems found\n";
      // Notes alone never fail the check; the status is 1 only when problems were found.
      return r.problems.empty() ? 0 : 1;
    }
    if (o.smiles && !positional.empty()) throw Usage("give either an input file or --smiles, not both");
    if (!o.smiles && positional.empty()) throw Usage("no input: give a molecule file, a .cif file or --smiles (see --help)");
    if (positional.size() > 1) throw Usage(fmt::format("one input file at a time (got {})", positional.size()));
    if (!o.smiles) o.input = positional.front();
    // THETA and the cell lengths are checked only when given on the command line; defaults are
    // left to prepare.
    if (o.neighbour && (o.neighbour->theta < 0 || o.neighbour->theta > 180))
      throw Usage("--neighbour: THETA must lie between 0 and 180 degrees");
    if (o.cell && (o.cell->at(0) <= 0 || o.cell->at(1) <= 0 || o.cell->at(2) <= 0))
      throw Usage("--cell: the lengths a, b and c must be positive");

    const Prepared p = prepare(o, output);
    // Warnings go out before the write, so they appear even when writing fails and Failure is
    // caught below.
    for (const auto& w : p.warnings) err << kTool << ": warning: " << w << "\n";
    write_file_atomically(output, p.text);
    out << kTool << ": " << p.summary << "\n";
    return 0;
  } catch (const Usage& e) {
    err << kTool << ": " << e.what() << "\n";
    return 1;
  } catch (const PrepareError& e) {
    err << kTool << ": " << e.what() << "\n";
    return 1;
  } catch (const Failure& e) {  // the written file
    err << kTool << ": " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    // Any other exception gets the input it arose from as a prefix (the quoted SMILES or the file
    // path), since its own message may not name one.
    err << kTool << ": " << (o.smiles ? quoted_smiles(*o.smiles) : o.input) << ": " << e.what() << "\n";
    return 1;
  }
}

}  // namespace packscan::prepare
