// The faults that stop `catalogo serve` before or while it listens: each names what went
// wrong in a kind and the value concerned, so the command line words it in the user's
// language. Thrown by the server's set-up; caught once, in the command line.
#pragma once

#include <stdexcept>
#include <string>

namespace catalogo::web {

class ServeError : public std::runtime_error {
 public:
  enum class Kind {
    kBadListen,     // --listen is not ADDRESS:PORT with a numeric address
    kNotLoopback,   // a non-loopback address without TLS
    kHalfTls,       // --cert without --key, or the other way round
    kTls,           // the certificate or key could not be loaded
    kNoAssets,      // the page's files are not installed
    kCannotListen,  // the address could not be bound
  };
  ServeError(Kind kind, std::string subject, const std::string& detail = {})
      : std::runtime_error(subject + (detail.empty() ? "" : ": " + detail)),
        kind_(kind),
        subject_(std::move(subject)),
        detail_(detail) {}
  Kind kind() const { return kind_; }
  const std::string& subject() const { return subject_; }
  const std::string& detail() const { return detail_; }

 private:
  Kind kind_;
  std::string subject_;
  std::string detail_;
};

}  // namespace catalogo::web
