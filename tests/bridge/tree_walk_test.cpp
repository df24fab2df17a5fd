// The tree walk: a page script (scripts/TreeWalk.java) run by kwm-render on
// the showcase reads everything its getters reach, and each value must be the
// one kwm-pack --dump lists for the same world. Which dump key a getter reads
// and how the two compare is the table tree_walk_fields.txt; this file only
// reads the texts and applies the table. What a clipart loads is compared
// with the dump of the clipart's own file.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "render_test_util.h"

using namespace kwm::render_test;

namespace {

const std::string kRender =
    std::string(KWM_SANITIZE) == "address"
        ? std::string("ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1 ") +
              KWM_RENDER_PATH
        : std::string(KWM_RENDER_PATH);

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// --- kwm-pack --dump, as records of flattened keys ---

struct Record {
  int index = 0;  // 0: the end record, the world's
  std::string cls;
  std::string name;  // as the dump quotes it
  std::map<std::string, std::string> fields;
};

// A list value shown on one line ("841 [[a, b], [c, d], ...]", "[#1, #2]",
// "[]") split into its entries; a shortened list ends before its "...".
std::vector<std::string> entriesOf(const std::string& value) {
  std::vector<std::string> out;
  const size_t open = value.find('[');
  if (open == std::string::npos) return out;
  int depth = 0;
  bool quoted = false;
  std::string cur;
  for (size_t i = open + 1; i < value.size(); ++i) {
    const char c = value[i];
    if (quoted) {
      cur += c;
      if (c == '\\' && i + 1 < value.size())
        cur += value[++i];
      else if (c == '"')
        quoted = false;
      continue;
    }
    if (c == '"') quoted = true;
    if (c == '[') ++depth;
    if (c == ']' && depth-- == 0) break;
    if (c == ',' && depth == 0) {
      out.push_back(trim(cur));
      cur.clear();
      continue;
    }
    cur += c;
  }
  if (!trim(cur).empty()) out.push_back(trim(cur));
  if (!out.empty() && out.back() == "...") out.pop_back();
  return out;
}

// The number of entries of a list value: its leading count ("841 [...]",
// "3 entries", "12 faces ..."), else the entries shown ("[#18]").
std::optional<long> countOf(const std::string& value) {
  char* end = nullptr;
  const long n = std::strtol(value.c_str(), &end, 10);
  if (end != value.c_str() && *end == ' ') return n;
  if (startsWith(value, "[")) return static_cast<long>(entriesOf(value).size());
  return std::nullopt;
}

std::map<int, Record> parseDump(const std::string& text) {
  std::map<int, Record> records;
  std::istringstream in(text);
  std::string line;
  Record* current = nullptr;
  struct Frame {
    size_t indent;
    std::string prefix;
    std::string lastKey;
  };
  std::vector<Frame> frames;
  while (std::getline(in, line)) {
    if (startsWith(line, "#")) {
      // #12 @763 tag 6 material "WoodMaterial", 98 bytes
      Record r;
      r.index = std::atoi(line.c_str() + 1);
      std::istringstream head(line);
      std::string skip;
      head >> skip >> skip >> skip >> skip >> r.cls;
      const size_t q = line.find('"');
      r.name = line.substr(q, line.rfind('"') - q + 1);
      current = &(records[r.index] = r);
      frames = {{2, "", ""}};
      continue;
    }
    if (line.find(" end record") != std::string::npos && startsWith(line, "@")) {
      current = &(records[0] = Record{0, "world", "\"\"", {}});
      frames = {{2, "", ""}};
      continue;
    }
    if (!current) continue;
    const size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos || indent == 0 || line[indent] == '(') continue;
    while (frames.size() > 1 && indent < frames.back().indent) frames.pop_back();
    const std::string content = line.substr(indent);
    if (content.front() == '[') {
      const std::string entry = frames.back().prefix + frames.back().lastKey + content + ".";
      frames.push_back({indent + 2, entry, ""});
      continue;
    }
    const size_t colon = content.find(": ");
    if (colon == std::string::npos) continue;
    frames.back().lastKey = content.substr(0, colon);
    current->fields[frames.back().prefix + frames.back().lastKey] = content.substr(colon + 2);
  }
  return records;
}

