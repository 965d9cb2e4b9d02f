#!/usr/bin/env python3
"""Finishes the C++ sources that the ANTLR tool generates for TLexer2/TParser2.

1. Static data per recognizer: the tool gives every generated class static
   tables, a static ATN, static DFAs and a static prediction-context cache,
   shared by all instances. Here they become the members of a
   <Name>StaticData record that each recognizer holds by shared pointer for
   its lifetime and that no other live recognizer touches, so recognizers on
   different threads share nothing. A released record goes back to a small
   free list and the next recognizer takes it with its DFA cache warm: a
   cold cache makes every prediction a full ATN simulation (about 20 ms for
   a one-line constraint), a warm one a table walk. A record whose DFAs have
   grown past a state limit is dropped instead, which bounds the memory.
2. Error policy of the parser: where a rule function would throw
   NoViableAltException or FailedPredicateException itself, it logs the
   exception's message (PythonParserBase::LogNoViableAlt / LogFailedPredicate)
   and returns null instead.

usage: finish_generated.py <generated-dir> <Name> [<Name> ...]
Exits 1 when an expected pattern is missing (a tool version with another
code layout), so the build fails instead of producing shared state.
"""
import re
import sys

STATIC_NAMES = ["_decisionToDFA", "_sharedContextCache", "_ruleNames", "_tokenNames", "_channelNames",
                "_modeNames", "_literalNames", "_symbolicNames", "_vocabulary", "_atn", "_serializedATN"]


# The free list of released records. Its mutex is taken once when a
# recognizer is made and once when it is destroyed, never during a parse.
# The list is never destroyed, so recognizers released during exit are safe.
FREE_LIST = r"""

#include <mutex>
#include <vector>

namespace {

struct @N@FreeList {
  std::mutex mutex;
  std::vector<@N@StaticData*> records;
};

@N@FreeList& @N@_free_list() {
  static @N@FreeList* list = new @N@FreeList();
  return *list;
}

// DFA states a released record may hold and still be kept.
constexpr std::size_t @N@_kept_dfa_states = 20000;

void @N@_release(@N@StaticData* record) {
  std::size_t states = 0;
  for (const auto& dfa : record->_decisionToDFA) states += dfa.states.size();
  if (states <= @N@_kept_dfa_states) {
    @N@FreeList& list = @N@_free_list();
    std::lock_guard<std::mutex> lock(list.mutex);
    if (list.records.size() < 128) {
      list.records.push_back(record);
      return;
    }
  }
  delete record;
}

}  // namespace

std::shared_ptr<@N@StaticData> @N@StaticData::acquire() {
  @N@StaticData* record = nullptr;
  {
    @N@FreeList& list = @N@_free_list();
    std::lock_guard<std::mutex> lock(list.mutex);
    if (!list.records.empty()) {
      record = list.records.back();
      list.records.pop_back();
    }
  }
  if (record == nullptr) record = new @N@StaticData();
  return std::shared_ptr<@N@StaticData>(record, &@N@_release);
}
"""


def fail(msg):
    sys.stderr.write("finish_generated.py: " + msg + "\n")
    sys.exit(1)


def sub_once(pattern, repl, text, what, flags=0):
    new, n = re.subn(pattern, repl, text, count=1, flags=flags)
    if n != 1:
        fail("pattern not found: " + what)
    return new


def finish_header(name, text):
    # Static member block -> one shared pointer to the per-instance record.
    decl = re.compile(r"^\s*static\s+(.+?)\s+(_\w+);\s*$", re.M)
    members = []
    for m in decl.finditer(text):
        if m.group(2) in STATIC_NAMES:
            members.append((m.group(1), m.group(2)))
    if not any(n == "_atn" for _, n in members) or not any(n == "_decisionToDFA" for _, n in members):
        fail(name + ".h: static ATN members not found")
    text = decl.sub(lambda m: "" if m.group(2) in STATIC_NAMES else m.group(0), text)
    text = sub_once(r"\n\s*struct Initializer \{\s*Initializer\(\);\s*\};\s*static Initializer _init;",
                    "\n  std::shared_ptr<" + name + "StaticData> _staticData;  // this recognizer's own tables, ATN and caches",
                    text, name + ".h Initializer")
    # The record, declared before the class. Members keep the tool's names so
    # the generated initialisation code compiles unchanged inside it.
    order = {n: i for i, n in enumerate(STATIC_NAMES)}
    members.sort(key=lambda m: order[m[1]])
    # The vocabulary is built from the name tables, so it follows them.
    members = [m for m in members if m[1] != "_vocabulary"] + [m for m in members if m[1] == "_vocabulary"]
    body = "".join("  " + t.replace("antlr4::", "antlr4::") + " " + n + ";\n" for t, n in members)
    record = ("// Tables, ATN, DFA list and prediction-context cache of one " + name + ".\n"
              "struct " + name + "StaticData {\n  " + name + "StaticData();\n"
              "  // A record for one recognizer: a released one when there is any, else a new one.\n"
              "  static std::shared_ptr<" + name + "StaticData> acquire();\n" + body + "};\n\n")
    text = sub_once(r"\nclass\s+" + name + r"\s*:", "\n" + record + "class " + name + " :", text, name + ".h class")
    return route_accessors(text)


