// A SAT schema (the chart's or the trial balance's .xsd, with the files it imports beside it)
// read once with libxml2, and the check of a written file against it. The file is checked as
// a stream, so a document of millions of accounts never sits in memory.
// libxml2's messages are gathered, never printed. A document can also be checked as it is
// written, on a thread of its own (SchemaStream), from the same bytes the file is given.
#pragma once

#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/common/handoff.h"

namespace catalogo {

// The namespace of xsi:schemaLocation, which every SAT document names.
inline constexpr const char* kInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";

// A text as libxml2 takes it (UTF-8 bytes).
inline const xmlChar* xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

class SatSchema {
 public:
  // Throws ImportError naming the file when it cannot be read as a schema.
  explicit SatSchema(const std::string& path);

  // Why the file fails the schema (libxml2's first message); nullopt when it passes.
  std::optional<std::string> fault_of_file(const std::string& path) const;

 private:
  friend class SchemaStream;
  struct SchemaFree {
    void operator()(xmlSchema* schema) const { xmlSchemaFree(schema); }
  };
  std::unique_ptr<xmlSchema, SchemaFree> schema_;
};

// A document checked against a schema while it is written: the writer feeds its bytes in
// order, the check reads them on its own thread (at most a few megabytes wait between them),
// and finish() gives what fault_of_file() would give for a file of those bytes.
class SchemaStream {
 public:
  explicit SchemaStream(const SatSchema& schema);
  // Ends the check unfinished when finish() was not called.
  ~SchemaStream();
  SchemaStream(const SchemaStream&) = delete;
  SchemaStream& operator=(const SchemaStream&) = delete;

  // The document's next bytes (dropped once the check has failed: nothing more is read).
  void feed(std::string_view bytes);
  // The end of the document: why it fails the schema, nullopt when it passes.
  std::optional<std::string> finish();

 private:
  void hand_over();
  // libxml2's reading: up to `size` bytes into `into`, 0 at the document's end.
  int read(char* into, int size);

  std::string filling_;          // the writer's
  Handoff<std::string> chunks_;  // between the two
  std::string reading_;          // the check's
  std::size_t taken_ = 0;        // of reading_
  std::optional<std::string> fault_;
  std::thread checker_;
};

}  // namespace catalogo
