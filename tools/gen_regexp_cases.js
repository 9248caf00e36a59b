#!/usr/bin/env node
// Writes URL pattern cases (urlpatterntestdata format) for regexp groups, with
// the script engine that runs this file as the oracle: random unicode-sets
// classes (nested, subtraction, intersection, strings), quantifiers,
// lookarounds, named groups and backreferences, matched with and without
// ignoreCase against short ASCII pathnames.
//
// Usage: node tools/gen_regexp_cases.js [COUNT] > tests/conformance/data/urlpattern-regexp.json
// The seed is fixed, so the output depends only on COUNT and the engine.
// Left out: the empty negated class "[^]", which some engines mis-handle
// under a quantifier in unicode-sets mode, and "." in pathnames (a dot
// segment, which the pathname canonicalises away).
"use strict";

let seed = 20261222;
function rnd(n) {
  seed = (seed * 1103515245 + 12345) & 0x7fffffff;
  return seed % n;
}
const pick = (list) => list[rnd(list.length)];

const classChars = ["a", "b", "c", "x", "A", "B", "0", "_", "\\-", "\\.", "\\u017F", "\\u212A", "\\u00e9", "S", "k"];
function classOperand(depth) {
  const r = rnd(depth > 1 ? 3 : 6);
  if (r === 0) return pick(classChars);
  if (r === 1) return pick(["\\d", "\\D", "\\w", "\\W", "\\s"]);
  if (r === 2) {
    const strings = [];
    for (let i = 0, n = 1 + rnd(3); i < n; i++) {
      let s = "";
      for (let j = 0, l = rnd(4); j < l; j++) s += pick(classChars);
      strings.push(s);
    }
    return "\\q{" + strings.join("|") + "}";
  }
  return characterClass(depth + 1);
}
function characterClass(depth) {
  const negated = rnd(4) === 0 ? "^" : "";
  const kind = rnd(4);
  let body = "";
  if (kind === 0) {
    for (let i = 0, n = rnd(4); i < n; i++) body += rnd(3) === 0 ? pick(classChars) + "-" + pick(classChars) : classOperand(depth);
  } else {
    const operands = [];
    for (let i = 0, n = 2 + rnd(2); i < n; i++) operands.push(classOperand(depth));
    body = operands.join(kind === 1 ? "--" : "&&");
  }
  if (negated && body === "") body = pick(classChars);
  return "[" + negated + body + "]";
}

const literals = ["a", "b", "A", "x", "\\-", "0", "_"];
let names = [];
function atom(depth) {
  const r = rnd(depth > 2 ? 4 : 13);
  if (r <= 1) return pick(literals);
  if (r === 2) return pick(["[ab]", "[^a]", "\\w", "\\d", "."]);
  if (r === 3) return characterClass(0);
  if (r === 4 || r === 5) return "(?:" + alternation(depth + 1) + ")";
  if (r === 6) return "(?=" + alternation(depth + 1) + ")";
  if (r === 7) return "(?!" + alternation(depth + 1) + ")";
  if (r === 8) return "(?<=" + alternation(depth + 1) + ")";
  if (r === 9) return "(?<!" + alternation(depth + 1) + ")";
  if (r === 10) {
    const name = "n" + names.length;
    names.push(name);
    return "(?<" + name + ">" + alternation(depth + 1) + ")";
  }
  if (r === 11) return names.length ? "\\k<" + pick(names) + ">" : "b";
  return names.length ? "\\" + (2 + rnd(names.length)) : "a";
}
function term(depth) {
  let a = atom(depth);
  if (/^\(\?(<=|<!|=|!)/.test(a)) return a;
  const q = rnd(7);
  if (q === 0) a += "*";
  else if (q === 1) a += "+";
  else if (q === 2) a += "?";
  else if (q === 3) a += "{" + rnd(3) + "," + (1 + rnd(3)) + "}";
  if (q < 4 && rnd(3) === 0) a += "?";
  return a;
}
function sequence(depth) {
  let s = "";
  for (let i = 0, n = rnd(4); i < n; i++) s += term(depth);
  return s;
}
function alternation(depth) {
  let s = sequence(depth);
  if (rnd(3) === 0) s += "|" + sequence(depth);
  return s;
}

const count = Number(process.argv[2] || 600);
const alphabet = ["a", "b", "c", "A", "B", "x", "k", "S", "-", "0", "_"];
const cases = [];
while (cases.length < count) {
  names = [];
  const source = alternation(0);
  if (source === "" || source.includes("[^]")) continue;
  const ignoreCase = rnd(2) === 1;
  const pattern = [{ pathname: "/(" + source + ")" }];
  if (ignoreCase) pattern.push({ ignoreCase: true });
  let expression;
  try {
    expression = new RegExp("^\\/(" + source + ")$", ignoreCase ? "vi" : "v");
  } catch (e) {
    cases.push({ pattern, expected_obj: "error" });
    continue;
  }
  let input = "";
  for (let j = 0, l = rnd(6); j < l; j++) input += pick(alphabet);
  const match = expression.exec("/" + input);
  cases.push({
    pattern,
    inputs: [{ pathname: "/" + input }],
    expected_match: match ? { pathname: { input: "/" + input, groups: { 0: match[1] } } } : null,
  });
}
process.stdout.write(JSON.stringify(cases, null, 1) + "\n");
