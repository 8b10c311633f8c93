// The program's variables and call chain. A routine opens an Activation when it starts; the
// variables it creates live in that activation and are visible to every routine it calls,
// directly or not, until it returns (so MAIN's palette is visible everywhere, CATBROW's
// browser to the searches). Names are matched without regard to case. The call chain is
// what the default error handler reports: each routine takes its caller's statement as a
// last argument left to its default (`std::source_location from = current()`) and hands it
// to its Activation, so each caller is reported at its call. A read of a variable that is
// not there (or holds another type) is a run-time error that goes to the handler.
#pragma once

#include <any>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors/error_handler.h"

namespace catalogo {

// The subsystem and codes of a failed variable read, as the error handler shows them.
inline constexpr const char* kVariablesSubsystem = "VARIABLES";
inline constexpr int kVariableMissing = 1;
inline constexpr int kVariableTypeError = 2;

struct CallSite {
  std::string routine;  // "CATBROW"
  std::string module;   // the source file
  int line = 0;
};

class Variables {
 public:
  // RAII: the running routine's frame, popped when it goes out of scope.
  class Activation {
   public:
    // `called_from`: the caller's statement that called the routine (empty for the outermost
    // routine, or when not known: the caller is then reported at its own start).
    Activation(Variables& variables, std::string routine, std::source_location called_from = {},
               std::source_location where = std::source_location::current());
    ~Activation();
    Activation(const Activation&) = delete;
    Activation& operator=(const Activation&) = delete;

   private:
    Variables& variables_;
  };

  // A variable of the running routine (the innermost activation), replacing one of that
  // name there. REQUIRES: an activation is open.
  void create(std::string_view name, std::any value);

  // Assigns the visible variable of that name, or creates one in the running routine.
  void assign(std::string_view name, std::any value);

  // The visible variable of that name (innermost first), or nullptr.
  std::any* find(std::string_view name);
  const std::any* find(std::string_view name) const;

  // The visible variable's value as T, or nullptr when there is none or it holds another type.
  template <class T>
  T* get(std::string_view name) {
    std::any* value = find(name);
    return value ? std::any_cast<T>(value) : nullptr;
  }
  template <class T>
  const T* get(std::string_view name) const {
    const std::any* value = find(name);
    return value ? std::any_cast<T>(value) : nullptr;
  }

  // The visible variable's value as T. When there is none, or it holds another type, raises
  // the run-time error "Variable does not exist: NAME" (or "Data type error: NAME") through
  // `errors`, which offers only Quit: the handler does not return (should one return all the
  // same, the error is thrown to the caller). `where` is the reading statement.
  template <class T>
  T& value(std::string_view name, ErrorHandler& errors, std::source_location where = std::source_location::current()) {
    if (T* found = get<T>(name)) return *found;
    const RuntimeError error = read_error(name).met_at(where);
    errors.handle(error);
    throw error;
  }

  // A typed slot: a variable of the running routine holding one T, made from `args`, at a place
  // of its own for as long as the routine runs. Returns it to the creator; the routines it
  // calls reach the same object with slot<T>(). REQUIRES: an activation is open.
  template <class T, class... Args>
  T& create_slot(std::string_view name, Args&&... args) {
    auto object = std::make_shared<T>(std::forward<Args>(args)...);
    T& held = *object;
    create(name, std::move(object));
    return held;
  }

  // The object of the visible slot of that name; raises the errors of value() when there is
  // no slot of that type.
  template <class T>
  T& slot(std::string_view name, ErrorHandler& errors, std::source_location where = std::source_location::current()) {
    return *value<std::shared_ptr<T>>(name, errors, where);
  }

  // The routines now running, the running one first: it at its start, each caller at its
  // call of the routine above it.
  std::vector<CallSite> call_chain() const;

 private:
  struct Entry {
    std::string name;  // upper case
    std::any value;
  };
  struct Scope {
    CallSite site;                     // the routine at its start
    std::source_location called_from;  // the caller's call of it
    std::vector<Entry> entries;
  };
  // The error of a failed read of `name`: missing, or of another type.
  RuntimeError read_error(std::string_view name) const;

  std::vector<Scope> scopes_;
};

}  // namespace catalogo
