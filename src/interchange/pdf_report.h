// A printed report as a PDF on letter-size pages, drawn with Cairo and Pango in the packaged
// DejaVu Sans Mono: the report is a listing of fixed-width lines, as the screens are, so
// columns line up by characters. Each page carries the company's name and the date, the
// report's title and "Página N de M", and the column headings. Pages are written one at a
// time as they fill (only the current page is held), so the caller gives the number of lines
// first, from a cheap counting pass, for M. Texts are UTF-8.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace catalogo {

struct ReportFrame {
  std::string company;
  std::string date;      // as the screens show it
  std::string title;     // "Catálogo de Cuentas"
  std::string headings;  // one line, set out as the body's lines
  bool landscape = false;
  double font_size = 8;  // points
};

class PdfReport {
 public:
  // Starts the document on `out` (the file being written); `lines` is how many line() calls
  // follow. Throws std::runtime_error when Cairo cannot start it.
  PdfReport(std::ostream& out, ReportFrame frame, std::int64_t lines);
  ~PdfReport();
  PdfReport(const PdfReport&) = delete;
  PdfReport& operator=(const PdfReport&) = delete;

  // The next body line, in bold for totals.
  void line(std::string_view text, bool bold = false);
  // Ends the last page and the document. Throws std::runtime_error when Cairo reports a
  // failure (a write that failed included) or when the lines given were not the lines
  // counted.
  void finish();

  std::int64_t pages() const { return pages_; }
  int lines_per_page() const { return lines_per_page_; }

 private:
  struct SurfaceFree {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
  };
  struct CairoFree {
    void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
  };
  struct FontFree {
    void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
  };
  struct LayoutFree {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
  };

  void start_page();
  void end_page();
  // Draws the text with its top left at (x, y), or its top right at x when `right`.
  void draw(std::string_view text, double x, double y, bool bold, bool right = false);

  ReportFrame frame_;
  std::int64_t lines_ = 0;
  std::int64_t given_ = 0;
  double width_ = 0, height_ = 0;
  double line_height_ = 0;
  double body_top_ = 0;
  int lines_per_page_ = 0;
  std::int64_t pages_ = 0;
  std::int64_t page_ = 0;  // the page being drawn, 1 …; 0 before the first
  int body_lines_ = 0;     // drawn on the current page
  std::unique_ptr<cairo_surface_t, SurfaceFree> surface_;
  std::unique_ptr<cairo_t, CairoFree> cairo_;
  std::unique_ptr<PangoFontDescription, FontFree> font_;
  std::unique_ptr<PangoFontDescription, FontFree> bold_;
  std::unique_ptr<PangoLayout, LayoutFree> layout_;
};

// The text padded with blanks (or cut) to `width` characters, counting UTF-8 characters:
// on the right (left-aligned text), or on the left when `right`.
std::string fixed_width(std::string_view text, std::size_t width, bool right = false);

}  // namespace catalogo
