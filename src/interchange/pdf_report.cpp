#include "interchange/pdf_report.h"

#include <cairo-pdf.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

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
  return out ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

std::string escaped(std::string_view text) {
  gchar* escaped = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
  std::string result(escaped);
  g_free(escaped);
  return result;
}

std::string bold(const std::string& markup) { return "<b>" + markup + "</b>"; }

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::string fixed_width(std::string_view text, std::size_t width, bool right) {
  std::size_t characters = 0;
  std::size_t end = 0;
  while (end < text.size() && characters < width) {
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
  surface_.reset(cairo_pdf_surface_create_for_stream(write_to, &out, width_, height_));
  cairo_.reset(cairo_create(surface_.get()));
  if (cairo_status(cairo_.get()) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string("the PDF cannot be started: ") +
                             cairo_status_to_string(cairo_status(cairo_.get())));
  }
  font_.reset(pango_font_description_from_string("DejaVu Sans Mono"));
  pango_font_description_set_absolute_size(font_.get(), frame_.font_size * PANGO_SCALE);
  layout_.reset(pango_cairo_create_layout(cairo_.get()));
  pango_layout_set_font_description(layout_.get(), font_.get());
  // The height of one line as Pango sets lines, which the body and the page count go by.
  pango_layout_set_text(layout_.get(), "Ág", -1);
  int line_width = 0, line_height = 0;
  pango_layout_get_size(layout_.get(), &line_width, &line_height);
  line_height_ = static_cast<double>(line_height) / PANGO_SCALE;
  body_top_ = kMargin + kFrameLines * line_height_;
  lines_per_page_ = std::max(1, static_cast<int>(std::floor((height_ - kMargin - body_top_) / line_height_)));
  pages_ = std::max<std::int64_t>(1, (lines_ + lines_per_page_ - 1) / lines_per_page_);
}

PdfReport::~PdfReport() = default;

void PdfReport::draw(const std::string& markup, double x, double y, bool right) {
  pango_layout_set_markup(layout_.get(), markup.c_str(), -1);
  double left = x;
  if (right) {
    int w = 0, h = 0;
    pango_layout_get_size(layout_.get(), &w, &h);
    left = x - static_cast<double>(w) / PANGO_SCALE;
  }
  cairo_move_to(cairo_.get(), left, y);
  pango_cairo_show_layout(cairo_.get(), layout_.get());
}

void PdfReport::start_page() {
  ++page_;
  body_.clear();
  body_lines_ = 0;
  const double right = width_ - kMargin;
  draw(bold(escaped(frame_.company)), kMargin, kMargin);
  draw(escaped(frame_.date), right, kMargin, true);
  draw(bold(escaped(frame_.title)), kMargin, kMargin + line_height_);
  draw(escaped("Página " + std::to_string(page_) + " de " + std::to_string(pages_)), right, kMargin + line_height_,
       true);
  draw(bold(escaped(frame_.headings)), kMargin, kMargin + 3 * line_height_);
  const double rule = kMargin + 4 * line_height_ + line_height_ / 2;
  cairo_set_line_width(cairo_.get(), 0.5);
  cairo_move_to(cairo_.get(), kMargin, rule);
  cairo_line_to(cairo_.get(), right, rule);
  cairo_stroke(cairo_.get());
}

void PdfReport::end_page() {
  if (!body_.empty()) draw(body_, kMargin, body_top_);
  cairo_show_page(cairo_.get());
}

void PdfReport::line(std::string_view text, bool is_bold) {
  if (page_ == 0 || body_lines_ == lines_per_page_) {
    if (page_ > 0) end_page();
    start_page();
  }
  if (body_lines_ > 0) body_ += '\n';
  body_ += is_bold ? bold(escaped(text)) : escaped(text);
  ++body_lines_;
  ++given_;
}

void PdfReport::finish() {
  if (given_ != lines_) {
    throw std::runtime_error("the report has " + std::to_string(given_) + " lines, not the " + std::to_string(lines_) +
                             " counted (the catalogue changed while it was printed)");
  }
  if (page_ == 0) start_page();
  end_page();
  layout_.reset();
  cairo_.reset();
  cairo_surface_finish(surface_.get());
  const cairo_status_t status = cairo_surface_status(surface_.get());
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string("the PDF cannot be written: ") + cairo_status_to_string(status));
  }
}

}  // namespace catalogo
