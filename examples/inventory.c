/* inventory.c - a small stock list kept in a dataset of the record manager,
 * with the string toolkit tidying and taking apart its texts.
 *
 * It creates a dataset, stores a few items, reads them back by primary key
 * and by a secondary key, walks them in key order, replaces and deletes
 * one, keeps a note, packs a summary into a packed item string, and
 * removes the dataset again. Every value read back is compared with what
 * was stored: the program exits 0 only when every call answered as
 * expected.
 *
 *   inventory [DIRECTORY]
 *
 * The dataset is DIRECTORY/stock (files stock.OXD, .OXF, .OXM and, while
 * it is open, .OXL); without DIRECTORY a temporary directory is made and
 * removed again. Build: see CMakeLists.txt (find_package) or Makefile
 * (pkg-config) beside this file. */
#define _POSIX_C_SOURCE 200809L

#include <lexorn.h>
#include <ordxhost.h>
#include <ordxmgr.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* ---- The record ----------------------------------------------------------
 * Field 1 is the category, a string and secondary key 1 (values of up to
 * 12 bytes); then the quantity (32-bit integer), the unit price (64-bit
 * real) and the description (a string). The record variable holds them
 * back to back: a `$` field is a 4-byte host string handle, numbers are
 * little-endian. */
#define LAYOUT "X12$,&,#,$"
#define KEY_LENGTH 8
#define CATEGORY_AT 0
#define QUANTITY_AT 4
#define PRICE_AT 8
#define DESCRIPTION_AT 16
#define RECORD_SIZE 20
#define PRIMARY_KEY 0
#define CATEGORY_KEY 1 /* the key number of field 1 */

struct item {
  const char* key;
  const char* category;
  int32_t quantity;
  double price;
  const char* entered; /* "name;colour;material" as typed, blanks and all */
  const char* stored;  /* the description US_TRIM makes of it */
  const char* name;    /* its first field, with US_PROPER */
};

/* In primary key order: keys compare with A-Z taken as a-z. */
static const struct item kItems[] = {
    {"A100", "kitchen", 3, 18.75, "  teapot;white;porcelain ",
     "teapot;white;porcelain", "Teapot"},
    {"b205", "garden", 12, 4.5, "watering   can;green;zinc",
     "watering can;green;zinc", "Watering Can"},
    {"B210", "Kitchen", 40, 2.25, " mug;blue;stoneware", "mug;blue;stoneware",
     "Mug"},
    {"C300", "garden", 0, 31.0, "spade;grey;steel  ", "spade;grey;steel",
     "Spade"},
    {"D400", "office", 7, 12.5, "desk  lamp;black;aluminium",
     "desk lamp;black;aluminium", "Desk Lamp"},
};
#define ITEM_COUNT ((int)(sizeof kItems / sizeof kItems[0]))

/* ---- Checking results ---------------------------------------------------- */

static int failures = 0;

/* Prints what went wrong and counts it. */
static void fail(const char* what) {
  fprintf(stderr, "inventory: FAILED: %s\n", what);
  ++failures;
}

/* The name of a return code ("ORD_NOT_FOUND") copied into `out`. The
 * string ODXRETURNCODE makes is the caller's: it is freed here. */
static const char* code_name(int16_t code, char* out, size_t size) {
  const HSTR name = ODXRETURNCODE(&code);
  if (name == 0) {
    snprintf(out, size, "code %d", code);
  } else {
    snprintf(out, size, "%.*s", (int)HostStrLen(name), HostStrData(name));
  }
  HostStrFree(name);
  return out;
}

/* True when `rc` is `wanted`; otherwise reports both by name. */
static int expect_code(int16_t rc, int16_t wanted, const char* what) {
  char got[48];
  char want[48];
  char message[256];
  if (rc == wanted) return 1;
  snprintf(message, sizeof message, "%s: %s, expected %s", what,
           code_name(rc, got, sizeof got),
           code_name(wanted, want, sizeof want));
  fail(message);
  return 0;
}