// The value of a key in a record: a field, (name), or entry n of a list
// field for "key[n]". Nothing when the record has no such key or the dump
// did not show that entry.
std::optional<std::string> lookUp(const Record& r, const std::string& key) {
  if (key == "(name)") return r.name;
  if (auto it = r.fields.find(key); it != r.fields.end()) return it->second;
  if (key.empty() || key.back() != ']') return std::nullopt;
  const size_t open = key.rfind('[');
  auto it = r.fields.find(key.substr(0, open));
  if (it == r.fields.end()) return std::nullopt;
  const size_t n = std::strtoul(key.c_str() + open + 1, nullptr, 10);
  const std::vector<std::string> entries = entriesOf(it->second);
  if (n >= entries.size()) return std::nullopt;
  return entries[n];
}

// A colour as the dump writes it, "#RRGGBB" or "#AARRGGBB", at value[p]:
// exactly 6 or 8 hex digits after the '#'. A reference's index has fewer
// digits in any world these tests walk (a clipart's records start at 1000).
bool colourAt(const std::string& value, size_t p) {
  size_t digits = 0;
  while (p + 1 + digits < value.size() && std::isxdigit(static_cast<unsigned char>(value[p + 1 + digits])))
    ++digits;
  const size_t end = p + 1 + digits;
  const bool alone = end >= value.size() || !std::isalnum(static_cast<unsigned char>(value[end]));
  return alone && (digits == 6 || digits == 8);
}

// A value with each reference "#N" moved by `offset` (strings and colours
// left alone).
std::string moved(const std::string& value, int offset) {
  if (!value.empty() && value[0] == '"') return value;
  std::string out;
  for (size_t p = 0; p < value.size(); ++p) {
    out += value[p];
    if (value[p] != '#' || p + 1 >= value.size() || !std::isdigit(static_cast<unsigned char>(value[p + 1])) ||
        colourAt(value, p))
      continue;
    char* end = nullptr;
    const long n = std::strtol(value.c_str() + p + 1, &end, 10);
    out += std::to_string(n + offset);
    p = static_cast<size_t>(end - value.c_str()) - 1;
  }
  return out;
}

// A clipart's content comes from its own world file: that file's records
// join the map (from 1000 x n on, their references moved with them), and
// the clipart's record gets the children a load gives it, the children of
// the file's top-level general transforms, the root's last child first.
bool addClipartContent(std::map<int, Record>& records, const std::string& dir, std::string& error) {
  int n = 0;
  std::vector<int> cliparts;
  for (const auto& [index, r] : records)
    if (r.cls == "clipart" && r.fields.count("url")) cliparts.push_back(index);
  for (const int index : cliparts) {
    const std::string url = records[index].fields["url"];
    const Outcome dump =
        capture(std::string(KWM_PACK_PATH) + " --dump '" + dir + "/" + url.substr(1, url.size() - 2) + "'");
    if (dump.code != 0) {
      error += "cannot dump " + url + ": " + dump.err;
      return false;
    }
    const int offset = 1000 * ++n;
    const std::map<int, Record> content = parseDump(dump.out);
    for (const auto& [i, r] : content) {
      if (i == 0) continue;
      Record copy = r;
      copy.index = i + offset;
      for (auto& [key, value] : copy.fields) value = moved(value, offset);
      records[copy.index] = copy;
    }
    std::string children;
    const auto root = content.count(0) ? lookUp(content.at(0), "scene") : std::nullopt;
    if (root && root->size() > 1 && content.count(std::atoi(root->c_str() + 1))) {
      const std::vector<std::string> top =
          entriesOf(content.at(std::atoi(root->c_str() + 1)).fields.count("children")
                        ? content.at(std::atoi(root->c_str() + 1)).fields.at("children")
                        : "[]");
      for (auto t = top.rbegin(); t != top.rend(); ++t) {
        const Record& transform = records[std::atoi(t->c_str() + 1) + offset];
        if (transform.cls != "transform" || !transform.fields.count("children")) continue;
        for (const std::string& child : entriesOf(transform.fields.at("children")))
          children += (children.empty() ? "" : ", ") + child;
      }
    }
    records[index].fields["children"] = "[" + children + "]";
  }
  return true;
}

