/*
 * Turns the program's arguments into one run of a subcommand, or of the full-screen program when
 * none is named, and returns the exit code. The describe functions build the parser, which fills a
 * Parsed and a Raw; settle then moves the raw values into the optional settings and brings them to
 * the form the commands take. Checks that span several options follow, and run_command resolves
 * the settings, opens nothing itself and hands the work to the function of the chosen subcommand.
 * The steps depend on their order: a password argument is refused before parsing, and the values
 * are judged after settle has normalised them. Failures come out as one line on the error stream,
 * with the password struck out of those caught in run_command.
 */
#include "cli/cli.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <optional>
#include <regex>
#include <tuple>

#include "app/program.h"
#include "catalog/catcue.h"
#include "catalog/company.h"
#include "catalog/generate.h"
#include "cli/account_commands.h"
#include "cli/bulk_commands.h"
#include "cli/commands.h"
#include "cli/serve_command.h"
#include "interchange/messages.h"
#include "interchange/sat_names.h"
#include "platform/common/cp437.h"
#include "platform/common/quoted.h"
#include "platform/errors/runtime_error.h"
#include "platform/store/connect/open_connection.h"

namespace catalogo {
namespace {

// The work was started and failed, or the settings could not be resolved.
constexpr int kFailure = 1;
// The command line itself is at fault; run_cli returns this before run_command is entered, so no
// database has been opened.
constexpr int kUsage = 2;

// The whole text goes through tr as a single message, in describe_help. The raw string opens with
// a line break, and its own line breaks and indents are part of the message.
constexpr const char* kSettingsHelp = R"(
Settings (the first source that has a setting wins, setting by setting):
  1. the options --database, --user, --company, --read-database and --config,
     before or after the command;
  2. the environment: CATALOGO_DATABASE, CATALOGO_USER, CATALOGO_PASSWORD,
     CATALOGO_TIMEOUT, CATALOGO_COMPANY, CATALOGO_READ_DATABASE and
     CATALOGO_CONFIG (a config file to read);
  3. one config file: --config FILE, else ./catalogo.conf, else
     $XDG_CONFIG_HOME/catalogo/catalogo.conf (~/.config/catalogo/catalogo.conf),
     else /etc/catalogo/catalogo.conf (team settings, written by root), with
     lines "database = ...", "user = ...", "password = ...", "timeout = ...",
     "company = ..." and "read_database = ..."; lines starting with # are
     comments. A config file is used only when it is yours or root's and
     neither group nor others may write it.
The database is a file path (the embedded store; default catalogo.db in the
current folder), or a postgresql:// URI or a libpq "host=... dbname=..." string
(the server store); one with "://", key=value words or user:password@ that
is neither is refused, never taken as a file name. The timeout is how many
seconds the server may take to answer before the connection counts as lost
(default 15). The company names the schema that holds its catalogue on the
server store (one schema per company; catalogo companies lists them); on the
embedded store a company is a file of its own. export, check, print and history
read from read_database (a standby) when it is set; everything else from the
database.
There is no --password option, and a password inside --database or
--read-database is warned about: every user of the machine can read a command
line. Give the password in a config file that only you can read (chmod 600; one
readable by group or others is refused), in libpq's ~/.pgpass, or in
CATALOGO_PASSWORD read without echo, which keeps it out of the shell's history
too:
  read -rs CATALOGO_PASSWORD && export CATALOGO_PASSWORD
(typed as CATALOGO_PASSWORD=... before a command, it stays in the history).

Exit status: 0 on success; otherwise 1, or 2 for a mistake in the command line,
after one line on standard error.)";

// The command line as parsed.
struct Parsed {
  // Holds just what the command line gave: a setting stays unset unless its option was typed, so
  // that resolve_settings can look for it in the other sources.
  CommandLineSettings settings;
  // The parser owns the subcommands; these pointers are null until the describe functions run and
  // are valid as long as the CLI::App lives. Dereferenced as a condition, as in *parsed.init, a
  // subcommand tells whether it was given on the command line.
  CLI::App* init = nullptr;
  CLI::App* import = nullptr;
  CLI::App* export_ = nullptr;
  CLI::App* check = nullptr;
  CLI::App* update = nullptr;
  CLI::App* company = nullptr;
  CLI::App* companies = nullptr;
  CLI::App* add = nullptr;
  CLI::App* undelete = nullptr;
  AddOptions add_options;
  CLI::App* history = nullptr;
  HistoryOptions history_options;
  UpdateOptions update_options;
  // Also carries the name and RFC that the company subcommand takes; settle fills them for
  // whichever of the two commands ran.
  InitOptions init_options;
  // The positional argument of several subcommands: import, export, update and both print listings
  // put their file here, undelete its account number. They can share it because one run takes at
  // most one command.
  std::string file;
  ImportOptions import_options;
  bool sat = false;
  // Takes --rfc, --mes and --anio for --sat and --balanza alike; settle copies it into
  // balanza_options.
  SatOptions sat_options;
  bool balanza = false;
  BalanzaOptions balanza_options;
  bool zip = false;
  CLI::App* print = nullptr;
  CLI::App* print_catalogue = nullptr;
  CLI::App* print_balanza = nullptr;
  // The month of print balanza, apart from the one export uses. No validator guards it: settle
  // normalises it and sat_usage_fault judges it.
  std::string print_mes;
  bool repair = false;
  CLI::App* serve = nullptr;
  web::ServeOptions serve_options;
};

// Options parsed into plain values; the optional settings are set from them after parsing.
struct Raw {
  // An empty string here does not tell an option left out from one given empty, so settle asks the
  // parser's count before passing these on.
  std::string database, user, config, company, read_database;
  std::int64_t generate = 0;
  int code_page = 0;
  // Shared by import and update. Empty means the option was left out, which reads as UTF-8.
  std::string encoding;
  std::string empresa, rfc;  // UTF-8 as typed (init, company)
  std::string codagrup;
  std::string chart;
};

// Each option line shows the option and the name of the value it takes, nothing more: what a
// value may be and which options go together its description says, so that no option runs
// into its description.
class UsageFormatter final : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* option) const override {
    // A flag has type size 0 and a positional argument has no dashed name; neither gets a value
    // name.
    if (option->get_type_size() == 0 || !option->nonpositional()) return "";
    const std::string type = option->get_type_name();
    // The parser appends the validators' descriptions to the type name after a colon, and the cut
    // drops them: "sat:{sat}" is shown as " sat". Without a colon, find gives npos and substr
    // keeps the whole name.
    return " " + type.substr(0, type.find(':'));
  }
};