/* Reports a number that differs from the one expected. */
static void expect_number(double got, double want, const char* what) {
  char message[256];
  if (got == want) return;
  snprintf(message, sizeof message, "%s: %g, expected %g", what, got, want);
  fail(message);
}

/* The open diagnostic (what the last open or create found), read and
 * reset, in words. */
static void print_open_diagnostic(void) {
  const int16_t none = 0;
  int16_t word = 0;
  if (ODXEXTENDEDERROR(&none, &word) != ORD_OK || word == 0) return;
  fprintf(stderr, "inventory: open diagnostic %d", word);
  if (word >= ORD_DIAG_MAP_OPEN_BASE) {
    fprintf(stderr, ": the map file cannot be opened (DOS error %d)",
            word - ORD_DIAG_MAP_OPEN_BASE);
  } else if (word >= ORD_DIAG_DATA_MISSING_BASE) {
    fprintf(stderr, ": the data file is missing (DOS error %d)",
            word - ORD_DIAG_DATA_MISSING_BASE);
  } else if (word == ORD_DIAG_LOCK_FILE_HELD) {
    fprintf(stderr, ": the dataset is open elsewhere");
  } else if (word == ORD_DIAG_NO_FULL_PATH) {
    fprintf(stderr, ": the name gives no full path");
  }
  fprintf(stderr, "\n");
}

/* ---- Host strings ---------------------------------------------------------
 * Every HSTR below is made with HostStrNew or handed back by an export, and
 * freed with HostStrFree once it is no longer needed. */

/* A new host string holding `text`. The program stops when none can be
 * made: nothing else could work then. */
static HSTR text_new(const char* text) {
  const HSTR s = HostStrNew(text, (uint16_t)strlen(text));
  if (s == 0) {
    fprintf(stderr, "inventory: no host string can be made\n");
    exit(2);
  }
  return s;
}

/* True when the host string `s` holds exactly `want` (handle 0 holds ""). */
static int text_is(HSTR s, const char* want) {
  const size_t length = HostStrLen(s);
  return length == strlen(want) &&
         (length == 0 || memcmp(HostStrData(s), want, length) == 0);
}

/* Reports a string that does not hold what it should. */
static void expect_text(HSTR s, const char* want, const char* what) {
  char message[256];
  if (text_is(s, want)) return;
  snprintf(message, sizeof message, "%s: \"%.*s\", expected \"%s\"", what,
           (int)HostStrLen(s), HostStrLen(s) == 0 ? "" : HostStrData(s), want);
  fail(message);
}

/* Prints a host string's text (it is not NUL-terminated). */
static void print_text(HSTR s) {
  if (HostStrLen(s) > 0) fwrite(HostStrData(s), 1, HostStrLen(s), stdout);
}

/* ---- Record variable fields ---------------------------------------------- */

static uint32_t load_u32(const unsigned char* at) {
  return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 |
         (uint32_t)at[3] << 24;
}

static void store_u32(unsigned char* at, uint32_t value) {
  int i;
  for (i = 0; i < 4; ++i) at[i] = (unsigned char)(value >> (8 * i));
}

static double load_double(const unsigned char* at) {
  uint64_t bits = 0;
  double value;
  int i;
  for (i = 7; i >= 0; --i) bits = bits << 8 | at[i];
  memcpy(&value, &bits, sizeof value);
  return value;
}

static void store_double(unsigned char* at, double value) {
  uint64_t bits;
  int i;
  memcpy(&bits, &value, sizeof bits);
  for (i = 0; i < 8; ++i) at[i] = (unsigned char)(bits >> (8 * i));
}

/* A `$` field takes the string `s`. The string it held is the program's
 * (made here or by a decoding export) and is freed. */
static void set_string_field(unsigned char* record, size_t at, HSTR s) {
  HostStrFree(load_u32(record + at)); /* handle 0 is ignored */
  store_u32(record + at, s);
}

/* Fills the record variable with `item`. The description is tidied with
 * US_TRIM first, which drops blanks at both ends and makes inner runs one
 * blank; the new string it returns goes into the field. */