def route_accessors(text):
    # Accessors answer from the record.
    for n in ("_ruleNames", "_channelNames", "_modeNames", "_tokenNames", "_vocabulary", "_serializedATN", "_atn"):
        text = re.sub(r"return " + n + ";", "return _staticData->" + n + ";", text)
    return text


def plain_literals(text):
    # u8"..." is char8_t in C++20; the tables hold ASCII only.
    return re.sub(r'\bu8"', '"', text)


def finish_source(name, text, is_parser):
    # Definitions of the static members.
    for n in ("_decisionToDFA", "_sharedContextCache", "_atn", "_serializedATN", "_tokenNames"):
        text = sub_once(r"^[\w:<>]+(?:<[\w:]+>)?\s+" + name + "::" + n + r";\s*$\n", "", text,
                        name + ".cpp definition " + n, re.M)
    text = sub_once(r"^dfa::Vocabulary " + name + r"::_vocabulary\(_literalNames, _symbolicNames\);\s*$\n", "",
                    text, name + ".cpp vocabulary", re.M)
    text = sub_once(r"^" + name + r"::Initializer " + name + r"::_init;\s*$\n", "", text, name + ".cpp _init", re.M)
    tables = []
    for m in re.finditer(r"^std::vector<std::string> " + name + r"::(_\w+) = \{", text, re.M):
        tables.append(m.group(1))
    text = re.sub(r"^std::vector<std::string> " + name + r"::(_\w+) = \{",
                  lambda m: "static const std::vector<std::string> " + name + m.group(1) + "_table = {", text,
                  flags=re.M)
    inits = ", ".join(t + "(" + name + t + "_table)" for t in tables)
    text = sub_once(r"^" + name + r"::Initializer::Initializer\(\) \{",
                    name + "StaticData::" + name + "StaticData()\n    : " + inits +
                    ", _vocabulary(_literalNames, _symbolicNames) {", text, name + ".cpp Initializer", re.M)
    # Constructor: build the record, then the simulator over it.
    sim = "ParserATNSimulator" if is_parser else "LexerATNSimulator"
    text = sub_once(r"_interpreter = new atn::" + sim + r"\(this, _atn, _decisionToDFA, _sharedContextCache\);",
                    "_staticData = " + name + "StaticData::acquire();\n  _interpreter = new atn::" + sim +
                    "(this, _staticData->_atn, _staticData->_decisionToDFA, _staticData->_sharedContextCache);",
                    text, name + ".cpp constructor")
    text += FREE_LIST.replace("@N@", name)
    text = plain_literals(route_accessors(text))
    if is_parser:
        text = apply_error_policy(name, text)
    return text


def apply_error_policy(name, text):
    out = []
    current = None
    head = re.compile(r"^" + name + r"::\w+Context\s*\*\s*" + name + r"::(\w+)\((?:int precedence)?\)\s*\{")
    nva = 0
    fpe = 0
    for line in text.split("\n"):
        m = head.match(line)
        if m:
            current = m.group(1)
        elif re.match(r"^\S", line) and not line.startswith("}"):
            # Any other top-level definition ends the rule function.
            if not line.startswith("#"):
                current = None
        if "throw NoViableAltException(this);" in line:
            if current is None:
                fail("NoViableAltException outside a rule function")
            line = line.replace("throw NoViableAltException(this);",
                                '{ LogNoViableAlt("antlr_pp::' + name + "::" + current + '", __LINE__); return nullptr; }')
            nva += 1
        if "throw FailedPredicateException(this, " in line:
            if current is None:
                fail("FailedPredicateException outside a rule function")
            line, k = re.subn(r"throw FailedPredicateException\(this, (\"[^\"]*\")\);",
                              '{ LogFailedPredicate("antlr_pp::' + name + "::" + current + r'", __LINE__, \1); return nullptr; }',
                              line)
            if k != 1:
                fail("unexpected FailedPredicateException form: " + line.strip())
            fpe += 1
        out.append(line)
    if nva == 0 or fpe == 0:
        fail("no exception sites found in " + name)
    text = "\n".join(out)
    if "throw " in re.sub(r"//.*", "", text):
        fail("a throw remains in " + name + ".cpp")
    return text


def main(argv):
    if len(argv) < 3:
        fail(__doc__)
    folder = argv[1]
    for name in argv[2:]:
        is_parser = name.endswith("Parser2") or "Parser" in name
        for ext, fn in ((".h", lambda t: finish_header(name, t)), (".cpp", lambda t: finish_source(name, t, is_parser))):
            path = folder + "/" + name + ext
            text = open(path, encoding="utf-8").read()
            if "StaticData" in text:
                continue  # already finished
            open(path, "w", encoding="utf-8").write(fn(text))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