// A count of accounts for --generate, said in words when the value is not one.
CLI::Validator account_count() {
  // The parser takes an empty string as "valid" and other text as the error to report.
  return {[](std::string& value) -> std::string {
            std::int64_t count = 0;
            const char* end = value.data() + value.size();
            const auto [stop, error] = std::from_chars(value.data(), end, count);
            // The stop == end test refuses trailing text, so "12abc" fails although from_chars
            // reads 12 from it. A number too large for 64 bits fails through the error code, and
            // "-3" parses but falls below 1.
            if (error == std::errc() && stop == end && count >= 1 && count <= AccountGenerator::max_count()) return {};
            return tr("{1} is not a number of accounts from 1 to {2}",
                      {value, std::to_string(AccountGenerator::max_count())});
          },
          ""};
}

// A company name that the frame can show.
CLI::Validator company_name() {
  // Used for the verdict alone: a null fault means the name is fit, and the text written to the
  // local name is dropped. settle converts the typed name again for keeping.
  return {[](std::string& value) -> std::string {
            std::string name;
            const char* fault = company_name_fault(value, name);
            return fault == nullptr ? std::string() : tr("the company name {1} {2}", {quoted_prefix(value), tr(fault)});
          },
          ""};
}

// An account number as history takes it, said in words when the value is not one.
CLI::Validator account_number_text() {
  // Tests that the text can be read as an account number and leaves it as typed; settle calls
  // history_account again to store the result.
  return {[](std::string& value) -> std::string {
            if (history_account(value)) return {};
            return tr("{1} is not an account number (up to four segments of digits: 1101-0001)", {value});
          },
          ""};
}

// Guards --rfc of init and company. The --rfc of export goes without it, since that one is
// normalised by settle first and judged together with the other SAT arguments.
CLI::Validator rfc() {
  return {[](std::string& value) -> std::string {
            return is_rfc(value) ? std::string()
                                 : tr("{1} is not an RFC (12 or 13 characters: 3 or 4 letters, the date as "
                                      "yymmdd, 3 letters or digits)",
                                      {quoted_prefix(value)});
          },
          ""};
}

// Judges the day given to --since and leaves the text unchanged, so the history options receive it
// as typed.
CLI::Validator day_text() {
  return {[](std::string& value) -> std::string {
            return is_day(value) ? std::string() : tr("{1} is not a day written AAAA-MM-DD", {value});
          },
          ""};
}

// --empresa and --rfc, as init and company take them.
void add_company_options(CLI::App& command, Raw& raw) {
  // init and company bind their options to the same Raw fields. This holds because one run takes
  // at most one command; settle then asks both which of them had the option.
  command.add_option("--empresa", raw.empresa, tr("The company's name, as the main frame shows it"))
      ->type_name("NOMBRE")
      ->check(company_name());
  command.add_option("--rfc", raw.rfc, tr("The company's RFC, for the SAT's files"))->type_name("RFC")->check(rfc());
}

// What the table's history records as the origin of the command's changes.
std::string origin_of(const Parsed& parsed) {
  // The tests go by the subcommand that was parsed, and what no line matches, a run without a
  // command among it, gets the last value. serve does not come through here, as run_command hands
  // it over earlier.
  if (*parsed.init) return "init";
  if (*parsed.import) return "import";
  if (*parsed.update) return "update";
  // A repair writes to the table, so it is told apart from a check that only looks.
  if (*parsed.check) return parsed.repair ? "check --repair" : "check";
  if (*parsed.add) return "add";
  if (*parsed.undelete) return "undelete";
  if (*parsed.export_ || *parsed.history) return "consulta";
  return "pantalla";
}

// The program's own options and the parser's words in the help.
void describe_program(CLI::App& app, Raw& raw) {
  // Set before the labels, which are stored in the formatter, and before the subcommands are
  // added, since each takes over its parent's formatter when it is created.
  app.formatter(std::make_shared<UsageFormatter>());
  // The parser's own words in the help, each a message of the catalogue.
  for (const char* label : {"Usage", "Positionals", "OPTIONS", "SUBCOMMAND"}) {
    app.get_formatter()->label(label, tr(label));
  }
  // Applies to options added from here on, and subcommands inherit it at their creation; an option
  // added above this line would land in the parser's own English group.
  app.option_defaults()->group(tr("Options"));
  app.set_version_flag("--version", std::string("catalogo ") + CATALOGO_VERSION, tr("Print the version and exit"));
  app.set_help_flag("-h,--help", tr("Print this help and exit"));
  // Options of the program itself may follow a subcommand's name.
  app.fallthrough();
  // None or one: with no command the full-screen program starts, so a missing command is no error
  // here. print asks for its own nested one separately.
  app.require_subcommand(0, 1);
  app.add_option("--database", raw.database, tr("The database: a file path or a postgresql:// URI"))
      ->type_name(tr("DB"));
  app.add_option("--user", raw.user, tr("The database user (server store)"))->type_name(tr("NAME"));
  app.add_option("--config", raw.config, tr("Read the settings from this file"))->type_name(tr("FILE"));
  app.add_option("--company", raw.company, tr("The company: its schema on the server store"))->type_name(tr("SCHEMA"));
  app.add_option("--read-database", raw.read_database,
                 tr("Where export, check, print and history read (a standby): a file path or a postgresql:// URI"))
      ->type_name(tr("DB"));
}