static void fill_record(unsigned char* record, const struct item* item) {
  const HSTR entered = text_new(item->entered);
  const HSTR tidy = US_TRIM(entered);
  HostStrFree(entered);
  expect_text(tidy, item->stored, "US_TRIM of a description");
  set_string_field(record, CATEGORY_AT, text_new(item->category));
  store_u32(record + QUANTITY_AT, (uint32_t)item->quantity);
  store_double(record + PRICE_AT, item->price);
  set_string_field(record, DESCRIPTION_AT, tidy);
}

static int32_t quantity_of(const unsigned char* record) {
  return (int32_t)load_u32(record + QUANTITY_AT);
}

/* Compares the record variable with `item`, as stored. */
static void expect_record(const unsigned char* record, const struct item* item,
                          int32_t quantity) {
  char what[64];
  snprintf(what, sizeof what, "%s: category", item->key);
  expect_text(load_u32(record + CATEGORY_AT), item->category, what);
  snprintf(what, sizeof what, "%s: quantity", item->key);
  expect_number(quantity_of(record), quantity, what);
  snprintf(what, sizeof what, "%s: price", item->key);
  expect_number(load_double(record + PRICE_AT), item->price, what);
  snprintf(what, sizeof what, "%s: description", item->key);
  expect_text(load_u32(record + DESCRIPTION_AT), item->stored, what);
}

/* ---- Record manager calls ------------------------------------------------ */

/* ODXGET on key `key_number` with `flags` and the key `key`. The key found
 * and the primary key are assigned to `found` and `primary`, live
 * variables of the caller's; with ORD_WITH_RECORD the record is decoded
 * into `record`. */
static int16_t get(int16_t dataset, int16_t key_number, int16_t flags,
                   const char* key, HSTR found, HSTR primary,
                   unsigned char* record) {
  const HSTR k = text_new(key);
  const int16_t rc =
      ODXGET(&dataset, &key_number, &flags, k, found, primary, record);
  HostStrFree(k);
  return rc;
}

static int16_t put(int16_t dataset, const char* key, unsigned char* record,
                   int16_t mode) {
  const HSTR k = text_new(key);
  const int16_t rc = ODXPUT(&dataset, k, record, &mode);
  HostStrFree(k);
  return rc;
}

static int16_t delete_record(int16_t dataset, const char* key) {
  const HSTR k = text_new(key);
  const int16_t rc = ODXDELETE(&dataset, k);
  HostStrFree(k);
  return rc;
}

/* ---- The steps --------------------------------------------------------- */

/* Stores every item with ORD_PUT_ADD. */
static void store_items(int16_t ds, unsigned char* record) {
  int i;
  printf("storing %d items\n", ITEM_COUNT);
  for (i = 0; i < ITEM_COUNT; ++i) {
    fill_record(record, &kItems[i]);
    expect_code(put(ds, kItems[i].key, record, ORD_PUT_ADD), ORD_OK,
                "ODXPUT (add)");
  }
}

/* An equal search of the primary key: letter case does not matter, the key
 * found is the key as given, the primary key the key as stored. */
static void read_by_key(int16_t ds, unsigned char* record, HSTR found,
                        HSTR primary) {
  printf("reading b210 by its primary key: ");
  if (expect_code(
          get(ds, PRIMARY_KEY, ORD_GET_EQUAL, "b210", found, primary, record),
          ORD_OK, "ODXGET b210")) {
    expect_text(found, "b210", "key found");
    expect_text(primary, "B210", "primary key");
    expect_record(record, &kItems[2], kItems[2].quantity);
    print_text(primary);
    printf(", %ld in stock\n", (long)quantity_of(record));
  }
  expect_code(
      get(ds, PRIMARY_KEY, ORD_GET_EQUAL, "Z999", found, primary, record),
      ORD_NOT_FOUND, "ODXGET of a key never stored");
}

/* The category key: an equal search finds the first record holding the
 * value; a next search with the condition ORD_IF_EQUAL goes on through the
 * records holding the same value and answers ORD_NOT_FOUND after them. */
