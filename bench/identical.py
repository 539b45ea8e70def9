#!/usr/bin/env python3
"""Proves that two commits write the same copies, byte for byte.

Builds the command line of each commit (its committed tree, through git archive, in a folder of its
own), then translates the corpus with each through the same fake service: every document and
presentation (and workbook, when the older build takes them) x every layout (one run saves all
three) x the fake service's modes x two targets, plus the desktop window's job (--classic) on each
.docx x its two modes x the two targets. It then compares the two trees of copies file by file and
lists every difference: a copy only one build wrote, a copy whose bytes differ (with the package
entries that differ), a run whose exit status differs.

    python3 bench/identical.py BASE [HEAD] [--corpus DIR] [--work DIR] [--ext docx,pptx,xlsx]

HEAD defaults to HEAD. The fake service is the later commit's. Slow (two builds, about a hundred
runs, several at once: --parallel), so it is no test of the default run; it exits 1 when anything
differs.
"""

import argparse
import concurrent.futures
import hashlib
import os
import shutil
import subprocess
import sys
import zipfile

MODES = {
    "plain": [],
    "reversed": ["--word-by-word", "reversed"],
    "context": ["--context"],
    "longer": ["--longer"],
}
TARGETS = ["zh", "en"]  # two of the window's targets too, for --classic
LAYOUTS = "bilingual,single,side-by-side"
CLASSIC_LAYOUTS = ["bilingual", "single"]
CREDENTIALS = {"DOCX_TRANSLATOR_APPID": "demo", "DOCX_TRANSLATOR_SECRET_KEY": "demo-secret"}


def run(cmd, **kwargs):
    return subprocess.run(cmd, check=True, **kwargs)