void describe_init(CLI::App& app, Parsed& parsed, Raw& raw) {
  parsed.init = app.add_subcommand("init", tr("Create the account table and its orders when missing"));
  auto* demo = parsed.init->add_flag("--demo", parsed.init_options.demo,
                                     tr("Then load the demo catalogue (not with --generate)"));
  auto* generate = parsed.init
                       ->add_option("--generate", raw.generate,
                                    tr("Then load N synthetic accounts, 1 to {1} (not with --demo)",
                                       {std::to_string(AccountGenerator::max_count())}))
                       ->type_name("N")
                       ->check(account_count());
  // The parser records an exclusion on both options, so declaring it from one side is enough
  // whichever is typed first.
  demo->excludes(generate);
  add_company_options(*parsed.init, raw);
  auto* chart = parsed.init
                    ->add_option("--template", raw.chart,
                                 tr("Then load a starting chart: sat, the SAT's grouping codes (not with --demo or "
                                    "--generate)"))
                    ->type_name("sat")
                    ->check(CLI::IsMember({"sat"}));
  // With the exclusion between --demo and --generate above, these two make the three ways of
  // filling a new table exclude one another pairwise.
  chart->excludes(demo);
  chart->excludes(generate);
}

void describe_import(CLI::App& app, Parsed& parsed, Raw& raw) {
  parsed.import = app.add_subcommand("import", tr("Load accounts from a .dbf or .csv file, in one transaction"));
  parsed.import->add_option(tr("FILE"), parsed.file, tr("The legacy DBF table or CSV file"))->required();
  parsed.import->add_flag("--append", parsed.import_options.append, tr("Add to a table that already holds accounts"));
  // Read into Raw so that 0 is never passed on as a code page: settle sets the option only when it
  // was typed, and otherwise it stays unset.
  parsed.import->add_option("--codepage", raw.code_page, tr("The DBF table's code page, over its own mark"))
      ->type_name("437|850|1252")
      ->check(CLI::IsMember({437, 850, 1252}));
  parsed.import->add_option("--encoding", raw.encoding, tr("The CSV file's text: UTF-8 (the default) or Windows-1252"))
      ->type_name("utf-8|1252")
      ->check(CLI::IsMember({"utf-8", "1252"}));
  parsed.import->add_flag(
      "--transliterate", parsed.import_options.transliterate,
      tr("Write letters that code page 437 lacks (\u00c1, \u00d3 ...) as the nearest one (A, O), and "
         "typographic dashes, quotes and spaces as plain ones"));
}

void describe_export(CLI::App& app, Parsed& parsed) {
  parsed.export_ = app.add_subcommand(
      "export", tr("Write the whole table to a .csv or .dbf file, or the SAT catalogue (--sat) or trial balance "
                   "(--balanza) XML"));
  parsed.export_
      ->add_option(tr("FILE"), parsed.file,
                   tr("The CSV file or DBF table to write (with --sat or --balanza: the XML file, or a folder for "
                      "the SAT's file name)"))
      ->required();
  auto* sat = parsed.export_->add_flag(
      "--sat", parsed.sat,
      tr("Write the SAT's electronic-accounting chart of accounts (XML, schema 1.3) instead; needs --mes and "
         "--anio, and --rfc unless the company's is kept"));
  auto* balanza = parsed.export_->add_flag(
      "--balanza", parsed.balanza,
      tr("Write the SAT's trial balance of a month (XML, schema 1.3) instead; needs --mes and --anio, and --rfc "
         "unless the company's is kept"));
  // At most one of the two may be given. Neither is fine too, and then the plain table export
  // runs.
  sat->excludes(balanza);
  // Stored as typed, without a validator. An RFC left out is no fault at this stage, because the
  // company's kept one may stand in for it.
  parsed.export_->add_option("--rfc", parsed.sat_options.rfc,
                             tr("With --sat or --balanza: the taxpayer's RFC (else the company's)"));
  // Both values go to sat_options even for --balanza, which receives them through the copy made in
  // settle.
  for (auto [name, value, help] :
       {std::tuple{"--mes", &parsed.sat_options.mes,
                   tr("With --sat: the month the catalogue applies from, 01 to 12; with --balanza: the month, 01 to "
                      "13 (13: the adjustment period)")},
        std::tuple{"--anio", &parsed.sat_options.anio, tr("With --sat or --balanza: the year, YYYY")}}) {
    auto* option = parsed.export_->add_option(name, *value, help);
    // This makes --sat demand the option, not the other way round: --mes without --sat or
    // --balanza passes the parser and is caught in sat_usage_fault.
    sat->needs(option);
    balanza->needs(option);
  }
  // No validator restricts the letter here, so "c" gets through the parser; settle raises it to
  // "C" before the arguments are judged. Because of the needs, --tipo without --balanza is already
  // refused while parsing.
  parsed.export_
      ->add_option("--tipo", parsed.balanza_options.tipo,
                   tr("With --balanza: N normal (the default), C complementaria"))
      ->type_name("N|C")
      ->needs(balanza);
  parsed.export_
      ->add_option("--fecha-mod", parsed.balanza_options.fecha_mod,
                   tr("With --balanza --tipo C: the day the balance was changed, YYYY-MM-DD"))
      ->type_name(tr("DATE"))
      ->needs(balanza);
  parsed.export_->add_flag("--zip", parsed.zip,
                           tr("With --sat or --balanza: also write the .zip the SAT's portal takes, the XML inside"));
}