static void read_by_category(int16_t ds, unsigned char* record, HSTR found,
                             HSTR primary) {
  static const char* const kKitchen[] = {"A100", "B210"};
  int n = 0;
  int16_t rc;
  printf("kitchen items by the category key:");
  rc = get(ds, CATEGORY_KEY, ORD_GET_EQUAL | ORD_WITH_RECORD, "KITCHEN", found,
           primary, record);
  while (rc == ORD_OK) {
    printf(" ");
    print_text(primary);
    if (n < 2) expect_text(primary, kKitchen[n], "kitchen item");
    ++n;
    rc = get(ds, CATEGORY_KEY, ORD_GET_NEXT | ORD_IF_EQUAL, "kitchen", found,
             primary, record);
  }
  printf("\n");
  expect_code(rc, ORD_NOT_FOUND, "ODXGET after the last kitchen item");
  expect_number(n, 2, "kitchen items");
  /* The failed condition still moved the position onto the next value. */
  expect_text(found, "office", "the key after the kitchen items");
}

/* Walks the primary key forwards from ODXBOF: every record in key order.
 * Returns the stock's value. */
static double walk_forwards(int16_t ds, unsigned char* record, HSTR found,
                            HSTR primary) {
  const int16_t key_number = PRIMARY_KEY;
  const HSTR separator = text_new(";");
  const int16_t field_one = 1;
  const int16_t field_two = 2;
  double value = 0;
  int n = 0;
  int16_t rc;
  printf("every item in key order:\n");
  expect_code(ODXBOF(&ds, &key_number), ORD_OK, "ODXBOF");
  while ((rc = get(ds, PRIMARY_KEY, ORD_GET_NEXT, "", found, primary,
                   record)) == ORD_OK) {
    const HSTR description = load_u32(record + DESCRIPTION_AT);
    const HSTR name = DS_GETFIELD(description, separator, &field_one);
    const HSTR proper = US_PROPER(name);
    const HSTR colour = DS_GETFIELD(description, separator, &field_two);
    if (n < ITEM_COUNT) {
      expect_text(primary, kItems[n].key, "key in order");
      expect_record(record, &kItems[n], kItems[n].quantity);
      expect_text(proper, kItems[n].name, "US_PROPER of the name");
    }
    expect_number(DS_COUNTDLMS(description, separator), 2,
                  "DS_COUNTDLMS of a description");
    printf("  ");
    print_text(primary);
    printf("  %-12.*s %-6.*s %3ld x %6.2f\n", (int)HostStrLen(proper),
           HostStrLen(proper) == 0 ? "" : HostStrData(proper),
           (int)HostStrLen(colour),
           HostStrLen(colour) == 0 ? "" : HostStrData(colour),
           (long)quantity_of(record), load_double(record + PRICE_AT));
    value += quantity_of(record) * load_double(record + PRICE_AT);
    HostStrFree(name);
    HostStrFree(proper);
    HostStrFree(colour);
    ++n;
  }
  HostStrFree(separator);
  expect_code(rc, ORD_NOT_FOUND, "ODXGET past the last key");
  expect_number(n, ITEM_COUNT, "records walked");
  return value;
}

/* Walks the category key with keys only: the key found is the value
 * stored, the primary key tells the records apart; values compare with
 * A-Z taken as a-z, equal values in primary key order. */
static void walk_categories(int16_t ds, HSTR found, HSTR primary) {
  static const char* const kOrder[][2] = {
      {"garden", "b205"},  {"garden", "C300"}, {"kitchen", "A100"},
      {"Kitchen", "B210"}, {"office", "D400"},
  };
  const int16_t key_number = CATEGORY_KEY;
  int n = 0;
  int16_t rc;
  printf("by category:");
  expect_code(ODXBOF(&ds, &key_number), ORD_OK, "ODXBOF of the category key");
  while ((rc = get(ds, CATEGORY_KEY, ORD_GET_NEXT | ORD_KEY_ONLY, "", found,
                   primary, NULL)) == ORD_OK) {
    printf(" ");
    print_text(found);
    printf("/");
    print_text(primary);
    if (n < ITEM_COUNT) {
      expect_text(found, kOrder[n][0], "category in order");
      expect_text(primary, kOrder[n][1], "primary key of the category");
    }
    ++n;
  }
  printf("\n");
  expect_code(rc, ORD_NOT_FOUND, "ODXGET past the last category");
  expect_number(n, ITEM_COUNT, "category keys walked");
}

