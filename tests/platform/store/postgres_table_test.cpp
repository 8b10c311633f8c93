// The server store's table as other programs see and change it: its columns, keys that the
// server keeps right whoever writes, keys ordered by bytes whatever the database's collation,
// exact balances, the record count kept by triggers, loads that are all or nothing, and the
// server's refusals mapped to the program's errors.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/common/cp437.h"
#include "platform/store/connect/open_connection.h"
#include "platform/store/key_fold.h"
#include "platform/store/postgres_fixture.h"
#include "platform/store/store_errors.h"

namespace catalogo::pg_test {
namespace {

class PgTableTest : public PgTest {
 protected:
  // Record numbers in `order`, visible rows, first to last.
  static std::vector<std::int64_t> walk(TableStore& table, int order) {
    std::vector<std::int64_t> recnos;
    for (auto record = table.first(order, Visibility::VisibleOnly); record;
         record = table.next(order, Position{record->key, record->recno}, Visibility::VisibleOnly)) {
      recnos.push_back(record->recno);
    }
    return recnos;
  }
};

TEST_F(PgTableTest, TheTableHasTheShapeOtherProgramsRelyOn) {
  auto connection = connect();
  connection->create_table(table_);
  const auto columns = sql_->rows(
      "SELECT column_name, data_type, coalesce(character_maximum_length, numeric_precision), "
      "coalesce(numeric_scale, 0), is_nullable FROM information_schema.columns "
      "WHERE table_schema = current_schema() AND table_name = 'catcue' ORDER BY ordinal_position");
  const std::vector<std::vector<std::string>> expected = {
      {"recno", "bigint", "64", "0", "NO"},
      {"deleted", "boolean", "", "0", "NO"},
      {"cuenta", "character varying", "4", "0", "NO"},
      {"subcuenta", "character varying", "4", "0", "NO"},
      {"ssubcuenta", "character varying", "4", "0", "NO"},
      {"auxiliar", "character varying", "4", "0", "NO"},
      {"descripcio", "character varying", "30", "0", "NO"},
      {"tipo", "character varying", "10", "0", "NO"},
      {"iniene", "numeric", "17", "2", "NO"},
      {"revision", "bigint", "64", "0", "NO"},
      {"key_numcuenta", "text", "", "0", "NO"},
      {"key_nomcta", "text", "", "0", "NO"},
  };
  EXPECT_EQ(columns, expected);
  // Making it again leaves it as it is.
  load(*connection, {account(1)});
  connection->create_table(table_);
  EXPECT_EQ(connection->row_count(table_), 1);
}

TEST_F(PgTableTest, AnotherProgramsWritesKeepKeysRevisionsAndTheCount) {
  auto connection = connect_with_accounts(3);
  auto table = connection->open_table(table_);
  const auto before = table->fetch(2, 2);
  ASSERT_TRUE(before.has_value());

  sql_->rows("UPDATE catcue SET descripcio = $1 WHERE recno = 2", {"caja chica"});
  const auto seek = table->seek(2, "CAJA", Visibility::VisibleOnly);
  ASSERT_TRUE(seek.record.has_value());
  EXPECT_EQ(seek.record->recno, 2);
  EXPECT_TRUE(seek.prefix_match);
  EXPECT_GT(seek.record->revision, before->revision);
  // A write from what was read before that change is not made, even under the lock.
  ASSERT_TRUE(table->try_lock(2));
  EXPECT_FALSE(table->write_fields(2, before->revision, {{4, std::string("PISADA")}}).has_value());
  EXPECT_EQ(sql_->value("SELECT descripcio FROM catcue WHERE recno = 2"), "caja chica");

  // Numbered after the loaded records, and counted.
  EXPECT_EQ(sql_->value("INSERT INTO catcue (cuenta, descripcio) VALUES ('9000', 'nueva') RETURNING recno"), "4");
  EXPECT_EQ(table->record_count(), 4);
  sql_->run("DELETE FROM catcue WHERE recno IN (1, 3)");
  EXPECT_EQ(table->record_count(), 2);
  sql_->run("TRUNCATE catcue");
  EXPECT_EQ(table->record_count(), 0);
  EXPECT_EQ(connection->row_count(table_), 0);
}

// A table whose keys an older fold made gets today's keys from the next init, with the
// indexes over them, and keeps them from then on.
TEST_F(PgTableTest, InitMakesTheKeysOfAnOlderFoldAgain) {
  auto connection = connect_with_descriptions({cp437::from_utf8("Ñandú"), "Oro"});
  sql_->run("ALTER TABLE catcue DROP COLUMN key_nomcta");
  sql_->run(
      "ALTER TABLE catcue ADD COLUMN key_nomcta text COLLATE \"C\" NOT NULL GENERATED ALWAYS AS "
      "(upper(descripcio)) STORED");
  connection->create_table(table_);
  const auto keys = sql_->rows("SELECT key_nomcta FROM catcue ORDER BY recno");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0][0],
            "N\x7F"
            "ANDU" +
                std::string(25, ' '));
  EXPECT_EQ(sql_->rows("SELECT count(*) FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND "
                       "a.attnum = ANY(i.indkey) WHERE i.indrelid = 'catcue'::regclass AND a.attname = 'key_nomcta'")
                .at(0)
                .at(0),
            "2");
  const auto attnum = "SELECT attnum FROM pg_attribute WHERE attrelid = 'catcue'::regclass AND attname = 'key_nomcta'";
  const std::string made = sql_->rows(attnum).at(0).at(0);
  connection->create_table(table_);
  EXPECT_EQ(sql_->rows(attnum).at(0).at(0), made);  // made once: not again while it is today's
}