void describe_update(CLI::App& app, Parsed& parsed, Raw& raw) {
  parsed.update =
      app.add_subcommand("update", tr("Change existing accounts from a .csv sheet, each under its record lock"));
  parsed.update->add_option(tr("FILE"), parsed.file, tr("The CSV sheet: the four segments and the fields to change"))
      ->required();
  parsed.update->add_option("--encoding", raw.encoding, tr("The sheet's text: UTF-8 (the default) or Windows-1252"))
      ->type_name("utf-8|1252")
      ->check(CLI::IsMember({"utf-8", "1252"}));
  parsed.update->add_flag(
      "--transliterate", parsed.update_options.transliterate,
      tr("Write letters that code page 437 lacks as the nearest one, and typographic dashes, quotes "
         "and spaces as plain ones"));
}

void describe_print(CLI::App& app, Parsed& parsed) {
  parsed.print =
      app.add_subcommand("print", tr("Print the chart of accounts or a month's trial balance to a PDF file"));
  // Exactly one listing has to be named; print alone ends in the parser's "A subcommand is
  // required", which parse_error_text words anew. run_command looks at the two listings and not at
  // print itself.
  parsed.print->require_subcommand(1);
  parsed.print_catalogue = parsed.print->add_subcommand("catalogo", tr("The chart of accounts, indented by level"));
  parsed.print_catalogue->add_option(tr("FILE"), parsed.file, tr("The PDF file to write"))->required();
  parsed.print_balanza =
      parsed.print->add_subcommand("balanza", tr("The trial balance of a month, with subtotals and totals"));
  // The parser only insists that the option is there. Whether the value is a month from 01 to 13
  // is decided after settle, in sat_usage_fault.
  parsed.print_balanza->add_option("--mes", parsed.print_mes, tr("The month, 01 to 13 (13: the adjustment period)"))
      ->type_name("MM")
      ->required();
  parsed.print_balanza->add_option(tr("FILE"), parsed.file, tr("The PDF file to write"))->required();
}

void describe_accounts(CLI::App& app, Parsed& parsed, Raw& raw) {
  parsed.add = app.add_subcommand("add", tr("Add one account, with the rules the screen applies"));
  parsed.add->add_option("CUENTA", parsed.add_options.number, tr("The account number: 1101-0001-0000-0000"))
      ->required();
  parsed.add->add_option("DESCRIPCION", parsed.add_options.description, tr("The description, up to 30 characters"))
      ->required();
  // The three texts are optional and pass without a validator; one left out stays as AddOptions
  // initialises it.
  for (auto [name, value, help] : {std::tuple{"--tipo", &parsed.add_options.tipo, tr("A major account's type")},
                                   std::tuple{"--subtipo", &parsed.add_options.subtipo, tr("Its subtype")},
                                   std::tuple{"--naturaleza", &parsed.add_options.naturaleza, tr("Its nature")}}) {
    parsed.add->add_option(name, *value, help)->type_name(tr("TEXT"));
  }
  // Goes through Raw so that settle can leave the code unset when the option is missing, which is
  // the case where the upper account's code serves.
  parsed.add->add_option("--codagrup", raw.codagrup, tr("The SAT grouping code (else the nearest upper account's)"))
      ->type_name(tr("CODE"));

  // The account number lands in parsed.file, and run_command passes it from there to run_undelete.
  parsed.undelete = app.add_subcommand("undelete", tr("Take the deletion mark off an account, under its record lock"));
  parsed.undelete->add_option("CUENTA", parsed.file, tr("The account number: 1101-0001-0000-0000"))->required();
}

void describe_check(CLI::App& app, Parsed& parsed) {
  parsed.check = app.add_subcommand("check", tr("Tell what is wrong with the catalogue as a chart of accounts"));
  // Besides passing the wish to run_check, this flag changes the origin that origin_of gives the
  // run.
  parsed.check->add_flag("--repair", parsed.repair,
                         tr("Set the record count the table keeps to the records it holds, when they differ"));
}

void describe_company(CLI::App& app, Parsed& parsed, Raw& raw) {
  parsed.company = app.add_subcommand(
      "company", tr("Show the company's name and RFC, kept beside the catalogue; --empresa and --rfc change them"));
  // The same two options as for init, here meaning a change to what is kept; with neither given,
  // run_company receives two unset values.
  add_company_options(*parsed.company, raw);
  parsed.companies = app.add_subcommand(
      "companies", tr("List the companies on the server that you may read: schema, name, RFC and accounts"));
}

void describe_history(CLI::App& app, Parsed& parsed) {
  parsed.history = app.add_subcommand("history", tr("Who changed which account, when, and from what to what"));
  parsed.history->add_option("CUENTA", parsed.history_options.account, tr("Only this account: 1101, 1101-0001 ..."))
      ->check(account_number_text());
  parsed.history->add_option("--since", parsed.history_options.since, tr("Only changes from this day on (UTC)"))
      ->type_name("AAAA-MM-DD")
      ->check(day_text());
  // Typed after history, --user is this filter, because a subcommand's own options are tried
  // before the program's. The database user for such a run goes before the command, as in
  // "catalogo --user A history --user B", or comes from another source of settings.
  parsed.history->add_option("--user", parsed.history_options.user, tr("Only changes made by this user"))
      ->type_name("U");
  parsed.history->add_flag("--csv", parsed.history_options.csv,
                           tr("Write CSV: fecha,usuario,origen,cuenta,registro,campo,anterior,nuevo"));
}