/* Replaces one record, refuses to add a key already stored (letter case
 * aside), deletes one. */
static void change_items(int16_t ds, unsigned char* record, HSTR found,
                         HSTR primary) {
  printf("restocking C300, deleting D400\n");
  fill_record(record, &kItems[3]);
  store_u32(record + QUANTITY_AT, 25);
  expect_code(put(ds, "C300", record, ORD_PUT_REPLACE), ORD_OK,
              "ODXPUT (replace)");
  if (expect_code(
          get(ds, PRIMARY_KEY, ORD_GET_EQUAL, "C300", found, primary, record),
          ORD_OK, "ODXGET C300")) {
    expect_record(record, &kItems[3], 25);
  }
  fill_record(record, &kItems[0]);
  expect_code(put(ds, "a100", record, ORD_PUT_ADD), ORD_UPDATE_VIOLATION,
              "ODXPUT (add) of a stored key");
  expect_code(put(ds, "E500", record, ORD_PUT_REPLACE), ORD_UPDATE_VIOLATION,
              "ODXPUT (replace) of a missing key");
  expect_code(delete_record(ds, "d400"), ORD_OK, "ODXDELETE");
  expect_code(delete_record(ds, "D400"), ORD_NOT_FOUND, "ODXDELETE again");
  expect_code(
      get(ds, PRIMARY_KEY, ORD_GET_EQUAL, "D400", found, primary, record),
      ORD_NOT_FOUND, "ODXGET of a deleted key");
}

/* A note built with DS_PUTFIELD, written, read back and taken apart. */
static void keep_note(int16_t ds, double value) {
  const HSTR name = text_new("stocktake");
  const HSTR separator = text_new(";");
  const HSTR read_back = text_new("");
  const HSTR names = text_new("");
  char text[64];
  HSTR field;
  HSTR note;
  HSTR longer;
  HSTR second;
  int16_t number = 1;

  /* DS_PUTFIELD returns a new string each time; the old one is freed. */
  snprintf(text, sizeof text, "items %d", ITEM_COUNT);
  field = text_new(text);
  note = DS_PUTFIELD(0, separator, &number, field); /* 0 is the empty text */
  HostStrFree(field);
  snprintf(text, sizeof text, "value %.2f", value);
  field = text_new(text);
  number = 2;
  longer = DS_PUTFIELD(note, separator, &number, field);
  HostStrFree(note);
  note = longer;
  printf("note stocktake: ");
  print_text(note);
  printf("\n");

  expect_code(ODXWRITENOTE(&ds, name, note), ORD_OK, "ODXWRITENOTE");
  expect_code(ODXREADNOTE(&ds, name, read_back), ORD_OK, "ODXREADNOTE");
  snprintf(text, sizeof text, "items %d;value %.2f", ITEM_COUNT, value);
  expect_text(read_back, text, "the note read back");
  expect_number(DS_COUNTDLMS(read_back, separator), 1, "DS_COUNTDLMS");
  second = DS_GETFIELD(read_back, separator, &number);
  expect_text(second, text + strcspn(text, ";") + 1, "DS_GETFIELD of field 2");
  /* An empty name lists the notes; the layout's own note is not listed. */
  expect_code(ODXREADNOTE(&ds, 0, names), ORD_OK, "ODXREADNOTE (list)");
  expect_text(names, "stocktake", "the list of notes");

  HostStrFree(second);
  HostStrFree(field);
  HostStrFree(note);
  HostStrFree(names);
  HostStrFree(read_back);
  HostStrFree(separator);
  HostStrFree(name);
}

