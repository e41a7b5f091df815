"""Tests of packscan-plot: the numbers it takes from packscan-summary and the images it writes.

Run as: python3 test_plot.py  with PACKSCAN_PLOT (the tool), PACKSCAN_SUMMARY (the program it
takes its numbers from) and PACKSCAN_GOLDEN_DIR set.
"""

import importlib.machinery
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

PLOT = os.environ.get("PACKSCAN_PLOT",
                      os.path.join(os.path.dirname(__file__), "..", "..", "tools", "packscan-plot"))
SUMMARY = os.environ["PACKSCAN_SUMMARY"]
GOLDEN = os.environ.get("PACKSCAN_GOLDEN_DIR",
                        os.path.join(os.path.dirname(__file__), "..", "golden"))

_loader = importlib.machinery.SourceFileLoader("packscan_plot", PLOT)
_spec = importlib.util.spec_from_loader("packscan_plot", _loader)
plot = importlib.util.module_from_spec(_spec)
_loader.exec_module(plot)


def golden(case):
    return os.path.join(GOLDEN, case, "expected", "qtVORNEL.dat")


def table_lines(path):
    """The final table's records as the program wrote them: the only 188-column records."""
    with open(path, encoding="latin-1", newline="") as f:
        return [l for l in f.read().replace("\r\n", "\n").split("\n") if len(l) == 188]


class FromSummary(unittest.TestCase):
    def test_rows_are_the_report_records(self):
        # The numbers the plot draws, written back in the report's columns, must give the
        # report's own records.
        for case in ("real_naphthalene", "real_bithiophene", "edge_crlf"):
            with self.subTest(case=case):
                data = plot.read_report(golden(case), SUMMARY)
                lines = table_lines(golden(case))
                self.assertEqual(len(data["rows"]), 45)
                for row, line in zip(data["rows"], lines):
                    self.assertEqual("%10.4f" % row["theta"], line[0:10])
                    self.assertEqual("%10.4f" % row["first_neighbour_energy"], line[80:90])
                    self.assertEqual("%4d" % row["first_neighbour_contacts"], line[90:94])
                    self.assertEqual("%10.4f" % row["second_neighbour_energy"], line[144:154])
                    self.assertEqual("%10.4f" % row["total"], line[178:188])

    def test_naphthalene_values(self):
        # Read off the report: the best coarse angle 60 is refined from 56 to 64 in rows 13 to
        # 21; row 13 is the fine 56 degrees.
        data = plot.read_report(golden("real_naphthalene"), SUMMARY)
        self.assertEqual(data["fine"], [56.0 + k for k in range(9)])
        self.assertEqual(data["fine_rows"], list(range(12, 21)))
        self.assertEqual(data["plot_rows"], list(range(45)))
        r = data["rows"][12]
        self.assertEqual((r["theta"], r["first_neighbour_energy"], r["second_neighbour_energy"],
                          r["total"]), (56.0, -10.7316, -9.0017, -30.7381))
        self.assertEqual(data["best"], (60.0, -40.6923))
        self.assertEqual(len(data["slides"]), 26)
        self.assertEqual((data["slides"][0], data["slides"][-1]), (0.0, 5.0))
        self.assertEqual((data["slide_energies"][0], data["slide_energies"][-1]),
                         (-29.1229, -21.7495))
        self.assertEqual(data["slide_best"], (1.0, -29.3105))

    def test_best_at_zero_refines_negative_angles(self):
        data = plot.read_report(golden("real_bithiophene"), SUMMARY)
        self.assertEqual(data["fine"], [-4.0 + k for k in range(9)])
        self.assertEqual(data["fine_rows"], list(range(9)))
        self.assertEqual(data["best"], (0.0, -34.6481))

    def test_no_energy_below_zero_has_no_best(self):
        data = plot.read_report(golden("edge_natom_0"), SUMMARY)
        self.assertIsNone(data["best"])
        self.assertIsNone(data["slide_best"])

    def test_rows_without_an_angle_are_not_drawn(self):
        # When the best coarse angle is 180 the fine pass stops after 176..180: the summary marks
        # rows 42 to 44 "none", and the plot leaves them out.
        header = ("row,pass,theta,first_neighbour_contacts,second_neighbour_contacts,total\n")
        body = "".join(f"{k + 1},{p},{t},0,0,-1.0\n" for k, (p, t) in enumerate(
            [("coarse", 5.0 * k) for k in range(36)] + [("fine", 176.0 + k) for k in range(5)]
            + [("none", 0.0)] * 3 + [("coarse", 180.0)]))
        rows = plot.table_rows(header + body)
        summary = {"best_angle": 180.0, "best_energy": -20.0, "fine_pass_angles": [176.0, 177.0],
                   "slides": [], "slide_energies": [], "slide_best": None}
        data = plot.plot_data(summary, rows)
        self.assertEqual(data["fine_rows"], [36, 37, 38, 39, 40])
        self.assertEqual(data["plot_rows"], list(range(41)) + [44])

    def test_incomplete_reports_are_refused(self):
        for case in ("bad_eof_before_neighbour_record", "bad_letters_cols_81_90", "bad_empty_file"):
            with self.subTest(case=case):
                with self.assertRaisesRegex(plot.ReportError, "the report ends"):
                    plot.read_report(golden(case), SUMMARY)

    def test_summary_program_is_found(self):
        with tempfile.TemporaryDirectory() as d:
            env = dict(os.environ)
            self.assertEqual(plot.find_summary("/x/packscan-summary"), "/x/packscan-summary")
            os.environ["PACKSCAN_SUMMARY"] = "/y/packscan-summary"
            try:
                self.assertEqual(plot.find_summary(), "/y/packscan-summary")
                del os.environ["PACKSCAN_SUMMARY"]
                os.environ["PATH"] = d
                # Neither beside the plot command (in the source tree) nor on PATH.
                if not os.access(os.path.join(os.path.dirname(os.path.realpath(PLOT)),
                                              "packscan-summary"), os.X_OK):
                    with self.assertRaisesRegex(plot.ReportError, "cannot find packscan-summary"):
                        plot.find_summary()
                shutil.copy(SUMMARY, os.path.join(d, "packscan-summary"))
                self.assertIn(plot.find_summary(), (os.path.join(d, "packscan-summary"),
                              os.path.join(os.path.dirname(os.path.realpath(PLOT)),
                                           "packscan-summary")))
            finally:
                os.environ.clear()
                os.environ.update(env)


