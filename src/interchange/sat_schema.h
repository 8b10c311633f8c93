// A SAT schema (the chart's or the trial balance's .xsd, with the files it imports beside it)
// read once with libxml2, and the check of a written file against it. The file is checked as
// a stream, so a document of millions of accounts never sits in memory.
// libxml2's messages are gathered, never printed.
#pragma once

#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <memory>
#include <optional>
#include <string>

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
  struct SchemaFree {
    void operator()(xmlSchema* schema) const { xmlSchemaFree(schema); }
  };
  std::unique_ptr<xmlSchema, SchemaFree> schema_;
};

}  // namespace catalogo