// The records something moves from the first frame on, whose animated fields
// are the animation's and no longer the file's: the targets of every channel
// (references in the world, names in a streamed animation's own file, which
// kwm-pack --dump lists as `targets "A", "B"`) and every billboard, which
// turns towards its target or camera.
std::set<int> drivenRecords(const std::map<int, Record>& records, const std::string& dir,
                            std::string& error) {
  std::set<int> driven;
  std::set<std::string> names;
  for (const auto& [index, r] : records) {
    if (r.cls == "billboardTransform") driven.insert(index);
    if (auto targets = r.fields.find("targets"); targets != r.fields.end())
      for (const std::string& t : entriesOf(targets->second))
        if (startsWith(t, "#")) driven.insert(std::atoi(t.c_str() + 1));
    if (r.cls != "animationUrl" || !r.fields.count("url")) continue;
    const std::string url = r.fields.at("url");
    const Outcome dump =
        capture(std::string(KWM_PACK_PATH) + " --dump '" + dir + "/" + url.substr(1, url.size() - 2) + "'");
    if (dump.code != 0) {
      error += "cannot dump " + url + ": " + dump.err;
      continue;
    }
    std::istringstream in(dump.out);
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find(", targets ");
      if (at == std::string::npos) continue;
      for (size_t q = line.find('"', at); q != std::string::npos;
           q = line.find('"', line.find('"', q + 1) + 1))
        names.insert(line.substr(q, line.find('"', q + 1) - q + 1));
    }
  }
  // A streamed channel names its targets: nodes, or materials.
  for (const auto& [index, r] : records)
    if (names.count(r.name) && (r.fields.count("visibility") || r.cls == "material")) driven.insert(index);
  return driven;
}

// --- The walk's output ---

struct Reading {
  std::string cls;     // the declaring class
  std::string getter;  // without the index
  int index = -1;
  std::string value;
};
struct Walked {
  int number = 0;
  std::string cls;
  std::string at;
  std::vector<Reading> readings;
};

std::map<int, Walked> parseWalk(const std::string& text) {
  std::map<int, Walked> objects;
  std::istringstream in(text);
  std::string line;
  Walked* current = nullptr;
  while (std::getline(in, line)) {
    if (startsWith(line, "object ")) {
      Walked w;
      std::istringstream head(line);
      std::string skip;
      head >> skip >> w.number >> w.cls >> skip >> w.at;
      current = &(objects[w.number] = w);
      continue;
    }
    if (!current || !startsWith(line, "  ")) continue;
    const size_t eq = line.find(" = ");
    const size_t dot = line.find('.');
    if (eq == std::string::npos || dot == std::string::npos || dot > eq) continue;
    Reading r;
    r.cls = line.substr(2, dot - 2);
    r.getter = line.substr(dot + 1, eq - dot - 1);
    if (const size_t open = r.getter.find('['); open != std::string::npos) {
      if (r.getter.find('(') != std::string::npos) continue;  // a lookup by name, not a getter
      r.index = std::atoi(r.getter.c_str() + open + 1);
      r.getter.resize(open);
    }
    if (r.getter.find('(') != std::string::npos) continue;
    r.value = line.substr(eq + 3);
    current->readings.push_back(r);
  }
  return objects;
}

// --- The table ---

struct Row {
  std::string cls;
  std::string getter;  // without the index
  int index = -1;      // -1: not indexed; -2: every index ([i]); else that one
  std::string key;     // "-" when the dump has none
  std::string conversion;
  bool animatable = false;  // "~": not compared on a record something animates
};