void describe_serve(CLI::App& app, Parsed& parsed) {
  // None of these values is checked by the parser; they reach run_serve_command as typed.
  parsed.serve = app.add_subcommand("serve", tr("Show the program in web browsers, behind the machine's own login"));
  parsed.serve->add_option("--listen", parsed.serve_options.listen, tr("Where to listen: ADDRESS:PORT"))
      ->type_name(tr("ADDR:PORT"));
  parsed.serve->add_option("--cert", parsed.serve_options.certificate, tr("The TLS certificate (PEM), with --key"))
      ->type_name(tr("FILE"));
  parsed.serve->add_option("--key", parsed.serve_options.key, tr("The TLS certificate's private key (PEM)"))
      ->type_name(tr("FILE"));
}

// The help's footers and groups, the same for every subcommand.
void describe_help(CLI::App& app, const Parsed& parsed) {
  // Subcommands copy the footer when added; theirs points at the full one.
  app.footer(tr(kSettingsHelp));
  // A new subcommand has to be added to this list to get its footer and its translated groups. The
  // pointers are dereferenced without a test, so the functions that set them must have run before.
  for (auto* command : {parsed.init, parsed.import, parsed.export_, parsed.update, parsed.add, parsed.undelete,
                        parsed.check, parsed.history, parsed.company, parsed.companies, parsed.serve, parsed.print,
                        parsed.print_catalogue, parsed.print_balanza}) {
    command->footer(
        tr("\nThe settings options --database, --user, --company, --read-database and --config may follow; "
           "catalogo --help tells more."));
    // The parser names these groups itself, in English, unless told.
    command->group(tr("Subcommands"));
    // The pointer is set because describe_program gave the program a help flag before the
    // subcommands were added, and each of them receives one of its own from it.
    command->get_help_ptr()->group(tr("Options"));
  }
}

// The whole command line: the program's options, then each subcommand, then the help.
void describe(CLI::App& app, Parsed& parsed, Raw& raw) {
  // Has to come first: the subcommands copy the formatter, the option group and the fall-through
  // rule at the moment they are added, and later changes to the program would not reach them.
  describe_program(app, raw);
  describe_init(app, parsed, raw);
  describe_import(app, parsed, raw);
  describe_export(app, parsed);
  describe_update(app, parsed, raw);
  describe_print(app, parsed);
  describe_accounts(app, parsed, raw);
  describe_check(app, parsed);
  describe_company(app, parsed, raw);
  describe_history(app, parsed);
  describe_serve(app, parsed);
  // Has to come last, as it walks over the subcommands the calls above created.
  describe_help(app, parsed);
}

// Runs once, after a successful parse and before anything reads the options. It passes on the raw
// values that were really given and normalises the others, so that sat_usage_fault and the
// commands see one form of each.
void settle(CLI::App& app, Parsed& parsed, const Raw& raw) {
  // The count decides, not the text: an option given with an empty value still counts as given and
  // is passed on.
  if (app.count("--database")) parsed.settings.database = raw.database;
  if (app.count("--user")) parsed.settings.user = raw.user;
  if (app.count("--config")) parsed.settings.config = raw.config;
  if (app.count("--company")) parsed.settings.company = raw.company;
  if (app.count("--read-database")) parsed.settings.read_database = raw.read_database;
  // Left unset without the option, so the 0 that Raw starts with is not taken for a request.
  if (parsed.init->count("--generate")) parsed.init_options.generate = raw.generate;
  parsed.init_options.sat_template = raw.chart == "sat";
  if (parsed.import->count("--codepage")) parsed.import_options.code_page = raw.code_page;
  if (!parsed.history_options.account.empty()) {
    // The validator has already accepted this text, so the empty fallback is there only to give
    // value_or something to return.
    parsed.history_options.account = history_account(parsed.history_options.account).value_or("");
  }
  // import and update share the raw value, and setting both is harmless because only one of them
  // can run. With "utf-8" or nothing typed, both become false.
  parsed.import_options.windows_1252 = raw.encoding == "1252";
  parsed.update_options.windows_1252 = raw.encoding == "1252";
  parsed.sat_options.rfc = sat_rfc(parsed.sat_options.rfc);
  parsed.sat_options.mes = sat_month(parsed.sat_options.mes);
  // Copied after the RFC and the month have been normalised; taken any earlier, the trial balance
  // would work with the values as typed.
  parsed.balanza_options.sat = parsed.sat_options;
  parsed.print_mes = sat_month(parsed.print_mes);
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which a char above 127 can be.
  for (char& c : parsed.balanza_options.tipo) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (parsed.add->count("--codagrup")) parsed.add_options.codagrup = raw.codagrup;
  // Checked by the options' validators already.
  for (auto* command : {parsed.init, parsed.company}) {
    // Only the command that ran has a count above 0, so the other leaves the fields alone. A field
    // not given stays unset, which tells run_company that there is nothing to change. The typed
    // UTF-8 becomes code page 437 here.
    if (command->count("--empresa")) parsed.init_options.company = cp437::from_utf8(raw.empresa);
    if (command->count("--rfc")) parsed.init_options.rfc = cp437::from_utf8(raw.rfc);
  }
}

