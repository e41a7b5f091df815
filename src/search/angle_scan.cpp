#include "search/angle_scan.hpp"

#include <string>

#include <fmt/core.h>

#include "geometry/angle_model.hpp"
#include "output/snapshots.hpp"
#include "run/failure.hpp"
#include "run/format_record.hpp"
#include "search/pattern_search.hpp"
#include "search/report_layouts.hpp"
#include "search/slide_scan.hpp"

namespace packscan {

namespace {

// The coarse pass visits 37 angles (0 to 180 by 5) and ends on its angle test; one more is a
// guard that ends a pass whose angle test never fires.
constexpr int kMaxAnglesPerPass = 38;

[[noreturn]] void fail_unsettled(const Cluster& cluster, float Theta, long trials,
                                 const char* input_name) {
  float charge = 0.0f;
  for (int j = 0; j < cluster.mol.NATOM; ++j) charge += cluster.cood.Q[j];
  throw Failure(input_name, 0,
                fmt::format("the pattern search at Theta = {} did not settle within {} trials; the "
                            "charges of the molecule sum to {} e: a molecule that is not neutral "
                            "drives its neighbours apart without end",
                            format_decimal(Theta, 4), trials, format_decimal(charge, 4)));
}

ScanRecord make_record(float Theta, const Evaluation& ev) {
  return ScanRecord{.RTH = Theta, .RA = ev.A, .RB = ev.B, .RXO = ev.XOFF, .RRY = ev.RY, .RRZ = ev.RZ,
                    .RE1 = ev.E1, .RE1V = ev.E1VDW, .RE1C = ev.E1COUL, .RN12 = ev.N2 + ev.N1,
                    .RFX = ev.Fx, .RFY = ev.Fy, .RFZ = ev.Fz,
                    .RE2 = ev.E2, .RE2V = ev.E2VDW, .RE2C = ev.E2COUL, .RN3 = ev.N3 + ev.N3,
                    .RETOT = ev.EMIN};
}

void write_best(RecordOutput& report, const ScanState& scan) {
  write_record(report, report_layout::kBest, scan.THBEST, scan.EBEST);
}

// One pass over the angles from scan.Theta in steps of scan.DTH up to scan.THMAX (never past
// 180), filling records from scan.KREC on.  Returns the number of angles visited.
int scan_pass(Cluster& cluster, float RX, Evaluation& ev, ScanState& scan, ScanOutputs out) {
  const MoleculeInfo& mol = cluster.mol;
  int counter = 1;
  while (counter <= kMaxAnglesPerPass) {
    const Spacings sp = angle_spacings(scan.Theta, mol.WID, cluster.types.THK);
    ev.C2 = sp.C2;
    ev.S2 = sp.S2;
    ev.A = sp.A;
    ev.B = sp.B;
    // The start line describes the first neighbour at x shift RX, whatever XOFF is.
    evaluate_configuration(RX, cluster, ev);
    ev.EMIN = ev.ETOT;
    write_record(out.report, report_layout::kStart, scan.Theta, ev.A, ev.B, RX, ev.RY, ev.RZ,
                 ev.E1, ev.N1, ev.N2, ev.Fx, ev.Fy, ev.Fz, ev.E2, ev.N3, ev.ETOT);

    SearchPoint p{ev.A, ev.B, ev.XOFF, ev.EMIN};
    const SearchOutcome o = pattern_search(p, [&](const SearchPoint& at, const SearchFlags& fl) {
      ev.A = at.A;
      ev.B = at.B;
      ev.XOFF = at.XOFF;
      const float etot = evaluate_configuration(ev.XOFF, cluster, ev);
      write_record(out.report, report_layout::kTrial, ev.A, ev.B, ev.XOFF, ev.E1, ev.E2, etot, fl[0],
                   fl[1], fl[2]);
      return etot;
    });
    // The search's end point and best energy; every other evaluation value stays as its last
    // trial left it, which need not be that point.
    ev.A = p.A;
    ev.B = p.B;
    ev.XOFF = p.XOFF;
    ev.EMIN = p.EMIN;
    if (!o.settled) fail_unsettled(cluster, scan.Theta, o.trials, out.input_name);

    // A run fills at most NSTEP + 8 = 45 records; the bound keeps a store inside the table
    // whatever range the passes are given.
    if (scan.KREC >= 1 && scan.KREC <= kMaxScanRecords)
      scan.records[scan.KREC - 1] = make_record(scan.Theta, ev);
    write_snapshot_frame(scan.Theta, cluster.cood, mol.NATOM, out.snapshots);
    if (ev.EMIN < scan.EBEST) {
      scan.EBEST = ev.EMIN;
      scan.THBEST = scan.Theta;
      scan.KBEST = scan.KREC;
    }
    scan.Theta = scan.Theta + scan.DTH;
    scan.KREC = scan.KREC + 1;
    if (scan.Theta > 180.0f || scan.Theta > scan.THMAX) break;
    ++counter;
  }
  write_best(out.report, scan);
  return counter;
}

void write_tables(RecordOutput& report, ScanState& scan, int NATM3) {
  const int rows = scan.NSTEP;
  write_record(report, report_layout::kGap);
  for (int k = 0; k < rows; ++k) {
    const ScanRecord& r = scan.records[k];
    const float VDWT = cluster_energy(r.RE2V, r.RE1V);
    const float COULT = cluster_energy(r.RE2C, r.RE1C);
    write_record(report, report_layout::kRow, r.RTH, r.RA, r.RB, r.RXO, r.RRY, r.RRZ, r.RE1V,
                 r.RE1C, r.RE1, r.RN12, r.RFX, r.RFY, r.RFZ, r.RE2V, r.RE2C, r.RE2, r.RN3, VDWT, COULT,
                 r.RETOT);
  }
  write_best(report, scan);
  write_record(report, report_layout::kNatm3, NATM3);
  // Per counted atom; the totals are formed again from the divided parts.
  const auto n = static_cast<float>(NATM3);
  for (int k = 0; k < rows; ++k) {
    ScanRecord& r = scan.records[k];
    r.RE1V = r.RE1V / n;
    r.RE1C = r.RE1C / n;
    r.RE1 = r.RE1 / n;
    r.RE2V = r.RE2V / n;
    r.RE2C = r.RE2C / n;
    r.RE2 = r.RE2 / n;
    const float VDWT = cluster_energy(r.RE2V, r.RE1V);
    const float COULT = cluster_energy(r.RE2C, r.RE1C);
    r.RETOT = r.RETOT / n;
    write_record(report, report_layout::kNorm, r.RTH, r.RE1V, r.RE1C, r.RE1, r.RE2V, r.RE2C, r.RE2, VDWT, COULT,
                 r.RETOT);
  }
}

}  // namespace

void shift_records(std::array<ScanRecord, kMaxScanRecords>& records, int NSTEP, int KBEST) {
  for (int kk = NSTEP; kk >= KBEST; --kk) records[kk + 8 - 1] = records[kk - 1];
}

void angle_scan(Cluster& cluster, float RX, Evaluation& ev, ScanState& scan, SlideTables& slides,
                ScanOutputs out) {
  write_record(out.report, report_layout::kHead);
  scan.Theta = 0.0f;
  scan.EBEST = 0.0f;
  scan.THMAX = 180.0f;
  // Without any energy below zero the fine pass runs around 0 degrees into records 1 to 9.
  scan.THBEST = 0.0f;
  scan.KBEST = 1;
  ev.XOFF = initial_xoff(RX);
  scan.KREC = 1;

  scan.DTH = cluster.mol.DTH;
  scan.NSTEP = scan_pass(cluster, RX, ev, scan, out);

  slide_scan(cluster, ev, slides, out.report);
  write_best(out.report, scan);

  scan.DTH = 1.0f;
  scan.Theta = scan.THBEST - 4.0f;
  scan.THMAX = 4.0f + scan.THBEST;
  shift_records(scan.records, scan.NSTEP, scan.KBEST);
  scan.KREC = scan.KBEST;
  scan_pass(cluster, RX, ev, scan, out);

  // The fine pass's nine angles took the place of the one best coarse record, whose followers
  // moved up by 8: the tables have 8 rows more than the coarse pass.
  scan.NSTEP = scan.NSTEP + 8;
  write_tables(out.report, scan, cluster.types.NATM3);
}

}  // namespace packscan