std::vector<Row> readTable(const std::string& path, std::string& error) {
  std::vector<Row> rows;
  std::istringstream in(readFile(path));
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (trim(line).empty() || trim(line)[0] == '#') continue;
    std::istringstream fields(line);
    Row row;
    std::string getter;
    fields >> row.cls >> getter >> row.key >> row.conversion;
    if (row.key != "-" && startsWith(row.conversion, "~")) {
      row.animatable = true;
      row.conversion.erase(0, 1);
    }
    if (row.conversion.empty()) {
      error += "line " + std::to_string(number) + " has no conversion or reason\n";
      continue;
    }
    static const std::set<std::string> kConversions = {"num",   "int",     "bool", "str",     "rgb",
                                                       "argb",  "vec",     "xy",   "radians", "count",
                                                       "empty", "visible", "ref"};
    if (row.key != "-" && !kConversions.count(row.conversion) && !startsWith(row.conversion, "bit:")) {
      error += "line " + std::to_string(number) + ": no conversion " + row.conversion + "\n";
      continue;
    }
    if (const size_t open = getter.find('['); open != std::string::npos) {
      row.index = getter.substr(open) == "[i]" ? -2 : std::atoi(getter.c_str() + open + 1);
      getter.resize(open);
    }
    row.getter = getter;
    rows.push_back(row);
  }
  return rows;
}

// The key with each entry index written [i], as the table writes it.
std::string anyIndex(const std::string& key) {
  std::string out;
  for (size_t p = 0; p < key.size(); ++p) {
    if (key[p] == '[') {
      const size_t close = key.find(']', p);
      if (close != std::string::npos && key.find_first_not_of("0123456789", p + 1) == close &&
          close > p + 1) {
        out += "[i]";
        p = close;
        continue;
      }
    }
    out += key[p];
  }
  return out;
}

std::string withIndex(std::string key, int index) {
  for (size_t p; (p = key.find("[i]")) != std::string::npos;)
    key.replace(p, 3, "[" + std::to_string(index) + "]");
  return key;
}

bool rowFits(const Row& row, const Reading& r) {
  if (row.cls != r.cls || row.getter != r.getter) return false;
  if (r.index < 0) return row.index == -1;
  return row.index == -2 || row.index == r.index;
}

std::optional<double> number(const std::string& s) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || *end != '\0') return std::nullopt;
  return v;
}

// The dump prints floats with six significant digits.
bool near(double a, double b) {
  return std::fabs(a - b) <= 1e-5 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

bool nearList(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = number(a[i]), y = number(b[i]);
    if (!x || !y || !near(*x, *y)) return false;
  }
  return true;
}

std::string hex(const std::string& walked, int digits) {
  const auto v = number(walked);
  if (!v) return walked;
  char b[16];
  const auto word = static_cast<uint32_t>(static_cast<int64_t>(*v));
  std::snprintf(b, sizeof b, "#%0*X", digits, digits == 6 ? word & 0xFFFFFFu : word);
  return b;
}

// Whether a walked value equals the dump's under a conversion (every one but
// ref, which the identities take).
bool sameUnder(const std::string& conversion, const std::string& walked, const Record& record,
               const std::string& key, const std::string& dumped) {
  if (conversion == "num") {
    const auto a = number(walked), b = number(dumped);
    return a && b && near(*a, *b);
  }
  if (conversion == "radians") {
    const auto a = number(walked), b = number(dumped);
    return a && b && near(*a, *b * 57.29578);
  }
  if (conversion == "int" || conversion == "bool") return walked == dumped;
  if (conversion == "str") return walked == dumped || (walked == "null" && dumped == "\"\"");
  if (conversion == "rgb") return hex(walked, 6) == dumped;
  if (conversion == "argb") return hex(walked, 8) == dumped;
  if (conversion == "vec") return nearList(entriesOf(walked), entriesOf(dumped));
  if (conversion == "xy") {
    const size_t comma = key.find(',');
    const auto y = lookUp(record, key.substr(comma + 1));
    return y && nearList(entriesOf(walked), {dumped, *y, "0"});
  }
  if (conversion == "count") {
    const auto n = countOf(dumped);
    return n && walked == std::to_string(*n);
  }
  if (conversion == "empty") {
    const auto n = countOf(dumped);
    return n && walked == (*n == 0 ? "true" : "false");
  }
  if (conversion == "visible") {
    const auto v = number(dumped);
    return v && walked == (*v >= 1.0 / 256 ? "true" : "false");
  }
  if (startsWith(conversion, "bit:")) {
    const long bit = std::atol(conversion.c_str() + 4);
    const auto v = number(dumped);
    return v && walked == ((static_cast<long>(*v) & bit) ? "true" : "false");
  }
  return false;
}

