#!/usr/bin/env python3
"""Lists the C entry points of platform/, geometry/ and the terrain library
(tools/terrain) that can let a C++ exception out, so that a new one without
the guard is found.

    tools/check-nothrow.py BUILD_DIR      (a configured build: compile_commands.json)

Every source is compiled to LLVM IR with clang++ (-O1), the modules are
linked and each function is judged from its body: it may throw when it makes
a plain call to a function that may throw, or an invoke whose landing pad is
not a catch-all (the guard's catch (...) is one).  External C functions
(GDAL, PROJ, libc) count as not throwing; external C++ functions (libstdc++:
operator new, string growth; GDAL's C++ classes) and indirect calls count as
throwing.  The functions in REVIEWED were read and found not to throw: they
only call C callbacks (the client's or the platform's pixel tables), lock a
mutex, or take a substring within bounds.

Needs clang++, llvm-link and llvm-dis.  Exit status 1 when anything is listed.
"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

REVIEWED = set("""
ydlm_FindOnList yfio_SetPrintfHook yfnp_FileNameGet ymet_MeterCancelQuery
ymet_MeterInfoChangeTaskName ymet_MeterInfoCreate ymet_MeterInfoCreateWithCallbacks
ymet_MeterInfoDelete ymet_MeterInfoDestroy ymet_MeterInfoPrint ymet_SetDefaultCallbacks
ypxm_ConvertPixels ypxm_ConvertPixelsStrided ysmg_SetLogSink ystr_GetExtPart ystr_GetLayerPart
ystr_GetNamePart yimg_PixelRectStackCopy
_ZN2sc3rst9freeLayerEP10Yimg_Layer _ZN2sc3pxm14convertStridedEPKvilPvill
""".split())
THROWERS = {"__cxa_throw", "__cxa_rethrow", "_Unwind_Resume"}
NAME = r'(@"[^"]+"|@[-\w.$]+|%[-\w.]+)'
DEFINE = re.compile(r'^define\s+([^@]*)@("[^"]+"|[-\w.$]+)\(')
DECLARE = re.compile(r'^declare\s+([^@]*)@("[^"]+"|[-\w.$]+)\(')
ALIAS = re.compile(r'^@("[^"]+"|[-\w.$]+) = .*\balias\b.*@("[^"]+"|[-\w.$]+)\s*$')
CALL = re.compile(r"\b(call|invoke)\b.*?" + NAME + r"\(")


def build_ir(root, build, out):
    commands = json.load(open(os.path.join(build, "compile_commands.json")))
    jobs = []
    for c in commands:
        rel = os.path.relpath(c["file"], root)
        if not rel.startswith(("platform/", "geometry/", "tools/terrain/")):
            continue
        args, skip = ["clang++"], False
        for a in shlex.split(c["command"])[1:]:
            if skip:
                skip = False
            elif a in ("-o", "-MF", "-MT"):
                skip = True
            elif a not in ("-MD", "-c", "-Werror", c["file"]) and not a.startswith("-O"):
                args.append(a)
        bc = os.path.join(out, rel.replace("/", "_") + ".bc")
        jobs.append(args + ["-O1", "-emit-llvm", "-c", c["file"], "-o", bc, "-Wno-everything"])

    def run(job):
        subprocess.run(job, check=True, cwd=root)
        return job[-2]

    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as ex:
        bcs = list(ex.map(run, jobs))
    whole = os.path.join(out, "whole.bc")
    subprocess.run(["llvm-link", "-o", whole] + bcs, check=True)
    subprocess.run(["llvm-dis", whole, "-o", whole[:-3] + ".ll"], check=True)
    return open(whole[:-3] + ".ll").read().split("\n")


def analyse(lines):
    groups = {}
    for ln in lines:
        m = re.match(r"^attributes #(\d+) = \{(.*)\}", ln)
        if m:
            groups[m.group(1)] = m.group(2)

    def nounwind(text):
        return bool(re.search(r"\bnounwind\b", text)) or any(
            re.search(r"\bnounwind\b", groups.get(g, "")) for g in re.findall(r"#(\d+)", text))

    bodies, linkage, nothrow, aliases = {}, {}, {}, {}
    current = None
    for ln in lines:
        m = DEFINE.match(ln)
        if m:
            current = m.group(2).strip('"')
            bodies[current], linkage[current] = [], m.group(1)
            nothrow[current] = nounwind(ln[m.end():].split("personality")[0])
            continue
        if current is not None:
            if ln.startswith("}"):
                current = None
            else:
                bodies[current].append(ln)
            continue
        m = DECLARE.match(ln)
        if m:
            n = m.group(2).strip('"')
            c_function = not n.startswith("_Z") and n not in THROWERS
            nothrow[n] = n.startswith("llvm.") or c_function or nounwind(ln[m.end():])
            continue
        m = ALIAS.match(ln)
        if m:
            aliases[m.group(1).strip('"')] = m.group(2).strip('"')
    for n in REVIEWED:
        nothrow[n] = True

    sites = {}
    for f, body in bodies.items():
        pads, label = {}, None
        for i, ln in enumerate(body):
            m = re.match(r"^([-\w.$]+):", ln)
            if m:
                label = m.group(1)
            elif "landingpad" in ln and label is not None:
                clauses = []
                for c in body[i + 1:i + 40]:
                    c = c.strip()
                    if not (c.startswith(("catch ", "filter ")) or c == "cleanup"):
                        break
                    clauses.append(c)
                pads[label] = any(c in ("catch i8* null", "catch ptr null") for c in clauses)
        calls = []
        for i, ln in enumerate(body):
            m = CALL.search(ln)
            if not m or " = landingpad" in ln:
                continue
            target = m.group(2)
            callee = None if target.startswith("%") else target[1:].strip('"')
            callee = aliases.get(callee, callee)
            if callee and callee.startswith("llvm."):
                continue
            site_nothrow = nounwind(ln[m.end():].rsplit(")", 1)[-1]) if ")" in ln[m.end():] else False
            caught = False
            if m.group(1) == "invoke":
                u = re.search(r"unwind label %([-\w.$]+)", ln + (body[i + 1] if i + 1 < len(body) else ""))
                caught = bool(u) and pads.get(u.group(1), False)
            if not site_nothrow and not caught:
                calls.append(callee)
        sites[f] = calls

    may = {f: False for f in bodies}

    def throws(callee):
        if callee is None:
            return True
        if callee in bodies and not nothrow.get(callee):
            return may[callee]
        return not nothrow.get(callee, False)

    changed = True
    while changed:
        changed = False
        for f, calls in sites.items():
            if not may[f] and not nothrow.get(f) and any(throws(c) for c in calls):
                may[f] = changed = True
    entries = [f for f in bodies
               if not f.startswith(("_Z", "__", "llvm."))
               and not re.search(r"\b(internal|private|linkonce|linkonce_odr|weak|weak_odr)\b",
                                 linkage[f])]
    return sorted(f for f in entries if may[f] and f not in REVIEWED), len(entries)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with tempfile.TemporaryDirectory() as out:
        offenders, count = analyse(build_ir(root, os.path.abspath(sys.argv[1]), out))
    print("%d C entry points, %d may let an exception out" % (count, len(offenders)))
    for f in offenders:
        print("  " + f)
    sys.exit(1 if offenders else 0)


if __name__ == "__main__":
    main()