TEST_F(PgTableTest, FoldedKeysGoByBytesWhateverTheDatabaseCollation) {
  // The keys give the Spanish order by their bytes alone: accents and case do not count,
  // Ñ comes right after N. The test server's own collation is Spanish too, but it passes
  // over punctuation ("aa" before "a-b"), where the keys' bytes do not.
  std::vector<std::string> descriptions;
  for (const char* utf8 : {"oso", "Ñandú", "árbol", "Zorro", "avión", "ÉPOCA", "b", "ñu", "nube", "a-b", "aa"}) {
    descriptions.push_back(cp437::from_utf8(utf8));
  }
  auto connection = connect_with_descriptions(descriptions);
  // a-b, aa, árbol, avión, b, ÉPOCA, nube, Ñandú, ñu, oso, Zorro
  const std::vector<std::int64_t> expected = {10, 11, 3, 5, 7, 6, 9, 2, 8, 1, 4};

  auto table = connection->open_table(table_);
  EXPECT_EQ(walk(*table, 2), expected);
  std::vector<std::int64_t> by_collation;
  for (const auto& row : sql_->rows("SELECT recno FROM catcue ORDER BY key_nomcta COLLATE \"default\", recno")) {
    by_collation.push_back(std::stoll(row[0]));
  }
  EXPECT_NE(by_collation, expected);

  // Typed in either case; the seek value is folded as the keys are.
  struct Seek {
    const char* utf8;
    std::int64_t recno;
  };
  for (const auto& [utf8, recno] :
       {Seek{"ñAND", 2}, Seek{"época", 6}, Seek{"árB", 3}, Seek{"zorro", 4}, Seek{"arbol", 3}, Seek{"ñ", 2}}) {
    const std::string value = cp437::from_utf8(utf8);
    SCOPED_TRACE(cp437::to_utf8(value));
    const auto found = table->seek(2, value, Visibility::VisibleOnly);
    ASSERT_TRUE(found.record.has_value());
    EXPECT_EQ(found.record->recno, recno);
    EXPECT_TRUE(found.prefix_match);
  }
}

TEST_F(PgTableTest, EveryCodePageCharacterRoundTripsAndFoldsAsTheProgramFolds) {
  // Descriptions made of every byte 1 … 255 (a blank at the end would be a pad), loaded
  // through COPY (which escapes backslashes) and written through UPDATE.
  std::vector<std::string> texts;
  for (int byte = 1; byte <= 255;) {
    std::string text;
    while (text.size() < 30 && byte <= 255) {
      text += static_cast<char>(byte++);
    }
    if (text.back() == ' ') {
      text.back() = '.';
    }
    text.resize(30, ' ');
    texts.push_back(text);
  }
  auto connection = connect_with_descriptions(texts);
  auto table = connection->open_table(table_);

  auto check = [&](std::int64_t recno, const std::string& text) {
    const auto record = table->fetch(recno, 2);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(std::get<std::string>(record->values[4]), text);
    // The server's key column and the program's own folding agree letter for letter.
    EXPECT_EQ(record->key, fold_utf8(cp437::to_utf8(text)));
  };
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE("loaded record " + std::to_string(i + 1));
    check(static_cast<std::int64_t>(i) + 1, texts[i]);
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE("written record " + std::to_string(i + 1));
    const std::int64_t recno = static_cast<std::int64_t>(i) + 1;
    const std::string reversed(texts[i].rbegin(), texts[i].rend());
    ASSERT_TRUE(table->try_lock(recno));
    table->write_fields(recno, table->fetch(recno, 0)->revision, {{4, reversed}});
    check(recno, reversed);
  }
}