struct Comparison {
  std::vector<std::string> failures;
  int compared = 0;
  int unbuilt = 0;
  std::set<int> matched;             // walked objects with a record
  std::map<std::string, int> noKey;  // getters the table says the dump lacks
  std::set<std::string> unusedKeys;  // "class key": dump keys no getter read
};

Comparison compare(const std::map<int, Record>& records, const std::map<int, Walked>& walked,
                   const std::vector<Row>& rows, const std::set<int>& driven) {
  Comparison c;
  std::map<int, int> recordOf = {{0, 0}};  // walked object -> record index
  auto describe = [&](int object) {
    const Walked& w = walked.at(object);
    std::string s = "object " + std::to_string(object) + " " + w.cls + " at " + w.at;
    if (auto it = recordOf.find(object); it != recordOf.end())
      s += " (record #" + std::to_string(it->second) + " " + records.at(it->second).name + ")";
    return s;
  };
  // The identities: each ref row that a matched object's record has names the
  // record of the object the getter gave. Repeated until nothing new is found.
  std::set<std::string> reported;
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [n, w] : walked) {
      auto rec = recordOf.find(n);
      if (rec == recordOf.end()) continue;
      const Record& record = records.at(rec->second);
      for (const Reading& r : w.readings) {
        for (const Row& row : rows) {
          if (row.conversion != "ref" || !rowFits(row, r)) continue;
          const auto dumped = lookUp(record, withIndex(row.key, r.index));
          if (!dumped || r.value == "unbuilt") continue;
          std::string problem;
          if (*dumped == "none" || r.value == "null") {
            if (*dumped != "none" || r.value != "null")
              problem = "the walk gives " + r.value + ", the dump " + *dumped;
          } else if (!startsWith(r.value, "object ") || (*dumped)[0] != '#') {
            problem = "the walk gives " + r.value + ", the dump " + *dumped;
          } else {
            const int object = std::atoi(r.value.c_str() + 7);
            const int target = std::atoi(dumped->c_str() + 1);
            auto known = recordOf.find(object);
            if (known == recordOf.end()) {
              recordOf[object] = target;
              grew = true;
            } else if (known->second != target) {
              problem = r.value + " is record #" + std::to_string(known->second) + ", the dump names #" +
                        std::to_string(target);
            }
          }
          const std::string what = describe(n) + ": " + r.cls + "." + r.getter +
                                   (r.index >= 0 ? "[" + std::to_string(r.index) + "]" : "") + " (" +
                                   row.key + "): " + problem;
          if (!problem.empty() && reported.insert(what).second) c.failures.push_back(what);
        }
      }
    }
  }
  // The values.
  std::map<std::string, std::set<std::string>> keysRead;  // record class -> keys
  for (const auto& [n, w] : walked) {
    auto rec = recordOf.find(n);
    const Record* record = rec == recordOf.end() ? nullptr : &records.at(rec->second);
    if (record) c.matched.insert(n);
    for (const Reading& r : w.readings) {
      const std::string getter =
          r.cls + "." + r.getter + (r.index >= 0 ? "[" + std::to_string(r.index) + "]" : "");
      if (r.value == "unbuilt") {
        ++c.unbuilt;
        continue;
      }
      bool hasRow = false;
      for (const Row& row : rows) {
        if (!rowFits(row, r)) continue;
        hasRow = true;
        if (row.key == "-") {
          ++c.noKey[row.cls + "." + row.getter];
          continue;
        }
        if (!record || (row.animatable && driven.count(record->index))) continue;
        const std::string key = withIndex(row.key, r.index);
        const std::string first = key.substr(0, key.find(','));
        const auto dumped = lookUp(*record, first);
        if (!dumped) continue;
        for (size_t p = 0;;) {
          const size_t q = row.key.find(',', p);
          keysRead[record->cls].insert(row.key.substr(p, q == std::string::npos ? q : q - p));
          if (q == std::string::npos) break;
          p = q + 1;
        }
        if (row.conversion == "ref") {
          ++c.compared;
          continue;  // checked with the identities
        }
        ++c.compared;
        if (startsWith(r.value, "threw ") || !sameUnder(row.conversion, r.value, *record, key, *dumped))
          c.failures.push_back(describe(n) + ": " + getter + " = " + r.value + ", dump " + key + " = " +
                               *dumped + " (" + row.conversion + ")");
      }
      if (!hasRow)
        c.failures.push_back(getter +
                             " has no row in tree_walk_fields.txt: add one (a dump key, or - and why "
                             "the dump has none)");
    }
  }
  for (const int n : c.matched) {
    const Record& record = records.at(recordOf.at(n));
    const std::set<std::string>& read = keysRead[record.cls];
    for (const auto& [key, value] : record.fields) {
      const std::string field = anyIndex(key);
      bool wasRead = read.count(field) > 0;
      for (const std::string& k : read) wasRead = wasRead || startsWith(k, field + "[");
      if (!wasRead) c.unusedKeys.insert(record.cls + " " + field);
    }
  }
  return c;
}

