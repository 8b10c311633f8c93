#include "interchange/sat_schema.h"

#include <functional>
#include <vector>

#include "interchange/import_source.h"
#include "interchange/messages.h"

namespace catalogo {
namespace {

struct SchemaParserFree {
  void operator()(xmlSchemaParserCtxt* context) const { xmlSchemaFreeParserCtxt(context); }
};
struct ValidatorFree {
  void operator()(xmlSchemaValidCtxt* context) const { xmlSchemaFreeValidCtxt(context); }
};

// libxml2's messages for one run, gathered instead of printed.
void gather(void* messages, xmlError* error) {
  std::string text = error->message == nullptr ? tr("schema error") : error->message;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  static_cast<std::vector<std::string>*>(messages)->push_back(text);
}

std::optional<std::string> validated(xmlSchema* schema, const std::function<int(xmlSchemaValidCtxt*)>& validate) {
  std::vector<std::string> messages;
  std::unique_ptr<xmlSchemaValidCtxt, ValidatorFree> validator(xmlSchemaNewValidCtxt(schema));
  xmlSchemaSetValidStructuredErrors(validator.get(), gather, &messages);
  if (validate(validator.get()) == 0) return std::nullopt;
  return messages.empty() ? tr("(no reason given)") : messages.front();
}

}  // namespace

SatSchema::SatSchema(const std::string& path) {
  std::vector<std::string> messages;
  std::unique_ptr<xmlSchemaParserCtxt, SchemaParserFree> parser(xmlSchemaNewParserCtxt(path.c_str()));
  xmlSchemaSetParserStructuredErrors(parser.get(), gather, &messages);
  schema_.reset(xmlSchemaParse(parser.get()));
  if (!schema_) {
    throw ImportError(messages.empty() ? tr("{1}: the SAT schema cannot be read", {path})
                                       : tr("{1}: the SAT schema cannot be read: {2}", {path, messages.front()}));
  }
}

std::optional<std::string> SatSchema::fault_of_file(const std::string& path) const {
  return validated(schema_.get(),
                   [&](xmlSchemaValidCtxt* validator) { return xmlSchemaValidateFile(validator, path.c_str(), 0); });
}

}  // namespace catalogo
