/*
 * Moves fixed-column records between streams and layouts. RecordOutput writes formatted text and
 * turns a failed stream into a Failure naming the file. RecordInput::next reads one record
 * straight from the stream buffer, counts records and marks a carriage return that ends no line.
 * parse_record walks a layout's items over the columns of that record and fills the targets. Its
 * error messages give 1-based columns and reuse the carriage-return mark that next() left behind.
 */
#include "run/record_stream.hpp"

#include <algorithm>
#include <istream>
#include <ostream>
#include <streambuf>
#include <vector>

#include <fmt/core.h>

#include "run/failure.hpp"
#include "run/field_scan.hpp"

namespace packscan {

using layout_detail::Desc;
using layout_detail::Item;

void RecordOutput::put(std::string_view text) {
  os_.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!os_) throw Failure(name_, 0, "cannot write the file (is the disk full or the file read-only?)");
}

void RecordOutput::flush() {
  os_.flush();
  if (!os_) throw Failure(name_, 0, "cannot write the file (is the disk full or the file read-only?)");
}

// Reading through sbumpc bypasses the istream, so no eof or fail bit is set here; characters past
// `keep` are counted but dropped.
bool RecordInput::next(std::size_t keep) {
  using traits = std::char_traits<char>;
  std::streambuf* const sb = is_.rdbuf();
  line_.clear();
  std::size_t length = 0;  // characters before the line feed, kept or not
  bool line_feed = false;
  bool after_cr = false;
  bool bare_cr = false;
  for (int c = sb->sbumpc(); c != traits::eof(); c = sb->sbumpc()) {
    if (c == '\n') {
      line_feed = true;
      break;
    }
    // A CR followed by any other character marks the record; for "A\rB\n", reading B sets bare_cr.
    bare_cr = bare_cr || after_cr;
    after_cr = c == '\r';
    if (length < keep) line_.push_back(traits::to_char_type(c));
    ++length;
  }
  // An empty line ended by a line feed still counts as a record; only a read that gets nothing at
  // all ends the file.
  if (!line_feed && length == 0) return false;
  // Only a CR right before a line feed belongs to the line end; a last record that stops
  // without a line feed keeps a final CR as data.
  if (line_feed && after_cr && length <= keep) line_.pop_back();
  bare_cr_ = bare_cr || (after_cr && !line_feed);
  ++record_;
  return true;
}

void RecordInput::rewind() {
  is_.clear();
  // seekg fails on a stream whose fail bit is set, so clear() must come first; the count is reset
  // so records number from 1 again.
  is_.seekg(0);
  if (!is_) throw Failure(name_, 0, "cannot rewind the file");
  record_ = 0;
}

// The number of items is known only at run time, so the values go into a vector, while
// write_record uses an array.
void write_reals(RecordOutput& out, RealsLayout layout, std::span<const float> items) {
  std::string& buf = out.scratch();
  buf.clear();
  std::vector<layout_detail::Value> values;
  values.reserve(items.size());
  for (float f : items) values.push_back(layout_detail::value_of(f));
  format_records(buf, layout.layout, values);
  out.put(buf);
}

namespace {

// The hint depends on the bare_cr_ state left by the last next(), so it must describe the record
// just read.
std::string line_end_hint(const RecordInput& in) {
  if (!in.bare_carriage_return()) return "";
  return fmt::format(
      " (record {} holds a carriage return that ends no line: packscan reads records ended by LF "
      "or CR LF, not by CR alone)",
      in.record());
}

}  // namespace

void parse_record(const RecordInput& in, std::string_view line,
                  const layout_detail::Layout& layout,
                  std::span<const layout_detail::Target> targets, Spellings spellings) {
  std::size_t pos = 0;  // 0-based column
  std::size_t next = 0;
  // Blank padding for fields that reach past the end of a short record.
  char field[1024];
  // Parsing stops once every target is filled, so layout items after the last data field are not
  // checked.
  for (int k = 0; k < layout.count && next < targets.size(); ++k) {
    const Item& it = layout.items[static_cast<std::size_t>(k)];
    if (it.kind == Desc::Skip) {
      pos += it.w;
      continue;
    }
    if (it.kind == Desc::Quote) {
      const std::string_view want = layout.quoted(it);
      // For a short record, got can be shorter than want and so fails to match.
      const std::string_view got = pos < line.size() ? line.substr(pos, want.size()) : std::string_view{};
      if (got != want) {
        // A quote expected at 0-based column 4 with text "ab" is reported as columns 5 to 6.
        const int first = static_cast<int>(pos) + 1;
        throw Failure::at_columns(
            in.name(), in.record(), first, first + static_cast<int>(want.size()) - 1,
            fmt::format("expected {}, found {}", quote_text(want), quote_text(got)));
      }
      pos += want.size();
      continue;
    }
    if (it.kind != Desc::Int && it.kind != Desc::Real && it.kind != Desc::Chars) continue;
    const std::size_t w = it.w;
    for (std::size_t c = 0; c < w; ++c) field[c] = pos + c < line.size() ? line[pos + c] : ' ';
    const std::string_view f(field, w);
    const layout_detail::Target& t = targets[next++];
    bool ok = true;
    if (it.kind == Desc::Int)
      ok = read_int_field(f, *t.i);
    else if (it.kind == Desc::Real)
      ok = read_real_field(f, it.d, *t.f) ||
           (spellings == Spellings::Written && read_written_real(f, *t.f));
    else
      std::copy(f.begin(), f.end(), t.s);
    if (!ok) {
      const int first = static_cast<int>(pos) + 1;
      throw Failure::at_columns(
          in.name(), in.record(), first, first + static_cast<int>(w) - 1,
          fmt::format("cannot read {} as a number{}", quote_field(f), line_end_hint(in)));
    }
    pos += w;
  }
}

void fail_end_of_file(const RecordInput& in, std::string_view expected) {
  // The missing record is the one after the last record read, hence the +1.
  throw Failure::end_of_file(in.name(), in.record() + 1, expected, line_end_hint(in));
}

}  // namespace packscan
