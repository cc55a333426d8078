#!/usr/bin/env python3
"""Goes through the README's quick start as a newcomer would: installs the
package from a build tree, builds examples/quickstart against it, runs its
ctest, then makes its first check want 2 and finds the part of the report
the README shows, line for line, in what the program reports.

Usage: check_quickstart.py SOURCE_TREE BUILD_TREE WORK_DIR CMAKE CTEST CXX
Exits with 1, saying why, when any step differs from the README.
"""
import pathlib
import re
import shutil
import subprocess
import sys

source, build, work = (pathlib.Path(argument) for argument in sys.argv[1:4])
cmake, ctest, compiler = sys.argv[4:7]
# The README shows the project as if it were in the reader's home.
SHOWN_HOME = "/home/me"
REPORT_MARK = "<!-- report of examples/quickstart/parser_tests.cpp with its first check made to want 2 -->"


def fail(text):
    print(f"quick start: {text}")
    sys.exit(1)


def run(*command, expect=0):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != expect:
        fail(f"`{' '.join(command)}` ended with {done.returncode}, not {expect}:\n"
             f"{done.stdout}{done.stderr}")
    return done.stdout


def shown_report():
    lines = (source / "README.md").read_text(encoding="utf-8").split("\n")
    if REPORT_MARK not in lines:
        fail(f"README.md has no line {REPORT_MARK}")
    start = lines.index(REPORT_MARK) + 2
    end = lines.index("```", start)
    return "\n".join(lines[start:end]) + "\n"


def comparable(report):
    """A report with what changes from run to run (the thread's number, the
    time taken) masked."""
    report = re.sub(r"^(thread '[^']*' )\(\d+\)", r"\1(N)", report, flags=re.MULTILINE)
    return re.sub(r"finished in \d+\.\d+s", "finished in T", report)


shutil.rmtree(work, ignore_errors=True)
project = work / "my_tests"
shutil.copytree(source / "examples" / "quickstart", project)
run(cmake, "--install", str(build), "--prefix", str(work / "prefix"))
tree = project / "build"
run(cmake, "-S", str(project), "-B", str(tree), "-G", "Ninja", f"-DCMAKE_CXX_COMPILER={compiler}",
    f"-DCMAKE_PREFIX_PATH={work / 'prefix'}")
run(cmake, "--build", str(tree))
results = run(ctest, "--test-dir", str(tree))
if "100% tests passed, 0 tests failed out of 1" not in results:
    fail(f"ctest did not pass one test:\n{results}")

tests = project / "parser_tests.cpp"
text = tests.read_text(encoding="utf-8")
wanting_two = text.replace("find(' '), 1)", "find(' '), 2)")
if wanting_two == text:
    fail("parser_tests.cpp has no check `find(' '), 1)` to break")
tests.write_text(wanting_two, encoding="utf-8")
run(cmake, "--build", str(tree))
report = run(str(tree / "my_tests"), expect=101).replace(str(work), SHOWN_HOME)
if comparable(shown_report()) not in comparable(report):
    fail(f"the failing check's report differs from the README's:\n{report}")
shutil.rmtree(work, ignore_errors=True)