TEST_F(PgTableTest, BalancesAreExactToFifteenIntegerDigits) {
  auto connection = connect();
  connection->create_table(table_);
  const Decimal largest(99999999999999999, 2);
  NewRecord big = account(1);
  big.values[6] = largest;
  load(*connection, {big, account(2)});
  auto table = connection->open_table(table_);
  EXPECT_EQ(std::get<Decimal>(table->fetch(1, 0)->values[6]), largest);
  EXPECT_EQ(sql_->value("SELECT iniene FROM catcue WHERE recno = 1"), "999999999999999.99");

  ASSERT_TRUE(table->try_lock(2));
  const Decimal negative(-99999999999999999, 2);
  table->write_fields(2, table->fetch(2, 0)->revision, {{6, negative}});
  EXPECT_EQ(std::get<Decimal>(table->fetch(2, 0)->values[6]), negative);
  EXPECT_EQ(sql_->value("SELECT iniene FROM catcue WHERE recno = 2"), "-999999999999999.99");
}

TEST_F(PgTableTest, TheServersRefusalsBecomeTheProgramsWriteErrors) {
  auto connection = connect_with_accounts(2);
  auto table = connection->open_table(table_);
  ASSERT_TRUE(table->try_lock(1));
  const auto revision = table->fetch(1, 0)->revision;

  // A rule of the database's own, which the value breaks.
  sql_->run("ALTER TABLE catcue ADD CONSTRAINT tipo_conocido CHECK (tipo <> 'Prohibido')");
  const auto width = error_of([&] { table->write_fields(1, revision, {{5, std::string("Prohibido")}}); });
  ASSERT_TRUE(width.has_value());
  EXPECT_EQ(width->info().description, "Data width error");
  EXPECT_EQ(width->info().sub_code, store_errors::kDataWidth);
  EXPECT_FALSE(width->info().can_retry);

  // A user who may only read.
  const std::string reader = env("CATALOGO_TEST_PG_READER_USER");
  ASSERT_FALSE(reader.empty());
  sql_->run("GRANT USAGE ON SCHEMA " + schema_ + " TO " + reader);
  const ConnectionSettings as_reader{uri_, reader, env("CATALOGO_TEST_PG_READER_PASSWORD")};
  auto reading = postgres::open_connection(as_reader);
  const auto denied = error_of([&] { reading->open_table(table_); });
  ASSERT_TRUE(denied.has_value());
  EXPECT_EQ(denied->info().description, "Open error");
  EXPECT_EQ(denied->info().sub_code, store_errors::kAccessDenied);

  sql_->run("GRANT SELECT ON catcue, catcue_reccount TO " + reader);
  auto read_only = reading->open_table(table_);
  EXPECT_EQ(read_only->record_count(), 2);
  ASSERT_TRUE(read_only->try_lock(2));
  const auto not_allowed = error_of([&] {
    read_only->write_fields(2, read_only->fetch(2, 0)->revision, {{4, std::string("NO")}});
  });
  ASSERT_TRUE(not_allowed.has_value());
  EXPECT_EQ(not_allowed->info().description, "Write not allowed");
  EXPECT_EQ(not_allowed->info().sub_code, store_errors::kWriteNotAllowed);
  EXPECT_EQ(not_allowed->info().detail.english(), "the role " + reader + " lacks UPDATE on catcue");
  EXPECT_EQ(sql_->value("SELECT descripcio FROM catcue WHERE recno = 2"), "CUENTA 2");
}

TEST_F(PgTableTest, UsersWhoDoNotOwnTheTableLoadAndInsertWithTheCountKept) {
  auto connection = connect();
  connection->create_table(table_);
  const std::string reader = env("CATALOGO_TEST_PG_READER_USER");
  ASSERT_FALSE(reader.empty());
  // The rights an importer needs; none on the counter itself.
  sql_->run("GRANT USAGE ON SCHEMA " + schema_ + " TO " + reader + "; GRANT SELECT, INSERT, UPDATE ON catcue TO " +
            reader + "; GRANT SELECT ON catcue_reccount TO " + reader +
            "; GRANT UPDATE ON SEQUENCE catcue_recno_seq TO " + reader);
  const std::string indexes =
      "SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema() AND tablename = 'catcue'";
  const std::string made = sql_->value(indexes);

  auto importer = postgres::open_connection({uri_, reader, env("CATALOGO_TEST_PG_READER_PASSWORD")});
  importer->create_table(table_);  // as an import does first: the owner's table is left as it is
  load(*importer, {account(1), account(2), account(3)});
  EXPECT_EQ(importer->row_count(table_), 3);
  EXPECT_EQ(sql_->value(indexes), made);

  Sql other_program(with_parameter(uri_, "user=" + reader));
  EXPECT_EQ(other_program.value("INSERT INTO catcue (cuenta) VALUES ('9000') RETURNING recno"), "4");
  EXPECT_EQ(importer->row_count(table_), 4);
}