class Images(unittest.TestCase):
    def run_tool(self, cwd, *args):
        return subprocess.run([PLOT, *args], cwd=cwd, capture_output=True, text=True)

    def test_png_and_svg_beside_the_report(self):
        with tempfile.TemporaryDirectory() as d:
            sub = os.path.join(d, "run")
            os.mkdir(sub)
            shutil.copy(golden("real_naphthalene"), sub)
            # The default report is qtVORNEL.dat in the current directory.
            p = self.run_tool(sub, "--summary", SUMMARY)
            self.assertEqual(p.returncode, 0, p.stderr)
            with open(os.path.join(sub, "qtVORNEL.png"), "rb") as f:
                png = f.read()
            self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
            self.assertGreater(len(png), 20000)
            with open(os.path.join(sub, "qtVORNEL.svg"), encoding="utf-8") as f:
                svg = f.read()
            self.assertIn("<svg", svg)
            # The same report given by path writes the same picture beside it.
            os.remove(os.path.join(sub, "qtVORNEL.svg"))
            p = self.run_tool(d, "--summary", SUMMARY, os.path.join("run", "qtVORNEL.dat"))
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertTrue(os.path.exists(os.path.join(sub, "qtVORNEL.svg")))

    def test_failed_run_writes_no_image(self):
        with tempfile.TemporaryDirectory() as d:
            shutil.copy(golden("bad_type_9"), d)
            p = self.run_tool(d, "--summary", SUMMARY)
            self.assertEqual(p.returncode, 1)
            self.assertTrue(p.stderr.startswith("packscan-plot: qtVORNEL.dat: the report ends"),
                            p.stderr)
            self.assertEqual(sorted(os.listdir(d)), ["qtVORNEL.dat"])
            p = self.run_tool(d, "--summary", SUMMARY, "missing.dat")
            self.assertEqual(p.returncode, 1)
            self.assertIn("missing.dat: cannot open the report", p.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
