#!/usr/bin/env python3
"""Puts a section into a RESULTS.md: replaces the section with the same
"## " heading (up to the next "## " heading), or adds it at the end; the
rest of the file is left as it is (a missing file is made). Then prints
the section and the file's name.

Usage: results_section.py RESULTS.md SECTION.md
"""
import sys


def main():
    path, section_path = sys.argv[1], sys.argv[2]
    section = open(section_path).read().rstrip("\n").split("\n")
    heading = section[0]
    try:
        lines = open(path).read().split("\n")
    except FileNotFoundError:
        lines = []
    if heading in lines:
        start = lines.index(heading)
        end = next((k for k in range(start + 1, len(lines)) if lines[k].startswith("## ")),
                   len(lines))
        tail = lines[end:]
        lines = lines[:start] + section + ([""] + tail if tail else [""])
    else:
        while lines and lines[-1] == "":
            lines.pop()
        lines = lines + [""] + section + [""]
    open(path, "w").write("\n".join(lines))
    print("\n" + "\n".join(section) + "\n\nWritten: " + path)


if __name__ == "__main__":
    main()
