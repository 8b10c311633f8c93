/*
 * Keeps variables and the call chain on one stack of scopes. An Activation pushes a scope and its
 * destructor pops it; create writes to the top scope, while find searches from the top down, so an
 * inner variable hides an outer one of the same name. read_error and call_chain read the same
 * stack to describe a failure.
 */
#include "platform/runtime/variables.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace catalogo {
namespace {

// Names are ASCII words; case does not matter.
std::string upper(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

}  // namespace

Variables::Activation::Activation(Variables& variables, std::string routine, std::source_location called_from,
                                  std::source_location where)
    : variables_(variables) {
  variables_.scopes_.push_back(
      Scope{CallSite{std::move(routine), where.file_name(), static_cast<int>(where.line())}, called_from, {}});
}

// Pops whichever scope is on top, so activations must end in the reverse order of their start.
// Pointers into the scope's variables end with it.
Variables::Activation::~Activation() { variables_.scopes_.pop_back(); }

void Variables::create(std::string_view name, std::any value) {
  if (scopes_.empty()) {
    throw std::logic_error("variable created with no routine running");
  }
  std::string key = upper(name);
  auto& entries = scopes_.back().entries;
  auto it = std::find_if(entries.begin(), entries.end(), [&key](const Entry& e) { return e.name == key; });
  if (it != entries.end()) {
    it->value = std::move(value);
  } else {
    // Adding an entry may move the others in this scope, so a pointer from an earlier find may no
    // longer hold. A slot's object stays put, since the entry holds only a shared pointer to it.
    entries.push_back(Entry{std::move(key), std::move(value)});
  }
}

void Variables::assign(std::string_view name, std::any value) {
  // The variable found may belong to a caller, whose value then changes and outlasts this routine.
  if (std::any* existing = find(name)) {
    *existing = std::move(value);
  } else {
    create(name, std::move(value));
  }
}

// std::as_const selects the const overload; without it this function would call itself.
std::any* Variables::find(std::string_view name) { return const_cast<std::any*>(std::as_const(*this).find(name)); }

const std::any* Variables::find(std::string_view name) const {
  const std::string key = upper(name);
  for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
    for (const Entry& entry : scope->entries) {
      if (entry.name == key) {
        return &entry.value;
      }
    }
  }
  return nullptr;
}

RuntimeError Variables::read_error(std::string_view name) const {
  // Called after a typed read has failed, so a name that is found must hold another type.
  const bool exists = find(name) != nullptr;
  ErrorInfo info;
  info.kind = ErrorKind::Variable;
  info.subsystem = kVariablesSubsystem;
  info.sub_code = exists ? kVariableTypeError : kVariableMissing;
  info.description = exists ? message_id("Data type error") : message_id("Variable does not exist");
  info.operation = upper(name);
  info.detail = exists ? msg("the variable {1} holds another type of value", {info.operation})
                       : msg("no variable named {1} is visible here", {info.operation});
  return RuntimeError(std::move(info));
}

std::vector<CallSite> Variables::call_chain() const {
  std::vector<CallSite> chain;
  chain.reserve(scopes_.size());
  for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
    CallSite site = scope->site;
    if (scope != scopes_.rbegin()) {
      const std::source_location& call = std::prev(scope)->called_from;
      if (call.line() != 0) site = CallSite{site.routine, call.file_name(), static_cast<int>(call.line())};
    }
    chain.push_back(std::move(site));
  }
  return chain;
}

}  // namespace catalogo