// The parser's own message in the user's language: the parser words it in English, so each of
// its forms that a user can meet is matched and said again through the catalogue, its parts
// kept (the names in them are ours, already in the user's language); any other as it is. A
// form that counts names its plural and the part that holds the count.
std::string parse_error_text(const CLI::ParseError& error) {
  struct Form {
    // Has to match the whole message, not a part of it.
    std::regex form;
    PluralIds ids;  // plural nullptr: a form that does not count
    // The number of the regex group that holds the count, from 1, since group 0 is the whole
    // match; used only when there is a plural.
    std::size_t count_part = 0;
  };
  // The first form that matches wins, so a narrow one must stand before a wider one: "A subcommand
  // is required" would otherwise be caught by "(.*) is required" and keep its English words. Being
  // static, the expressions are compiled once, at the first error.
  static const Form kForms[] = {
      {std::regex("The following argument was not expected: (.*)"),
       {message_id("The following argument was not expected: {1}"), nullptr}},
      {std::regex("The following arguments were not expected: (.*)"),
       {message_id("The following arguments were not expected: {1}"), nullptr}},
      {std::regex("A subcommand is required"), {message_id("a command is required"), nullptr}},
      {std::regex("(.*) is required"), {message_id("{1} is required"), nullptr}},
      {std::regex("(.*): [0-9]+ required (.*) missing"), {message_id("{1}: its value {2} is missing"), nullptr}},
      {std::regex("(.*) excludes (.*)"), {message_id("{1} does not go with {2}"), nullptr}},
      {std::regex("(.*) requires (.*)"), {message_id("{1} needs {2}"), nullptr}},
      {std::regex("(.*): At Most ([0-9]+) required but received ([0-9]+)"),
       plural_ids("{1}: at most {2} value, but {3} were given", "{1}: at most {2} values, but {3} were given"), 2},
      {std::regex("(.*): At least ([0-9]+) required but received ([0-9]+)"),
       plural_ids("{1}: at least {2} value, but {3} were given", "{1}: at least {2} values, but {3} were given"), 2},
      {std::regex("Expected exactly ([0-9]+) arguments to (.*), got ([0-9]+)"),
       plural_ids("{2}: {1} value expected, but {3} were given", "{2}: {1} values expected, but {3} were given"), 1},
      {std::regex("(.*): Check (.*) value in (.*) FAILED"), {message_id("{1}: {2} is not one of {3}"), nullptr}},
      {std::regex("(.*): (.*) not in (\\{.*\\})"), {message_id("{1}: {2} is not one of {3}"), nullptr}},
      {std::regex("(.*): too many inputs for a flag"), {message_id("{1} takes no value"), nullptr}},
      {std::regex("(.*): Should be true/false or a number"),
       {message_id("{1}: the value is not true/false or a number"), nullptr}},
      {std::regex("Could not convert: (.*) = (.*)"), {message_id("{1}: {2} is not a value it takes"), nullptr}},
  };
  // Kept in a variable of its own because the match results point into this string and must not
  // outlive it.
  std::string text = error.what();
  std::smatch parts;
  for (const auto& [form, ids, count_part] : kForms) {
    if (!std::regex_match(text, parts, form)) continue;
    // Skipping the whole match makes the numbers agree: group 1 becomes {1}, group 2 becomes {2}.
    std::vector<Message> arguments(parts.begin() + 1, parts.end());
    if (ids.plural == nullptr) return tr(Message::of(ids.singular, std::move(arguments)));
    // For "--mes: At Most 1 required but received 2" the count part is 2, whose text is "1", so
    // the singular is chosen: "--mes: at most 1 value, but 2 were given". The group admits nothing
    // but digits, so stoll has a number to read.
    return tr(Message::counted(ids.singular, ids.plural, std::stoll(parts[count_part].str()), std::move(arguments)));
  }
  return text;
}

// What is wrong with the SAT exports' arguments, as one line; nullopt when nothing is.
std::optional<std::string> sat_usage_fault(const CLI::App& app, const Parsed& parsed) {
  // Stands ahead of the export checks because the function returns early when the command is not
  // export.
  if (parsed.print_balanza->parsed() && !is_month(parsed.print_mes, 13)) {
    return tr("--mes {1} is not a month from 01 to 13", {quoted_prefix(parsed.print_mes)});
  }
  const CLI::App& command = *parsed.export_;
  if (!app.got_subcommand(&command)) return std::nullopt;
  if (!parsed.sat && !parsed.balanza) {
    // Only the options that the parser does not tie to --sat or --balanza are listed. --tipo and
    // --fecha-mod are missing because their needs(balanza) has refused them already.
    for (const char* name : {"--rfc", "--mes", "--anio", "--zip"}) {
      if (command.count(name) > 0) return tr("{1} goes with --sat or --balanza", {name});
    }
    return std::nullopt;
  }
  // The catalogue's months end at 12, while the trial balance also knows period 13.
  // RfcLeftOut::Company is passed in both cases, as the company's kept RFC may fill the gap.
  const auto faults = parsed.balanza ? balanza_argument_faults(parsed.balanza_options, RfcLeftOut::Company)
                                     : sat_argument_faults(parsed.sat_options, 12, RfcLeftOut::Company);
  if (faults.empty()) return std::nullopt;
  std::string line;
  // The faults are joined, so two of them come out as "first; second" and the user can mend both
  // in one go.
  for (const auto& fault : faults) line += (line.empty() ? "" : "; ") + tr(fault.what);
  return line;
}

// An argument that tries to give the password; it is refused without being repeated.
bool gives_password(const std::vector<std::string>& arguments) {
  // Looks at the arguments as plain words, before any parsing, wherever they stand. Both spellings
  // are met: "--password" with the value as the next word, and "--password=" with the value
  // attached.
  return std::any_of(arguments.begin(), arguments.end(),
                     [](const std::string& a) { return a == "--password" || a.starts_with("--password="); });
}

// The message without the password, should any layer below have let it through.
std::string scrubbed(std::string message, const std::string& password) {
  // Needed for more than speed: an empty search text is found at every position, so the loop below
  // would insert asterisks without end.
  if (password.empty()) return message;
  for (auto at = message.find(password); at != std::string::npos; at = message.find(password, at)) {
    message.replace(at, password.size(), "****");
  }
  return message;
}