/* A summary in a packed item string of the layout "&#$": a 32-bit count, a
 * 64-bit value and a string, stored and fetched one item at a time. A
 * numeric item's value argument is the address of the number, a string
 * item's a host string handle. */
static void pack_summary(int32_t count, double value) {
  const HSTR layout = text_new("&#$");
  const HSTR packed = text_new("");
  const HSTR busiest = text_new("kitchen");
  const HSTR long_type = text_new("&");
  const HSTR double_type = text_new("#");
  const HSTR string_type = text_new("$");
  const HSTR integer_type = text_new("%");
  const HSTR fetched = text_new("");
  const int16_t one = 1;
  const int16_t two = 2;
  const int16_t three = 3;
  int32_t count_back = 0;
  double value_back = 0;
  HSTR type_text;

  expect_code(SS_STOREITEM(packed, layout, &one, long_type, (uintptr_t)&count),
              SS_OK, "SS_STOREITEM 1");
  expect_code(
      SS_STOREITEM(packed, layout, &two, double_type, (uintptr_t)&value), SS_OK,
      "SS_STOREITEM 2");
  expect_code(SS_STOREITEM(packed, layout, &three, string_type, busiest), SS_OK,
              "SS_STOREITEM 3");
  /* 4 + 8 bytes of numbers, then a 2-byte length and "kitchen". */
  expect_number(HostStrLen(packed), 4 + 8 + 2 + 7, "packed length");

  expect_code(
      SS_FETCHITEM(packed, layout, &one, long_type, (uintptr_t)&count_back),
      SS_OK, "SS_FETCHITEM 1");
  expect_code(
      SS_FETCHITEM(packed, layout, &two, double_type, (uintptr_t)&value_back),
      SS_OK, "SS_FETCHITEM 2");
  expect_code(SS_FETCHITEM(packed, layout, &three, string_type, fetched), SS_OK,
              "SS_FETCHITEM 3");
  expect_number(count_back, count, "count unpacked");
  expect_number(value_back, value, "value unpacked");
  expect_text(fetched, "kitchen", "string unpacked");
  /* A numeric item's type text must match its type character. */
  expect_code(
      SS_FETCHITEM(packed, layout, &one, integer_type, (uintptr_t)&count_back),
      SS_TYPE_MISMATCH, "SS_FETCHITEM with the wrong type");

  expect_number(SS_ITEMCOUNT(layout), 3, "SS_ITEMCOUNT");
  type_text = SS_ITEMTYPE(layout, &two);
  expect_text(type_text, "#", "SS_ITEMTYPE 2");
  printf("summary packed into %u bytes: %ld records, value %.2f, busiest ",
         (unsigned)HostStrLen(packed), (long)count_back, value_back);
  print_text(fetched);
  printf("\n");

  HostStrFree(type_text);
  HostStrFree(fetched);
  HostStrFree(integer_type);
  HostStrFree(string_type);
  HostStrFree(double_type);
  HostStrFree(long_type);
  HostStrFree(busiest);
  HostStrFree(packed);
  HostStrFree(layout);
}

/* The information record: counts, key length and the layout text, which
 * ODXINFO stores as a new string because the field holds 0. */
static void check_info(int16_t ds, int32_t records) {
  const uint16_t block = GlobalAlloc(GHND, ORD_INFO_SIZE);
  unsigned char* info = block == 0 ? NULL : (unsigned char*)GlobalLock(block);
  if (info == NULL) {
    fail("no memory block for the information record");
    if (block != 0) GlobalFree(block);
    return;
  }
  if (expect_code(ODXINFO(&ds, info), ORD_OK, "ODXINFO")) {
    const HSTR layout = load_u32(info + ORD_INFO_LAYOUT);
    expect_number((int32_t)load_u32(info + ORD_INFO_RECORDS), records,
                  "records stored");
    expect_number((int16_t)(info[ORD_INFO_KEY_LENGTH] |
                            info[ORD_INFO_KEY_LENGTH + 1] << 8),
                  KEY_LENGTH, "key length");
    expect_text(layout, LAYOUT, "layout");
    printf("information: %ld records, layout ",
           (long)(int32_t)load_u32(info + ORD_INFO_RECORDS));
    print_text(layout);
    printf("\n");
    HostStrFree(layout);
  }
  GlobalUnlock(block);
  GlobalFree(block);
}

