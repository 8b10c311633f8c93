/*
 * Loads an XSD through libxml2 and validates documents against it, from a finished file or from
 * bytes still being written. Both ways go through validated(), which reports the first message
 * gathered. For a stream, feed() collects bytes into chunks and hand_over() queues them for the
 * checker thread, where libxml2 pulls them out through read(). The schema must outlive the stream,
 * and finish() may be called only once, after the last feed().
 */
#include "interchange/sat_schema.h"

#include <algorithm>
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
  // Any nonzero result is a fault, including libxml2's -1 for an internal error, which may come
  // without a message.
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

namespace {

// A threshold, not a limit: feed() never splits its input, so a chunk can be larger.
constexpr std::size_t kChunk = std::size_t{1} << 20;
constexpr std::size_t kChunksWaiting = 4;

}  // namespace

SchemaStream::SchemaStream(const SatSchema& schema) : chunks_(kChunksWaiting) {
  filling_.reserve(kChunk);
  checker_ = std::thread([this, &schema] {
    fault_ = validated(schema.schema_.get(), [&](xmlSchemaValidCtxt* validator) {
      xmlParserInputBuffer* input = xmlParserInputBufferCreateIO(
          [](void* stream, char* into, int size) { return static_cast<SchemaStream*>(stream)->read(into, size); },
          nullptr, this, XML_CHAR_ENCODING_NONE);
      if (input == nullptr) return -1;
      return xmlSchemaValidateStream(validator, input, XML_CHAR_ENCODING_NONE, nullptr, nullptr);  // owns `input`
    });
    chunks_.leave();  // a check that stopped early reads no more
  });
}

SchemaStream::~SchemaStream() {
  // After finish() the thread is already joined; destroying one still joinable would terminate the
  // program.
  if (!checker_.joinable()) return;
  chunks_.close();  // an unfinished document: the check fails on its early end, unheard
  checker_.join();
}

void SchemaStream::feed(std::string_view bytes) {
  filling_.append(bytes);
  if (filling_.size() >= kChunk) hand_over();
}

void SchemaStream::hand_over() {
  // An empty chunk must not be queued: read() would return 0 for it, which libxml2 takes as the
  // document's end.
  if (!filling_.empty()) chunks_.put(std::move(filling_));
  filling_ = std::string();
  filling_.reserve(kChunk);
}

std::optional<std::string> SchemaStream::finish() {
  hand_over();
  chunks_.close();
  // The checker thread writes fault_, so it may be read only after the join.
  checker_.join();
  return fault_;
}

int SchemaStream::read(char* into, int size) {
  if (taken_ == reading_.size()) {
    auto next = chunks_.take();
    if (!next) return 0;  // the document's end
    reading_ = std::move(*next);
    taken_ = 0;
  }
  // With 1,048,576 bytes in the chunk and a size of 4,000, 262 calls copy 4,000 bytes each and the
  // next copies the last 576.
  const std::size_t count = std::min(static_cast<std::size_t>(size), reading_.size() - taken_);
  reading_.copy(into, count, taken_);
  taken_ += count;
  return static_cast<int>(count);
}

}  // namespace catalogo