// A user of the program (SELECT and UPDATE) who tries to load is told which rights are missing.
TEST_F(PgTableTest, ALoadByARoleWithoutTheRightsNamesThoseItLacks) {
  auto connection = connect();
  connection->create_table(table_);
  const std::string reader = env("CATALOGO_TEST_PG_READER_USER");
  ASSERT_FALSE(reader.empty());
  sql_->run("GRANT USAGE ON SCHEMA " + schema_ + " TO " + reader + "; GRANT SELECT, UPDATE ON catcue TO " + reader +
            "; GRANT SELECT ON catcue_reccount TO " + reader);
  auto user = postgres::open_connection({uri_, reader, env("CATALOGO_TEST_PG_READER_PASSWORD")});
  user->create_table(table_);  // the owner's table, left as it is
  const auto refused = error_of([&] { load(*user, {account(1)}); });
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(RuntimeError::first_line(refused->info()), "Error ADSCDX/5072  Write not allowed: CATCUE");
  EXPECT_EQ(refused->info().detail.english(),
            "the role " + reader + " lacks INSERT on catcue, UPDATE on catcue_recno_seq");
  EXPECT_EQ(user->row_count(table_), 0);
}

TEST_F(PgTableTest, OpeningATableThatIsMissingOrNotOursFails) {
  auto connection = connect();
  const auto missing = error_of([&] { connection->open_table(table_); });
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->info().kind, ErrorKind::Open);
  EXPECT_EQ(missing->info().sub_code, store_errors::kTableMissing);
  EXPECT_EQ(missing->info().filename, "CATCUE");

  // Made by another program, without the store's own columns.
  sql_->run("CREATE TABLE catcue (recno bigint PRIMARY KEY, deleted boolean, cuenta varchar(4))");
  const auto foreign = error_of([&] { connection->open_table(table_); });
  ASSERT_TRUE(foreign.has_value());
  EXPECT_EQ(foreign->info().kind, ErrorKind::Open);
  EXPECT_EQ(foreign->info().sub_code, store_errors::kBadSchema);
}

TEST_F(PgTableTest, ALoadIsAllOrNothing) {
  auto connection = connect();
  connection->create_table(table_);
  const std::string schema_objects =
      "SELECT (SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema() AND tablename = 'catcue') || ' ' ||"
      " (SELECT count(*) FROM pg_trigger WHERE tgrelid = 'catcue'::regclass)";
  const std::string made = sql_->value(schema_objects);
  // More rows than go to the server at once, so that some were sent before the failure;
  // into an empty table (whose indexes are built after the rows) and into one with rows.
  for (const std::int64_t already : {0, 2}) {
    SCOPED_TRACE(std::to_string(already) + " rows before");
    int produced = 0;
    const auto failed = error_of([&] {
      connection->load(table_, [&](NewRecord& record) {
        if (++produced > 30000) {
          throw store_errors::write_error("CATCUE", store_errors::kWriteFailed, "bad line");
        }
        record = account(produced + 2);
        return true;
      });
    });
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->info().detail.english(), "bad line");
    EXPECT_EQ(connection->row_count(table_), already);
    EXPECT_EQ(sql_->value("SELECT count(*) FROM catcue"), std::to_string(already));
    EXPECT_EQ(sql_->value(schema_objects), made);
    if (already == 0) {
      load(*connection, {account(1), account(2)});
    }
  }

  // A record number already taken: refused by the server, nothing of the load kept.
  NewRecord taken = account(9);
  taken.recno = 2;
  const auto duplicate = error_of([&] { load(*connection, {account(7), taken}); });
  ASSERT_TRUE(duplicate.has_value());
  EXPECT_EQ(duplicate->info().description, "Write error");
  EXPECT_EQ(sql_->value("SELECT count(*) FROM catcue"), "2");

  // Numbers given are kept; the others follow the highest in the table.
  NewRecord given = account(10, "DADA", true);
  given.recno = 50;
  load(*connection, {account(3), given, account(4)});
  EXPECT_EQ(sql_->rows("SELECT recno, deleted, descripcio FROM catcue ORDER BY recno"),
            (std::vector<std::vector<std::string>>{{"1", "f", "CUENTA 1"},
                                                   {"2", "f", "CUENTA 2"},
                                                   {"3", "f", "CUENTA 3"},
                                                   {"50", "t", "DADA"},
                                                   {"51", "f", "CUENTA 4"}}));
  EXPECT_EQ(connection->row_count(table_), 5);
  EXPECT_EQ(sql_->value("INSERT INTO catcue (cuenta) VALUES ('9000') RETURNING recno"), "52");
}

}  // namespace
}  // namespace catalogo::pg_test