/* ---- main -------------------------------------------------------------- */

int main(int argc, char** argv) {
  char made_dir[] = "/tmp/ordx-inventory-XXXXXX";
  const char* dir = argc > 1 ? argv[1] : NULL;
  char name[4096];
  HSTR path;
  HSTR layout;
  HSTR found;
  HSTR primary;
  uint16_t block;
  unsigned char* record;
  const int16_t key_length = KEY_LENGTH;
  int16_t ds = 0;
  int16_t rc;
  double value;

  if (ORDXMGR_VERSION() / 10000 != ORDX_VERSION_MAJOR ||
      LEXORN_VERSION() / 10000 != ORDX_VERSION_MAJOR ||
      OrdxHostVersion() / 10000 != ORDX_VERSION_MAJOR) {
    fprintf(stderr, "inventory: the libraries are not version %d\n",
            ORDX_VERSION_MAJOR);
    return 1;
  }
  if (dir == NULL) {
    dir = mkdtemp(made_dir);
    if (dir == NULL) {
      perror("inventory: mkdtemp");
      return 1;
    }
  }
  if ((size_t)snprintf(name, sizeof name, "%s/stock", dir) >= sizeof name) {
    fprintf(stderr, "inventory: directory name too long\n");
    return 1;
  }
  printf("dataset %s, layout %s\n", name, LAYOUT);

  path = text_new(name);
  layout = text_new(LAYOUT);
  rc = ODXCREATE(path, &key_length, layout);
  HostStrFree(layout);
  if (!expect_code(rc, ORD_OK, "ODXCREATE")) {
    print_open_diagnostic();
    HostStrFree(path);
    if (dir == made_dir) rmdir(made_dir);
    return 1;
  }
  rc = ODXOPEN(path, &ds);
  if (!expect_code(rc, ORD_OK, "ODXOPEN")) {
    print_open_diagnostic();
    expect_code(ODXKILL(path), ORD_OK, "ODXKILL");
    HostStrFree(path);
    if (dir == made_dir) rmdir(made_dir);
    return 1;
  }

  /* The record variable lives in a global memory block. Its `$` fields
   * always hold 0 or a string the program owns. */
  block = GlobalAlloc(GHND, RECORD_SIZE);
  record = block == 0 ? NULL : (unsigned char*)GlobalLock(block);
  found = text_new(""); /* output variables of ODXGET */
  primary = text_new("");
  if (record == NULL) {
    fail("no memory block for the record variable");
  } else {
    store_items(ds, record);
    read_by_key(ds, record, found, primary);
    read_by_category(ds, record, found, primary);
    value = walk_forwards(ds, record, found, primary);
    walk_categories(ds, found, primary);
    keep_note(ds, value);
    pack_summary(ITEM_COUNT, value);
    change_items(ds, record, found, primary);
    check_info(ds, ITEM_COUNT - 1);
    set_string_field(record, CATEGORY_AT, 0);
    set_string_field(record, DESCRIPTION_AT, 0);
    GlobalUnlock(block);
  }
  if (block != 0) GlobalFree(block);
  HostStrFree(primary);
  HostStrFree(found);

  expect_code(ODXCLOSE(&ds), ORD_OK, "ODXCLOSE");
  expect_code(ODXKILL(path), ORD_OK, "ODXKILL");
  HostStrFree(path);
  snprintf(name, sizeof name, "%s/stock.OXD", dir);
  if (access(name, F_OK) == 0) fail("the data file is still there");
  if (dir == made_dir && rmdir(made_dir) != 0) fail("the directory stays");

  if (failures != 0) {
    fprintf(stderr, "inventory: %d check(s) failed\n", failures);
    return 1;
  }
  printf("all checks passed\n");
  return 0;
}