// The store's error as the command line says it: the message box's first line in the user's
// language, then why. A database that cannot be reached is named by why, which then is not
// said twice.
std::string message_of(const RuntimeError& error) {
  const ErrorInfo& info = error.info();
  // Builds "Error SUBSYSTEM/CODE  description", then ": " with the file or operation, then the
  // detail in parentheses, leaving out the parts that are empty.
  std::string line = (info.warning ? tr("Warning") : tr("Error")) + " " + info.subsystem + "/" +
                     std::to_string(info.sub_code) + "  " + tr(info.description.c_str());
  const std::string detail = tr(info.detail);
  // Some errors carry the reason itself as their operation, in English, so the comparison is with
  // the detail's English text. When they agree, the translated detail takes the operation's place
  // and the parentheses are dropped.
  const bool named_by_detail = info.filename.empty() && !info.detail.empty() && info.operation == info.detail.english();
  // A file name is preferred; the operation is named only when there is none.
  if (!info.filename.empty()) {
    line += ": " + info.filename;
  } else if (!info.operation.empty()) {
    line += ": " + (named_by_detail ? detail : info.operation);
  }
  if (!detail.empty() && !named_by_detail) line += " (" + detail + ")";
  return line;
}

// Keeps a failure to the single line that the help promises. Callers scrub the password first: one
// that contains a line break would no longer be found after this replacement.
std::string one_line(std::string message) {
  std::replace(message.begin(), message.end(), '\n', ' ');
  return message;
}

// A core dump would hold the password in clear: none is written (nor may another process
// of the user read this one's memory) once a password may be in memory, the settings' own or
// the one libpq reads from its password file for the server store.
void forbid_core_dumps_if_a_password(const ConnectionSettings& settings) {
  // The embedded store without a password has nothing to hide, and its core dumps stay available
  // for diagnosis. For the server store an empty password is not enough to skip this.
  if (settings.password.empty() && !names_server_store(settings.database)) return;
  // Value-initialised, so the soft and the hard limit are both 0, and an unprivileged process
  // cannot raise them again. The second call is needed as well: Linux does not apply the limit to
  // dumps piped to a handler program, while a process marked as not dumpable produces none.
  const struct rlimit none {};
  ::setrlimit(RLIMIT_CORE, &none);
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

// The program itself. When it ended over a database file that is not there, the report's
// reason ("no database file") is followed by the way to make one.
int run_screen(const ConnectionSettings& settings, const CliContext& context) {
  // The connector is passed on unopened, together with the hint for a catalogue that holds no
  // accounts.
  const int code = run_program(settings, context.connector,
                               "catalogo: " +
                                   tr("the catalogue has no accounts; start one with catalogo add CUENTA DESCRIPCION, "
                                      "catalogo import FILE or catalogo init --template sat") +
                                   "\n");
  // With an error code, exists does not throw. A path that is simply missing gives false and no
  // error, while a failed lookup sets the error, and the hint is then withheld.
  std::error_code error;
  // A setting refused as a mistyped server one is no missing file (and may hold a password);
  // nor is a file whose folder cannot be searched.
  if (code != 0 && !names_server_store(settings.database) && !looks_like_server_setting(settings.database) &&
      !std::filesystem::exists(settings.database, error) && !error) {
    context.err << "catalogo: "
                << tr("{1} does not exist; make it with \"catalogo init\" (or \"catalogo import FILE\")",
                      {shown_database_setting(settings.database)})
                << "\n";
  }
  // The hint changes nothing in the result; the screen's own code is returned.
  return code;
}

// Chooses the one function that does the run's work and turns what it throws into a line and
// kFailure. The settings are resolved outside the try block, so a SettingsError from there reaches
// run_cli.
int run_command(const Parsed& parsed, CliContext& context) {
  // serve receives the settings as the command line gave them, before they are resolved, and its
  // exceptions are not caught by the handlers below.
  if (*parsed.serve) return run_serve_command(parsed.serve_options, parsed.settings, context);
  ConnectionSettings settings = resolve_settings(parsed.settings, context.environment);
  // Filled in before any connection is made, since the connector receives these settings.
  settings.origin = origin_of(parsed);
  // Placed right after the password may have come into memory and before the store is opened.
  forbid_core_dumps_if_a_password(settings);
  try {
    // Only init and import use this one, which may create the database. The commands below get the
    // connector itself through BulkContext. The lambda refers to the local settings, so it must
    // not be kept beyond this call.
    const Connect connect = [&] { return context.connector(settings, /*create=*/true); };
    const TableDef& table = catcue_table();
    if (*parsed.init) {
      auto summary = init_catalogue(connect, table, parsed.init_options);
      // Without a demo, generated or template chart nothing is loaded, and the short sentence is
      // used. With 207 records of which 3 are deleted, the line reads "The account table is ready;
      // 207 accounts loaded (3 marked as deleted)."
      context.out << (summary.records > 0
                          ? tr_count("The account table is ready; {1} account loaded ({2} marked as deleted).",
                                     "The account table is ready; {1} accounts loaded ({2} marked as deleted).",
                                     summary.records,
                                     {std::to_string(summary.records), std::to_string(summary.deleted)})
                          : tr("The account table is ready."))
                  << "\n";
      return 0;
    }
    if (*parsed.import) {
      auto summary = import_file(connect, table, parsed.file, parsed.import_options);
      context.out << tr_count("{1} account imported from {2} ({3} marked as deleted)",
                              "{1} accounts imported from {2} ({3} marked as deleted)", summary.records,
                              {std::to_string(summary.records), parsed.file, std::to_string(summary.deleted)});
      // Printed whenever the option was given, even when no character had to be changed.
      if (parsed.import_options.transliterate) {
        context.out << tr_count("; {1} character transliterated to code page 437",
                                "; {1} characters transliterated to code page 437", summary.transliterated,
                                {std::to_string(summary.transliterated)});
      }
      context.out << ".\n";
      return 0;
    }
    // Holds references to the settings and the streams, not copies, so it is good only while this
    // function runs.
    const BulkContext bulk{context.connector, settings, table, context.out, context.err};
    if (*parsed.update) return run_update(bulk, parsed.file, parsed.update_options);
    if (*parsed.check) return run_check(bulk, parsed.repair);
    if (*parsed.add) return run_add(bulk, parsed.add_options);
    if (*parsed.undelete) return run_undelete(bulk, parsed.file);
    if (*parsed.history) return run_history(bulk, parsed.history_options);
    // The two values come from init_options because init and company share their fields; both are
    // optional.
    if (*parsed.company) return run_company(bulk, parsed.init_options.company, parsed.init_options.rfc);
    if (*parsed.companies) return run_companies(bulk);
    // The two SAT exports must be tested before the plain export further down, whose condition is
    // true for them as well.
    if (*parsed.export_ && parsed.sat) return run_sat_export(bulk, parsed.file, parsed.sat_options, parsed.zip);
    if (*parsed.print_catalogue) return run_print_catalogue(bulk, parsed.file, context.clock.now().date);
    if (*parsed.print_balanza) {
      // The month has passed sat_usage_fault by now, so balanza_period is given a month from 01 to
      // 13.
      return run_print_balanza(bulk, parsed.file, balanza_period(parsed.print_mes), context.clock.now().date);
    }
    if (*parsed.export_ && parsed.balanza) {
      return run_balanza_export(bulk, parsed.file, parsed.balanza_options, parsed.zip);
    }
    if (*parsed.export_) return run_export(bulk, parsed.file, context.clock.now().date);
    // Reached when no command was parsed.
    return run_screen(settings, context);
  } catch (const RuntimeError& error) {
    // The two error kinds with a translatable message have handlers of their own, ahead of the
    // general one, which can only repeat what() as it is.
    context.err << "catalogo: " << one_line(scrubbed(message_of(error), settings.password)) << "\n";
  } catch (const MessageError& error) {
    context.err << "catalogo: " << one_line(scrubbed(tr(error.message()), settings.password)) << "\n";
  } catch (const std::exception& error) {
    context.err << "catalogo: " << one_line(scrubbed(error.what(), settings.password)) << "\n";
  }
  // Reached only from the handlers, since the paths through the try block return a code of their
  // own.
  return kFailure;
}

}  // namespace

