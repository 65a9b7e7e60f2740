#!/usr/bin/env python3
"""Writes a seeded, realistic-looking C source file for the highlighting benchmark.

Usage: gen_c.py LINES OUT

The text does not have to compile; it mixes the constructs a C highlighter has
to colour (comments of both kinds, strings with escapes, character literals,
numbers in several bases and suffixes, preprocessor lines, keywords, types and
calls) in proportions close to ordinary library code.
"""
import random
import sys

WORDS = ["buffer", "count", "index", "node", "list", "size", "offset", "value",
         "state", "flags", "entry", "table", "cursor", "head", "tail", "limit",
         "result", "config", "parser", "token", "stream", "length", "depth", "key"]
TYPES = ["int", "unsigned int", "long", "size_t", "char *", "const char *", "double",
         "float", "uint32_t", "int64_t", "bool", "struct item *", "void *"]
CALLS = ["memcpy", "strlen", "malloc", "free", "fprintf", "snprintf", "strcmp",
         "qsort", "calloc", "memset"]


class Writer:
    def __init__(self, rng):
        self.rng = rng
        self.lines = []
        self.counter = 0

    def name(self):
        r = self.rng
        return r.choice(WORDS) + ("_" + r.choice(WORDS) if r.random() < 0.5 else "")

    def number(self):
        r = self.rng
        kind = r.randrange(6)
        if kind == 0:
            return str(r.randrange(100000))
        if kind == 1:
            return "0x%X" % r.randrange(1 << 24)
        if kind == 2:
            return "%.3ff" % (r.random() * 100)
        if kind == 3:
            return "%dUL" % r.randrange(1 << 20)
        if kind == 4:
            return "%.2e" % (r.random() * 1e6)
        return "0%o" % r.randrange(512)

    def operand(self, depth=0):
        r = self.rng
        roll = r.random()
        if depth < 2 and roll < 0.2:
            return "(%s %s %s)" % (self.operand(depth + 1), r.choice("+-*/&|^%"), self.operand(depth + 1))
        if roll < 0.45:
            return self.number()
        if roll < 0.6:
            return "%s[%s]" % (self.name(), self.operand(depth + 1))
        if roll < 0.7:
            return "%s->%s" % (self.name(), self.name())
        return self.name()

    def string(self):
        r = self.rng
        text = " ".join(r.choice(WORDS) for _ in range(r.randrange(1, 4)))
        fmt = r.choice(["%d", "%s", "%zu", "%08x", "%.2f"])
        tail = r.choice(["\\n", "\\t", "\\\"%s\\\"" % r.choice(WORDS), "", " // not a comment"])
        return '"%s %s%s"' % (text, fmt, tail)

    def statement(self, indent):
        r = self.rng
        pad = "    " * indent
        roll = r.random()
        if roll < 0.25:
            return [pad + "%s %s = %s;" % (r.choice(TYPES), self.name(), self.operand())]
        if roll < 0.4:
            return [pad + "%s = %s;" % (self.name(), self.operand())]
        if roll < 0.55:
            return [pad + 'fprintf(stderr, %s, %s);' % (self.string(), self.operand())]
        if roll < 0.65:
            return [pad + "%s(%s, %s, sizeof(%s));" % (r.choice(CALLS), self.name(), self.operand(), r.choice(TYPES))]
        if roll < 0.72:
            return [pad + "%s = '%s';" % (self.name(), r.choice(["a", "\\n", "\\0", "\\'", "x", "\\\\"]))]
        if roll < 0.8:
            return [pad + "// %s" % " ".join(r.choice(WORDS) for _ in range(r.randrange(2, 7)))]
        if roll < 0.85:
            return [pad + "return %s;" % self.operand()]
        return [pad + "%s += %s; /* %s */" % (self.name(), self.number(), r.choice(WORDS))]

    def block(self, indent, depth):
        r = self.rng
        pad = "    " * indent
        out = []
        for _ in range(r.randrange(2, 7)):
            roll = r.random()
            if depth < 3 and roll < 0.15:
                out.append(pad + "if (%s %s %s) {" % (self.name(), r.choice(["==", "!=", "<", ">=", "&&"]), self.operand()))
                out += self.block(indent + 1, depth + 1)
                if r.random() < 0.4:
                    out.append(pad + "} else {")
                    out += self.block(indent + 1, depth + 1)
                out.append(pad + "}")
            elif depth < 3 and roll < 0.22:
                out.append(pad + "for (size_t i = 0; i < %s; ++i) {" % self.name())
                out += self.block(indent + 1, depth + 1)
                out.append(pad + "}")
            elif depth < 3 and roll < 0.26:
                out.append(pad + "while (%s != NULL) {" % self.name())
                out += self.block(indent + 1, depth + 1)
                out.append(pad + "}")
            else:
                out += self.statement(indent)
        return out

    def function(self):
        r = self.rng
        self.counter += 1
        out = []
        if r.random() < 0.5:
            out += ["/**", " * %s %s." % (self.name(), self.name()),
                    " * @param %s the %s" % (self.name(), self.name()),
                    " * @return 0 on success, -1 on error", " */"]
        out.append("%s%s %s_%d(%s %s, %s %s)" % (r.choice(["", "static ", "static inline "]), r.choice(TYPES),
                                                 self.name(), self.counter, r.choice(TYPES), self.name(),
                                                 r.choice(TYPES), self.name()))
        out.append("{")
        out += self.block(1, 0)
        out.append("    return 0;")
        out.append("}")
        out.append("")
        return out

    def preprocessor(self):
        r = self.rng
        roll = r.random()
        if roll < 0.3:
            return ["#include <%s.h>" % r.choice(["stdio", "stdlib", "string", "stdint", "errno"])]
        if roll < 0.7:
            return ["#define %s_%s %s" % (self.name().upper(), r.choice(["MAX", "MIN", "SIZE"]), self.number())]
        return ["#ifdef HAVE_%s" % self.name().upper(), "#  define USE_%s 1" % self.name().upper(), "#endif", ""]

    def generate(self, count):
        self.lines += ["/*", " * Benchmark input written by gen_c.py.", " */", ""]
        while len(self.lines) < count:
            if self.rng.random() < 0.1:
                self.lines += self.preprocessor()
            else:
                self.lines += self.function()
        return self.lines[:count]


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: gen_c.py LINES OUT\n")
        return 2
    count = int(sys.argv[1])
    lines = Writer(random.Random(20261215)).generate(count)
    with open(sys.argv[2], "w", encoding="utf-8", newline="\n") as out:
        out.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