// The worlds the examples build: the showcase (every node class), the
// imported model (mesh instances), the streamed animation's world.
class TreeWalk : public ::testing::TestWithParam<const char*> {};

TEST_P(TreeWalk, EveryValueTheScriptReadsIsTheOneTheWorldFileHolds) {
  const std::string world = std::string(KWM_EXAMPLES_DIR) + "/" + GetParam();
  std::string tableError;
  const std::vector<Row> rows = readTable(KWM_TREE_WALK_FIELDS, tableError);
  ASSERT_TRUE(tableError.empty()) << tableError;
  ASSERT_FALSE(rows.empty());

  const Outcome dump = capture(std::string(KWM_PACK_PATH) + " --dump " + world);
  ASSERT_EQ(dump.code, 0) << dump.err;
  std::map<int, Record> records = parseDump(dump.out);
  std::string contentError;
  ASSERT_TRUE(addClipartContent(records, world.substr(0, world.rfind('/')), contentError)) << contentError;
  ASSERT_TRUE(records.count(0)) << "no end record in the dump";
  std::string drivenError;
  const std::set<int> driven = drivenRecords(records, world.substr(0, world.rfind('/')), drivenError);
  ASSERT_TRUE(drivenError.empty()) << drivenError;

  const Outcome walk = capture(kRender + " --size 160x120 --time 0 --script " + KWM_BRIDGE_SCRIPTS +
                               "/TreeWalk.java -o - " + world + " >/dev/null");
  ASSERT_EQ(walk.code, 0) << walk.err;
  const std::map<int, Walked> walked = parseWalk(walk.err);
  ASSERT_TRUE(walked.count(0)) << walk.err;

  const Comparison c = compare(records, walked, rows, driven);
  for (const std::string& f : c.failures) ADD_FAILURE() << f;
  // What was compared, and what the dump holds that no getter reads, for the
  // reader of the log.
  std::string unused;
  for (const std::string& k : c.unusedKeys) unused += "\n  " + k;
  std::printf(
      "tree walk: %zu objects, %zu with a record, %d values compared, %d getters not built yet\n"
      "dump keys no getter read:%s\n",
      walked.size(), c.matched.size(), c.compared, c.unbuilt, unused.c_str());
  EXPECT_GT(c.compared, 0);
}

INSTANTIATE_TEST_SUITE_P(Examples, TreeWalk,
                         ::testing::Values("showcase.kwm", "model/engine.kwm", "stream/stream.kwm"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           name = name.substr(name.rfind('/') + 1);
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