// The entry that takes the arguments without the program's name and everything else, streams,
// clock, environment and connector, from the context, so a caller can substitute them.
int run_cli(const std::vector<std::string>& arguments, CliContext& context) {
  // Comes before parsing because the parser's error for an unknown option quotes the argument, and
  // "--password=..." would then show its value.
  if (gives_password(arguments)) {
    context.err << "catalogo: "
                << tr("there is no --password option (a command line is visible to every user); use "
                      "CATALOGO_PASSWORD or the config file")
                << "\n";
    return kUsage;
  }
  CLI::App app{tr("catalogo: Catálogo de Cuentas, the chart of accounts of the accounting system.\n"
                  "With no command, starts the full-screen program on the configured database."),
               "catalogo"};
  Parsed parsed;
  Raw raw;
  describe(app, parsed, raw);
  try {
    // This form of parse takes the arguments last first, because it consumes them from the back of
    // the vector: "export a.csv" is handed over as "a.csv", "export".
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    // The parser also throws for --help and --version, with exit code 0; app.exit then prints the
    // text asked for. What remains is a real mistake.
    if (error.get_exit_code() == 0) return app.exit(error, context.out, context.err);
    context.err << "catalogo: " << one_line(parse_error_text(error)) << tr(" (catalogo --help shows the usage)")
                << "\n";
    return kUsage;
  }
  settle(app, parsed, raw);
  // It still works, but the process list shows it to every user.
  for (const auto& [option, setting] : {std::pair{"--database", &parsed.settings.database},
                                        std::pair{"--read-database", &parsed.settings.read_database}}) {
    // The shown form differs from the setting when something had to be hidden, so the comparison
    // serves as the test for a password. Only values from the command line are looked at, as the
    // other sources have not been read yet. The run goes on after the warning.
    if (*setting && shown_database_setting(**setting) != **setting) {
      context.err << "catalogo: "
                  << tr("warning: the {1} setting holds a password, which every user of this machine can read in "
                        "the process list; give it in a private config file, in ~/.pgpass or in CATALOGO_PASSWORD "
                        "instead",
                        {option})
                  << "\n";
    }
  }
  // Needs the values settle has normalised, and comes before run_command so that a wrong month or
  // year is reported without touching the database.
  if (auto fault = sat_usage_fault(app, parsed)) {
    context.err << "catalogo: " << *fault << tr(" (catalogo --help shows the usage)") << "\n";
    return kUsage;
  }
  try {
    return run_command(parsed, context);
  } catch (const SettingsError& error) {
    // Settings that cannot be resolved count as a failure, status 1, not as a mistake in the
    // command line.
    context.err << "catalogo: " << one_line(error.what()) << "\n";
    return kFailure;
  }
}

int run_cli(int argc, char** argv) {
  // Has to precede the other overload, which translates the help texts while it builds the parser.
  init_messages(executable_folder());
  const SystemClock clock;
  CliContext context{system_settings_environment(), clock, std::cout, std::cerr};
  // Skips the program's name. The min covers an argc of 0, where argv + 1 would lie behind the end
  // of the range; with argc 3 the vector holds argv[1] and argv[2].
  std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  return run_cli(arguments, context);
}

}  // namespace catalogo
