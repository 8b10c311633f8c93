/*
 * Lays out text lines on PDF pages, sending the bytes to the caller's stream through a Cairo
 * callback. The constructor measures the font and works out the lines per page and the page count
 * from the announced total. line() opens and closes pages as they fill, and start_page() draws the
 * frame around them. finish() must be called last: it checks the total, closes the last page and
 * reports any failure that Cairo has kept.
 */
#include "interchange/pdf_report.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "interchange/messages.h"

namespace catalogo {
namespace {

// Letter size in points, and the margins.
constexpr double kLetterWidth = 612;
constexpr double kLetterHeight = 792;
constexpr double kMargin = 36;
// The lines of the frame above the body: company and date, title and page, a blank, the
// headings and the rule under them.
constexpr int kFrameLines = 5;

cairo_status_t write_to(void* closure, const unsigned char* data, unsigned int length) {
  auto& out = *static_cast<std::ostream*>(closure);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
  // Cairo keeps this error in the surface's status, where finish() finds it.
  return out ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// UTF-8 bytes after a character's first have the form 10xxxxxx: in "é" (0xC3 0xA9) the second is
// one.
bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::string fixed_width(std::string_view text, std::size_t width, bool right) {
  std::size_t characters = 0;
  std::size_t end = 0;
  while (end < text.size() && characters < width) {
    // Takes a first byte with all its continuation bytes, so a cut never splits a character. "Año"
    // is 4 bytes but 3 characters, and gets 2 blanks at width 5.
    ++end;
    while (end < text.size() && continuation(static_cast<unsigned char>(text[end]))) ++end;
    ++characters;
  }
  const std::string fill(width - characters, ' ');
  const std::string kept(text.substr(0, end));
  return right ? fill + kept : kept + fill;
}

PdfReport::PdfReport(std::ostream& out, ReportFrame frame, std::int64_t lines)
    : frame_(std::move(frame)), lines_(lines) {
  width_ = frame_.landscape ? kLetterHeight : kLetterWidth;
  height_ = frame_.landscape ? kLetterWidth : kLetterHeight;
  // The surface keeps the address of `out`, so the stream must outlive it.
  surface_.reset(cairo_pdf_surface_create_for_stream(write_to, &out, width_, height_));
  cairo_.reset(cairo_create(surface_.get()));
  // A context made on a failed surface carries that surface's error, so one check covers both
  // calls.
  if (cairo_status(cairo_.get()) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(
        tr("the PDF cannot be started: {1}", {cairo_status_to_string(cairo_status(cairo_.get()))}));
  }
  font_.reset(pango_font_description_from_string("DejaVu Sans Mono"));
  // An absolute size is not scaled by the font map's resolution, and a PDF unit is one point, so 8
  // gives 8 points.
  pango_font_description_set_absolute_size(font_.get(), frame_.font_size * PANGO_SCALE);
  // Copied after the size is set, so both weights share it.
  bold_.reset(pango_font_description_copy(font_.get()));
  pango_font_description_set_weight(bold_.get(), PANGO_WEIGHT_BOLD);
  layout_.reset(pango_cairo_create_layout(cairo_.get()));
  pango_layout_set_font_description(layout_.get(), font_.get());
  // The height of one line as Pango sets lines, which the body and the page count go by.
  pango_layout_set_text(layout_.get(), "Ág", -1);
  int line_width = 0, line_height = 0;
  pango_layout_get_size(layout_.get(), &line_width, &line_height);
  line_height_ = static_cast<double>(line_height) / PANGO_SCALE;
  body_top_ = kMargin + kFrameLines * line_height_;
  lines_per_page_ = std::max(1, static_cast<int>(std::floor((height_ - kMargin - body_top_) / line_height_)));
  // Rounds up: at 67 lines a page, 68 lines need 2 pages. Zero lines still count as one, matching
  // finish().
  pages_ = std::max<std::int64_t>(1, (lines_ + lines_per_page_ - 1) / lines_per_page_);
}

PdfReport::~PdfReport() = default;

void PdfReport::draw(std::string_view text, double x, double y, bool bold, bool right) {
  // Plain text, no markup to parse: a line may hold "<" or "&".
  pango_layout_set_text(layout_.get(), text.data(), static_cast<int>(text.size()));
  // The layout is shared by all drawing, so the font is set each time; a bold line would otherwise
  // affect the next.
  pango_layout_set_font_description(layout_.get(), bold ? bold_.get() : font_.get());
  double left = x;
  if (right) {
    int w = 0, h = 0;
    pango_layout_get_size(layout_.get(), &w, &h);
    // Pango measures in units of 1 / PANGO_SCALE, hence the division.
    left = x - static_cast<double>(w) / PANGO_SCALE;
  }
  cairo_move_to(cairo_.get(), left, y);
  pango_cairo_show_layout(cairo_.get(), layout_.get());
}

void PdfReport::start_page() {
  ++page_;
  body_lines_ = 0;
  const double right = width_ - kMargin;
  draw(frame_.company, kMargin, kMargin, true);
  draw(frame_.date, right, kMargin, false, true);
  draw(frame_.title, kMargin, kMargin + line_height_, true);
  draw("Página " + std::to_string(page_) + " de " + std::to_string(pages_), right, kMargin + line_height_, false, true);
  draw(frame_.headings, kMargin, kMargin + 3 * line_height_, true);
  // Halfway down the frame's fifth line, just above the body.
  const double rule = kMargin + 4 * line_height_ + line_height_ / 2;
  cairo_set_line_width(cairo_.get(), 0.5);
  cairo_move_to(cairo_.get(), kMargin, rule);
  cairo_line_to(cairo_.get(), right, rule);
  cairo_stroke(cairo_.get());
}

void PdfReport::end_page() { cairo_show_page(cairo_.get()); }

void PdfReport::line(std::string_view text, bool is_bold) {
  // A page is opened only when a line needs it, so a last page filled exactly is not followed by
  // an empty one.
  if (page_ == 0 || body_lines_ == lines_per_page_) {
    if (page_ > 0) end_page();
    start_page();
  }
  // One layout a line: Pango lays out a long text of many lines far more slowly than its lines.
  draw(text, kMargin, body_top_ + body_lines_ * line_height_, is_bold);
  ++body_lines_;
  ++given_;
}

void PdfReport::finish() {
  // The page total already printed on each page rests on the announced count, so a difference
  // makes the report fail.
  if (given_ != lines_) {
    throw std::runtime_error(
        tr("the report has {1} lines, not the {2} counted (the catalogue changed while it was printed)",
           {std::to_string(given_), std::to_string(lines_)}));
  }
  // A report without lines still gets one page with its frame.
  if (page_ == 0) start_page();
  end_page();
  layout_.reset();
  cairo_.reset();
  // Finishing writes out what is still pending, so the status is read only afterwards.
  cairo_surface_finish(surface_.get());
  const cairo_status_t status = cairo_surface_status(surface_.get());
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(tr("the PDF cannot be written: {1}", {cairo_status_to_string(status)}));
  }
}

}  // namespace catalogo
