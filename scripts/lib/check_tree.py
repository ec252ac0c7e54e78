"""What scripts/check-naming and scripts/check-layering share: the tree's
root, its C++ files and a configure-only build tree set up as the release
build plus the benchmarks."""

import os
import subprocess

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.join(ROOT, "build", "checks")


def configure():
    """Configures BUILD (nothing is compiled) and returns its path."""
    subprocess.run(
        ["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
         "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG", "-DVELMORA_TESTS=ON",
         "-DVELMORA_BENCH=ON", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"],
        check=True, stdout=subprocess.DEVNULL)
    return BUILD


def tracked():
    """The tree's C++ files relative to ROOT, committed or not (ignored ones left out)."""
    out = subprocess.run(["git", "-C", ROOT, "ls-files", "--cached", "--others",
                          "--exclude-standard", "*.cpp", "*.h"],
                         check=True, capture_output=True, text=True).stdout
    return set(out.split())


def under(path, prefixes):
    """Whether the relative `path` is one of `prefixes` or lies below one."""
    return any(path == p or path.startswith(p.rstrip("/") + "/") for p in prefixes)
