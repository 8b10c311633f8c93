/*
 * Produces a made-up catalogue of a requested size, one record per call to next, in account-number
 * order. The constructor fixes the shape: how many children an account has and how many major
 * accounts are needed. next then steps at_ through that tree with advance, and fill turns the
 * position into field values, drawing on random for names, subtypes and amounts. No list of
 * accounts is held, so memory does not grow with the count.
 */
#include "catalog/generate.h"

#include <array>
#include <string>
#include <vector>

#include "catalog/catcue.h"
#include "platform/common/cp437.h"

namespace catalogo {
namespace {

constexpr int kFirstMajor = 1000;
constexpr int kMajorRange = 9000;  // 1000 … 9999
constexpr int kMaxBranching = 9999;

// Names are written in UTF-8 here and held in code page 437, as the program holds texts.
struct Names {
  std::vector<std::string> items;
  explicit Names(std::initializer_list<const char*> utf8) {
    for (const char* name : utf8) items.push_back(cp437::from_utf8(name));
  }
  // Wraps round, so any number picks a name; with 12 items, 12 picks the first again. An empty
  // list would divide by zero.
  const std::string& pick(std::uint64_t n) const { return items[n % items.size()]; }
};

struct TypeNames {
  const char* tipo;
  Names majors;
};

// The order of the entries is the index type_of_major returns, and each type name must be one that
// stored_type finds, since fill uses its result unchecked.
const std::array<TypeNames, 5>& type_names() {
  static const std::array<TypeNames, 5> names = {{
      {"Activo",
       Names{"Caja", "Bancos", "Inversiones temporales", "Clientes", "Documentos por cobrar", "Deudores diversos",
             "Inventario de mercancías", "IVA acreditable", "Anticipo a proveedores", "Terrenos", "Edificios",
             "Mobiliario y equipo de oficina", "Equipo de transporte", "Equipo de cómputo electrónico",
             "Depreciación acumulada", "Gastos de instalación", "Depósitos en garantía"}},
      {"Pasivo",
       Names{"Proveedores", "Acreedores diversos", "Documentos por pagar", "IVA trasladado", "Impuestos por pagar",
             "Sueldos por pagar", "Préstamos bancarios a largo plazo", "Cuotas IMSS por pagar"}},
      {"Capital", Names{"Capital social", "Reserva legal", "Resultados de ejercicios anteriores",
                        "Aportaciones para futuros aumentos"}},
      {"Resultado", Names{"Ventas", "Devoluciones sobre ventas", "Costo de ventas", "Gastos de administración",
                          "Gastos de venta", "Gastos financieros", "Productos financieros", "Otros ingresos",
                          "ISR del ejercicio", "PTU del ejercicio"}},
      {"Orden", Names{"Cuentas de orden deudoras", "Cuentas de orden acreedoras", "Bienes en comodato",
                      "Mercancía en consignación"}},
  }};
  return names;
}

const Names& sub_names() {
  static const Names names{"Banco Nacional de México",
                           "BBVA Bancomer",
                           "Banorte",
                           "Santander",
                           "Sucursal Guadalajara",
                           "Sucursal Monterrey",
                           "Sucursal Mérida",
                           "Oficina matriz",
                           "Región Bajío",
                           "Región Península",
                           "Línea blanca",
                           "Artículos de importación"};
  return names;
}

const Names& subsub_names() {
  static const Names names{"Cuenta de cheques", "Inversión a plazo",       "Moneda extranjera", "Fondo fijo",
                           "Nómina quincenal",  "Departamento de compras", "Almacén general",   "Años anteriores"};
  return names;
}

const Names& first_names() {
  static const Names names{"José",   "María",  "Jesús", "Guadalupe", "Ramón",  "Sofía", "Iñaki",
                           "Begoña", "Martín", "Inés",  "Joaquín",   "Mónica", "Raúl",  "Verónica"};
  return names;
}

const Names& surnames() {
  static const Names names{"Núñez", "Peña",    "Ibáñez",    "Gutiérrez", "Martínez",   "López",  "Hernández",
                           "Muñoz", "Ordóñez", "Castañeda", "Güemes",    "Echeverría", "Valdés", "Pérez"};
  return names;
}

// The major account's type by its first digit, as Mexican charts number them.
int type_of_major(int number) {
  switch (number / 1000) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 3:
      return 2;
    case 4:
    case 5:
    case 6:
      return 3;
    default:
      return 4;
  }
}

// Accounts in one major account's tree, itself included, when each level has `branching` children:
// 2 gives 1 + 2 + 4 + 8 = 15.
std::int64_t tree_size(std::int64_t branching) {
  return 1 + branching + branching * branching + branching * branching * branching;
}

// Fills digits from the right: 7 gives "0007", and 0 leaves "0000", the mark of an unused segment.
std::string segment(int value) {
  std::string text(4, '0');
  for (int i = 3; i >= 0 && value > 0; --i, value /= 10)
    text[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
  return text;
}

std::string nature_of(std::string_view tipo, std::string_view subtipo) {
  if (tipo == "Pasivo" || tipo == "Capital" || (tipo == "Resultado" && subtipo == "Ingreso")) return "Acreedora";
  return "Deudora";
}

}  // namespace

// About 9.0e15, well inside 64 bits.
std::int64_t AccountGenerator::max_count() { return kMajorRange * tree_size(kMaxBranching); }

AccountGenerator::AccountGenerator(std::int64_t count) : count_(count) {
  // Bushy enough for every level to show, with majors of every type on any scale.
  while (branching_ < kMaxBranching && kMajorRange * tree_size(branching_) < count_) ++branching_;
  const std::int64_t per_major = tree_size(branching_);
  // Rounds up: 100 accounts in trees of 40 need (100 + 39) / 40 = 3 majors, the last tree being
  // cut short when the count runs out.
  majors_ = static_cast<int>((count_ + per_major - 1) / per_major);
  // A count of 0 rounds to no majors, and fill divides by majors_.
  if (majors_ < 1) majors_ = 1;
}

// An xorshift generator with a final multiplication. state_ must not be zero, or it would stay
// zero. Each result depends on the calls before it, so adding or moving a call in fill changes
// every later record.
std::uint64_t AccountGenerator::random() {
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  return state_ * 0x2545F4914F6CDD1Dull;
}

// The account after at_ in account-number order: first child, else next sibling up the tree.
void AccountGenerator::advance() {
  Segments& s = at_;
  // With branching 2 the last three segments run 0-0-0, 1-0-0, 1-1-0, 1-1-1, 1-1-2, 1-2-0, 1-2-1,
  // 1-2-2, 2-0-0. Resetting the lower segments to 0 when a higher one moves makes each parent come
  // before its children.
  if (s.sub == 0) {
    s.sub = 1;
  } else if (s.subsub == 0) {
    s.subsub = 1;
  } else if (s.auxiliary == 0) {
    s.auxiliary = 1;
  } else if (s.auxiliary < branching_) {
    ++s.auxiliary;
  } else if (s.subsub < branching_) {
    ++s.subsub;
    s.auxiliary = 0;
  } else if (s.sub < branching_) {
    ++s.sub;
    s.subsub = s.auxiliary = 0;
  } else {
    s = Segments{s.major + 1, 0, 0, 0};
  }
}

bool AccountGenerator::next(NewRecord& record) {
  if (made_ >= count_) return false;
  // The first record uses the starting position as it is. made_ is raised before fill because it
  // becomes the record number.
  if (made_ > 0) advance();
  ++made_;
  fill(record);
  return true;
}

void AccountGenerator::fill(NewRecord& record) {
  const TableDef& table = catcue_table();
  // Spreads the majors evenly over the number range: three of them get 1000, 4000 and 7000. As
  // majors_ is at most 9000 for counts up to max_count(), the step is at least 1 and no number
  // repeats.
  const int major_number = kFirstMajor + static_cast<int>(static_cast<std::int64_t>(at_.major) * kMajorRange / majors_);
  const auto& type = type_names()[static_cast<std::size_t>(type_of_major(major_number))];
  const AccountLevel level = at_.sub == 0         ? AccountLevel::Major
                             : at_.subsub == 0    ? AccountLevel::Subaccount
                             : at_.auxiliary == 0 ? AccountLevel::SubSubaccount
                                                  : AccountLevel::Auxiliary;
  // One draw serves several choices, through different remainders and shifts: subtype, person's
  // name, deletion and whether there are balances.
  const std::uint64_t roll = random();

  std::string description;
  std::string tipo, subtipo, naturaleza;
  switch (level) {
    case AccountLevel::Major: {
      description = type.majors.pick(static_cast<std::uint64_t>(at_.major));
      tipo = type.tipo;
      const AccountType* allowed = stored_type(tipo);
      subtipo = std::string(allowed->subtypes[roll % allowed->subtypes.size()]);
      naturaleza = nature_of(tipo, subtipo);
      break;
    }
    case AccountLevel::Subaccount:
      // Children count from 1, names from 0.
      description = sub_names().pick(static_cast<std::uint64_t>(at_.sub - 1));
      break;
    case AccountLevel::SubSubaccount:
      description = subsub_names().pick(static_cast<std::uint64_t>(at_.subsub - 1));
      break;
    case AccountLevel::Auxiliary:
      description =
          surnames().pick(roll >> 8) + " " + surnames().pick(roll >> 16) + ", " + first_names().pick(roll >> 24);
      break;
  }
  // Pads or cuts to the width of DESCRIPCIO. In code page 437 a character is one byte, so a cut
  // cannot split an accented letter.
  description.resize(30, ' ');

  record.recno = made_;
  // Only auxiliary accounts are marked deleted, and nothing hangs below them, so no visible
  // account loses its parent.
  record.deleted = level == AccountLevel::Auxiliary && roll % 200 == 0;
  record.values.clear();
  record.values.reserve(table.fields.size());
  // Values are appended by position, so this must follow the field order of make_catcue. Below the
  // major level the three classification texts stay empty.
  for (const std::string& text : {segment(major_number), segment(at_.sub), segment(at_.subsub), segment(at_.auxiliary),
                                  description, tipo, subtipo, naturaleza}) {
    record.values.emplace_back(text);
  }

  // Balances chained through the thirteen periods on most leaf accounts; none on the rest.
  const bool moves = level == AccountLevel::Auxiliary && roll % 10 < 7;
  std::int64_t balance = 0;
  if (moves) {
    // Cents from -1,000,000.00 to 3,999,999.99, so some opening balances are negative.
    balance = static_cast<std::int64_t>(random() % 500'000'000) - 100'000'000;
    // Now and then an amount wider than the screens' twelve integer digits.
    if (roll % 50'000 == 1) balance = 123'456'789'012'345;
  }
  // Each round appends INI, CAR and ABO, and the result becomes the next INI: 1000.00 with debits
  // of 250.00 and credits of 100.00 opens the next period at 1150.00. Accounts without movements
  // get zeros but still all their values.
  for (int period = 0; period < 13; ++period) {
    const std::int64_t debit = moves ? static_cast<std::int64_t>(random() % 20'000'000) : 0;
    const std::int64_t credit = moves ? static_cast<std::int64_t>(random() % 20'000'000) : 0;
    record.values.emplace_back(Decimal(balance, 2));
    record.values.emplace_back(Decimal(debit, 2));
    record.values.emplace_back(Decimal(credit, 2));
    balance += debit - credit;
  }
  // What is left after AJU is FINAJU, the fortieth balance.
  record.values.emplace_back(Decimal(balance, 2));
  // The edit dialog's answers: not asked yet.
  record.values.emplace_back(std::string(kInflaNotAsked));
  record.values.emplace_back(Decimal(kCalculNotAsked, 0));
  record.values.emplace_back(std::string());  // CODAGRUP: no SAT grouping code
}

}  // namespace catalogo
