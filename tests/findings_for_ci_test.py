#!/usr/bin/env python3
"""tunecheck's findings as CI reads them. The SARIF log of a run with errors, warnings, a note, a
name outside the base folder, bytes that are no UTF-8 and a finding of tunecheck's own is validated
against the SARIF 2.1.0 JSON schema, and held against the console findings of the same run; the
GitHub problem matcher's own regular expressions, read from its file, must find each console
finding once, with the file, line, column, severity and code that the log gives it, and nothing
in the other lines.

usage: findings_for_ci_test.py <tunecheck> <SARIF 2.1.0 schema> <problem matcher> <version>
Exits 77 (skipped) when the schema or Python's jsonschema is missing.
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import urllib.parse

SKIPPED = 77


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


tunecheck, schema_path, matcher_path, version = sys.argv[1:5]
try:
    import jsonschema
except ImportError:
    print("Python's jsonschema is not installed (Debian: python3-jsonschema): skipped")
    sys.exit(SKIPPED)
if not os.path.isfile(schema_path):
    print("no SARIF 2.1.0 schema at " + schema_path + " (tests/all.sh fetches it): skipped")
    sys.exit(SKIPPED)

work = tempfile.mkdtemp()
project = os.path.join(work, "project")
os.makedirs(os.path.join(project, "songs"))


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


write(os.path.join(project, "game.def"),
      b"#include songs/a.txt\r\n#include ../outside.txt\r\n#include songs/missing.txt\r\n")
write(os.path.join(project, "songs", "a.txt"),
      b"s001=title,1\r\ns002=title,2\r\ns003=b c,1\r\nS004=x,1\r\ns005=caf\x83\x5c,1\r\n")
write(os.path.join(work, "outside.txt"), b"s*100=se_a,2\r\ns000=se_a,2\r\n")


def run(*words):
    done = subprocess.run([tunecheck, *words], cwd=project, capture_output=True)
    return done.returncode, done.stderr.decode("utf-8", "surrogateescape")


# A dependency file in a folder that is not there: a finding of tunecheck's own, without a place.
common = ["--renumber", "--depfile", "no/such/folder/list.d", "--target", "list", "game.def"]
status, shown = run("--sarif", "out.sarif", "--max-findings=1", *common)
full_status, full = run("--max-findings=0", *common)
if status != 1 or full_status != 1:
    fail(f"exit status {status} and {full_status}, expected 1:\n{full}")
if "more findings not shown (--max-findings=0 shows them all)" not in shown:
    fail("the limit line is missing:\n" + shown)

with open(os.path.join(project, "out.sarif"), "rb") as f:
    raw = f.read()
try:
    log = json.loads(raw.decode("utf-8"))
except (UnicodeDecodeError, ValueError) as e:
    fail(f"the log is no UTF-8 JSON: {e}")
with open(schema_path, encoding="utf-8") as f:
    schema = json.load(f)
validator_class = jsonschema.validators.validator_for(schema)
validator_class.check_schema(schema)
validator = validator_class(schema)
problems = [f"{list(e.path)}: {e.message}" for e in validator.iter_errors(log)]
if problems:
    fail("the log breaks the SARIF 2.1.0 schema:\n" + "\n".join(problems[:10]))
broken = json.loads(json.dumps(log))
broken["runs"][0]["results"][0]["level"] = "fatal"
if validator.is_valid(broken):
    fail("the schema took a log with a level that SARIF has not: the validation proves nothing")
print(f"SARIF log valid against {os.path.basename(schema_path)} ({validator_class.__name__})")

run_log = log["runs"][0]
driver = run_log["tool"]["driver"]
if driver["name"] != "tunecheck" or driver["version"] != version:
    fail(f"tool {driver['name']} {driver['version']}, expected tunecheck {version}")
rules = driver["rules"]
base_uri = run_log["originalUriBaseIds"]["SRCROOT"]["uri"]
expected_base = "file://" + urllib.parse.quote(project + "/", safe="/-._~")
if base_uri != expected_base:
    fail(f"SRCROOT is {base_uri}, expected {expected_base}")

# The console's findings, all of them, in order: file, line, column, severity, code.
finding = re.compile(r"^(.*?)(?::(\d+))?(?::(\d+))?: (error|warning): (.*) \[(TC\d{4})\]$")
console = []
for line in full.splitlines():
    m = finding.match(line)
    if m:
        console.append((m.group(1), int(m.group(2) or 0), int(m.group(3) or 0), m.group(4), m.group(6)))

results = run_log["results"]
if len(results) != len(console):
    fail(f"{len(results)} results in the log, {len(console)} findings on the console:\n{full}")


def place_of(location):
    physical = location["physicalLocation"]
    artifact = physical["artifactLocation"]
    uri = artifact["uri"]
    if artifact.get("uriBaseId") == "SRCROOT":
        name = urllib.parse.unquote(uri, errors="surrogateescape")
    else:
        if not uri.startswith("file:///"):
            fail(f"a file outside the base is named {uri}, no absolute file URI")
        name = os.path.relpath(urllib.parse.unquote(uri[len("file://"):], errors="surrogateescape"), project)
    region = physical.get("region", {})
    return name, region.get("startLine", 0), region.get("startColumn", 0)


def sort_key(result):
    where = place_of(result["locations"][0]) if "locations" in result else ("tunecheck", 0, 0)
    return (*where, result["ruleId"])


# The log may hold a warning whose fate was settled at the end in another order than the console.
results = sorted(results, key=sort_key)
console = sorted(console, key=lambda f: (f[0], f[1], f[2], f[4]))
for result, (file, line, column, severity, code) in zip(results, console):
    rule = rules[result["ruleIndex"]]
    if result["ruleId"] != code or rule["id"] != code or not rule["shortDescription"]["text"]:
        fail(f"result {result['ruleId']} (rule {rule['id']}) for the console's {code}")
    if result["level"] != severity:
        fail(f"{code}: level {result['level']}, the console says {severity}")
    if file == "tunecheck":
        if "locations" in result:
            fail(f"{code}: a finding of tunecheck's own has a location in a list")
        continue
    got = place_of(result["locations"][0])
    if got != (file, line, column):
        fail(f"{code}: the log places it at {got}, the console at {(file, line, column)}")
codes = [c for *_, c in console]
for needed in ("TC0205", "TC0203", "TC0204", "TC1104", "TC0102", "TC0001"):
    if needed not in codes:
        fail(f"the fixture gave no {needed}:\n{full}")
redefined = next(r for r in results
                 if r["ruleId"] == "TC0205" and place_of(r["locations"][0])[0] == "songs/a.txt")
if place_of(redefined["relatedLocations"][0]) != ("songs/a.txt", 1, 6):
    fail("the note of TC0205 is not its related location")
not_utf8 = next(r for r in results if r["ruleId"] == "TC0204")["message"]["text"]
if "\\x83" not in not_utf8:
    fail("a byte that is no UTF-8 is not written as \\x83: " + not_utf8)
print(f"{len(results)} results, each where the console puts it; the note as a related location")

# Another base: names relative to it.
status, _ = run("--sarif", "other.sarif", "--sarif-base", "songs", "--renumber", "game.def")
with open(os.path.join(project, "other.sarif"), encoding="utf-8") as f:
    other = json.load(f)["runs"][0]["results"]
uris = {r["locations"][0]["physicalLocation"]["artifactLocation"]["uri"] for r in other if "locations" in r}
if "a.txt" not in uris:
    fail(f"--sarif-base songs: the files are named {sorted(uris)}")
print("--sarif-base names the files relative to it")

# The problem matcher, by its own regular expressions.
with open(matcher_path, encoding="utf-8") as f:
    matchers = json.load(f)["problemMatcher"]
patterns = [(m["owner"], m["pattern"][0]) for m in matchers]
found = []
for line in full.splitlines():
    hits = [(owner, p, re.match(p["regexp"], line)) for owner, p in patterns]
    hits = [(owner, p, m) for owner, p, m in hits if m]
    is_finding = finding.match(line) is not None
    if len(hits) != (1 if is_finding else 0):
        fail(f"{len(hits)} matchers take the line: {line}")
    if hits:
        owner, p, m = hits[0]
        group = lambda key: m.group(p[key]) if key in p and m.group(p[key]) is not None else None
        found.append((group("file") or "tunecheck", int(group("line") or 0), int(group("column") or 0),
                      group("severity"), group("code")))
if sorted(found, key=lambda f: (f[0], f[1], f[2], f[4])) != console:
    fail(f"the matcher finds\n{found}\nthe console says\n{console}")
print(f"the problem matcher takes each of the {len(found)} findings once, and no other line")
