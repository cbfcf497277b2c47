#!/usr/bin/env python3
"""Lists the tests a CTest run skipped, each with the reason it gave, and
fails when a reason is not allowed for the build and the user running it.

    check_skips.py --build NAME --allowed FILE [--require REGEX] JUNIT_XML

JUNIT_XML is what `ctest --output-junit` (the test presets'
outputJUnitFile) wrote. FILE holds one allowed skip a line: build patterns
(comma-separated, as fnmatch takes them), the user ("root", "user" or "any")
and a regular expression the whole reason must match, separated by tabs;
lines starting with '#' say why. With --require, some skip's reason must
match REGEX: the build must have skipped for that reason.
"""

import argparse
import fnmatch
import os
import re
import sys
import xml.etree.ElementTree as ElementTree


def read_allowed(path):
    allowed = []
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 3 or fields[1] not in ("root", "user", "any"):
                sys.exit(f"{path}:{number}: not 'builds<TAB>user<TAB>reason'")
            builds, user, reason = fields
            allowed.append((builds.split(","), user, re.compile(reason)))
    return allowed


# GoogleTest writes "FILE:LINE: Skipped", then the reason, then a blank
# line or the "[  SKIPPED ]" line.
SKIP_REASON = re.compile(r": Skipped\n(.*?)\n(?:\n|\[  SKIPPED \])", re.S)


def skipped_tests(junit):
    for case in ElementTree.parse(junit).getroot().iter("testcase"):
        if case.get("status") != "notrun":
            continue
        name = case.get("name", "").split("  # ")[0]
        output = case.findtext("system-out") or ""
        found = SKIP_REASON.search(output)
        yield name, found.group(1).strip() if found else "(no reason given)"


def is_allowed(reason, build, user, allowed):
    for builds, allowed_user, pattern in allowed:
        if allowed_user not in ("any", user):
            continue
        if not any(fnmatch.fnmatchcase(build, glob) for glob in builds):
            continue
        if pattern.fullmatch(reason):
            return True
    return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--allowed", required=True)
    parser.add_argument("--require")
    parser.add_argument("junit")
    arguments = parser.parse_args()
    allowed = read_allowed(arguments.allowed)
    user = "root" if os.geteuid() == 0 else "user"
    failed = False
    reasons = []
    for name, reason in skipped_tests(arguments.junit):
        reasons.append(reason)
        if is_allowed(reason, arguments.build, user, allowed):
            print(f"skipped, as allowed: {name}: {reason}")
        else:
            print(f"SKIPPED, NOT ALLOWED: {name}: {reason}")
            failed = True
    if arguments.require:
        required = re.compile(arguments.require)
        if not any(required.fullmatch(reason) for reason in reasons):
            print(f"no test skipped for the reason this build must show: "
                  f"{arguments.require}")
            failed = True
    if failed:
        print(f"{arguments.build}: a test meant to run was skipped "
              f"(.ci/allowed-skips lists the skips allowed)")
        return 1
    print(f"{arguments.build}: {len(reasons)} skipped, every one allowed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