def build(root, commit, work, targets):
    """The build folder of commit's tree, with targets built."""
    sha = run(["git", "-C", root, "rev-parse", commit], capture_output=True, text=True).stdout.strip()
    src = os.path.join(work, "src-" + sha[:12])
    if not os.path.isdir(src):
        os.makedirs(src)
        archive = subprocess.Popen(["git", "-C", root, "archive", sha], stdout=subprocess.PIPE)
        run(["tar", "-x", "-C", src], stdin=archive.stdout)
        if archive.wait() != 0:
            sys.exit("git archive %s failed" % commit)
    # The build inside the tree, as a developer's, so that the compiler cache knows its objects.
    out = os.path.join(src, "build")
    if not os.path.isfile(os.path.join(out, "CMakeCache.txt")):
        run(["cmake", "-S", src, "-B", out, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
             "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "-DDOCX_TRANSLATOR_BENCH=OFF"], stdout=subprocess.DEVNULL)
    run(["cmake", "--build", out, "-j2", "--target"] + targets, stdout=subprocess.DEVNULL)
    return sha, out


def start_fake(binary, args):
    fake = subprocess.Popen([binary] + args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = fake.stdout.readline().strip()
    if not address.startswith("http"):
        fake.kill()
        sys.exit("the fake service printed no address: %r" % address)
    return fake, address.split()[-1]


def translate(cli, address, documents, out, args):
    """Runs the command line into out; its exit status."""
    os.makedirs(out, exist_ok=True)
    env = dict(os.environ, DOCX_TRANSLATOR_API_BASE=address, **CREDENTIALS)
    # Each run from nothing: no memory of another run, no copy of another run to keep.
    # The window's job saves into the working directory; the fast job is told where.
    where = [] if "--classic" in args else ["--output-dir", out]
    with open(os.path.join(out, ".log"), "w") as log:
        return subprocess.run([cli] + args + where + documents, env=env, cwd=out, stdout=log,
                              stderr=subprocess.STDOUT).returncode


def runs(cli, fake_binary, documents, out, parallel):
    """Every run of one build, several at once: the window's job spends its time in its pauses."""
    statuses = {}
    for mode, fake_args in MODES.items():
        fake, address = start_fake(fake_binary, fake_args)
        jobs = []
        for to in TARGETS:
            # The standard tier's characters per request, at a rate that keeps the runs short.
            jobs.append((os.path.join(out, mode, to, "fast"), documents,
                         ["--no-cache", "--qps", "50", "--to", to, "--mode", LAYOUTS]))
            for layout in CLASSIC_LAYOUTS:
                for document in documents:
                    if document.endswith(".docx"):
                        jobs.append((os.path.join(out, mode, to, "classic-" + layout, os.path.basename(document)),
                                     [document], ["--classic", "--to", to, "--mode", layout]))
        try:
            with concurrent.futures.ThreadPoolExecutor(parallel) as pool:
                done = {where: pool.submit(translate, cli, address, inputs, where, args)
                        for where, inputs, args in jobs}
                for where, future in done.items():
                    statuses[os.path.relpath(where, out)] = future.result()
        finally:
            fake.kill()
            fake.wait()
    return statuses


def files(tree):
    found = {}
    for dirpath, _, names in os.walk(tree):
        for name in names:
            if name == ".log":
                continue
            path = os.path.join(dirpath, name)
            found[os.path.relpath(path, tree)] = path
    return found


def entry_differences(a, b):
    """The entries of two packages that differ, or why they cannot be compared as packages."""
    try:
        with zipfile.ZipFile(a) as za, zipfile.ZipFile(b) as zb:
            names_a, names_b = set(za.namelist()), set(zb.namelist())
            differ = sorted(n for n in names_a & names_b if za.read(n) != zb.read(n))
            differ += ["%s (only base)" % n for n in sorted(names_a - names_b)]
            differ += ["%s (only head)" % n for n in sorted(names_b - names_a)]
            return differ or ["the entries are equal; the package's bytes are not"]
    except zipfile.BadZipFile:
        return ["not a package"]


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("base")
    parser.add_argument("head", nargs="?", default="HEAD")
    parser.add_argument("--corpus", default="/work/shared/corpus")
    parser.add_argument("--ext", default="docx,pptx,xlsx", help="the corpus files' extensions to run")
    parser.add_argument("--parallel", type=int, default=8, help="runs at once")
    root = run(["git", "rev-parse", "--show-toplevel"], capture_output=True, text=True).stdout.strip()
    parser.add_argument("--work", default=os.path.join(root, "build-identical"))
    options = parser.parse_args()

    extensions = tuple("." + e for e in options.ext.split(","))
    documents = sorted(os.path.join(options.corpus, name) for name in os.listdir(options.corpus)
                       if name.endswith(extensions))
    os.makedirs(options.work, exist_ok=True)
    head_sha, head_build = build(root, options.head, options.work, ["docx-translator-cli", "fake-service"])
    base_sha, base_build = build(root, options.base, options.work, ["docx-translator-cli"])
    fake = os.path.join(head_build, "tests", "support", "fake-service")

    trees, statuses = {}, {}
    for name, sha, out in (("base", base_sha, base_build), ("head", head_sha, head_build)):
        tree = os.path.join(options.work, "out-%s-%s" % (name, sha[:12]))
        shutil.rmtree(tree, ignore_errors=True)
        statuses[name] = runs(os.path.join(out, "cli", "docx-translator-cli"), fake, documents, tree,
                              options.parallel)
        trees[name] = files(tree)

    base, head = trees["base"], trees["head"]
    differences = []
    for path in sorted(set(base) | set(head)):
        if path not in head:
            differences.append("only base: " + path)
        elif path not in base:
            differences.append("only head: " + path)
        elif digest(base[path]) != digest(head[path]):
            differences.append("differ: %s: %s" % (path, ", ".join(entry_differences(base[path], head[path]))))
    for run_name in sorted(statuses["base"]):
        a, b = statuses["base"][run_name], statuses["head"].get(run_name)
        if a != b:
            differences.append("exit status: %s: base %s, head %s" % (run_name, a, b))

    print("base %s, head %s: %d documents x %d modes x %d targets (%s), --classic %s" % (
        base_sha[:12], head_sha[:12], len(documents), len(MODES), len(TARGETS), LAYOUTS,
        "/".join(CLASSIC_LAYOUTS)))
    print("copies: base %d, head %d, the same in both %d" % (
        len(base), len(head), sum(1 for p in set(base) & set(head) if digest(base[p]) == digest(head[p]))))
    for line in differences:
        print(line)
    print("identical" if not differences else "%d difference(s)" % len(differences))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
