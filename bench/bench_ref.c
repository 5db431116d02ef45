/* The reference the program's bulk writing is measured against: a bare bulk
 * insert written directly against the SQLCipher C API, with nothing of the
 * program's own code. It makes the same keyed file the program makes (same
 * key derivation, page cache, tables and index) and inserts every line of a
 * UTF-8 text file as one participant title, in one transaction through one
 * prepared statement.
 *
 *   bench_ref <database file> <titles file>
 *
 * The pass phrase is read from the environment variable BENCH_PASS_PHRASE.
 * Prints the milliseconds from opening the database to closing it (reading
 * the titles file is not timed). Exit status 1 on any error. */
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double NowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static char *ReadAll(const char *Path, long *Size) {
  FILE *f = fopen(Path, "rb");
  if (!f) return NULL;
  fseek(f, 0, SEEK_END);
  *Size = ftell(f);
  fseek(f, 0, SEEK_SET);
  char *buf = malloc((size_t)*Size + 1);
  if (buf && fread(buf, 1, (size_t)*Size, f) != (size_t)*Size) {
    free(buf);
    buf = NULL;
  }
  fclose(f);
  if (buf) buf[*Size] = 0;
  return buf;
}

static int Fail(sqlite3 *Db, const char *What) {
  fprintf(stderr, "bench_ref: %s: %s\n", What, Db ? sqlite3_errmsg(Db) : "");
  if (Db) sqlite3_close(Db);
  return 1;
}

int main(int argc, char **argv) {
  const char *phrase = getenv("BENCH_PASS_PHRASE");
  if (argc != 3 || !phrase) {
    fprintf(stderr, "usage: BENCH_PASS_PHRASE=... bench_ref <database file> <titles file>\n");
    return 1;
  }
  long size = 0;
  char *text = ReadAll(argv[2], &size);
  if (!text) return Fail(NULL, "cannot read the titles file");

  /* The connection is opened as the program opens its own: the library keeps
   * no count of its memory use, and the connection serves one thread. */
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  const double start = NowMs();
  sqlite3 *db = NULL;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, NULL) !=
      SQLITE_OK)
    return Fail(db, "open");
  if (sqlite3_key(db, phrase, (int)strlen(phrase)) != SQLITE_OK) return Fail(db, "key");
  sqlite3_exec(db, "PRAGMA cache_size = -65536", NULL, NULL, NULL);
  const char *schema =
      "create table if not exists tb_Prize (id integer primary key autoincrement, Title text, AllNum integer,"
      " PerNum integer, HadNum integer, PrizeTitle text, PicName text, Sort integer);"
      "create table if not exists tb_Name (id integer primary key autoincrement, Title text, PicName text,"
      " PrizeID integer);"
      "create index if not exists ix_tb_Name_LowerTitle on tb_Name (lower(Title));";
  if (sqlite3_exec(db, schema, NULL, NULL, NULL) != SQLITE_OK) return Fail(db, "schema");
  if (sqlite3_exec(db, "begin", NULL, NULL, NULL) != SQLITE_OK) return Fail(db, "begin");
  sqlite3_stmt *insert = NULL;
  if (sqlite3_prepare_v2(db, "insert into tb_Name(Title) values(?)", -1, &insert, NULL) != SQLITE_OK)
    return Fail(db, "prepare");
  for (char *line = text; *line;) {
    char *end = strchr(line, '\n');
    char *next = end ? end + 1 : line + strlen(line);
    if (!end) end = next;
    if (end > line && end[-1] == '\r') --end;
    sqlite3_bind_text(insert, 1, line, (int)(end - line), SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) return Fail(db, "insert");
    sqlite3_reset(insert);
    line = next;
  }
  sqlite3_finalize(insert);
  if (sqlite3_exec(db, "commit", NULL, NULL, NULL) != SQLITE_OK) return Fail(db, "commit");
  if (sqlite3_close(db) != SQLITE_OK) return Fail(NULL, "close");
  printf("%.1f\n", NowMs() - start);
  free(text);
  return 0;
}
