// The program's variables and call chain. A routine opens an Activation when it starts; the
// variables it creates live in that activation and are visible to every routine it calls,
// directly or not, until it returns (so MAIN's palette is visible everywhere, CATBROW's
// browser to the searches). Names are matched without regard to case. The call chain is
// what the default error handler reports.
#pragma once

#include <any>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace catalogo {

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
    Activation(Variables& variables, std::string routine, std::source_location where = std::source_location::current());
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

  // The routines now running, the running one first.
  std::vector<CallSite> call_chain() const;

 private:
  struct Entry {
    std::string name;  // upper case
    std::any value;
  };
  struct Scope {
    CallSite site;
    std::vector<Entry> entries;
  };
  std::vector<Scope> scopes_;
};

}  // namespace catalogo
